// Key lengths between the component's characters and the engine's bytes
// (see VlnKeyLengthText.h).
#include "components/dataset/VlnKeyLengthText.h"

#include <algorithm>
#include <vector>

#include "foundation/hvTokens.h"

// Turns a length in characters into bytes including the terminating character: ":10" becomes ":11"
// for a string and ":22" for a wide string. The definitions in fieldDefs go before the stored
// ones; without a length or a known field the text comes back unchanged.
std::string VlnEngineKeyLength(TVlnFieldDefs* fieldDefs, TVlnFieldDefs* stored, const std::string& name,
                               const std::string& keyLength) {
  TVlnFieldDef* def = fieldDefs && !keyLength.empty() ? fieldDefs->Find(name) : nullptr;
  if (!def && stored && !keyLength.empty()) def = stored->Find(name);
  // The colon and at most five digits get through, so the conversion to int cannot overflow.
  if (!def || keyLength.size() > 6) return keyLength;
  const int characters = std::stoi(keyLength.substr(1));
  if (def->DataTypeVln() == dtString) return ":" + std::to_string(characters + 1);
  if (def->DataTypeVln() == dtWideString) return ":" + std::to_string((characters + 1) * 2);
  return keyLength;
}

namespace {

// The other way: the characters of an engine length in bytes.
std::string ShownKeyLength(TVlnFieldDefs& fieldDefs, const std::string& name, const std::string& keyLength) {
  TVlnFieldDef* def = keyLength.empty() ? nullptr : fieldDefs.Find(name);
  if (!def || keyLength.size() > 6) return keyLength;
  const int bytes = std::stoi(keyLength.substr(1));
  // Undoes VlnEngineKeyLength: 11 bytes show as 10, and 22 bytes of a wide string as 22 / 2 - 1 =
  // 10. The lower bounds keep the shown length at 1 or more.
  if (def->DataTypeVln() == dtString && bytes > 1) return ":" + std::to_string(bytes - 1);
  if (def->DataTypeVln() == dtWideString && bytes > 3) return ":" + std::to_string(bytes / 2 - 1);
  return keyLength;
}

// One entry of a field list: the field's name ("${Name}" or "Name"; empty
// for "$3") and the key length with its ":" (empty without one).
struct TFieldListItem {
  std::string body;  // the entry without its length
  std::string name;
  std::string keyLength;
};

TFieldListItem SplitFieldListItem(const std::string& item) {
  TFieldListItem parts{item, std::string(), std::string()};
  const size_t close = item.rfind('}');
  // The search starts at the last closing brace, so a colon inside "${...}" stays part of the
  // name. Only digits after the colon make a length: "${Name}:10" splits into "${Name}" and ":10".
  const size_t colon = item.find(':', close == std::string::npos ? 0 : close);
  if (colon != std::string::npos && colon + 1 < item.size() &&
      item.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
    parts.body = item.substr(0, colon);
    parts.keyLength = item.substr(colon);
  }
  if (parts.body.size() >= 3 && parts.body.compare(0, 2, "${") == 0 && parts.body.back() == '}')
    parts.name = parts.body.substr(2, parts.body.size() - 3);
  else if (!parts.body.empty() && parts.body[0] != '$')
    parts.name = parts.body;
  return parts;
}

}  // namespace

void VlnShowKeyLengthsAsCharacters(TVlnFieldDefs& defs) {
  for (int i = 0; i < defs.Count(); ++i) {
    TVlnFieldDef& def = defs[i];
    // Only field lists are rewritten; a text starting with "(" is left alone here as in
    // VlnFieldListToEngineDefinition.
    if (def.DataTypeVln() != dtAutoInc || def.Specification.empty() || def.Specification[0] == '(') continue;
    std::vector<std::string> items;
    hvSplitToList(def.Specification, ';', '"', items);
    std::string shown;
    for (size_t n = 0; n < items.size(); ++n) {
      const TFieldListItem item = SplitFieldListItem(items[n]);
      shown += (n ? ";" : "") + item.body + ShownKeyLength(defs, item.name, item.keyLength);
    }
    def.Specification = shown;
  }
}

// Writes a field list in the engine's form: "Name:10;$3" with a string field Name becomes
// "${Name}:11,$3".
std::string VlnFieldListToEngineDefinition(const std::string& text, TVlnFieldDefs* fieldDefs, TVlnFieldDefs* stored) {
  if (text.empty() || text[0] == '(') return text;
  std::string result;
  size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    // Without a further separator the entry reaches to the end of the text, and start then passes
    // text.size(), which ends the loop.
    const size_t end = std::min(text.find(';', start), text.size());
    const TFieldListItem item = SplitFieldListItem(text.substr(start, end - start));
    const std::string body = !item.body.empty() && item.body[0] != '$' ? "${" + item.body + "}" : item.body;
    result += (first ? "" : ",") + body + VlnEngineKeyLength(fieldDefs, stored, item.name, item.keyLength);
    first = false;
    start = end + 1;
  }
  return result;
}
