/*
 * Tests a relation that stands in for another one, from two sides. The first part is table-driven:
 * a recording relation is wrapped, each virtual operation is called once through the virtual
 * relation, and both the call that arrives and the answer that comes back are compared as text.
 * The second part wraps a small in-memory table and follows listeners, layout copies, record locks
 * and writes through both relations. The order of listener registration matters there, because the
 * expected logs depend on it.
 */
#include "engine/relations/session/VlnVirtualRelation.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/testsupport/FakeRelation.h"
#include "engine/relations/testsupport/RecordingListener.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/VlnClientStorage.h"
#include "engine/storage/VlnEncryption.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/hvMemoryFileSystem.h"
#include "foundation/hvCodePage.h"

namespace {

// The objects that travel through the virtual relation in either direction,
// named so that a call's record can say which one arrived.
struct Handles {
  // The three buffers have different names in NameOf, so a forwarding call that swaps the new and
  // the old record shows up as the wrong word in the recorded line.
  uint8_t record[8]{};
  uint8_t old[8]{};
  uint8_t key[8]{};
  TVlnBlobDataList pending;
  // Declared before listener, which is constructed with it and writes into it.
  std::vector<std::string> heard;
  RecordingListener listener{"listener", heard};
  // Null until the slot test fills it in, because the relation it points at needs services that
  // Handles does not have.
  FakeRelation* resultRelation = nullptr;
  TVlnFulltextResult fulltext{"Volltext", u"Suche", 16};
  TVlnKeyDescriptor descriptor;
  // What the wrapped relation hands out.
  TVlnCheckDef check{"Pruefung", nullptr};
  TVlnForeignKeyDef foreignKey{"Fremd"};
  TVlnNoEncryption encryption;
  ThvMemoryFileSystem fileSystem;
  TVlnPageManager pageManager;
  // Built from pageManager and fileSystem, so both must be declared above it; they are then also
  // destroyed after it.
  TVlnIndexFile index{std::make_unique<TVlnClientStorage>(pageManager, 1, &fileSystem)};

  // Turns an address back into a readable name. Only identity counts: a copy of one of the objects
  // has another address and gives "unknown", so a record showing "key" proves that the caller's
  // own buffer arrived.
  std::string NameOf(const void* p) const {
    const std::pair<const void*, const char*> known[] = {{record, "record"},
                                                         {old, "old"},
                                                         {key, "key"},
                                                         {&pending, "pending"},
                                                         {&listener, "listener"},
                                                         {resultRelation, "result"},
                                                         {&fulltext, "fulltext"},
                                                         {&descriptor, "descriptor"},
                                                         {&check, "check"},
                                                         {&foreignKey, "foreignKey"},
                                                         {&encryption, "encryption"},
                                                         {&fileSystem, "fileSystem"},
                                                         {&index, "index"}};
    // Checked before the search because resultRelation may itself be null, and a null argument
    // would then be reported as "result".
    if (!p) return "null";
    for (const auto& [address, name] : known) {
      if (address == p) return name;
    }
    return "unknown";
  }
};

std::string Show(const Handles&, const std::string& s) { return s; }
// Needed beside the std::string overload: without it a literal could also convert to const void*
// and would be looked up as an address.
std::string Show(const Handles&, const char* s) { return s; }
std::string Show(const Handles&, const std::u16string& s) { return hvWideToUtf8(s); }
// A plain function wins over the integer template for bool, so a flag prints as "true" and not as
// "1".
std::string Show(const Handles&, bool b) { return b ? "true" : "false"; }
// Takes the integer types in one place. A uint8_t goes through std::to_string as a number, so a
// marker byte of 47 prints as "47" and not as a character.
template <typename T>
  requires std::is_integral_v<T>
std::string Show(const Handles&, T n) {
  return std::to_string(n);
}
// Receives pointers to the objects in Handles. Pointer to const void* is a better match than
// pointer to bool, so they do not end up in the bool overload.
std::string Show(const Handles& h, const void* p) { return h.NameOf(p); }

// A relation that writes down every virtual operation called on it with its
// arguments and answers 1000 + its slot number (or a named object, or
// something recognisable in its out arguments).  Operations with a base
// behaviour are recorded too, so that an operation the virtual relation
// keeps for itself shows as no call at all.
class WrappedRecorder : public TVlnRelation {
 public:
  // Gives the recorder a real layout of two columns, a record id and a string of 20, because
  // opening a virtual relation over it copies these columns. The recorder itself is never opened;
  // its IsOpen simply answers true.
  WrappedRecorder(TVlnServices* services, Handles& handles) : TVlnRelation(services), h_(handles) {
    Columns.Add(VlnCreateColumnDef(kTypeRecordId, "Nr", 0));
    Columns.Add(std::make_unique<TVlnStringColumnDef>("Name", kTypeString, 0, 20));
    // Places the second column directly behind the first, as no open does it here.
    Columns.Items(1)->Offset = Columns.Items(0)->Size;
    // Qualified on purpose: an unqualified call would run the recording override below, which
    // writes a line and analyses nothing.
    TVlnRelation::AnalyzeColumns();
    SetFlags(kOpenInsert | kOpenModify | kOpenExclusive);
  }

  // One line for each recorded call, in order. The test clears it after opening the virtual
  // relation, since the open already asks for the record size.
  std::vector<std::string> calls;

