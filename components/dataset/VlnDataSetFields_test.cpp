// Field values of the engine data set against the engine's own readers and
// writers: every data type with its empty, smallest, largest and boundary
// values at table levels 1 to 5, written through the data set and read
// from the record by the engine, and written by the engine and read
// through the data set; time rounding by precision; dates, times and
// timestamps against golden tables of Python's standard library; the type
// code table; field definitions.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "components/testsupport/EngineDataSet.h"
#include "engine/relations/relation/VlnFields.h"
#include "foundation/VlnDate.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"

namespace {

// Runs field values through a table by two routes and compares the results. Column lists become
// raw column records, MakeTable creates a table from them, and each test then keeps two views of
// that table open: the data set under test and a raw engine cursor. PlaceOf tells the raw side
// where a field lies in the record bytes, and a record number carries the position from one view
// to the other. Rows must be posted before the other side looks at them. Expected values come from
// Cases or from the golden tables, and Same decides whether two variants agree.
struct Column {
  std::string name;
  uint16_t type;
  int32_t size = 0;
  uint8_t flags = 0x20;  // may be empty
  std::string spec;
};

// Lays the columns out back to back, so column i starts at i * kVlnColumnRecordSize. Bytes not
// written here stay zero, among them the field offset at 564 and length at 566, which PlaceOf
// later reads from the created table.
std::vector<uint8_t> Records(const std::vector<Column>& columns) {
  std::vector<uint8_t> records(columns.size() * kVlnColumnRecordSize, 0);
  for (size_t i = 0; i < columns.size(); ++i) {
    uint8_t* r = records.data() + i * kVlnColumnRecordSize;
    PutTextAt(r, 2, columns[i].name);
    r[43] = columns[i].flags;
    PutTextAt(r, 300, columns[i].spec);
    PutWordAt(r, 556, columns[i].type);
    PutIntAt(r, 560, columns[i].size);
  }
  return records;
}

// Serves the B, Bool, I16, Li and I64 cases alike. Same compares VType first, so a case passes
// only if the reader returns the type VlnVarSetInt64 sets, whatever the column's width.
TVlnVariant Int(int64_t n) {
  TVlnVariant v;
  VlnVarSetInt64(v, false, n);
  return v;
}
TVlnVariant Float(double d) {
  TVlnVariant v;
  VlnVarSetFloat(v, false, ValueType::Float, d);
  return v;
}
TVlnVariant Text(const std::u16string& s) {
  TVlnVariant v;
  VlnVarSetString(v, s, false);
  return v;
}
TVlnVariant Null() {
  TVlnVariant v;
  VlnVarSetNull(v);
  return v;
}
// The packed date is turned into a day number, because the variant of a date counts days; a
// timestamp keeps the packed form instead.
TVlnVariant Date(int y, int m, int d) {
  TVlnVariant v;
  VlnVarSetDate(v, VlnDateToDays(VlnPackDate(y, m, d)));
  return v;
}
// The variant holds ticks, not milliseconds: 12:34:56.789 is 45296789 ms, which is then multiplied
// by VlnTicksPerMs. The cast comes first so that the product is formed in 64 bits.
TVlnVariant Time(int h, int mi, int s, int ms) {
  TVlnVariant v;
  VlnVarSetTime(v, static_cast<int64_t>(VlnEncodeTime(h, mi, s, ms)) * VlnTicksPerMs);
  return v;
}
// The packed date ends up in Ref and the milliseconds of the day in Num, the two members Same and
// the timestamp goldens compare.
TVlnVariant Stamp(int y, int m, int d, int h, int mi, int s, int ms) {
  TVlnTimeStamp t;
  VlnSetTimeStamp(VlnPackDate(y, m, d), VlnEncodeTime(h, mi, s, ms), t);
  TVlnVariant v;
  VlnVarSetTimeStamp(v, t);
  return v;
}

// Used for traces and failure messages only. Types without a case of their own, such as dates and
// integers, print their type number and raw Num.
std::string Show(const TVlnVariant& v) {
  switch (v.VType) {
    case ValueType::Null: return "Null";
    case ValueType::None: return "None";
    case ValueType::String: return "'" + hvWideToUtf8(v.Str) + "'";
    case ValueType::Float: return "float " + std::to_string(VlnVarAsFloat(v));
    case ValueType::TimeStamp: return "stamp " + std::to_string(v.Ref) + "/" + std::to_string(v.Num);
    default: return "type " + std::to_string(v.VType) + " " + std::to_string(v.Num);
  }
}

// The type is compared before the value, so a Null never equals an integer 0 or an empty text.
// Texts compare Str, timestamps need both halves, and the remaining types, floats included, are
// decided by Num.
bool Same(const TVlnVariant& a, const TVlnVariant& b) {
  if (a.VType != b.VType) return false;
  if (a.VType == ValueType::String) return a.Str == b.Str;
  if (a.VType == ValueType::TimeStamp) return a.Ref == b.Ref && a.Num == b.Num;
  return a.Num == b.Num;
}

// One column, a value given to the data set, the engine's reading of the
// stored field, and what the data set reads back (the given value when
// not stated).
struct Case {
  // Must be a name from EveryType; a case whose column is absent at the current level is skipped
  // without a message.
  const char* column;
  TVlnVariant written;
  TVlnVariant engine;
  // An unset variant means that the written value is expected back. A Null expected in place of
  // another value has to be given as Null(), as for the empty enumeration text.
  TVlnVariant read;
  // Lowest table level at which the case runs. The largest and the smallest double start at 2,
  // while 2^100 runs from level 1 because it is exact in six bytes as well.
  int fromLevel = 1;
};

// Exactly fills the S column of size 20. With "UV" appended it has 22 characters, and the case
// expects the last two to be cut off.
const std::u16string kMaxText = u"ABCDEFGHIJKLMNOPQRST";  // 20 characters
// Six characters outside ASCII and fourteen inside make 20, the size of W. The size therefore
// counts characters and not the bytes of some encoding.
const std::u16string kWide = u"\u00c4\u00d6\u00dc\u20ac\u0416\u4e2d0123456789abcd";  // 20 characters

// Levels 1 and 2 keep a column's type in four bits: no type above 15.
std::vector<Column> EveryType(int level) {
  // Flag 0x20 is set throughout so that the Null cases can be posted. In the enumeration's text
  // the ü is the single byte 0xFC; the escape ends there because the following n is no hexadecimal
  // digit.
  std::vector<Column> all = {{"S", 1, 20, 0x20, ""},  {"I16", 2, 0, 0x20, ""}, {"F", 3, 2, 0x20, ""},
                             {"B", 4, 0, 0x20, ""},   {"Bool", 5, 0, 0x20, ""}, {"D", 6, 0, 0x20, ""},
                             {"E", 8, 0, 0x20, "Rot,Gr\xFCn,Blau"},            {"T", 13, 4, 0x20, ""},
                             {"Li", 16, 0, 0x20, ""}, {"DT", 17, 0, 0x20, ""}, {"W", 18, 20, 0x20, ""},
                             {"I64", 20, 0, 0x20, ""}, {"G", 21, 0, 0x20, ""}};
  // At levels 1 and 2 this drops Li, DT, W, I64 and G and leaves eight columns, S to T. Cases for
  // the dropped ones are passed over by the HasColumn test.
  std::vector<Column> kept;
  for (const Column& c : all)
    if (level > 2 || c.type < 16) kept.push_back(c);
  return kept;
}

bool HasColumn(const std::vector<Column>& columns, const std::string& name) {
  for (const Column& c : columns)
    if (c.name == name) return true;
  return false;
}

// Empty text where the column keeps no null flag.
bool NullOrEmptyText(const TVlnVariant& v, bool nullByte) {
  return VlnVarIsNull(v) || (!nullByte && v.VType == ValueType::String && v.Str.empty());
}

// Where the stored form differs from the given one, the engine value is stated separately. An
// enumeration stores the position in its list counted from 1, so Grün is written as text, read by
// the engine as 2, and read by the data set as text again.
std::vector<Case> Cases() {
  // Left unset on purpose: VlnVarIsEmpty recognises it and the test falls back to the written
  // value.
  const TVlnVariant none;
  return {
      {"S", Text(u""), Text(u""), none},
      {"S", Text(u"a"), Text(u"a"), none},
      {"S", Text(kMaxText), Text(kMaxText), none},
      {"S", Text(kMaxText + u"UV"), Text(kMaxText), Text(kMaxText)},
      {"S", Text(u"\u00e4\u00f6\u00fc\u00df"), Text(u"\u00e4\u00f6\u00fc\u00df"), none},
      {"S", Null(), Null(), none},
      {"I16", Int(-32768), Int(-32768), none},
      {"I16", Int(32767), Int(32767), none},
      {"I16", Int(0), Int(0), none},
      {"I16", Null(), Null(), none},
      {"F", Float(0.5), Float(0.5), none},
      {"F", Float(-123.25), Float(-123.25), none},
      {"F", Float(std::ldexp(1.0, 100)), Float(std::ldexp(1.0, 100)), none},  // exact in a 6-byte real too
      {"F", Float(1.7976931348623157e308), Float(1.7976931348623157e308), none, 2},
      {"F", Float(4.9406564584124654e-324), Float(4.9406564584124654e-324), none, 2},
      {"F", Null(), Null(), none},
      {"B", Int(0), Int(0), none},
      {"B", Int(255), Int(255), none},
      {"B", Null(), Null(), none},
      {"Bool", Int(1), Int(1), none},
      {"Bool", Int(0), Int(0), none},
      {"Bool", Int(0x0101), Int(1), Int(1)},  // the low byte of a 16-bit value
      {"D", Date(1, 1, 1), Date(1, 1, 1), none},
      {"D", Date(2000, 2, 29), Date(2000, 2, 29), none},
      {"D", Date(9999, 12, 31), Date(9999, 12, 31), none},
      {"D", Null(), Null(), none},
      {"E", Text(u"Rot"), Int(1), none},
      {"E", Text(u"Blau"), Int(3), none},
      {"E", Text(u"Gr\u00fcn"), Int(2), none},
      {"E", Text(u""), Null(), Null()},
      {"T", Time(0, 0, 0, 0), Time(0, 0, 0, 0), none},
      {"T", Time(23, 59, 59, 999), Time(23, 59, 59, 999), none},
      {"T", Time(12, 34, 56, 789), Time(12, 34, 56, 789), none},
      {"T", Null(), Null(), none},
      {"Li", Int(INT32_MIN), Int(INT32_MIN), none},
      {"Li", Int(INT32_MAX), Int(INT32_MAX), none},
      {"Li", Null(), Null(), none},
      {"DT", Stamp(1, 1, 1, 0, 0, 0, 1), Stamp(1, 1, 1, 0, 0, 0, 1), none},
      {"DT", Stamp(9999, 12, 31, 23, 59, 59, 999), Stamp(9999, 12, 31, 23, 59, 59, 999), none},
      {"DT", Stamp(2024, 2, 29, 12, 0, 0, 500), Stamp(2024, 2, 29, 12, 0, 0, 500), none},
      {"DT", Null(), Null(), none},
      {"W", Text(u""), Text(u""), none},
      {"W", Text(kWide), Text(kWide), none},
      {"W", Text(kWide + u"xy"), Text(kWide), Text(kWide)},
      {"W", Null(), Null(), none},
      {"I64", Int(INT64_MIN), Int(INT64_MIN), none},
      {"I64", Int(INT64_MAX), Int(INT64_MAX), none},
      {"I64", Null(), Null(), none},
      {"G", Text(u"{01234567-89AB-CDEF-0123-456789ABCDEF}"), Text(u"{01234567-89AB-CDEF-0123-456789ABCDEF}"), none},
      {"G", Text(u"{00000000-0000-0000-0000-000000000001}"), Text(u"{00000000-0000-0000-0000-000000000001}"), none},
      {"G", Null(), Null(), none},
  };
}

class FieldValuesTest : public EngineDataSetTest, public ::testing::WithParamInterface<int> {
 protected:
  // Returns void because the ASSERT macros leave the function with a plain return. The engine's
  // error text is added to the failure message.
  void MakeTable(const std::string& name, const std::vector<Column>& columns, int16_t level) {
    const std::vector<uint8_t> header = HeaderRecord(name, level);
    const std::vector<uint8_t> records = Records(columns);
    ASSERT_EQ(VlnCreateTable(Session(), header.data(), nullptr, static_cast<int16_t>(columns.size()), records.data(),
                             0, nullptr, 0, nullptr, 0, nullptr),
              0)
        << LastError(Session());
  }
  // What VlnFieldToVariant and VlnVariantToField need to find one field within the raw bytes of a
  // record.
  struct Place {
    int type;
    int32_t offset;
    int32_t size;
    bool nullByte;
  };
  // Asks the open cursor for the column's record, so offset, length and null flag are those of the
  // table as created. Bit 0x08 of byte 43 tells whether the field has a null byte; it is separate
  // from the 0x20 set by Records. The checks are EXPECTs because the function returns a value.
  Place PlaceOf(int32_t cursor, const std::string& column) {
    uint8_t record[kVlnColumnRecordSize] = {};
    const int32_t number = VlnGetColumnNumber(cursor, column.c_str());
    EXPECT_GT(number, 0) << column;
    VlnGetColumnInfo(cursor, number, record);
    return {static_cast<int16_t>(ThvMemory::ReadWord(record, 556)), ThvMemory::ReadWord(record, 564),
            ThvMemory::ReadWord(record, 566), (record[43] & 0x08) != 0};
  }
};

// Written through the data set, read by the engine's reader; written by the
// engine's writer, read through the data set.
TEST_P(FieldValuesTest, EveryTypeBothWaysAtEveryLevel) {
  const int16_t level = static_cast<int16_t>(GetParam());
  const std::vector<Column> columns = EveryType(level);
  MakeTable("Werte", columns, level);
  auto data = DataSet("Werte");
  data->Open();
  // The level is also handed to the raw field functions below, so it has to be the one the table
  // really has.
  ASSERT_EQ(data->TableLevel(), level);
  const int32_t raw = RawCursor("Werte");
  const int32_t size = VlnGetRecordSize(raw);
  for (const Case& c : Cases()) {
    if (level < c.fromLevel || !HasColumn(columns, c.column)) continue;
    const TVlnVariant& expectRead = VlnVarIsEmpty(c.read) ? c.written : c.read;
    SCOPED_TRACE(std::string(c.column) + " given " + Show(c.written));
    const Place place = PlaceOf(raw, c.column);
    TField* field = data->FieldByName(c.column);
    // A required field refuses to be cleared, as the test of column N shows, so the Null cases
    // need this switched off.
    field->Required = false;
    // Through the data set into the table.
    data->Append();
    field->SetValue(c.written);
    data->Post();
    // Taken after Post, when the new row is in the table, to lead the raw cursor to that same row.
    const int32_t number = data->GetCurrentRecordNo();
    ASSERT_EQ(VlnGoToRecord(raw, number), number);
    std::vector<uint8_t> record(static_cast<size_t>(size));
    ASSERT_EQ(VlnGetRecord(raw, record.data(), size), 0);
    TVlnVariant engine;
    VlnFieldToVariant(record.data(), place.type, place.offset, place.size, place.nullByte, level, engine);
    // An empty enumeration may also come back as integer 0, which no entry uses since they count
    // from 1.
    if (VlnVarIsNull(c.engine))
      EXPECT_TRUE(NullOrEmptyText(engine, place.nullByte) ||
                  (place.type == 8 && engine.VType == ValueType::Integer && engine.Num == 0))
          << Show(engine);
    else
      EXPECT_TRUE(Same(engine, c.engine)) << "engine read " << Show(engine) << " want " << Show(c.engine);
    // The other way: the engine writes, the data set reads.
    ASSERT_EQ(VlnAppendRecord(raw), 0);
    ASSERT_EQ(VlnGetRecord(raw, record.data(), size), 0);
    ASSERT_EQ(VlnVariantToField(record.data(), place.type, place.offset, place.size, place.nullByte, level, c.engine), 0);
    ASSERT_EQ(VlnSetRecord(raw, record.data(), size), 0);
    ASSERT_EQ(VlnPostInsert(raw), 0) << LastError(Session());
    const int32_t written = VlnGetRecordNumber(raw);
    // The data set did not insert this row and has to be moved onto it; field then reads from the
    // new current row.
    data->GotoRecordNo(written);
    const TVlnVariant read = field->Value();
    if (VlnVarIsNull(expectRead))
      EXPECT_TRUE(NullOrEmptyText(read, place.nullByte)) << Show(read);
    else
      EXPECT_TRUE(Same(read, expectRead)) << "data set read " << Show(read) << " want " << Show(expectRead);
  }
  VlnCloseCursor(raw);
}

// platformDays is a day count in the numbering that VlnSysDaysToDays accepts and VlnDaysToSysDays
// gives back.
struct DateGolden {
  int year, month, day;
  int32_t platformDays;
};
// All four members are milliseconds of the day. The last three are the expected values at
// precisions 2, 3 and 4, so minutes is a time rounded to the minute and not a number of minutes.
struct TimeGolden {
  int32_t given, minutes, seconds, milliseconds;
};
struct StampGolden {
  double given;
  int year, month, day;
  int32_t ms;
};
#include "components/dataset/testdata/field_time_goldens.inc"

using FieldTimesTest = FieldValuesTest;

// Dates and timestamps in both directions, times at precisions 2, 3 and 4
// with the midnight wrap, against Python's calendar.
TEST_F(FieldTimesTest, DatesTimesAndTimestampsAgreeWithPythonsCalendar) {
  // For type 13 the size is the precision, which makes T2, T3 and T4 differ only in their
  // rounding.
  MakeTable("Zeiten", {{"D", 6, 0, 0x20, ""}, {"T2", 13, 2, 0x20, ""}, {"T3", 13, 3, 0x20, ""},
                       {"T4", 13, 4, 0x20, ""}, {"DT", 17, 0, 0x20, ""}}, 5);
  auto data = DataSet("Zeiten");
  data->Open();
  const int32_t raw = RawCursor("Zeiten");
  const int32_t size = VlnGetRecordSize(raw);
  std::vector<uint8_t> record(static_cast<size_t>(size));
  // Decodes a column of the data set's current record from the raw table. Call it after Post,
  // since it looks the row up by record number; each call overwrites the shared record buffer.
  auto stored = [&](const char* column) {
    const Place place = PlaceOf(raw, column);
    EXPECT_EQ(VlnGoToRecord(raw, data->GetCurrentRecordNo()), data->GetCurrentRecordNo());
    EXPECT_EQ(VlnGetRecord(raw, record.data(), size), 0);
    TVlnVariant value;
    VlnFieldToVariant(record.data(), place.type, place.offset, place.size, place.nullByte, 5, value);
    return value;
  };
  for (const DateGolden& g : kDateGoldens) {
    SCOPED_TRACE(std::to_string(g.year) + "-" + std::to_string(g.month) + "-" + std::to_string(g.day));
    data->Append();
    TVlnVariant given;
    VlnVarSetDate(given, VlnSysDaysToDays(g.platformDays));
    data->FieldByName("D")->SetValue(given);
    data->Post();
    const TVlnVariant value = stored("D");
    int y = 0, m = 0, d = 0;
    // The stored day number is unpacked to year, month and day, and the value read by the data set
    // is converted back to platform days, so both directions of the day conversion are checked.
    VlnUnpackDate(VlnDaysToDate(static_cast<int32_t>(value.Num)), y, m, d);
    EXPECT_EQ(std::vector<int>({y, m, d}), std::vector<int>({g.year, g.month, g.day}));
    EXPECT_EQ(VlnDaysToSysDays(static_cast<int32_t>(data->FieldByName("D")->Value().Num)), g.platformDays);
  }
  for (const TimeGolden& g : kTimeGoldens) {
    SCOPED_TRACE("time " + std::to_string(g.given));
    data->Append();
    TVlnVariant given;
    VlnVarSetTime(given, static_cast<int64_t>(g.given) * VlnTicksPerMs);
    for (const char* column : {"T2", "T3", "T4"}) data->FieldByName(column)->SetValue(given);
    data->Post();
    // The order has to match the column list of the loop below: T2, T3, T4.
    const int32_t want[] = {g.minutes, g.seconds, g.milliseconds};
    int i = 0;
    for (const char* column : {"T2", "T3", "T4"}) {
      EXPECT_EQ(stored(column).Num / VlnTicksPerMs, want[i]) << column;
      EXPECT_EQ(data->FieldByName(column)->Value().Num / VlnTicksPerMs, want[i]) << column;
      ++i;
    }
  }
  for (const StampGolden& g : kStampGoldens) {
    SCOPED_TRACE("stamp " + std::to_string(g.given));
    data->Append();
    // The timestamp is given as a float, so this also covers the conversion on assignment. The
    // type is asserted before Ref and Num are looked at.
    data->FieldByName("DT")->SetValue(Float(g.given));
    data->Post();
    const TVlnVariant value = data->FieldByName("DT")->Value();
    ASSERT_EQ(value.VType, ValueType::TimeStamp);
    EXPECT_TRUE(Same(stored("DT"), value));
    EXPECT_EQ(value.Ref, VlnPackDate(g.year, g.month, g.day));
    EXPECT_EQ(value.Num, g.ms);
  }
  // A precision the engine does not know is refused.
  data->Append();
  // Comes after the golden rows because T3 takes no value from here on. The error is raised by
  // SetValue already, and Cancel then drops the appended row.
  data->FieldDefsVln().GetByName("T3").SetPrecision(5);
  EXPECT_EQ(MessageOf([&] { data->FieldByName("T3")->SetValue(Time(1, 2, 3, 4)); }),
            "This precision is not allowed for a VorlaneDB time field");
  data->Cancel();
  VlnCloseCursor(raw);
}

TEST_F(FieldTimesTest, EnumerationsAndRequiredFields) {
  // N has no 0x20 flag, which is what makes its field Required further down.
  MakeTable("Farben", {{"E", 8, 0, 0x20, "Rot,Gr\xFCn,Blau"}, {"N", 1, 10, 0x00, ""}}, 5);
  auto data = DataSet("Farben");
  data->Open();
  TField* e = data->FieldByName("E");
  EXPECT_EQ(e->DataType(), ftString);
  // The column was created with size 0; the field nevertheless offers 20 characters for the
  // entry's text.
  EXPECT_EQ(e->Size(), 20);
  EXPECT_EQ(data->FieldDefsVln().GetByName("E").Specification, "Rot,Gr\u00fcn,Blau");
  data->Append();
  e->SetAsString("Gr\u00fcn");
  EXPECT_EQ(e->AsString(), "Gr\u00fcn");
  e->SetAsString("");
  EXPECT_TRUE(e->IsNull()) << "an empty text is stored empty";
  EXPECT_EQ(MessageOf([&] { e->SetAsString("Lila"); }), "'Lila' ist kein g\u00fcltiger Aufz\u00e4hlungswert f\u00fcr dieses Feld");
  EXPECT_TRUE(e->IsNull()) << "the buffer keeps its value";
  EXPECT_TRUE(data->FieldByName("N")->Required);
  EXPECT_EQ(MessageOf([&] { data->FieldByName("N")->Clear(); }), "Feld 'N' darf nicht leer sein");
  data->Cancel();
  // Rot is a valid entry, so only the state after Cancel can be the reason for this refusal.
  EXPECT_EQ(MessageOf([&] { e->SetAsString("Rot"); }), "Datenmenge ist nicht im Bearbeitungs- oder Einf\u00fcgemodus");
}

// The parameter becomes the table level in the TEST_P above. The tests under FieldTimesTest use
// TEST_F, run once, and must not call GetParam.
INSTANTIATE_TEST_SUITE_P(Levels, FieldValuesTest, ::testing::Values(1, 2, 3, 4, 5),
                         [](const ::testing::TestParamInfo<int>& info) { return "Level" + std::to_string(info.param); });

}  // namespace
