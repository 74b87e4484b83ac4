// The shared routines: form units with the exact write-back, frame codes
// and the style round trip, alignments, colours, the common read and write,
// unique names and tab order, the field type lookup.
#include "app/forms/controls/QelControlRoutines.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "app/forms/controls/QelColors.h"
#include "app/forms/controls/QelEditStyle.h"
#include "app/forms/controls/QelPlaceholderControl.h"
#include "app/forms/controls/testsupport/QelTestControls.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/ui/QelFormUnits.h"
#include "components/testsupport/MemoryDataSet.h"
#include "foundation/hvCodePage.h"

namespace {

// Checks the shared control routines, from bare number conversions up to whole controls on a test
// form. ScaleScope sets the pixels per inch for a block and puts 96 back when it ends, because the
// scale is shared by the whole process; expected pixels outside such a block assume 96. The
// HostTest cases get a fresh form for each test, put placeholders and test edits on it, and check
// names, the common read and write, anchors and tab order.
class ScaleScope {
 public:
  explicit ScaleScope(int ppi) { QelSetFormUnitScale(ppi, ppi); }
  ~ScaleScope() { QelSetFormUnitScale(96, 96); }
};

TEST(FormUnits, ConvertTruncatingAndWriteBackExactly) {
  struct Case {
    // The exact column belongs to the pixels, not to the units in front. At 96 per inch a pixel is
    // 2.5 units, so 7 units are 2.8 and give 2 pixels, and 2 pixels need 5 units. -1 unit is -0.4
    // of a pixel and truncates to 0.
    int ppi, units, pixels, exact;
  };
  // units -> pixels truncates; pixels -> exact units reads back the pixels.
  const Case cases[] = {{96, 240, 96, 240},  {96, 27, 10, 25},   {96, 28, 11, 28},   {96, 7, 2, 5},
                        {96, 8, 3, 8},       {96, -28, -11, -28}, {96, -1, 0, 0},    {144, 240, 144, 240},
                        {144, 19, 11, 19},   {144, -19, -11, -19}, {144, 2, 1, 2},   {96, 0, 0, 0}};
  for (const Case& c : cases) {
    // Lives for one row; the scale is back at 96 before the next row sets its own.
    ScaleScope scale(c.ppi);
    EXPECT_EQ(QelMaskToPixelX(c.units), c.pixels) << c.ppi << " " << c.units;
    EXPECT_EQ(QelPixelToMaskExactX(c.pixels), c.exact) << c.ppi << " " << c.pixels;
    EXPECT_EQ(QelMaskToPixelX(QelPixelToMaskExactX(c.pixels)), c.pixels);
    EXPECT_EQ(QelMaskToPixelY(QelPixelToMaskExactY(c.pixels)), c.pixels);
  }
  // The plain conversion truncates 2.5 to 2, where the exact one gives 3, the smallest number of
  // units that shows as 1 pixel.
  EXPECT_EQ(QelPixelToMaskX(1), 2);
}

TEST(FormUnits, UnmovedValuesKeepTheirUnitsMovedOnesReadBack) {
  QWidget parent;
  TQelInputField element;
  element.Left = 10;
  element.Right = 250;
  element.Top = 7;
  element.Bottom = 67;
  QWidget control(&parent);
  SetControlBoundsFromElement(control, element);
  // Left 10 is exactly 4 pixels and top 7 is 2.8, cut to 2; the size comes from 240 and 60 units.
  EXPECT_EQ(control.geometry(), QRect(4, 2, 96, 24));
  SetElementBoundsFromControl(element, control);
  EXPECT_EQ(element.Left, 10);
  EXPECT_EQ(element.Right, 250);
  // Worked out again from 2 pixels this would be 5, so the 7 proves that the stored units were
  // used.
  EXPECT_EQ(element.Top, 7);
  EXPECT_EQ(element.Bottom, 67);
  // Moved to pixel 11: 28 units, which read back as 11.
  control.move(11, 3);
  SetElementBoundsFromControl(element, control);
  EXPECT_EQ(element.Left, 28);
  // Pixel 3 needs 7.5 units, rounded up to 8.
  EXPECT_EQ(element.Top, 8);
  // The width still has its 96 pixels and therefore keeps its 240 units; only the left edge under
  // it has moved.
  EXPECT_EQ(element.Right, 28 + 240);
  SetControlBoundsFromElement(control, element);
  EXPECT_EQ(control.geometry(), QRect(11, 3, 96, 24));
  // A negative place rounds away from zero too.
  control.move(-11, 0);
  SetElementBoundsFromControl(element, control);
  EXPECT_EQ(element.Left, -28);
  EXPECT_EQ(QelMaskToPixelX(element.Left), -11);
  {
    ScaleScope scale(144);
    // At 144 pixels per inch the units stored at 96 no longer match any of these four values, so
    // all are converted anew: 11 pixels become 19 units and 30 become 50, and both read back
    // unchanged.
    control.setGeometry(11, 11, 30, 20);
    SetElementBoundsFromControl(element, control);
    SetControlBoundsFromElement(control, element);
    EXPECT_EQ(control.geometry(), QRect(11, 11, 30, 20));
  }
}

TEST(FrameCodes, LoadStoreAndStyleRoundTrip) {
  // Indexed by the stored code from 0 to 12; the -1 in the loop has no entry and is handled on its
  // own.
  const TQelFrameType loaded[] = {ftNone,      ftStandard, ftStandard, ftStandard, ftStandard,
                                  ftThin,      ftThick,    ftUnderline, ftUnderline, ftStandard,
                                  ftFlat,      ftUltraFlat, ftStandard};
  for (int code = -1; code <= 12; ++code) {
    const TQelFrameType expected = code < 0 ? ftStandard : loaded[code];
    EXPECT_EQ(FrameTypeFromElement(static_cast<int16_t>(code)), expected) << code;
  }
  // Indexed by the value of the frame type, so the order must follow the enumeration from ftNone
  // to ftUltraFlat.
  const int16_t stored[] = {0, 1, 5, 6, 7, 10, 11};
  for (int t = ftNone; t <= ftUltraFlat; ++t) {
    const auto type = static_cast<TQelFrameType>(t);
    EXPECT_EQ(FrameTypeToElement(type), stored[t]);
    EXPECT_EQ(FrameTypeFromElement(stored[t]), type);
    // A new style for each type, so that the type read back cannot come from settings of the round
    // before.
    TQelEditStyle style;
    ApplyFrameTypeToStyle(style, type);
    EXPECT_EQ(FrameTypeFromStyle(style), type) << t;
  }
  EXPECT_EQ(FrameTypeToElement(FrameTypeFromElement(8)), 7);
  EXPECT_EQ(FrameTypeToElement(FrameTypeFromElement(2)), 1);
  TQelEditStyle style;
  ApplyFrameTypeToStyle(style, ftUnderline);
  EXPECT_EQ(style.Edges, bBottom);
  EXPECT_FALSE(style.NativeStyle);
  // Applied to the style that was just underlined: the standard frame has to bring back all the
  // edges and the native drawing.
  ApplyFrameTypeToStyle(style, ftStandard);
  EXPECT_EQ(style.Edges, bAll);
  EXPECT_TRUE(style.NativeStyle);
  EXPECT_EQ(style.BorderStyle, ebs3D);
}

TEST(StoredCodes, AlignmentAndColours) {
  const std::pair<int, TAlignment> alignments[] = {
      {0, taLeftJustify}, {1, taCenter}, {2, taRightJustify}, {3, taLeftJustify}, {-1, taLeftJustify}};
  for (const auto& [code, alignment] : alignments) EXPECT_EQ(AlignmentFromElement(code), alignment) << code;
  EXPECT_EQ(AlignmentToElement(taLeftJustify), 0);
  EXPECT_EQ(AlignmentToElement(taCenter), 1);
  EXPECT_EQ(AlignmentToElement(taRightJustify), 2);

  // Begins as false, so the first call has to set it; the plain colour further down has to clear
  // it again.
  bool transparent = false;
  EXPECT_EQ(ColorFromElement(0xFF000000u, transparent), kQelNoColor);
  EXPECT_TRUE(transparent);
  EXPECT_EQ(ColorToElement(kQelNoColor, true), 0xFF000000u);
  EXPECT_EQ(ColorFromElement(0x00FF8000u, transparent), 0x00FF8000u);
  EXPECT_FALSE(transparent);
  EXPECT_EQ(ColorToElement(0x00FF8000u, false), 0x00FF8000u);

  QPalette palette;
  // Base and Button get different colours, so each result shows which palette role was used.
  palette.setColor(QPalette::Base, QColor(1, 2, 3));
  palette.setColor(QPalette::Button, QColor(4, 5, 6));
  // Red sits in the lowest byte: 0x00332211 is red 11, green 22 and blue 33 in hex.
  EXPECT_EQ(QelColorToQColor(0x00332211u, palette), QColor(0x11, 0x22, 0x33));
  EXPECT_EQ(QelColorToQColor(0xFF000005u, palette), QColor(1, 2, 3));
  EXPECT_EQ(QelColorToQColor(0xFF00000Fu, palette), QColor(4, 5, 6));
  EXPECT_FALSE(QelColorToQColor(kQelNoColor, palette).isValid());
  EXPECT_FALSE(QelColorToQColor(kQelParentColor, palette).isValid());
  EXPECT_EQ(QelColorFromQColor(QColor(0x11, 0x22, 0x33)), 0x00332211u);
}

class HostTest : public ::testing::Test {
 protected:
  TQelPlaceholderControl* Placeholder(const std::string& qelName) {
    TQelControlRequest request;
    request.Owner = &host;
    request.Parent = &host;
    // Belongs to the form through the request, so no test deletes it.
    auto* control = new TQelPlaceholderControl("TQelLabel", request);
    control->SetQelName(qelName);
    return control;
  }
  TQelTestFormHost host;
  ScopedTestControlClasses classes;
};

TEST_F(HostTest, SetQelNameDerivesUniqueComponentNames) {
  auto* first = Placeholder("Kunde");
  auto* second = Placeholder("Kunde");
  auto* third = Placeholder("kunde");
  EXPECT_EQ(first->objectName(), "Kunde");
  EXPECT_EQ(second->objectName(), "Kunde1");
  // Case is ignored when looking for a free name but kept in the result: Kunde and Kunde1 are
  // taken, so kunde becomes kunde2.
  EXPECT_EQ(third->objectName(), "kunde2");
  first->SetQelName("Kunde");
  // Setting the same name again gives no number, since a control's own name does not count as
  // taken.
  EXPECT_EQ(first->objectName(), "Kunde");
  const std::pair<const char*, const char*> cases[] = {
      {"Preis (€)", "Preis____"}, {"1. Wert", "_1__Wert"}, {"Größe", "Groe_e"}, {"", ""}};
  for (const auto& [name, component] : cases) {
    // The name goes in as ANSI text, where the euro sign is one byte and so gives one underscore:
    // the blank, both brackets and the sign make four. A leading digit gets an underscore in
    // front.
    first->SetQelName(hvUtf8ToAnsi(name));
    EXPECT_EQ(first->objectName().toStdString(), component) << name;
    std::string back;
    first->GetQelName(back);
    // Only the component name is altered; the name given comes back byte for byte.
    EXPECT_EQ(back, hvUtf8ToAnsi(name));
  }
  // The search goes by the component name and ignores case; the name given to this control was
  // plain Kunde.
  EXPECT_EQ(host.FindControl("KUNDE1"), second);
  // Empty names are never numbered.
  second->SetQelName("");
  third->SetQelName("");
  EXPECT_EQ(third->objectName(), "");
}

TEST_F(HostTest, CommonReadAndWrite) {
  TQelInputField element;
  element.Name = "Preis";
  element.Hint = hvUtf8ToAnsi("Preis in €");
  element.Left = 24;
  element.Top = 48;
  element.Right = 264;
  element.Bottom = 108;
  element.FrameType = 8;
  // The last bit has no anchor and must be gone after the write.
  element.Anchors = 8 | 1 | 0x4000;
  element.Visible = 0;
  TQelTestEdit edit({&host, &host, nullptr, false});
  edit.ReadProperties(element);
  EXPECT_EQ(edit.objectName(), "Preis");
  // 24 units are 9.6 pixels and 48 are 19.2, both cut; the size is 240 by 60 units.
  EXPECT_EQ(edit.geometry(), QRect(9, 19, 96, 24));
  EXPECT_EQ(edit.toolTip(), QString::fromUtf8("Preis in €"));
  EXPECT_EQ(edit.GetFrameType(), ftUnderline);
  EXPECT_EQ(edit.Anchors(), TAnchors(akLeft | akRight));
  EXPECT_TRUE(edit.isHidden());
  std::unique_ptr<TQelMaskElement> back;
  edit.WriteProperties(back);
  EXPECT_EQ(back->Name, "Preis");
  EXPECT_EQ(back->Hint, element.Hint);
  EXPECT_EQ(back->FrameType, 7);
  EXPECT_EQ(back->Anchors, 9);  // other bits cleared
  EXPECT_EQ(back->Visible, 0);
  // 9 pixels alone would give 23 units, so this 24 comes from the units kept at the read.
  EXPECT_EQ(back->Left, 24);
  EXPECT_EQ(back->Right, 264);
  // Flags word: every anchor alone.
  const std::pair<TAnchorKind, uint16_t> bits[] = {{akLeft, 8}, {akRight, 1}, {akTop, 16}, {akBottom, 2}};
  for (const auto& [anchor, bit] : bits) {
    EXPECT_EQ(AnchorsToElement(TAnchors(anchor)), bit);
    EXPECT_EQ(AnchorsFromElement(bit), TAnchors(anchor));
  }
}

TEST_F(HostTest, AnchorsFollowTheParent) {
  host.resize(400, 300);
  TQelTestEdit edit({&host, &host, nullptr, false});
  edit.setGeometry(10, 10, 100, 20);
  edit.SetAnchors(TAnchors(akLeft | akRight | akBottom));
  host.resize(450, 320);
  host.show();
  // Qt holds back the resize event of a hidden widget until it is shown, so the form is shown and
  // its events are run before the geometry is checked.
  QApplication::processEvents();
  // The form grew by 50 and 20 pixels. Anchored left and right, the edit widens from 100 to 150;
  // anchored at the bottom but not at the top, it moves from 10 to 30 and keeps its height.
  EXPECT_EQ(edit.geometry(), QRect(10, 30, 150, 20));
  host.hide();
}

TEST_F(HostTest, UniqueColumnNamesAndTabOrder) {
  QWidget grid;
  std::string name;
  MakeUniqueColumnName(&grid, "Name", name);
  EXPECT_EQ(name, "Field_Name");
  // Declared after the grid, so it is destroyed first and removes itself from its parent, which
  // would otherwise delete an object on the stack.
  QWidget taken(&grid);
  taken.setObjectName("Field_Name");
  MakeUniqueColumnName(&grid, "Name", name);
  EXPECT_EQ(name, "Field_Name1");
  QWidget taken1(&grid);
  taken1.setObjectName("field_name1");
  MakeUniqueColumnName(&grid, "Name", name);
  EXPECT_EQ(name, "Field_Name2");
  MakeUniqueColumnName(&grid, hvUtf8ToAnsi("Größe"), name);
  EXPECT_EQ(name, "Field_Groe_e");

  // A label, an edit and a frame: only the edit is in the tab order.
  QWidget page(&host);
  TQelControlRequest request{&host, &page, nullptr, false};
  auto* label = new TQelPlaceholderControl("TQelLabel", request);
  // Made focusable on purpose: the label, and the frame below, must be left out because of their
  // type and not for want of focus.
  label->setFocusPolicy(Qt::StrongFocus);
  auto* edit = new TQelTestEdit(request);
  auto* frame = new TQelPlaceholderControl("TQelLabeledBevel", request);
  frame->setFocusPolicy(Qt::StrongFocus);
  auto* line = new TQelTestLine(request);
  auto* plain = new QWidget(&page);
  // Focusable as well, but without the control contract, which alone keeps it out of the list.
  plain->setFocusPolicy(Qt::StrongFocus);
  EXPECT_EQ(GetTabOrderList(&page), std::vector<QWidget*>{edit});
  EXPECT_FALSE(IsTabOrderControl(label));
  EXPECT_FALSE(IsTabOrderControl(frame));
  EXPECT_FALSE(IsTabOrderControl(line));
  EXPECT_FALSE(IsTabOrderControl(plain));
}

TEST(FieldDataType, NeverRaises) {
  TMemoryDataSet data({{"Nr", ftInteger}, {"Name", ftString, 20}});
  EXPECT_EQ(GetFieldDataType(nullptr, "Nr"), dtUnknown);
  // This call and the one above return at the first check, before the data set is touched, so they
  // need no open data.
  EXPECT_EQ(GetFieldDataType(&data, ""), dtUnknown);
  data.Open();
  EXPECT_EQ(GetFieldDataType(&data, "Name"), dtString);
  EXPECT_EQ(GetFieldDataType(&data, "Fehlt"), dtUnknown);
}

}  // namespace
