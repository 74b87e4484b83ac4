/*
 * Presents project, database record, table and element to the object inspector, one adapter class
 * for each. Values travel on two routes. GetPublishedText and SetPublishedText use the identifiers
 * of the name tables: SetPublishedText checks a text against the kind listed by
 * GetPublishedProperties, and then WriteText stores it. GetPropertyValue and SetPropertyValue deal
 * in the German texts shown to the user and convert them by position in parallel lists. The
 * adapters hold references, so writes reach the project item at once; Tag alone lives in the
 * adapter.
 */
#include "app/shell/model/QelProjectProperties.h"

#include <map>

#include "app/shell/model/QelFileBytes.h"
#include "app/shell/model/QelMessenger.h"
#include "foundation/hvCodePage.h"

namespace {

using Kind = TQelPropertyKind;

// The two zeros are the number range, which SetPublishedText looks at for integers alone.
TQelPublishedProperty Text(const std::string& name, bool readOnly = false) {
  return {name, Kind::pkString, {}, readOnly, 0, 0};
}
// The range is that of int16_t, so the casts in ProjectItem::WriteText lose nothing once
// SetPublishedText has checked the number.
TQelPublishedProperty Small(const std::string& name) { return {name, Kind::pkInteger, {}, false, -32768, 32767}; }
// Spans the whole int32_t range of TQelInspectorItem::Tag, where SetPublishedText stores the
// number itself.
TQelPublishedProperty TagProperty() { return {"Tag", Kind::pkInteger, {}, false, INT32_MIN, INT32_MAX}; }
TQelPublishedProperty Boolean(const std::string& name) { return {name, Kind::pkBoolean, {}, false, 0, 0}; }
TQelPublishedProperty Enumeration(const std::string& name, std::vector<std::string> names, bool readOnly = false) {
  return {name, Kind::pkEnumeration, std::move(names), readOnly, 0, 0};
}
// The order of the members matters: member i stands for bit i in the word that QelSetText and
// QelParseSetText work with.
TQelPublishedProperty Set(const std::string& name, std::vector<std::string> members) {
  return {name, Kind::pkSet, std::move(members), false, 0, 0};
}

// This table and the next three are indexed with the enumeration's value, so their order must
// follow the enumeration. The German text lists further down keep the same order.
const std::vector<std::string> kApplicationTypes{"atMDI", "atSDI"};
const std::vector<std::string> kHelpLevels{"hlNone", "hlStandard", "hlContext"};
const std::vector<std::string> kDatabaseTypes{"dtDirectory", "dtSingleFile"};
const std::vector<std::string> kPositions{"tpLocal", "tpProject", "tpInstall"};
// The rights words go to QelSetText and come from QelParseSetText without any mapping, so the
// order here must match the bits of TTableRights, and that of kFormRights the bits of TFormRights.
const std::vector<std::string> kTableRights{"trAppend", "trEdit", "trDelete", "trIndex"};
const std::vector<std::string> kFormRights{"frAppend", "frEdit", "frDelete"};
// In member order; the bits they stand for in the form's flag word.
const std::vector<std::string> kFormUsage{"fuUserMode", "fuLinkedRecords", "fuAllowClose", "fuShowPanel",
                                          "fuFormContext"};
// Runs parallel to kFormUsage. The loops that use it stop at kFormUsage.size(), so a new member
// needs its entry in both, at the same place.
const uint16_t kFormUsageBits[] = {fuUserMode, fuLinkedRecords, fuAllowClose, fuShowPanel, fuFormContext};

// Turns a UTF-8 literal into the ANSI text the inspector's strings are kept in. Literals of plain
// ASCII are used without it, as their bytes are the same in both.
std::string Ansi(const char* utf8) { return hvUtf8ToAnsi(utf8); }

// German texts looked up by exact name; `fallback` when the name is none.
std::string Lookup(const std::map<std::string, std::string>& table, const std::string& name,
                   const std::string& fallback) {
  const auto found = table.find(name);
  return found != table.end() ? found->second : fallback;
}

// Every occurrence of `from` (case ignored) replaced by `to`.
std::string ReplaceIgnoringCase(const std::string& text, const std::string& from, const std::string& to) {
  std::string result;
  size_t i = 0;
  while (i < text.size()) {
    // Goes on behind the match in the source text, so the replacement itself is not searched
    // again. `from` must not be empty, because i moves on by its length.
    if (i + from.size() <= text.size() && QelSameNameIgnoringCase(text.substr(i, from.size()), from)) {
      result += to;
      i += from.size();
    } else {
      result += text[i++];
    }
  }
  return result;
}

// ---- the project

class ProjectItem : public TQelInspectorItem {
 public:
  // The services are copied, so the caller's struct may go; the messenger it points to must
  // outlive this item.
  ProjectItem(TQelProject& project, const TQelInspectorServices& services) : project_(project), services_(services) {}
  const void* Item() const override { return &project_; }

