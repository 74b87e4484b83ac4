/*
 * Holds the table page's values and converts between them and the method and key text of a table.
 * AssignFromTable fills either the password and code or the kept method and key, and a kept method
 * other than 0 makes SecurityLevel and Key return the kept pair instead of building one.
 */
#include "app/designers/model/table/VlnTableProperties.h"

#include "engine/storage/VlnEncryption.h"
#include "foundation/hvCodePage.h"

void TVlnTableProperties::SetTableLevel(int32_t level) {
  if (level < 1 || level > 3) throw EVlnTableDesigner("Version must be between 1 and 3.");
  tableLevel_ = level;
}

void TVlnTableProperties::SetPassword(const std::u16string& password) {
  if (password.size() > 10) throw EVlnTableDesigner("Maximum length of password is 10 characters.");
  password_ = password;
}

void TVlnTableProperties::SetCodeText(const std::u16string& text) {
  if (text.empty()) {
    code_ = 0;
    return;
  }
  uint64_t value = 0;
  // Ten digits at most keep the value below 10000000000, far from overflowing 64 bits, so the
  // range check below sees the true number.
  bool valid = text.size() <= 10;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') valid = false;
    if (valid) value = value * 10 + static_cast<uint64_t>(c - u'0');
  }
  if (!valid || value > 0xFFFFFFFFull)
    throw EConvertError("'" + hvWideToUtf8(text) + "' ist kein gültiger Integerwert");
  code_ = static_cast<uint32_t>(value);
}

uint8_t TVlnTableProperties::SecurityLevel() const {
  if (keptMethod_ != 0) return keptMethod_;
  return password_.empty() ? temNone : temClassic;
}

std::u16string TVlnTableProperties::Key() const {
  if (keptMethod_ != 0) return keptKey_;
  if (password_.empty()) return {};
  const std::string code = std::to_string(code_);
  return password_ + u";" + std::u16string(code.begin(), code.end());
}

void TVlnTableProperties::AssignFromTable(uint8_t method, const std::u16string& keyText) {
  // Cleared first, so nothing from a previous table survives in the branches that set only part.
  keptMethod_ = 0;
  keptKey_.clear();
  password_.clear();
  code_ = 0;
  switch (method) {
    case temClassic: {
      // Searching from the end lets the password itself contain ";".
      const size_t cut = keyText.substr(0, 255).rfind(u';');
      if (cut == std::u16string::npos) {
        password_ = keyText;
        break;
      }
      password_ = keyText.substr(0, cut);
      try {
        SetCodeText(keyText.substr(cut + 1));
      } catch (const EConvertError&) {
        code_ = 0;
      }
      break;
    }
    case temProtection:
    case temFastEncrypt:
    case temBlowfish:
    case temRijndael:
      keptMethod_ = method;
      keptKey_ = keyText;
      break;
    default:
      break;
  }
}
