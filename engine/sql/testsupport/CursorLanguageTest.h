// The cursor fixture (a customer table on a database of either kind) with
// the language and SQL started first, as a program starts them, so that
// cursor filters compile and master/detail links find their plans.
#pragma once

#include "engine/relations/testsupport/CursorTestSupport.h"
#include "engine/sql/VlnSql.h"
#include "language/VlnLanguage.h"

class CursorLanguageTest : public CursorTest {
 protected:
  void StartServices() override {
    VlnStartLanguage();
    VlnStartSql();
  }
  void EndServices() override {
    VlnEndSql();
    VlnEndLanguage();
  }
  // Appends a customer with a NULL number.
  int32_t AddWithoutNumber(const char* name) {
    TVlnAccessor filler(static_cast<uint16_t>(number), "Filler", static_cast<uint16_t>(slot));
    EXPECT_EQ(filler.Append(), 0);
    EXPECT_EQ(filler.SetFieldAsString(kName, name, false), 0);
    EXPECT_EQ(filler.Post(), 0) << Services()->GetErrorText();
    return filler.CurrentRecord();
  }
  // The six customers and four more: 7 Lang 70, 8 Berg 80, 9 Adam 90,
  // 10 Ost 5.
  void AddTen() {
    AddSix();
    Add("Lang", 70);
    Add("Berg", 80);
    Add("Adam", 90);
    Add("Ost", 5);
  }
  std::string StoredName(int32_t n) {
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
    if (table->ReadRecord(n, record.data()) < 0) return "<none>";
    std::string text;
    table->GetFieldAsString(record.data(), kName, text);
    return text;
  }
  std::vector<std::string> NamesOf(const std::vector<int32_t>& records) {
    std::vector<std::string> names;
    for (int32_t n : records) names.push_back(StoredName(n));
    return names;
  }
};