  std::vector<TQelPublishedProperty> GetPublishedProperties() override {
    return {Enumeration("ApplicationType", kApplicationTypes), Enumeration("HelpLevel", kHelpLevels),
            Text("IconFile"), Boolean("IncludePassword"), Text("Authors"), Text("Copyright"), Text("Description"),
            Text("Edition"), Text("FileName"), Text("Name"), Small("Revision"), Small("Version"), TagProperty()};
  }

  // Handles the four long texts of LongText; for other names doDefault becomes true and nothing
  // happens here. The dialog works on a copy, so the project changes only after EditText has
  // returned true.
  bool EditPropertyInDialog(const std::string& name, bool& doDefault) override {
    std::string* text = LongText(name);
    doDefault = text == nullptr;
    if (text == nullptr) return false;
    std::string edited = *text;
    if (!services_.EditText || !services_.EditText(edited)) return false;
    *text = edited;
    return true;
  }
  // Asks LongText just as EditPropertyInDialog does, so a dialog is offered exactly where one can
  // be opened.
  bool HasPropertyDialog(const std::string& name, bool& hasDialog) override {
    hasDialog = LongText(name) != nullptr;
    return hasDialog;
  }
  void GetPropertyDisplayName(const std::string& name, std::string& displayName) override {
    static const std::map<std::string, std::string> names{
        {"ApplicationType", "Applikationstyp"}, {"HelpLevel", "Hilfe"}, {"IncludePassword", "Password einbinden"},
        {"IconFile", "Symbol"}, {"Authors", "Autoren"}, {"Copyright", "Copyright"},
        {"Description", "Beschreibung"}, {"Edition", "Edition"}, {"FileName", "Pfad"}, {"Name", "Titel"},
        {"Revision", "Revision"}, {"Version", "Version"}};
    // A name that is not in the table, such as "Tag", keeps the display name the caller passed in.
    displayName = Lookup(names, name, displayName);
  }
  uint8_t GetPropertyEditorKind(const std::string& name) override {
    if (name == "ApplicationType" || name == "HelpLevel" || name == "IncludePassword") return 1;
    if (name == "IconFile" || LongText(name) != nullptr) return 3;
    return 0;
  }
  // Replaces the identifier by the German text for the two enumerations; for other names the
  // caller's value stays as it is.
  void GetPropertyValue(const std::string& name, std::string& value) override {
    if (name == "ApplicationType") value = ApplicationTypeTexts()[project_.GetApplicationType()];
    if (name == "HelpLevel") value = HelpLevelTexts()[project_.GetHelpLevel()];
  }
  std::vector<std::string> GetPropertyValues(const std::string& name) override {
    if (name == "ApplicationType") return ApplicationTypeTexts();
    if (name == "HelpLevel") return HelpLevelTexts();
    return {};
  }
  bool IsPropertyVisible(const std::string& name) override { return name != "Tag"; }
  bool IsPropertyReadOnly(const std::string& name) override { return name == "FileName"; }

