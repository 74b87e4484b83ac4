/*
 * Builds the key text in a local string and hands it over only after the length check, which
 * counts UTF-16 units and includes the ";".
 */
#include "app/designers/model/table/VlnPasswordKeyText.h"

#include "foundation/hvCodePage.h"

bool VlnPasswordKeyText(const std::u16string& password, const std::u16string& key, std::u16string& text) {
  std::u16string result = key.empty() ? password : password + u";" + key;
  if (result.size() > kVlnPasswordKeyTextLimit) return false;
  text = std::move(result);
  return true;
}

std::u16string VlnPasswordTooLongMessage() {
  return hvUtf8ToWide("Passwort und Schlüssel sind zusammen länger als 80 Zeichen. Bitte kürzer eingeben.");
}
