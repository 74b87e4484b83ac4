/*
 * Builds engine exceptions, splits names at "@", and parses, prints and copies key definitions
 * that a list can look up by name. Key field lists come in as comma text, are kept as vectors of
 * 8-bit names, and go out either as 8-bit text or as wide text without a leading "$". Candidate
 * keys drop "$" and braces while parsing and put them back in their field text, whereas foreign
 * keys print the names as stored. The factory methods return heap objects that the caller has to
 * own or hand to an owning list.
 */
#include "foundation/VlnCommon.h"

#include "foundation/hvCodePage.h"
#include "foundation/hvTokens.h"

namespace {

std::u16string EngineMessage(int16_t n, const std::u16string& description) {
  return hvAsciiToWide("Code = " + std::to_string(n) + ", Description = ") + description;
}

// Folds ASCII letters by subtracting 32, so 'k' (107) meets 'K' (75). Other bytes, such as
// accented letters of the code page, must match exactly.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Strips one leading "$" per name and joins without quoting, so "$a" and "b" give "a,b".
std::u16string NamesWithoutDollar(const std::vector<std::string>& names) {
  std::u16string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += u',';
    const std::string& n = names[i];
    out += hvAnsiToWide(!n.empty() && n[0] == '$' ? n.substr(1) : n);
  }
  return out;
}

// The "$" goes on after the comma text is split, so that it lands on each name and not just on the
// start of the list.
std::vector<std::string> WithDollar(const std::u16string& commaText) {
  std::vector<std::string> names = hvSetCommaText(hvWideToAnsi(commaText));
  for (std::string& n : names) n = "$" + n;
  return names;
}

}  // namespace

// The base class is initialised first and reads description by reference, so the message is
// complete before the text is moved into description_.
EVlnEngine::EVlnEngine(int16_t errorNumber, std::u16string description)
    : Exception(EngineMessage(errorNumber, description)),
      errorNumber_(errorNumber),
      description_(std::move(description)) {}

EVlnEngine::EVlnEngine(int16_t errorNumber, const std::string& description)
    : EVlnEngine(errorNumber, hvAnsiToWide(description)) {}

// The number is narrowed to the 16 bits the exception stores, so callers have to stay within
// -32768 to 32767.
void VlnRaiseEngineError(int errorNumber, const std::string& description) {
  throw EVlnEngine(static_cast<int16_t>(errorNumber), description);
}

void VlnRaiseEngineErrorW(int errorNumber, const std::u16string& description) {
  throw EVlnEngine(static_cast<int16_t>(errorNumber), description);
}

bool VlnIsObjectType(uint16_t typeCode) { return typeCode == 7 || typeCode >= 1000; }

bool VlnHasQualifier(const std::string& name) { return name.find('@') != std::string::npos; }

// Cuts at the first "@" and keeps later ones. The result is empty both for "db" and for "db@";
// VlnHasQualifier tells the two apart.
std::string VlnQualifierOf(const std::string& name) {
  size_t p = name.find('@');
  return p == std::string::npos ? std::string() : name.substr(p + 1);
}

std::string VlnNameWithoutQualifier(const std::string& name) {
  size_t p = name.find('@');
  return p == std::string::npos ? name : name.substr(0, p);
}

// Overwrites the records in place instead of emptying the vector, so indexes into the list stay
// valid.
void VlnClearBlobDataList(TVlnBlobDataList& list) {
  for (TVlnBlobData& d : list) d = TVlnBlobData();
}

// Scans in list order, so among duplicate names the first one wins.
int TVlnNamedDefs::IndexOfName(const std::string& name) const {
  for (int i = 0; i < GetCount(); ++i)
    if (SameNameIgnoringCase(GetDef(i)->Name(), name)) return i;
  return -1;
}

// Takes out at most one entry and ignores an unknown name. Entries behind the removed one move
// down, so indexes obtained earlier must be looked up again.
void TVlnNamedDefs::RemoveByName(const std::string& name) {
  int i = IndexOfName(name);
  if (i >= 0) Delete(i);
}

TVlnCandidateKeyDef::TVlnCandidateKeyDef(const std::string& name, const std::string& fieldText, uint8_t kind)
    : TVlnNamedDef(name.substr(0, 255)), kind_(kind) {
  int pos = 1;
  std::string token;
  while (hvNextToken(fieldText, ',', '\0', pos, token)) {
    // The "$" has to go before the brace test: "${A B}" becomes "{A B}" and then "A B". The brace
    // step takes the last character to be the closing brace, and a lone "{" becomes an empty name.
    if (!token.empty() && token[0] == '$') token.erase(0, 1);
    if (!token.empty() && token[0] == '{') token = token.size() >= 2 ? token.substr(1, token.size() - 2) : "";
    fields_.push_back(token);
  }
}

TVlnCandidateKeyDef* TVlnCandidateKeyDef::CreateWide(const std::string& name, const std::u16string& fieldText,
                                                     uint8_t kind) {
  return new TVlnCandidateKeyDef(name, hvWideToAnsi(fieldText), kind);
}

TVlnNamedDef* TVlnCandidateKeyDef::Clone() const {
  return new TVlnCandidateKeyDef(Name(), hvGetCommaText(fields_), kind_);
}

// Writes a form that the constructor can parse again; a key without fields gives an empty string.
std::string TVlnCandidateKeyDef::GetFieldText() const {
  std::string out;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (i) out += ',';
    out += "${" + fields_[i] + "}";
  }
  return out;
}

std::u16string TVlnCandidateKeyDef::GetFieldNamesW() const { return NamesWithoutDollar(fields_); }

TVlnForeignKeyDef* TVlnForeignKeyDef::CreateFromLists(const std::string& name, const std::string& fieldsCommaText,
                                                      const std::string& parentTable,
                                                      const std::string& parentFieldsCommaText, uint8_t updateAction,
                                                      uint8_t deleteAction) {
  auto* d = new TVlnForeignKeyDef(name);
  d->fields_ = hvSetCommaText(fieldsCommaText);
  d->parentTable_ = parentTable;
  d->parentFields_ = hvSetCommaText(parentFieldsCommaText);
  d->updateAction_ = updateAction;
  d->deleteAction_ = deleteAction;
  return d;
}

TVlnForeignKeyDef* TVlnForeignKeyDef::Create(const std::string& name, const std::u16string& fields,
                                             const std::string& parentTable, const std::u16string& parentFields,
                                             uint8_t updateAction, uint8_t deleteAction) {
  auto* d = new TVlnForeignKeyDef(name);
  d->fields_ = WithDollar(fields);
  d->parentTable_ = parentTable;
  d->parentFields_ = WithDollar(parentFields);
  d->updateAction_ = updateAction;
  d->deleteAction_ = deleteAction;
  return d;
}

// Goes through CreateFromLists because stored names may already carry "$"; Create would add
// another and turn "$a" into "$$a".
TVlnNamedDef* TVlnForeignKeyDef::Clone() const {
  return CreateFromLists(Name(), GetFieldsText(), parentTable_, GetParentFieldsText(), updateAction_, deleteAction_);
}

std::string TVlnForeignKeyDef::GetFieldsText() const { return hvGetCommaText(fields_); }
std::string TVlnForeignKeyDef::GetParentFieldsText() const { return hvGetCommaText(parentFields_); }
std::u16string TVlnForeignKeyDef::GetFieldNamesW() const { return NamesWithoutDollar(fields_); }
std::u16string TVlnForeignKeyDef::GetParentFieldNamesW() const { return NamesWithoutDollar(parentFields_); }