  // Takes what the user chose or typed. For the two enumerations, false means that the text is
  // none of the German ones and the project is unchanged; Revision, Version and IconFile return
  // true even when the input is refused and the field is reset.
  bool SetPropertyValue(const std::string& name, const std::string& value) override {
    if (name == "ApplicationType") {
      const int index = ExactIndex(ApplicationTypeTexts(), value);
      if (index >= 0) project_.SetApplicationType(static_cast<TApplicationType>(index));
      return index >= 0;
    }
    if (name == "HelpLevel") {
      const int index = ExactIndex(HelpLevelTexts(), value);
      if (index >= 0) project_.SetHelpLevel(static_cast<THelpLevel>(index));
      return index >= 0;
    }
    if (name == "Revision" || name == "Version") {
      int16_t& field = name == "Revision" ? project_.Revision : project_.Version;
      int64_t number = 0;
      // Cleared first, so a refused text leaves 0 instead of the old number: "40000" lies above
      // 32767 and gives 0. The lower limits, 0 for Revision and 1 for Version, are tighter than
      // the published range, which lets SetPublishedText store negative numbers.
      field = 0;
      if (QelParseIntegerText(value, name == "Revision" ? 0 : 1, 32767, number)) field = static_cast<int16_t>(number);
      return true;
    }
    if (name == "IconFile") {
      // A file name is kept only if QelFileHasSignature accepts the file. Otherwise the icon is
      // cleared; an empty value clears it without a message.
      if (!value.empty() && QelFileHasSignature(value)) {
        project_.IconFile = value;
        return true;
      }
      project_.IconFile.clear();
      // The message is joined in ANSI, because the file name is in ANSI too, and converted to
      // UTF-8 as a whole. Joining the UTF-8 literals directly with the name would mix two
      // encodings in one text.
      if (!value.empty() && services_.Messenger != nullptr)
        services_.Messenger->ShowInformation(
            hvAnsiToUtf8(Ansi("Das Icon '") + value +
                         Ansi("' existiert nicht oder weist nicht das unterstützte Format (32x32 Pixel/16 Farben) auf.")));
      return true;
    }
    return false;
  }

 protected:
  // Gives identifiers and not German texts: an application type at index 0 reads "atMDI" here and
  // "Mehrfensteranwendung" through GetPropertyValue. The index is not checked, so the project must
  // hold a value the table covers.
  std::string ReadText(const std::string& name) override {
    if (name == "ApplicationType") return kApplicationTypes[project_.GetApplicationType()];
    if (name == "HelpLevel") return kHelpLevels[project_.GetHelpLevel()];
    if (name == "IncludePassword") return project_.GetIncludePassword() ? "True" : "False";
    if (name == "IconFile") return project_.IconFile;
    if (std::string* text = LongText(name)) return *text;
    if (name == "FileName") return project_.FileName;
    if (name == "Name") return project_.Name;
    if (name == "Revision") return std::to_string(project_.Revision);
    if (name == "Version") return std::to_string(project_.Version);
    return "";
  }
  // Relies on the checks in SetPublishedText. Called directly, an unknown enumeration text would
  // be cast from a negative index, and std::stoi would throw on a text that is no number.
  bool WriteText(const std::string& name, const std::string& text) override {
    if (name == "ApplicationType") project_.SetApplicationType(static_cast<TApplicationType>(QelParseEnumerationText(text, kApplicationTypes)));
    else if (name == "HelpLevel") project_.SetHelpLevel(static_cast<THelpLevel>(QelParseEnumerationText(text, kHelpLevels)));
    else if (name == "IncludePassword") project_.SetIncludePassword(QelSameNameIgnoringCase(text, "True"));
    else if (name == "IconFile") project_.IconFile = text;
    else if (std::string* field = LongText(name)) *field = text;
    else if (name == "FileName") project_.FileName = text;
    else if (name == "Name") project_.Name = text;
    else if (name == "Revision") project_.Revision = static_cast<int16_t>(std::stoi(text));
    else if (name == "Version") project_.Version = static_cast<int16_t>(std::stoi(text));
    else return false;
    return true;
  }