  // Writes the line and leaves the columns alone, so a call that wrongly arrived here would show
  // in the record without spoiling the layout for the cases that follow.
  void ClearColumns() override { Log("ClearColumns"); }  // 0
  void GetDirectory(int nameKind, std::string& directory) override {
    Log("GetDirectory", nameKind);
    directory = "dir1";
  }
  // The comma operator runs Log first and then yields the value on its right. The one-line
  // overrides below all work this way.
  TVlnEncryption* GetEncryption() override { return Log("GetEncryption"), &h_.encryption; }
  bool IsOpen() override { return Log("IsOpen"), true; }
  bool IsReadOnly() override { return Log("IsReadOnly"), true; }
  bool IsExclusive() override { return Log("IsExclusive"), true; }
  void GetFileName(std::string& fileName) override {
    Log("GetFileName");
    fileName = "Kunden.dat";
  }
  void GetTableName(std::string& tableName) override {
    Log("GetTableName");
    tableName = "Kunden";
  }
  // The answer is 1000 plus the slot: slot 8 gives 1008. A forward to the neighbouring operation
  // would return a different number even where the argument lists are alike.
  int16_t GetLevel() override { return Log("GetLevel"), 1008; }
  int32_t GetRecordSize() override { return Log("GetRecordSize"), 1009; }
  int32_t GetRecordCount() override { return Log("GetRecordCount"), 1010; }
  int32_t GetCheckCount() override { return Log("GetCheckCount"), 1011; }
  TVlnCheckDef* GetCheck(int32_t n) override { return Log("GetCheck", n), &h_.check; }
  int32_t GetForeignKeyCount() override { return Log("GetForeignKeyCount"), 1013; }
  TVlnForeignKeyDef* GetForeignKey(int32_t n) override { return Log("GetForeignKey", n), &h_.foreignKey; }
  void NotifyIndexChanged(int slot) override { Log("NotifyIndexChanged", slot); }
  int16_t DoOpen(int32_t mode) override { return Log("DoOpen", mode), 1016; }
  void AnalyzeColumns() override { Log("AnalyzeColumns"); }
  int16_t DoClose() override { return Log("DoClose"), 1018; }
  int GetFirstIndexNo() override { return Log("GetFirstIndexNo"), 1019; }
  int GetLastIndexNo() override { return Log("GetLastIndexNo"), 1020; }
  TVlnIndexFile* GetIndex(int slot) override { return Log("GetIndex", slot), &h_.index; }
  int AddIndex(const std::string& name) override { return Log("AddIndex", name), 1022; }
  int16_t OpenIndex(int slot, const std::string& name) override { return Log("OpenIndex", slot, name), 1023; }
  void CloseIndex(int slot) override { Log("CloseIndex", slot); }
  void GetIndexFilePath(const std::string& name, std::string& path) override {
    Log("GetIndexFilePath", name);
    path = "path25";
  }
  void PublishIndexList() override { Log("PublishIndexList"); }
  ThvFileSystem* GetFileSystem(int nameKind) override { return Log("GetFileSystem", nameKind), &h_.fileSystem; }
  int32_t GetBlobSize(int column, int32_t blockRef) override { return Log("GetBlobSize", column, blockRef), 1028; }
  int32_t GetMemoSize(int column, int32_t blockRef) override { return Log("GetMemoSize", column, blockRef), 1029; }
  int16_t ReadMemoText(int column, int32_t blockRef, int32_t maxLength, bool lineEndsAsBlanks,
                       std::string& text) override {
    Log("ReadMemoText", column, blockRef, maxLength, lineEndsAsBlanks);
    // Text handed back through out arguments carries the slot number too, here 30, so a mixed-up
    // text operation is visible in the result as well as in the recorded line.
    text = "memo30";
    return 1030;
  }
  uint16_t GetBlobFormatTag(int column, int32_t blockRef) override {
    return Log("GetBlobFormatTag", column, blockRef), 1031;
  }
  int16_t ReadBlobData(int column, int32_t blockRef, std::vector<uint8_t>& data) override {
    Log("ReadBlobData", column, blockRef);
    // Two bytes, because the case compares only the size: it expects "1032|2".
    data = {3, 2};
    return 1032;
  }
  int16_t ReadWideMemoText(int column, int32_t blockRef, std::u16string& text) override {
    Log("ReadWideMemoText", column, blockRef);
    text = u"wide33";
    return 1033;
  }
  int16_t CheckIntegrity(TVlnRelation* result) override { return Log("CheckIntegrity", result), 1034; }
  int16_t ResetName() override { return Log("ResetName"), 1035; }
  int16_t CloseAndRelease() override { return Log("CloseAndRelease"), 1036; }
  int16_t AfterCreate() override { return Log("AfterCreate"), 1037; }
  int16_t DeleteAllRecords() override { return Log("DeleteAllRecords"), 1038; }
  int16_t Flush() override { return Log("Flush"), 1039; }
  int16_t DiscardChanges() override { return Log("DiscardChanges"), 1040; }
  int16_t GetStorageDirectory(std::string& directory) override {
    Log("GetStorageDirectory");
    directory = "store41";
    return 1041;
  }
  int16_t GetColumnSource(int column, std::string& tableName, std::string& columnName) override {
    Log("GetColumnSource", column);
    tableName = "table42";
    columnName = "column42";
    return 1042;
  }
  int32_t GetCapacity() override { return Log("GetCapacity"), 1043; }
  void GetColumnName(int column, std::string& name) override {
    Log("GetColumnName", column);
    name = "column44";
  }
  int FindColumnByName(const std::string& name) override { return Log("FindColumnByName", name), 1045; }
  int16_t GetTableKeyDescriptor(TVlnKeyDescriptor& descriptor) override {
    Log("GetTableKeyDescriptor", &descriptor);
    // Entry 0 is filled with 46, which the case reads back through Column(0). This shows that the
    // caller's own descriptor was filled.
    descriptor.SetEntry(0, 46, 46, 46);
    return 1046;
  }
  int16_t IndexFirst(int slot, uint8_t* key) override { return Step("IndexFirst", slot, key, 47); }
  int16_t IndexNext(int slot, uint8_t* key) override { return Step("IndexNext", slot, key, 48); }
  int16_t IndexLast(int slot, uint8_t* key) override { return Step("IndexLast", slot, key, 49); }
  int16_t IndexPrior(int slot, uint8_t* key) override { return Step("IndexPrior", slot, key, 50); }
  int32_t FirstRecordNo() override { return Log("FirstRecordNo"), 1051; }
  int32_t NextRecordNo(int32_t n) override { return Log("NextRecordNo", n), 1052; }
  int32_t PriorRecordNo(int32_t n) override { return Log("PriorRecordNo", n), 1053; }
  int32_t LastRecordNo() override { return Log("LastRecordNo"), 1054; }
  int16_t AssignAutoIncValue(uint8_t* record) override { return Fill("AssignAutoIncValue", record, 55); }
  int16_t NoteAutoIncValue(const uint8_t* record) override { return Log("NoteAutoIncValue", record), 1056; }
  int16_t ReturnAutoIncValue(int32_t value) override { return Log("ReturnAutoIncValue", value), 1057; }
  int16_t ReadRecord(int32_t n, uint8_t* record) override {
    Log("ReadRecord", n);
    // The line was already written by the Log above, so Fill gets an empty name and only marks the
    // buffer. The record is missing from that line, but the marker 58 in the caller's first byte
    // proves that it arrived.
    return Fill("", record, 58);
  }
  int16_t InitRecord(uint8_t* record) override { return Fill("InitRecord", record, 59); }
  int32_t AppendRecord(uint8_t* record, TVlnBlobDataList* pending) override {
    Log("AppendRecord", pending);
    return Fill("", record, 60);
  }
  int16_t ModifyRecord(uint8_t* newRecord, const uint8_t* oldRecord, TVlnBlobDataList* pending, int32_t n) override {
    Log("ModifyRecord", oldRecord, pending, n);
    // Marks the new record. The old one is const and is checked by name in the recorded line
    // instead.
    return Fill("", newRecord, 61);
  }
  int16_t DeleteRecord(const uint8_t* image, int32_t n) override { return Log("DeleteRecord", image, n), 1062; }
  int16_t CalculateRecord(uint8_t* record, uint8_t kinds) override {
    Log("CalculateRecord", kinds);
    return Fill("", record, 63);
  }
  int32_t GetNextAutoIncValue() override { return Log("GetNextAutoIncValue"), 1064; }
  int16_t WriteMemoText(uint8_t* record, int column, const std::string& text) override {
    Log("WriteMemoText", column, text);
    return Fill("", record, 65);
  }
  int16_t WriteBlobData(uint8_t* record, int column, const std::vector<uint8_t>& data) override {
    // Records the size and not the bytes. The case passes column 3 and three bytes, which gives
    // "WriteBlobData(3,3)".
    Log("WriteBlobData", column, data.size());
    return Fill("", record, 66);
  }
  int16_t WriteWideMemoText(uint8_t* record, int column, const std::u16string& text) override {
    Log("WriteWideMemoText", column, text);
    return Fill("", record, 67);
  }
  int16_t GetTextById(int32_t autoNumber, std::u16string& text) override {
    Log("GetTextById", autoNumber);
    text = u"text68";
    return 1068;
  }
  int FindFulltextIndex(const std::string& name) override { return Log("FindFulltextIndex", name), 1069; }
  int16_t FulltextSearch(const std::string& indexName, const std::u16string& query, TVlnFulltextResult& result,
                         int mode, int32_t reserved) override {
    Log("FulltextSearch", indexName, query, &result, mode, reserved);
    // Puts record 7 into the caller's result set; the case then asks that set whether it contains
    // 7.
    result.Include(7);
    return 1070;
  }
  int GetUserCount() override { return Log("GetUserCount"), 1071; }
  int GetReadLockDepth() override { return Log("GetReadLockDepth"), 1072; }
  int GetWriteLockDepth() override { return Log("GetWriteLockDepth"), 1073; }
  int CheckForeignChanges() override { return Log("CheckForeignChanges"), 1074; }
  int16_t TryReadLock() override { return Log("TryReadLock"), 1075; }
  int16_t TryWriteLock() override { return Log("TryWriteLock"), 1076; }
  int16_t ShareLock() override { return Log("ShareLock"), 1077; }
  int16_t ReadLock() override { return Log("ReadLock"), 1078; }
  int16_t WriteLock() override { return Log("WriteLock"), 1079; }
  void ReleaseReadLock() override { Log("ReleaseReadLock"); }
  int16_t ReleaseWriteLock() override { return Log("ReleaseWriteLock"), 1081; }
  int16_t ReleaseShareLock() override { return Log("ReleaseShareLock"), 1082; }
  int16_t LockRecord(int32_t n, IRelationListener* listener) override { return Log("LockRecord", n, listener), 1083; }
  int16_t RenameRecordLock(int32_t oldNo, int32_t newNo) override {
    return Log("RenameRecordLock", oldNo, newNo), 1084;
  }
  int16_t UnlockRecord(int32_t n) override { return Log("UnlockRecord", n), 1085; }
  int16_t Resynchronize(int32_t reserved, int32_t publishedIndexCount, int64_t changeCounter) override {
    return Log("Resynchronize", reserved, publishedIndexCount, changeCounter), 1086;
  }

