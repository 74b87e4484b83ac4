// The table page's property set: where the table lies, its level,
// password and numeric key, language driver.  Only no password and the
// classic method are edited here: a table protected or encrypted by
// another method keeps that method and its key text as they are, and its
// password and key are shown read-only, so that an unchanged OK never
// re-encrypts or decrypts it.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/hvObject.h"

// The designer's error: invalid input on its pages.
class EVlnTableDesigner : public Exception {
 public:
  using Exception::Exception;
};

class TVlnTableProperties {
 public:
  std::string Location;
  std::string FileName;
  std::string LangDriver;

  int32_t TableLevel() const { return tableLevel_; }
  // "Version must be between 1 and 3." outside 1 to 3.
  void SetTableLevel(int32_t level);
  const std::u16string& Password() const { return password_; }
  // "Maximum length of password is 10 characters." beyond 10.
  void SetPassword(const std::u16string& password);
  uint32_t Code() const { return code_; }
  void SetCode(uint32_t code) { code_ = code; }
  // The key edit's text: empty gives 0; a text that is no whole number
  // from 0 to 4294967295 raises the conversion error and keeps the code.
  void SetCodeText(const std::u16string& text);

  // none when the password is empty, else classic; a kept method as it is.
  uint8_t SecurityLevel() const;
  // Empty without password, else password, ";" and the code; a kept key
  // text as it is.
  std::u16string Key() const;
  // True when the table's method is not edited here.
  bool KeepsEncryption() const { return keptMethod_ != 0; }

  // From a table's encryption method and key text.
  void AssignFromTable(uint8_t method, const std::u16string& keyText);

 private:
  int32_t tableLevel_ = 2;
  std::u16string password_;
  uint32_t code_ = 0;
  uint8_t keptMethod_ = 0;
  std::u16string keptKey_;
};