 private:
  // Serves both as access to the field and as the test whether a name is one of the long texts.
  // The pointer leads into the project itself, so writing through it changes the project.
  std::string* LongText(const std::string& name) {
    if (name == "Authors") return &project_.Authors;
    if (name == "Copyright") return &project_.Copyright;
    if (name == "Description") return &project_.Description;
    if (name == "Edition") return &project_.Edition;
    return nullptr;
  }
  // In the order of kApplicationTypes: SetPropertyValue casts the index found here straight to the
  // enumeration. The same holds for HelpLevelTexts and kHelpLevels.
  static std::vector<std::string> ApplicationTypeTexts() { return {"Mehrfensteranwendung", "Einfensteranwendung"}; }
  static std::vector<std::string> HelpLevelTexts() { return {"Keine", "Standard", "Kontextsensitiv"}; }
  // Compares with case, unlike the parsing of IncludePassword; -1 when no text matches.
  static int ExactIndex(const std::vector<std::string>& texts, const std::string& value) {
    for (size_t i = 0; i < texts.size(); ++i)
      if (texts[i] == value) return static_cast<int>(i);
    return -1;
  }

  TQelProject& project_;
  TQelInspectorServices services_;
};

// ---- the database record

class DatabaseItem : public TQelInspectorItem {
 public:
  explicit DatabaseItem(TQelProjectDatabase& database) : database_(database) {}
  const void* Item() const override { return &database_; }

  std::vector<TQelPublishedProperty> GetPublishedProperties() override {
    // DatabaseType is published as read-only, so SetPublishedText refuses it before WriteText is
    // reached; that is why WriteText has no branch for it.
    return {Text("Location"), Enumeration("DatabaseType", kDatabaseTypes, true), Text("Name"), TagProperty()};
  }
  void GetPropertyDisplayName(const std::string& name, std::string& displayName) override {
    static const std::map<std::string, std::string> names{
        {"Name", "Titel"}, {"Location", "Pfad"}, {"DatabaseType", "Datenbanktyp"}};
    displayName = Lookup(names, name, displayName);
  }
  bool IsPropertyVisible(const std::string& name) override { return name != "Tag" && name != "Name"; }
  // Name is hidden and read-only for the inspector, yet not flagged in the published list, so
  // SetPublishedText can still write it.
  bool IsPropertyReadOnly(const std::string& name) override { return name == "Name" || name == "DatabaseType"; }

 protected:
  std::string ReadText(const std::string& name) override {
    if (name == "Location") return database_.Location;
    if (name == "DatabaseType") return kDatabaseTypes[database_.GetDatabaseType()];
    if (name == "Name") return database_.Name;
    return "";
  }
  bool WriteText(const std::string& name, const std::string& text) override {
    if (name == "Location") database_.Location = text;
    else if (name == "Name") database_.Name = text;
    else return false;
    return true;
  }

 private:
  TQelProjectDatabase& database_;
};

// ---- a table

class FamilyItem : public TQelInspectorItem {
 public:
  explicit FamilyItem(TQelProjectFamily& family) : family_(family) {}
  const void* Item() const override { return &family_; }

  // The order of Rights members comes from kTableRights; Tag is listed so that SetPublishedText
  // finds it, though IsPropertyVisible hides it.
  std::vector<TQelPublishedProperty> GetPublishedProperties() override {
    return {Text("FileName"), Text("Name"), Enumeration("Position", kPositions), Set("Rights", kTableRights),
            Boolean("Exclusive"), TagProperty()};
  }
  bool HasPropertyDialog(const std::string& name, bool& hasDialog) override {
    hasDialog = name == "FileName";
    return hasDialog;
  }
  void GetPropertyDisplayName(const std::string& name, std::string& displayName) override {
    // Holds the names of the single rights besides those of the properties, because
    // GetPropertyValue looks them up here to translate a set.
    static const std::map<std::string, std::string> names{
        {"Name", "Titel"},      {"FileName", "Pfad"},         {"Position", "Suchpfad"},
        {"Rights", "Rechte"},   {"Exclusive", "Exklusiv"},    {"trAppend", "Neueingabe"},
        {"trEdit", "Editieren"}, {"trDelete", Ansi("Löschen")}, {"trIndex", "Indizieren"}};
    displayName = Lookup(names, name, displayName);
  }
  uint8_t GetPropertyEditorKind(const std::string& name) override {
    if (name == "FileName") return 3;
    return name == "Position" ? 1 : 0;
  }
  void GetPropertyValue(const std::string& name, std::string& value) override {
    if (name == "Position") {
      const std::vector<std::string> texts = PositionTexts();
      // A position beyond the three texts leaves the caller's value standing instead of reading
      // past the list.
      if (family_.GetPosition() < texts.size()) value = texts[family_.GetPosition()];
    } else if (name == "Rights") {
      // Swaps the identifiers inside the set text one after the other: "trEdit" becomes
      // "Editieren", and whatever stands between the members remains. `german` starts empty, so a
      // member without an entry in GetPropertyDisplayName would vanish from the text.
      for (const std::string& member : kTableRights) {
        std::string german;
        GetPropertyDisplayName(member, german);
        value = ReplaceIgnoringCase(value, member, german);
      }
    }
  }
  std::vector<std::string> GetPropertyValues(const std::string& name) override {
    return name == "Position" ? PositionTexts() : std::vector<std::string>{};
  }
  bool IsPropertyVisible(const std::string& name) override { return name != "Tag"; }
  bool IsPropertyReadOnly(const std::string& name) override { return name == "Name" || name == "FileName"; }
  // Position alone is set through its German text, matched exactly: "Projekt" is index 1 and so
  // tpProject. Rights are not translated back here; they are written as identifiers through
  // SetPublishedText.
  bool SetPropertyValue(const std::string& name, const std::string& value) override {
    if (name != "Position") return false;
    const std::vector<std::string> texts = PositionTexts();
    for (size_t i = 0; i < texts.size(); ++i) {
      if (texts[i] != value) continue;
      family_.SetPosition(static_cast<TTablePosition>(i));
      return true;
    }
    return false;
  }