 private:
  // Builds one line such as "GetBlobSize(2,77)" by showing each argument in turn. The fold over
  // the comma operator runs from left to right, and first suppresses the separator before the
  // first argument. With no arguments the fold is empty and the line ends in "()".
  template <typename... A>
  void Log(const std::string& operation, const A&... args) {
    std::string line = operation + "(";
    bool first = true;
    ((line += (first ? "" : ",") + Show(h_, args), first = false), ...);
    calls.push_back(line + ")");
  }
  // Shared by the four index steps. For IndexFirst it records the slot and the name of the key
  // buffer, writes 47 into its first byte and returns 1047, so the case expects "1047|47".
  int16_t Step(const char* operation, int slot, uint8_t* key, int slotNo) {
    Log(operation, slot, key);
    key[0] = static_cast<uint8_t>(slotNo);
    return static_cast<int16_t>(1000 + slotNo);
  }
  // Marks the record with the slot number so that the caller sees the
  // operation worked on its buffer.
  int16_t Fill(const char* operation, uint8_t* record, int slotNo) {
    // An empty name means that the caller has logged already. A second line would break the
    // comparison, which expects exactly one call.
    if (*operation) Log(operation, record);
    record[0] = static_cast<uint8_t>(slotNo);
    return static_cast<int16_t>(1000 + slotNo);
  }

