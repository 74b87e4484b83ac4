/*
 * Runs both generators on made-up field tables and checks the resulting model by counts, names and
 * positions. FieldTable supplies the definitions, the generator fills an empty TQelMask, and the
 * tests read it back through GetPage and GetElement. Within a page the elements come in pairs, the
 * label at 2i and its field element at 2i + 1; in the split grid the two stand at the same index
 * of two pages instead. The last test also sends a generated form through the file format.
 */
#include "app/forms/model/QelGeneratedForms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/forms/model/QelMask.h"
#include "app/forms/model/QelMaskFields.h"
#include "components/dataset/VlnDataSetFieldDefs.h"

namespace {

// Field definitions of n string fields "F0".."Fn-1", the types given for
// the first positions.
struct FieldTable {
  // Positions past the end of `types` fall back to dtString, so a test names just the leading
  // types it cares about.
  explicit FieldTable(int n, std::vector<TVlnDataType> types = {}) : defs(plain) {
    for (int i = 0; i < n; ++i)
      defs.Add("F" + std::to_string(i), i < static_cast<int>(types.size()) ? types[i] : dtString, false, 10);
  }
  // Must stay declared above defs: members are constructed in order of declaration, and defs is
  // built from plain.
  TFieldDefs plain;
  TVlnFieldDefs defs;
};

struct DefaultFormCase {
  int fields;
  int width, height;
  std::vector<int> sheetElements;  // empty: no page control
  int lastLeft, lastTop;           // of the last element of the page (or last filled sheet)
};

// The larger cases use four columns 660 apart, starting at 25, and rows 120 apart, starting at 75.
// With 30 fields the last index is 29 = 7 * 4 + 1, hence left 25 + 660 and top 75 + 7 * 120 = 915.
// A sheet takes 48 fields and the positions start afresh on the next, so field 49 of 50 is back in
// the top row.
TEST(GeneratedForms, DefaultFormLayoutByFieldCount) {
  const DefaultFormCase cases[] = {
      {1, 680, 75 + 60 + 25, {}, 25, 75},
      {10, 2040, 435 + 60 + 25, {}, 25, 435},
      {28, 2680, 795 + 60 + 25, {}, 25 + 3 * 660, 795},
      {30, 2680, 915 + 60 + 25, {}, 25 + 660, 915},
      {50, 2680, 1560, {96, 4}, 25 + 660, 75},
      {80, 2680, 1560, {96, 64, 0}, 25 + 3 * 660, 915},
  };
  for (const DefaultFormCase& c : cases) {
    SCOPED_TRACE(c.fields);
    FieldTable table(c.fields);
    TQelMask mask;
    CreateDefaultForm(mask, &table.defs);
    EXPECT_EQ(mask.GetFormatCount(), 8);
    ASSERT_EQ(mask.GetPageCount(), 1);
    TQelMaskPage& page = mask.GetPage(0);
    EXPECT_EQ(page.Width, c.width);
    EXPECT_EQ(page.Height, c.height);
    const TQelMaskPage* filled = &page;
    if (c.sheetElements.empty()) {
      ASSERT_EQ(page.GetElementCount(), 2 * c.fields);
    } else {
      ASSERT_EQ(page.GetElementCount(), 1);
      auto* control = dynamic_cast<TQelPageControlElement*>(&page.GetElement(0));
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(control->AlignClient, 1);
      ASSERT_EQ(control->GetPageCount(), static_cast<int>(c.sheetElements.size()));
      int field = 0;
      for (int d = 0; d < control->GetPageCount(); ++d) {
        TQelMaskPage& sheet = control->GetPage(d);
        EXPECT_EQ(sheet.Caption, "Seite " + std::to_string(d + 1));
        ASSERT_EQ(sheet.GetElementCount(), c.sheetElements[d]);
        // Steps from label to label. `field` runs on across the sheets, so the second one has to
        // begin with Label48.
        for (int e = 0; e < sheet.GetElementCount(); e += 2, ++field)
          EXPECT_EQ(sheet.GetElement(e).Name, "Label" + std::to_string(field));
        // With 80 fields the third sheet stays empty, so the last element is taken from the last
        // sheet that has one.
        if (sheet.GetElementCount() > 0) filled = &sheet;
      }
      EXPECT_EQ(field, c.fields);
    }
    const TQelMaskElement& last = filled->GetElement(filled->GetElementCount() - 1);
    EXPECT_EQ(last.Name, "F" + std::to_string(c.fields - 1) + "Edit");
    EXPECT_EQ(last.Left, c.lastLeft);
    EXPECT_EQ(last.Right, c.lastLeft + 640);
    EXPECT_EQ(last.Top, c.lastTop);
    EXPECT_EQ(last.Bottom, 60);
  }
}

TEST(GeneratedForms, DefaultFormWithoutFieldsIsOneEmptyPage) {
  TQelMask mask;
  CreateDefaultForm(mask, nullptr);
  ASSERT_EQ(mask.GetPageCount(), 1);
  EXPECT_EQ(mask.GetPage(0).Width, 1020);
  EXPECT_EQ(mask.GetPage(0).Height, 800);
  EXPECT_EQ(mask.GetPage(0).GetElementCount(), 0);
}

TEST(GeneratedForms, FieldElementsFollowTheDataType) {
  FieldTable table(5, {dtMemo, dtFloat, dtDate, dtEnum, dtString});
  table.defs[1].SetPrecision(3);
  // The empty part between the two commas has to come back as an empty value, which keeps the
  // position of "blau".
  table.defs[3].Specification = "rot,grün,,blau";
  TQelMask mask;
  CreateDefaultForm(mask, &table.defs);
  TQelMaskPage& page = mask.GetPage(0);
  ASSERT_EQ(page.GetElementCount(), 10);
  auto& label = dynamic_cast<TQelLabelElement&>(page.GetElement(0));
  EXPECT_EQ(label.Caption, "F0");
  EXPECT_EQ(label.FrameType, 0);
  EXPECT_EQ(label.LineCount, 1);
  auto& memo = dynamic_cast<TQelMemoField&>(page.GetElement(1));
  EXPECT_EQ(memo.DataField, "F0");
  EXPECT_EQ(memo.Bottom, memo.Top + 60);
  auto& number = dynamic_cast<TQelInputField&>(page.GetElement(3));
  EXPECT_EQ(number.TypeCode, qtInput);
  // The precision of 3 set on the definition is expected in LineCount.
  EXPECT_EQ(number.LineCount, 3);
  EXPECT_EQ(number.Bottom, 60);
  EXPECT_EQ(dynamic_cast<TQelDateTimePickerField&>(page.GetElement(5)).TimePortion, 0);
  EXPECT_EQ(dynamic_cast<TQelSelectionField&>(page.GetElement(7)).Values,
            (std::vector<std::string>{"rot", "grün", "", "blau"}));
  EXPECT_EQ(page.GetElement(9).Name, "F4Edit");
}

TEST(GeneratedForms, GridColumnsOf120FieldsHoldOneHundred) {
  FieldTable table(120);
  TQelMask mask;
  CreateGridColumns(mask, &table.defs, false);
  ASSERT_EQ(mask.GetPageCount(), 1);
  TQelMaskPage& page = mask.GetPage(0);
  ASSERT_EQ(page.GetElementCount(), 200);
  EXPECT_EQ(page.Width, 1100);
  EXPECT_EQ(page.Height, 10 + 100 * 111);
  const TQelMaskElement& lastLabel = page.GetElement(198);
  EXPECT_EQ(lastLabel.Name, "Label99");
  EXPECT_EQ(lastLabel.Top, 10 + 99 * 111);
  EXPECT_EQ(lastLabel.Bottom, 10 + 99 * 111 + 40);
  const TQelMaskElement& lastField = page.GetElement(199);
  EXPECT_EQ(lastField.Left, 314);
  EXPECT_EQ(lastField.Right, 614);
  EXPECT_EQ(lastField.Bottom, 10 + 99 * 111 + 50);
}

TEST(GeneratedForms, SplitGridColumnsLeaveRelationsOutAndKeepPositions) {
  FieldTable table(120, {dtInteger, dtRelation, dtString, dtFloat, dtRelation});
  TQelMask mask;
  CreateGridColumns(mask, &table.defs, true);
  ASSERT_EQ(mask.GetPageCount(), 2);
  TQelMaskPage& header = mask.GetPage(0);
  TQelMaskPage& columns = mask.GetPage(1);
  // The limit of 100 counts definitions, relations included: positions 0 to 99 without the
  // relations at 1 and 4 leave 98 columns.
  ASSERT_EQ(header.GetElementCount(), 98);
  ASSERT_EQ(columns.GetElementCount(), 98);
  EXPECT_EQ(header.Height, 10 + 98 * 111);
  EXPECT_EQ(columns.Height, 10 + 98 * 111);
  const char* names[] = {"Label0", "Label2", "Label3", "Label5"};
  const int alignments[] = {2, 0, 2, 0};
  for (int k = 0; k < 4; ++k) {
    auto& label = dynamic_cast<TQelLabelElement&>(header.GetElement(k));
    EXPECT_EQ(label.Name, names[k]);
    EXPECT_EQ(label.Alignment, alignments[k]);
    EXPECT_EQ(columns.GetElement(k).Top, label.Top);
  }
  // Names keep the field position although the columns close up, so index 97 carries Label99.
  EXPECT_EQ(header.GetElement(97).Name, "Label99");
}

TEST(GeneratedForms, GridColumnsWithoutFields) {
  TQelMask mask;
  CreateGridColumns(mask, nullptr, true);
  ASSERT_EQ(mask.GetPageCount(), 2);
  EXPECT_EQ(mask.GetPage(0).Width, 1000);
  EXPECT_EQ(mask.GetPage(0).Height, 600);
}

TEST(GeneratedForms, WrittenAndReadBackEqual) {
  FieldTable table(50, {dtMemo, dtEnum, dtDate, dtBoolean, dtFloat});
  TQelMask mask;
  CreateDefaultForm(mask, &table.defs);
  // Comparing bytes covers everything the stream holds. At the current version the load leaves
  // element names as they are, so a difference cannot come from RepairElementNames.
  const std::string bytes = TQelFormFile::ToBytes(mask);
  TQelMask again;
  EXPECT_EQ(TQelFormFile::FromBytes(bytes, "x.frm", again), kQelMaskVersion);
  EXPECT_EQ(TQelFormFile::ToBytes(again), bytes);
}

}  // namespace