 protected:
  std::string ReadText(const std::string& name) override {
    if (name == "FileName") return family_.FileName;
    if (name == "Name") return family_.Name;
    // An out-of-range position reads as an empty text.
    if (name == "Position") return family_.GetPosition() < kPositions.size() ? kPositions[family_.GetPosition()] : "";
    if (name == "Rights") return QelSetText(kTableRights, family_.GetRights());
    if (name == "Exclusive") return family_.GetExclusive() ? "True" : "False";
    return "";
  }
  bool WriteText(const std::string& name, const std::string& text) override {
    uint32_t bits = 0;
    if (name == "FileName") family_.FileName = text;
    else if (name == "Name") family_.Name = text;
    else if (name == "Position") family_.SetPosition(static_cast<TTablePosition>(QelParseEnumerationText(text, kPositions)));
    else if (name == "Rights" && QelParseSetText(text, kTableRights, bits)) family_.SetRights(static_cast<TTableRights>(bits));
    else if (name == "Exclusive") family_.SetExclusive(QelSameNameIgnoringCase(text, "True"));
    else return false;
    return true;
  }

 private:
  // Same order as kPositions, since the index is cast to TTablePosition.
  static std::vector<std::string> PositionTexts() { return {"Lokal", "Projekt", "Resident"}; }
  TQelProjectFamily& family_;
};

// ---- an element

class ElementItem : public TQelInspectorItem {
 public:
  explicit ElementItem(TQelProjectElement& element)
      : element_(element), form_(dynamic_cast<TQelProjectForm*>(&element)) {}
  const void* Item() const override { return &element_; }

  std::vector<TQelPublishedProperty> GetPublishedProperties() override {
    // CompleteName is read-only because it is asked from GetCompleteName and has no field to write
    // to.
    std::vector<TQelPublishedProperty> properties{Text("Name"), Text("CompleteName", true), Text("FileName"), TagProperty()};
    if (form_ != nullptr) {
      properties.push_back(Set("Rights", kFormRights));
      properties.push_back(Set("Usage", kFormUsage));
    }
    return properties;
  }
  bool HasPropertyDialog(const std::string& name, bool& hasDialog) override {
    hasDialog = name == "FileName";
    return hasDialog;
  }
  void GetPropertyDisplayName(const std::string& name, std::string& displayName) override {
    static const std::map<std::string, std::string> names{{"FileName", "Pfad"}, {"Name", "Titel"}};
    static const std::map<std::string, std::string> formNames{
        {"Rights", "Rechte"},
        {"frAppend", "Neueingabe"},
        {"frEdit", "Editieren"},
        {"frDelete", Ansi("Löschen")},
        {"Usage", "Verwendung"},
        {"fuUserMode", Ansi("DatensätzeBearbeiten")},
        {"fuLinkedRecords", Ansi("VerknüpfteDatensätze")},
        {"fuAllowClose", Ansi("SchließenZulassen")},
        {"fuShowPanel", "AdlPanelAnzeigen"},
        {"fuFormContext", "FormularbezogeneMakros"}};
    // The general names win, then those of a form, then the caller's text. For an element that is
    // no form, "Rights" therefore keeps the text passed in.
    displayName = Lookup(names, name, form_ != nullptr ? Lookup(formNames, name, displayName) : displayName);
  }
  uint8_t GetPropertyEditorKind(const std::string& name) override { return name == "FileName" ? 3 : 0; }
  bool IsPropertyVisible(const std::string& name) override { return name != "Tag" && name != "CompleteName"; }
  bool IsPropertyReadOnly(const std::string& name) override { return name == "CompleteName" || name == "FileName"; }