  // Not owned; the handles must outlive the recorder. The slot test declares them first.
  Handles& h_;
};

// One row of the slot table: how to call an operation through the virtual relation, which call
// should arrive at the wrapped one, and what the caller should get back.
struct SlotCase {
  int slot;
  // Calls the operation on the virtual relation; its result and out
  // arguments as text.
  std::function<std::string(TVlnVirtualRelation&, Handles&)> call;
  // What the wrapped relation records; empty when the virtual relation
  // answers itself.
  std::string reaches;
  // Return value and out arguments joined by a bar, for example "1030|memo30" for ReadMemoText.
  std::string result;
};

// Joins the shown values with a bar. The parts are taken by const reference and read only in the
// body, when the argument expressions have been evaluated. That is why Join(h, v.IndexFirst(9,
// h.key), h.key[0]) sees the byte written by the call: it prints "1047|47" even if h.key[0] was
// bound before the call ran.
template <typename... A>
std::string Join(const Handles& h, const A&... parts) {
  std::string text;
  bool first = true;
  ((text += (first ? "" : "|") + Show(h, parts), first = false), ...);
  return text;
}

using V = TVlnVirtualRelation;
using H = Handles;

// Every virtual operation in slot order.  Those the virtual relation keeps
// answer from its own state (name "Auftrag", copied columns "Nr", "Name").
// Join reads out arguments by reference, after the call; values computed
// after the call are taken into a local first.
const std::vector<SlotCase>& SlotCases() {
  // Built on the first use and shared by the two slot tests. The lambdas capture nothing and get
  // the relation and the handles passed in, so no case keeps state from an earlier one here.
  static const std::vector<SlotCase> cases = {
      {0, [](V& v, H& h) { v.ClearColumns(); return Join(h, v.ColumnCount()); }, "", "0"},
      {1, [](V& v, H& h) { std::string d = "x"; v.GetDirectory(2, d); return Join(h, d); }, "", ""},
      {2, [](V& v, H& h) { return Join(h, v.GetEncryption()); }, "", "null"},
      {3, [](V& v, H& h) { return Join(h, v.IsOpen()); }, "", "true"},
      {4, [](V& v, H& h) { return Join(h, v.IsReadOnly()); }, "IsReadOnly()", "true"},
      {5, [](V& v, H& h) { return Join(h, v.IsExclusive()); }, "IsExclusive()", "true"},
      {6, [](V& v, H& h) { std::string s; v.GetFileName(s); return Join(h, s); }, "", "Auftrag"},
      {7, [](V& v, H& h) { std::string s; v.GetTableName(s); return Join(h, s); }, "", "Auftrag"},
      {8, [](V& v, H& h) { return Join(h, v.GetLevel()); }, "GetLevel()", "1008"},
      {9, [](V& v, H& h) { return Join(h, v.GetRecordSize()); }, "GetRecordSize()", "1009"},
      {10, [](V& v, H& h) { return Join(h, v.GetRecordCount()); }, "GetRecordCount()", "1010"},
      {11, [](V& v, H& h) { return Join(h, v.GetCheckCount()); }, "GetCheckCount()", "1011"},
      {12, [](V& v, H& h) { return Join(h, v.GetCheck(3)); }, "GetCheck(3)", "check"},
      {13, [](V& v, H& h) { return Join(h, v.GetForeignKeyCount()); }, "GetForeignKeyCount()", "1013"},
      {14, [](V& v, H& h) { return Join(h, v.GetForeignKey(4)); }, "GetForeignKey(4)", "foreignKey"},
      {15, [](V& v, H& h) { v.NotifyIndexChanged(5); return Join(h, ""); }, "", ""},
      {16, [](V& v, H& h) { auto r = v.DoOpen(0); return Join(h, r, v.ColumnCount()); }, "GetRecordSize()", "0|2"},
      {17, [](V& v, H& h) { v.AnalyzeColumns(); return Join(h, v.GetIdColumn()); }, "", "1"},
      {18, [](V& v, H& h) { return Join(h, v.DoClose()); }, "", "0"},
      {19, [](V& v, H& h) { return Join(h, v.GetFirstIndexNo()); }, "GetFirstIndexNo()", "1019"},
      {20, [](V& v, H& h) { return Join(h, v.GetLastIndexNo()); }, "GetLastIndexNo()", "1020"},
      {21, [](V& v, H& h) { return Join(h, v.GetIndex(6)); }, "GetIndex(6)", "index"},
      {22, [](V& v, H& h) { return Join(h, v.AddIndex("Name")); }, "AddIndex(Name)", "1022"},
      {23, [](V& v, H& h) { return Join(h, v.OpenIndex(7, "Ort")); }, "OpenIndex(7,Ort)", "1023"},
      {24, [](V& v, H& h) { v.CloseIndex(8); return Join(h, ""); }, "CloseIndex(8)", ""},
      {25, [](V& v, H& h) { std::string p; v.GetIndexFilePath("Plz", p); return Join(h, p); },
       "GetIndexFilePath(Plz)", "path25"},
      {26, [](V& v, H& h) { v.PublishIndexList(); return Join(h, ""); }, "PublishIndexList()", ""},
      {27, [](V& v, H& h) { return Join(h, v.GetFileSystem(2)); }, "GetFileSystem(2)", "fileSystem"},
      {28, [](V& v, H& h) { return Join(h, v.GetBlobSize(2, 77)); }, "GetBlobSize(2,77)", "1028"},
      {29, [](V& v, H& h) { return Join(h, v.GetMemoSize(2, 78)); }, "GetMemoSize(2,78)", "1029"},
      {30, [](V& v, H& h) { std::string t; return Join(h, v.ReadMemoText(2, 79, 40, true, t), t); },
       "ReadMemoText(2,79,40,true)", "1030|memo30"},
      {31, [](V& v, H& h) { return Join(h, v.GetBlobFormatTag(2, 80)); }, "GetBlobFormatTag(2,80)", "1031"},
      {32, [](V& v, H& h) { std::vector<uint8_t> d; auto r = v.ReadBlobData(2, 81, d); return Join(h, r, d.size()); },
       "ReadBlobData(2,81)", "1032|2"},
      {33, [](V& v, H& h) { std::u16string t; return Join(h, v.ReadWideMemoText(2, 82, t), t); },
       "ReadWideMemoText(2,82)", "1033|wide33"},
      {34, [](V& v, H& h) { return Join(h, v.CheckIntegrity(h.resultRelation)); }, "CheckIntegrity(result)",
       "1034"},
      {35, [](V& v, H& h) { return Join(h, v.ResetName(), v.Name()); }, "", "0|Auftrag"},
      {36, [](V& v, H& h) { auto r = v.CloseAndRelease(); return Join(h, r, v.IsOpen(), v.ColumnCount()); }, "",
       "0|false|0"},
      {37, [](V& v, H& h) { return Join(h, v.AfterCreate()); }, "", "0"},
      {38, [](V& v, H& h) { return Join(h, v.DeleteAllRecords()); }, "DeleteAllRecords()", "1038"},
      {39, [](V& v, H& h) { return Join(h, v.Flush()); }, "Flush()", "1039"},
      {40, [](V& v, H& h) { return Join(h, v.DiscardChanges()); }, "DiscardChanges()", "1040"},
      {41, [](V& v, H& h) { std::string d; return Join(h, v.GetStorageDirectory(d), d); }, "GetStorageDirectory()",
       "1041|store41"},
      {42, [](V& v, H& h) { std::string t, c; return Join(h, v.GetColumnSource(2, t, c), t, c); },
       "GetColumnSource(2)", "1042|table42|column42"},
      {43, [](V& v, H& h) { return Join(h, v.GetCapacity()); }, "GetCapacity()", "1043"},
      {44, [](V& v, H& h) { std::string n; v.GetColumnName(2, n); return Join(h, n); }, "", "Name"},
      {45, [](V& v, H& h) { return Join(h, v.FindColumnByName("Ort")); }, "FindColumnByName(Ort)", "1045"},
      {46,
       [](V& v, H& h) {
         // The call needs a statement of its own. Column(0) is a function result, and the order in
         // which arguments of one call are evaluated is not fixed, so inside a single Join it
         // might be read before the descriptor is filled.
         auto r = v.GetTableKeyDescriptor(h.descriptor);
         return Join(h, r, h.descriptor.Column(0));
       },
       "GetTableKeyDescriptor(descriptor)", "1046|46"},
      {47, [](V& v, H& h) { return Join(h, v.IndexFirst(9, h.key), h.key[0]); }, "IndexFirst(9,key)", "1047|47"},
      {48, [](V& v, H& h) { return Join(h, v.IndexNext(9, h.key), h.key[0]); }, "IndexNext(9,key)", "1048|48"},
      {49, [](V& v, H& h) { return Join(h, v.IndexLast(9, h.key), h.key[0]); }, "IndexLast(9,key)", "1049|49"},
      {50, [](V& v, H& h) { return Join(h, v.IndexPrior(9, h.key), h.key[0]); }, "IndexPrior(9,key)", "1050|50"},
      {51, [](V& v, H& h) { return Join(h, v.FirstRecordNo()); }, "FirstRecordNo()", "1051"},
      {52, [](V& v, H& h) { return Join(h, v.NextRecordNo(11)); }, "NextRecordNo(11)", "1052"},
      {53, [](V& v, H& h) { return Join(h, v.PriorRecordNo(12)); }, "PriorRecordNo(12)", "1053"},
      {54, [](V& v, H& h) { return Join(h, v.LastRecordNo()); }, "LastRecordNo()", "1054"},
      {55, [](V& v, H& h) { return Join(h, v.AssignAutoIncValue(h.record), h.record[0]); },
       "AssignAutoIncValue(record)", "1055|55"},
      {56, [](V& v, H& h) { return Join(h, v.NoteAutoIncValue(h.record)); }, "NoteAutoIncValue(record)", "1056"},
      {57, [](V& v, H& h) { return Join(h, v.ReturnAutoIncValue(13)); }, "ReturnAutoIncValue(13)", "1057"},
      {58, [](V& v, H& h) { return Join(h, v.ReadRecord(14, h.record), h.record[0]); }, "ReadRecord(14)",
       "1058|58"},
      {59, [](V& v, H& h) { return Join(h, v.InitRecord(h.record), h.record[0]); }, "InitRecord(record)",
       "1059|59"},
      {60, [](V& v, H& h) { return Join(h, v.AppendRecord(h.record, &h.pending), h.record[0]); },
       "AppendRecord(pending)", "1060|60"},
      {61, [](V& v, H& h) { return Join(h, v.ModifyRecord(h.record, h.old, &h.pending, 15), h.record[0]); },
       "ModifyRecord(old,pending,15)", "1061|61"},
      {62, [](V& v, H& h) { return Join(h, v.DeleteRecord(h.old, 16)); }, "DeleteRecord(old,16)", "1062"},
      {63, [](V& v, H& h) { return Join(h, v.CalculateRecord(h.record, 6), h.record[0]); }, "CalculateRecord(6)",
       "1063|63"},
      {64, [](V& v, H& h) { return Join(h, v.GetNextAutoIncValue()); }, "GetNextAutoIncValue()", "1064"},
      {65, [](V& v, H& h) { return Join(h, v.WriteMemoText(h.record, 3, "Notiz"), h.record[0]); },
       "WriteMemoText(3,Notiz)", "1065|65"},
      {66, [](V& v, H& h) { return Join(h, v.WriteBlobData(h.record, 3, {1, 2, 3}), h.record[0]); },
       "WriteBlobData(3,3)", "1066|66"},
      {67, [](V& v, H& h) { return Join(h, v.WriteWideMemoText(h.record, 3, u"Bemerkung"), h.record[0]); },
       "WriteWideMemoText(3,Bemerkung)", "1067|67"},
      {68, [](V& v, H& h) { std::u16string t; return Join(h, v.GetTextById(17, t), t); }, "GetTextById(17)",
       "1068|text68"},
      {69, [](V& v, H& h) { return Join(h, v.FindFulltextIndex("Text")); }, "FindFulltextIndex(Text)", "1069"},
      {70,
       [](V& v, H& h) {
         // Kept apart from Join for the same reason: Contains(7) must be asked after the search
         // has put record 7 into the result set.
         auto r = v.FulltextSearch("Text", u"Haus", h.fulltext, 2, 18);
         return Join(h, r, h.fulltext.Contains(7));
       },
       "FulltextSearch(Text,Haus,fulltext,2,18)", "1070|true"},
      {71, [](V& v, H& h) { return Join(h, v.GetUserCount()); }, "GetUserCount()", "1071"},
      {72, [](V& v, H& h) { return Join(h, v.GetReadLockDepth()); }, "GetReadLockDepth()", "1072"},
      {73, [](V& v, H& h) { return Join(h, v.GetWriteLockDepth()); }, "GetWriteLockDepth()", "1073"},
      {74, [](V& v, H& h) { return Join(h, v.CheckForeignChanges()); }, "CheckForeignChanges()", "1074"},
      {75, [](V& v, H& h) { return Join(h, v.TryReadLock()); }, "TryReadLock()", "1075"},
      {76, [](V& v, H& h) { return Join(h, v.TryWriteLock()); }, "TryWriteLock()", "1076"},
      {77, [](V& v, H& h) { return Join(h, v.ShareLock()); }, "ShareLock()", "1077"},
      {78, [](V& v, H& h) { return Join(h, v.ReadLock()); }, "ReadLock()", "1078"},
      {79, [](V& v, H& h) { return Join(h, v.WriteLock()); }, "WriteLock()", "1079"},
      {80, [](V& v, H& h) { v.ReleaseReadLock(); return Join(h, ""); }, "ReleaseReadLock()", ""},
      {81, [](V& v, H& h) { return Join(h, v.ReleaseWriteLock()); }, "ReleaseWriteLock()", "1081"},
      {82, [](V& v, H& h) { return Join(h, v.ReleaseShareLock()); }, "ReleaseShareLock()", "1082"},
      {83, [](V& v, H& h) { return Join(h, v.LockRecord(19, &h.listener)); }, "LockRecord(19,listener)", "1083"},
      {84, [](V& v, H& h) { return Join(h, v.RenameRecordLock(20, 21)); }, "RenameRecordLock(20,21)", "1084"},
      {85, [](V& v, H& h) { return Join(h, v.UnlockRecord(22)); }, "UnlockRecord(22)", "1085"},
      {86, [](V& v, H& h) { return Join(h, v.Resynchronize(0, 23, int64_t{1} << 40)); },
       "Resynchronize(0,23,1099511627776)", "1086"},
  };
  return cases;
}

// Guards the table itself. With exactly 87 rows and row i holding slot i, no slot from 0 to 86 can
// be missing, doubled or out of place. The count has to be raised together with the table when the
// base class gains an operation.
TEST(VirtualRelationSlots, EveryOperationIsListedOnceInSlotOrder) {
  const auto& cases = SlotCases();
  // ASSERT rather than EXPECT, because the loop below says little about a table of the wrong
  // length.
  ASSERT_EQ(cases.size(), 87u);
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].slot, static_cast<int>(i));
}