 protected:
  std::string ReadText(const std::string& name) override {
    if (name == "Name") return element_.Name;
    if (name == "CompleteName") return element_.GetCompleteName();
    if (name == "FileName") return element_.FileName;
    if (form_ != nullptr && name == "Rights") return QelSetText(kFormRights, form_->GetRights());
    if (form_ != nullptr && name == "Usage") {
      uint32_t bits = 0;
      // Moves the form's flags to member positions, which QelSetText expects: with fuLinkedRecords
      // (member 1) and fuShowPanel (member 3) set, bits becomes 2 + 8 = 10.
      for (size_t i = 0; i < kFormUsage.size(); ++i)
        if ((form_->GetUsage() & kFormUsageBits[i]) != 0) bits |= 1u << i;
      return QelSetText(kFormUsage, bits);
    }
    return "";
  }
  bool WriteText(const std::string& name, const std::string& text) override {
    uint32_t bits = 0;
    if (name == "Name") element_.Name = text;
    else if (name == "FileName") element_.FileName = text;
    else if (form_ != nullptr && name == "Rights" && QelParseSetText(text, kFormRights, bits))
      form_->SetRights(static_cast<TFormRights>(bits));
    else if (form_ != nullptr && name == "Usage" && QelParseSetText(text, kFormUsage, bits)) {
      // The way back from member positions to flags. It starts from 0, so the word handed to
      // SetUsage carries no flag beyond those in kFormUsageBits.
      TFormUsage usage = 0;
      for (size_t i = 0; i < kFormUsage.size(); ++i)
        if ((bits & (1u << i)) != 0) usage |= kFormUsageBits[i];
      form_->SetUsage(usage);
    } else {
      return false;
    }
    return true;
  }

 private:
  TQelProjectElement& element_;
  TQelProjectForm* form_;
};

}  // namespace

// ---- the defaults

bool TQelInspectorItem::EditPropertyInDialog(const std::string&, bool& doDefault) {
  // Nothing is edited here; doDefault tells the caller to go on in its usual way.
  doDefault = true;
  return false;
}
bool TQelInspectorItem::HasPropertyDialog(const std::string&, bool& hasDialog) {
  hasDialog = false;
  return false;
}
// Leaves the text as passed in, so the property's own name or value stands. GetPropertyValue below
// does the same.
void TQelInspectorItem::GetPropertyDisplayName(const std::string&, std::string&) {}
uint8_t TQelInspectorItem::GetPropertyEditorKind(const std::string&) { return 0; }
void TQelInspectorItem::GetPropertyValue(const std::string&, std::string&) {}
std::vector<std::string> TQelInspectorItem::GetPropertyValues(const std::string&) { return {}; }
bool TQelInspectorItem::IsPropertyVisible(const std::string& name) { return name != "Tag"; }
bool TQelInspectorItem::IsPropertyReadOnly(const std::string&) { return false; }
bool TQelInspectorItem::SetPropertyValue(const std::string&, const std::string&) { return false; }

std::string TQelInspectorItem::GetPublishedText(const std::string& name) {
  // Tag is answered here, so the ReadText methods do not know it and would return an empty text.
  if (name == "Tag") return std::to_string(Tag);
  return ReadText(name);
}