// Runs each row against a virtual relation that has just been created and opened, so an operation
// that clears columns or closes the relation cannot affect the next row. The recorder and the
// handles are shared by the rows and are reset where needed.
TEST(VirtualRelationSlots, EachOperationReachesTheWrappedRelationOrStaysWithTheVirtualOne) {
  TVlnServices services{1};
  Handles handles;
  FakeRelation resultRelation{&services, "Ergebnis.dat"};
  handles.resultRelation = &resultRelation;
  WrappedRecorder wrapped{&services, handles};
  for (const SlotCase& c : SlotCases()) {
    SCOPED_TRACE("slot " + std::to_string(c.slot));
    // Created inside the loop: its destructor withdraws its listener, so the shared recorder has
    // one virtual relation registered at a time.
    TVlnVirtualRelation v{&services, wrapped, "Auftrag"};
    ASSERT_EQ(v.Open(0), 0);
    // Opening has already reached the recorder, at least with GetRecordSize. Those lines must go,
    // so that only the call under test is compared.
    wrapped.calls.clear();
    // Zeroes the marker bytes left by earlier rows, so that a marker found afterwards was written
    // by this row's call.
    std::fill(std::begin(handles.record), std::end(handles.record), uint8_t{0});
    std::fill(std::begin(handles.key), std::end(handles.key), uint8_t{0});

    EXPECT_EQ(c.call(v, handles), c.result);
    // For an operation the virtual relation answers itself, the expected list stays empty, which
    // means that not a single recorded call may arrive. DoOpen is the mixed case: the columns are
    // already there, so it answers "0|2" and reaches the recorder with GetRecordSize alone. The
    // flags and the id column are read too, but through calls the recorder does not override.
    std::vector<std::string> expected;
    if (!c.reaches.empty()) expected.push_back(c.reaches);
    EXPECT_EQ(wrapped.calls, expected);
  }
}

// A table stand-in: records in memory, listeners told of appends and
// deletions as the physical table tells them, and a record lock refused
// while another of its listeners holds that record.
class ListRelation : public FakeRelation {
 public:
  using FakeRelation::FakeRelation;
  // Record number n is kept at position n - 1, since record numbers start at 1.
  std::vector<std::vector<uint8_t>> records;

  int32_t GetRecordCount() override { return static_cast<int32_t>(records.size()); }
  int16_t ReadRecord(int32_t n, uint8_t* record) override {
    // Rejects 0, negative numbers and numbers past the end before the subtraction below is used as
    // a position. On an empty list it rejects every number.
    if (n < 1 || n > GetRecordCount()) return -19;
    // Copies a whole record, so the caller's buffer must hold at least GetRecordSize() bytes.
    std::copy(records[static_cast<size_t>(n - 1)].begin(), records[static_cast<size_t>(n - 1)].end(), record);
    return 0;
  }
  int32_t AppendRecord(uint8_t* record, TVlnBlobDataList*) override {
    // Takes GetRecordSize() bytes from the caller's buffer as a copy, so the caller can reuse the
    // buffer for the next record.
    records.emplace_back(record, record + GetRecordSize());
    // Told after the record is in the list, so a listener that asks for the count already sees the
    // new one.
    NotifyRecordsChanged();
    // The new record is the last, so the count is also its number: the first append returns 1.
    return GetRecordCount();
  }
  // The last record moves into the freed number.
  int16_t DeleteRecord(const uint8_t*, int32_t n) override {
    if (n < 1 || n > GetRecordCount()) return -19;
    // Read before the list shrinks, because the notification needs the old number of the record
    // that moves. Deleting 1 out of 2 records reports that 1 now holds what was 2; deleting the
    // last one reports the same number twice.
    int32_t last = GetRecordCount();
    records[static_cast<size_t>(n - 1)] = records.back();
    records.pop_back();
    NotifyRecordRenumbered(n, last);
    return 0;
  }
  // Keeps no list of locks. Who holds a record is found by asking the registered listeners, and
  // the requester is left out by address so that its own answer does not count against it. One
  // other holder is enough for a refusal with -105; otherwise the result is 0.
  int16_t LockRecord(int32_t n, IRelationListener* requester) override {
    for (int i = 0; i < ListenerCount(); ++i) {
      IRelationListener* l = GetListener(i);
      if (l != requester && l->HoldsRecordLock(n)) return -105;
    }
    return 0;
  }
};

class VirtualRelationTest : public ::testing::Test {
 protected:
  // Opens a table with three columns of different classes: a record id, a string with a null-byte
  // flag and a link to another table. The mix lets the layout test see whether a copy keeps its
  // class and its extra data. The makers are kept in the table, so a test can add one and reopen.
  VirtualRelationTest() {
    table.columnMakers = {
        [] { return VlnCreateColumnDef(kTypeRecordId, "Nr", 0); },
        [] { return std::make_unique<TVlnStringColumnDef>("Name", kTypeString, kFlagNullByte, 20); },
        [] { return std::make_unique<TVlnAdlColumnDef>("Ort", kTypeLink, 0, "Orte.dat"); },
    };
    table.SetFlags(kOpenInsert | kOpenModify | kOpenExclusive);
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow.
    EXPECT_EQ(table.Open(0), 0);
  }

  // The wrapped relation's listener that stands for the virtual relation.
  static IRelationListener* VirtualListenerOf(TVlnRelation& wrapped) {
    // Finds the forwarder by the prefix its GetName puts before the relation's name; rfind with
    // position 0 matches only at the start. The first match wins, and the result is null when no
    // virtual relation is registered, so callers check it.
    for (int i = 0; i < wrapped.ListenerCount(); ++i) {
      if (wrapped.GetListener(i)->GetName().rfind("VirtualRelation_", 0) == 0) return wrapped.GetListener(i);
    }
    return nullptr;
  }

  TVlnServices services{1};
  // Declared after services, which it is constructed with, and so destroyed before them.
  ListRelation table{&services, "Kunden.dat"};
  std::vector<std::string> log;
};