// Finds the property by exact name in the item's own list, so a name it does not publish, such as
// Rights of a report, gives false. Just the ReadOnly flag of the list counts; IsPropertyReadOnly
// is not asked. A text that does not fit its kind is refused before anything is written.
bool TQelInspectorItem::SetPublishedText(const std::string& name, const std::string& text) {
  for (const TQelPublishedProperty& property : GetPublishedProperties()) {
    if (property.Name != name) continue;
    if (property.ReadOnly) return false;
    int64_t number = 0;
    uint32_t bits = 0;
    bool flag = false;
    switch (property.Kind) {
      case TQelPropertyKind::pkString:
        break;
      case TQelPropertyKind::pkInteger:
        // Unlike ProjectItem::SetPropertyValue, a number out of range is refused and the old one
        // kept: "40000" for Revision returns false.
        if (!QelParseIntegerText(text, property.Minimum, property.Maximum, number)) return false;
        if (name == "Tag") {
          Tag = static_cast<int32_t>(number);
          return true;
        }
        // Passes the number in plain decimal form, which std::stoi in WriteText can read whatever
        // spelling was entered.
        return WriteText(name, std::to_string(number));
      case TQelPropertyKind::pkBoolean:
        if (!QelParseBooleanText(text, flag)) return false;
        // WriteText gets one of two fixed words, so comparing with "True" is enough there.
        return WriteText(name, flag ? "True" : "False");
      case TQelPropertyKind::pkEnumeration:
        // A negative index means an unknown identifier. WriteText parses the text again and can
        // then count on a valid index.
        if (QelParseEnumerationText(text, property.Names) < 0) return false;
        break;
      case TQelPropertyKind::pkSet:
        if (!QelParseSetText(text, property.Names, bits)) return false;
        break;
    }
    // Strings, enumerations and sets arrive here with the text just as it was given.
    return WriteText(name, text);
  }
  return false;
}

std::unique_ptr<TQelInspectorItem> QelInspectProject(TQelProject& project, const TQelInspectorServices& services) {
  return std::make_unique<ProjectItem>(project, services);
}
std::unique_ptr<TQelInspectorItem> QelInspectDatabase(TQelProjectDatabase& database) {
  return std::make_unique<DatabaseItem>(database);
}
std::unique_ptr<TQelInspectorItem> QelInspectFamily(TQelProjectFamily& family) {
  return std::make_unique<FamilyItem>(family);
}
std::unique_ptr<TQelInspectorItem> QelInspectElement(TQelProjectElement& element) {
  return std::make_unique<ElementItem>(element);
}

// The first cast that succeeds picks the class name and both hints; an element of another type
// adds no lines. A job adds two, the first being "TQelProjectJob.Name=Name des Jobs".
void QelAddPropertyHints(const TQelProjectElement& element, std::vector<std::string>& lines) {
  const char* className = nullptr;
  const char* nameHint = nullptr;
  const char* fileHint = nullptr;
  if (dynamic_cast<const TQelProjectForm*>(&element) != nullptr) {
    className = "TQelProjectForm", nameHint = "Name des Formulars", fileHint = "Vollständiger Dateiname des Formulars *.frm";
  } else if (dynamic_cast<const TQelProjectReport*>(&element) != nullptr) {
    className = "TQelProjectReport", nameHint = "Name des Breichtes", fileHint = "Vollständiger Dateiname des Berichts *.ber";
  } else if (dynamic_cast<const TQelProjectJob*>(&element) != nullptr) {
    className = "TQelProjectJob", nameHint = "Name des Jobs", fileHint = "Vollständiger Dateiname des Jobs *.job";
  } else if (dynamic_cast<const TQelProjectModule*>(&element) != nullptr) {
    className = "TQelProjectModule", nameHint = "Name des Modules", fileHint = "Vollständiger Dateiname des Moduls *.mod";
  } else {
    return;
  }
  // The hints go through Ansi because the file hints contain umlauts; the class names are plain
  // ASCII and need no conversion.
  lines.push_back(std::string(className) + ".Name=" + Ansi(nameHint));
  lines.push_back(std::string(className) + ".FileName=" + Ansi(fileHint));
}