// Uses the number and the order of listeners as evidence. Two virtual relations over one table
// register separately, without being opened, and are told apart by the name inside their
// listener's name.
TEST_F(VirtualRelationTest, ListensToTheWrappedRelationFromCreationToDestruction) {
  RecordingListener other{"table accessor", log};
  table.AddListener(&other);
  {
    TVlnVirtualRelation first{&services, table, "Auftrag"};
    TVlnVirtualRelation second{&services, table, "Rechnung"};
    EXPECT_EQ(first.GetWrapped(), &table);
    EXPECT_FALSE(first.IsOpen());
    // One accessor and two virtual relations. Asserted, because the next lines read positions 1
    // and 2.
    ASSERT_EQ(table.ListenerCount(), 3);
    EXPECT_EQ(table.GetListener(1)->GetName(), "VirtualRelation_Auftrag");
    EXPECT_EQ(table.GetListener(2)->GetName(), "VirtualRelation_Rechnung");
  }
  // The inner block has ended and both destructors have run. What remains is the accessor at
  // position 0, so exactly the right two were removed.
  ASSERT_EQ(table.ListenerCount(), 1);
  EXPECT_EQ(table.GetListener(0), &other);
  // The wrapped relation lives on and still tells its own listener.
  table.NotifyRecordsChanged();
  EXPECT_EQ(log, std::vector<std::string>{"table accessor: changed"});
}

// Compares the copied layout column by column and then shows that the copy is independent. The
// second case has an extension in its name: Name() drops it, while the file name and the table
// name keep it.
TEST_F(VirtualRelationTest, OpenCopiesTheLayoutAndNamesTheRelationAfterItself) {
  struct {
    const char* created;
    const char* name;
  } cases[] = {{"Auftrag", "Auftrag"}, {"Alias.DAT", "Alias"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.created);
    TVlnVirtualRelation v{&services, table, c.created};
    ASSERT_EQ(v.Open(0), 0);
    EXPECT_TRUE(v.IsOpen());
    EXPECT_EQ(v.Name(), c.name);
    std::string fileName, tableName;
    v.GetFileName(fileName);
    v.GetTableName(tableName);
    EXPECT_EQ(fileName, c.created);
    EXPECT_EQ(tableName, c.created);
    EXPECT_EQ(table.Name(), "Kunden");

    ASSERT_EQ(v.ColumnCount(), table.ColumnCount());
    // Columns are numbered from 1 here, whereas DoOpen walks the column list from 0.
    for (int i = 1; i <= v.ColumnCount(); ++i) {
      // Different addresses show that the virtual relation has columns of its own and does not
      // point into the table's list.
      EXPECT_NE(v.ColumnDef(i), table.ColumnDef(i));
      // Compares the class behind the pointer, so a Clone that returned a plain base column would
      // fail here even with equal name, type and size.
      EXPECT_EQ(typeid(*v.ColumnDef(i)), typeid(*table.ColumnDef(i)));
      EXPECT_EQ(v.ColumnName(i), table.ColumnName(i));
      EXPECT_EQ(v.ColumnType(i), table.ColumnType(i));
      EXPECT_EQ(v.ColumnSize(i), table.ColumnSize(i));
      EXPECT_EQ(v.ColumnOffset(i), table.ColumnOffset(i));
      EXPECT_EQ(v.ColumnDef(i)->Flags, table.ColumnDef(i)->Flags);
    }
    // Column 3 is the link column, so the cast fits its class. The linked name is data of that
    // class alone and shows that Clone copied it too; the maker's "Orte.dat" is held as "Orte".
    EXPECT_EQ(static_cast<TVlnAdlColumnDef*>(v.ColumnDef(3))->LinkedTableName, "Orte");
    EXPECT_EQ(v.GetIdColumn(), 1);
    EXPECT_EQ(v.GetOpenFlags(), table.GetOpenFlags());
    EXPECT_EQ(v.RecordBuffer().size(), static_cast<size_t>(table.GetRecordSize()));
    // Same size but separate memory: filling a record through one relation does not overwrite the
    // buffer of the other.
    EXPECT_NE(v.RecordBuffer().data(), table.RecordBuffer().data());

    // The copies are the virtual relation's own.
    v.ColumnDef(2)->Name = "Kunde";
    EXPECT_EQ(table.ColumnName(2), "Name");
  }
}

// Separates what a second open refreshes from what it keeps. Record size and flags follow the
// wrapped relation at once, while the columns are taken again only after a close has dropped them.
TEST_F(VirtualRelationTest, ReopenKeepsItsColumnsButFollowsTheWrappedRecordSizeAndFlags) {
  TVlnVirtualRelation v{&services, table, "Auftrag"};
  ASSERT_EQ(v.Open(0), 0);
  // Remembered as an address, so that the check after the reopen can tell a kept column from a new
  // but equal one.
  TVlnColumnDef* firstColumn = v.ColumnDef(1);

  // The wrapped relation changes underneath: one more column, other flags.
  ASSERT_EQ(table.CloseAndRelease(), 0);
  table.columnMakers.push_back([] { return std::make_unique<TVlnStringColumnDef>("Plz", kTypeString, 0, 5); });
  table.SetFlags(kOpenInsert);
  ASSERT_EQ(table.Open(0), 0);

  ASSERT_EQ(v.Open(0), 0);
  // The same object as before, because DoOpen found columns and skipped the copying.
  EXPECT_EQ(v.ColumnDef(1), firstColumn);
  // Still three, although the table now has four. The buffer in the next line is nevertheless
  // sized for four.
  EXPECT_EQ(v.ColumnCount(), 3);
  EXPECT_EQ(v.RecordBuffer().size(), static_cast<size_t>(table.GetRecordSize()));
  EXPECT_EQ(v.GetOpenFlags(), kOpenInsert);

  ASSERT_EQ(v.CloseAndRelease(), 0);
  EXPECT_FALSE(v.IsOpen());
  EXPECT_EQ(v.ColumnCount(), 0);
  EXPECT_TRUE(v.RecordBuffer().empty());
  EXPECT_TRUE(table.IsOpen());
  // The single close counted is the one this test made on the table itself further up. Closing the
  // virtual relation added none.
  EXPECT_EQ(table.doCloseCalls, 1);

  ASSERT_EQ(v.Open(0), 0);
  // The close emptied the column list, so this open copied again and picked up the fourth column.
  EXPECT_EQ(v.ColumnCount(), 4);
  EXPECT_EQ(v.ColumnName(4), "Plz");
}

// Sends each of the six notices once and compares the complete log, which proves both the order of
// the listeners and that each one is told exactly once. Four notices start at the table; the two
// about indexes are called on the forwarder directly.
TEST_F(VirtualRelationTest, PassesEveryNotificationOnToItsListenersInOrder) {
  TVlnVirtualRelation v{&services, table, "Auftrag"};
  RecordingListener first{"first", log};
  RecordingListener second{"second", log};
  v.AddListener(&first);
  v.AddListener(&second);
  // The second listener vetoes, not the first, so the flag must still come back changed after
  // passing a listener that left it alone.
  second.vetoIndexDrop = true;

  table.NotifyRecordRenumbered(3, 9);
  table.NotifyRecordModified(4);
  table.NotifyRecordsChanged();
  table.NotifyAllDeleted();
  IRelationListener* forwarder = VirtualListenerOf(table);
  ASSERT_NE(forwarder, nullptr);
  bool allow = true;
  forwarder->AllowIndexDrop(5, allow);
  forwarder->IndexChanged(6);

  // The veto shows in the flag and not in the log: both log lines say "allowed", as the flag was
  // still true when each listener received it.
  EXPECT_FALSE(allow);
  EXPECT_EQ(log, (std::vector<std::string>{"first: renumbered 3<-9", "second: renumbered 3<-9", "first: modified 4",
                                           "second: modified 4", "first: changed", "second: changed",
                                           "first: all deleted", "second: all deleted", "first: index drop 5 allowed",
                                           "second: index drop 5 allowed", "first: index changed 6",
                                           "second: index changed 6"}));
}

// Covers the question with no listener, with one holder among two, and with both holding. The last
// case shows that the asking stops early.
TEST_F(VirtualRelationTest, HoldsARecordLockAsSoonAsOneOfItsListenersDoes) {
  TVlnVirtualRelation v{&services, table, "Auftrag"};
  IRelationListener* forwarder = VirtualListenerOf(table);
  ASSERT_NE(forwarder, nullptr);
  EXPECT_FALSE(forwarder->HoldsRecordLock(7));

  RecordingListener first{"first", log};
  RecordingListener second{"second", log};
  v.AddListener(&first);
  v.AddListener(&second);
  // The holder is second in the list, so a forwarder that asked the first listener alone would
  // wrongly answer false for record 7.
  second.editing = 7;
  EXPECT_TRUE(forwarder->HoldsRecordLock(7));
  EXPECT_FALSE(forwarder->HoldsRecordLock(8));

  first.editing = 7;
  // Reset after the earlier questions, so the count covers just the next one. With the first
  // listener now holding record 7, the second must not be asked and the count stays 0.
  second.lockQuestions = 0;
  EXPECT_TRUE(forwarder->HoldsRecordLock(7));
  EXPECT_EQ(second.lockQuestions, 0);
}

// An open virtual relation over the table, with an accessor on each.
class VirtualRelationAccessorsTest : public VirtualRelationTest {
 protected:
  // The virtual relation registers with the table when v is constructed, before this body adds
  // onTable. The table therefore tells the virtual side first, and the logs in the tests below
  // list "virtual accessor" before "table accessor".
  VirtualRelationAccessorsTest() {
    EXPECT_EQ(v.Open(0), 0);
    v.AddListener(&throughVirtual);
    table.AddListener(&onTable);
  }

  // Destroyed before table, which belongs to the base fixture. The destructor of v still calls
  // table, so this order is required.
  TVlnVirtualRelation v{&services, table, "Auftrag"};
  RecordingListener throughVirtual{"virtual accessor", log};
  RecordingListener onTable{"table accessor", log};
};

// Follows the lock question in both directions. A request made on the table reaches the virtual
// relation's accessor through the forwarder, and a request made on the virtual relation is passed
// to the table, which asks its own accessor.
TEST_F(VirtualRelationAccessorsTest, ARecordEditedThroughTheVirtualRelationIsLockedForTheTablesOtherAccessors) {
  ASSERT_EQ(v.LockRecord(7, &throughVirtual), 0);
  throughVirtual.editing = 7;
  EXPECT_EQ(table.LockRecord(7, &onTable), -105);
  EXPECT_EQ(table.LockRecord(8, &onTable), 0);

  onTable.editing = 8;
  // The request goes through v to the table, where onTable is another listener that holds record
  // 8, so it is refused with -105.
  EXPECT_EQ(v.LockRecord(8, &throughVirtual), -105);

  // Record numbers start at 1, so 0 means that nothing is being edited. Record 7 is free again
  // without an unlock call, since the answer comes from the listeners each time.
  throughVirtual.editing = 0;
  EXPECT_EQ(table.LockRecord(7, &onTable), 0);
}

// Writes through the virtual relation and reads back through the table, then deletes through the
// virtual relation and reads through it. The strings are placed by the copied columns on one side
// and read by the originals on the other, so this also shows that the offsets agree.
TEST_F(VirtualRelationAccessorsTest, RecordsWrittenThroughTheVirtualRelationLandInTheTableAndBothSidesHearIt) {
  for (const char* name : {"Meier", "Schulz"}) {
    std::vector<uint8_t>& buffer = v.RecordBuffer();
    // The buffer is reused for both names. Clearing it keeps bytes of "Meier" out of the record
    // for "Schulz".
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    v.PutStringOf(buffer.data(), 2, name, false);
    EXPECT_GT(v.AppendRecord(buffer.data(), nullptr), 0);
  }
  ASSERT_EQ(table.GetRecordCount(), 2);
  // A buffer of its own, so the text found later comes from the table and is not left over in the
  // virtual relation's buffer.
  std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()));
  ASSERT_EQ(table.ReadRecord(2, record.data()), 0);
  std::string text;
  EXPECT_TRUE(table.GetStringOf(record.data(), 2, text));
  EXPECT_EQ(text, "Schulz");

  // Deleting record 1 of 2 moves "Schulz" from number 2 to number 1, which is why the next read of
  // record 1 still finds a name.
  ASSERT_EQ(v.DeleteRecord(nullptr, 1), 0);
  ASSERT_EQ(v.ReadRecord(1, record.data()), 0);
  EXPECT_TRUE(v.GetStringOf(record.data(), 2, text));
  EXPECT_EQ(text, "Schulz");
  // Six lines: two appends and one deletion, each heard once on either side. A virtual relation
  // that notified its listeners itself besides forwarding would add extra "virtual accessor"
  // lines.
  EXPECT_EQ(log, (std::vector<std::string>{"virtual accessor: changed", "table accessor: changed",
                                           "virtual accessor: changed", "table accessor: changed",
                                           "virtual accessor: renumbered 1<-2", "table accessor: renumbered 1<-2"}));
}

}  // namespace
