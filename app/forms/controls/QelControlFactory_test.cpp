// The factory: element type x subtype x field named x designing -> class,
// the entry-help error, a failed read shown and the control kept,
// placeholders writing their element back, the element types agreeing with
// the model's class names, and the host's FontNo rule.
#include "app/forms/controls/QelControlFactory.h"

#include <gtest/gtest.h>

#include "app/forms/controls/QelPlaceholderControl.h"
#include "app/forms/controls/testsupport/QelTestControls.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/model/QelScriptClassNames.h"
#include "app/forms/controls/QelEditStyle.h"
#include "app/ui/QelFontRecord.h"
#include "app/ui/QelFormUnits.h"
#include "app/ui/QelMemoFont.h"
#include "components/pictures/VlnBlobProvider.h"

#include <QFontMetrics>
#include <QMetaProperty>
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/hvObject.h"

namespace {

// Runs the control factory on elements built in memory and checks the class name, the live widget
// or the element that comes out. Element prepares the input. A test then asks
// QelControlClassForElement for the bare name, or lets CreateControlForElement build a widget on a
// TQelTestFormHost and looks at it through QelMaskControlOf. The class registry, the last error
// text and the memo font name are shared by the whole process, so a test that changes them by hand
// also puts them back. The closing tests cover starting and stopping the controls, the published
// Font property and the height of an edit.
std::unique_ptr<TQelMaskElement> Element(int16_t type, int16_t subtype, const std::string& field, int16_t help = 0) {
  std::unique_ptr<TQelMaskElement> element = QelCreateMaskElement(type);
  element->Subtype = subtype;
  element->Name = "E";
  // Both casts are filters: an element type without a data field or entry help ignores that
  // argument, so a macro can be built with the same call.
  if (auto* f = dynamic_cast<TQelMaskField*>(element.get())) f->DataField = field;
  if (auto* input = dynamic_cast<TQelInputField*>(element.get())) input->EntryHelpKind = help;
  return element;
}

TEST(ControlFactory, ClassByTypeSubtypeFieldAndDesigning) {
  struct Case {
    int16_t type, subtype, help;
    const char* field;
    bool designing;
    const char* control;
  };
  // An empty field name gives the unbound class at run time but the DB class when designing: an
  // input without a field is TQelEdit for the user and TQelDBEdit in the designer. Some types
  // ignore the field and stay DB classes, such as qtAutoNo, qtLink and qtRelation. An empty class
  // name in the last three rows means that the element type has no control at all.
  const Case cases[] = {
      {qtInput, 0, 0, "", false, "TQelEdit"},
      {qtInput, 0, 0, "Name", false, "TQelDBEdit"},
      {qtInput, 0, 0, "", true, "TQelDBEdit"},
      {qtInput, 0, 1, "", false, "TQelComboBox"},
      {qtInput, 0, 2, "Name", false, "TQelDBComboBox"},
      {qtInput, 0, 3, "", false, "TQelLookupTableEdit"},
      {qtInput, 0, 4, "", true, "TQelDBLookupTableEdit"},
      {qtPicture, 2, 0, "", false, "TQelDBImageButton"},
      {qtPicture, 1, 0, "Bild", false, "TQelImage"},
      {qtYesNo, 3, 0, "Ok", false, "TQelDBCheckBox"},
      {qtYesNo, 3, 0, "", false, "TQelCheckBox"},
      {qtYesNo, 3, 0, "", true, "TQelDBCheckBox"},
      {qtYesNo, 1, 0, "", false, "TQelComboBox"},
      {qtSelection, 5, 0, "A", false, "TQelDBComboBox"},
      {qtSelection, 1, 0, "", false, "TQelRadioGroup"},
      {qtRadio, 0, 0, "A", false, "TQelDBRadioGroup"},
      {qtLink, 0, 0, "", false, "TQelDBLookupTableEdit"},
      {qtDateTime, 0, 0, "", false, "TQelDateTimePicker"},
      {qtDateTime2, 0, 0, "D", false, "TQelDBDateTimePicker"},
      {qtAutoNo, 0, 0, "", false, "TQelDBEdit"},
      {qtMemo, 2, 0, "", false, "TQelDBMemoButton"},
      {qtMemo, 1, 0, "M", false, "TQelDBMemo"},
      {qtMemo, 1, 0, "", false, "TQelMemo"},
      {qtRelation, 0, 0, "", false, "TQelDBRelationEdit"},
      {qtPageControl, 0, 0, "", false, "TQelPageControl"},
      {qtTimer, 0, 0, "", false, "TQelTimer"},
      {qtReference, 0, 0, "", false, "TQelReferenceLabel"},
      {qtLine, 0, 0, "", false, "TQelLine"},
      {qtLogo, 0, 0, "", false, "TQelImage"},
      {qtExpression, 0, 0, "", false, "TQelFormulaLabel"},
      {qtLabel, 0, 0, "", false, "TQelLabel"},
      {qtFrame, 0, 0, "", false, "TQelLabeledBevel"},
      {qtConnection, 0, 0, "", false, "TQelDataGrid"},
      {qtFormattedText, 0, 0, "", false, ""},
      {qtHtmlCommand, 0, 0, "", true, ""},
      {qtCard, 0, 0, "", false, ""},
  };
  for (const Case& c : cases) {
    auto element = Element(c.type, c.subtype, c.field, c.help);
    EXPECT_EQ(QelControlClassForElement(*element, c.designing, false), c.control)
        << c.type << "/" << c.subtype << "/" << c.field << "/" << c.designing;
  }
  // Visibility changes the class of a macro only outside the designer. There the hidden macro
  // turns into a reference label, while the designer keeps the button so that it can still be
  // edited as a macro.
  auto macro = Element(qtMacro, 0, "");
  EXPECT_EQ(QelControlClassForElement(*macro, false, false), "TQelButton");
  macro->Visible = 0;
  EXPECT_EQ(QelControlClassForElement(*macro, false, false), "TQelReferenceLabel");
  EXPECT_EQ(QelControlClassForElement(*macro, true, false), "TQelButton");
  // The third argument selects the classes used inside a grid: the same picture subtype 2 gives
  // TQelDBImageButton without it, and the same memo subtype 1 with a field gives TQelDBMemo.
  EXPECT_EQ(QelControlClassForElement(*Element(qtPicture, 2, ""), false, true), "TQelImageGridButton");
  EXPECT_EQ(QelControlClassForElement(*Element(qtMemo, 1, "M"), false, true), "TQelMemoGridButton");
  try {
    // The table above uses the help kinds 0 to 4; 7 lies outside them and has to raise. The
    // element gets a name of its own because the message ends with it.
    auto bad = Element(qtInput, 0, "", 7);
    bad->Name = "Feld1";
    QelControlClassForElement(*bad, false, false);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Undefined entry help for mask element Feld1");
  }
}

TEST(ControlFactory, ElementTypesAgreeWithTheModelsClassNames) {
  TQelTestFormHost host;
  const int16_t types[] = {qtInput, qtPicture, qtYesNo, qtSelection, qtRadio, qtLink, qtDateTime, qtDateTime2,
                           qtAutoNo, qtMemo, qtRelation, qtPageControl, qtTimer, qtReference, qtLine, qtMacro,
                           qtLogo, qtExpression, qtLabel, qtFrame, qtConnection};
  // 21 types, 5 subtypes and 2 visibilities make 210 controls. Each is compared with the name that
  // the model gives to scripts, so a class added on one side only shows up here.
  for (int16_t type : types) {
    for (int16_t subtype : {0, 1, 2, 3, 5}) {
      for (uint8_t visible : {0, 1}) {
        auto element = Element(type, subtype, "F");
        element->Visible = visible;
        ScopedMessageAnswers answers;
        QWidget* control = CreateControlForElement(*element, &host, &host, nullptr);
        // A fatal check, because the control is used right after it; a null ends the test here.
        ASSERT_NE(control, nullptr) << type;
        std::string made;
        QelMaskControlOf(control)->GetElementType(made);
        std::string expected = QelScriptClassNameForElement(*element);
        // The two known differences: the autonumber field becomes an edit,
        // an invisible macro in user mode a reference.
        if (type == qtAutoNo) expected = "Edit";
        if (type == qtMacro && visible == 0) expected = "Reference";
        EXPECT_EQ(made, expected) << type << "/" << subtype << "/" << int(visible);
        // Deleted in each round, since all the elements are called "E" and a control left on the
        // host would make the next one take a numbered component name.
        delete control;
      }
    }
  }
}

// An element whose reading fails: a control class that raises.
class FailingEdit : public TQelTestEdit {
 public:
  using TQelTestEdit::TQelTestEdit;
  // Only the reading raises, not the constructor, so the widget already exists when the error
  // reaches the factory.
  void ReadProperties(const TQelMaskElement&) override { throw Exception("kaputt"); }
};

TEST(ControlFactory, AFailedReadIsShownAndTheControlKept) {
  // Replaces what the factory builds for the name TQelEdit; an input without field and help,
  // outside the designer, resolves to that name.
  QelRegisterControlClass("TQelEdit", [](const TQelControlRequest& r) { return new FailingEdit(r); });
  TQelTestFormHost host;
  auto element = Element(qtInput, 0, "");
  ScopedMessageAnswers answers;
  QWidget* control = CreateControlForElement(*element, &host, &host, nullptr);
  // Taken back before the first fatal check. Such a check leaves the test at once, and the failing
  // class would then stay registered for the tests that follow.
  QelUnregisterControlClass("TQelEdit");
  ASSERT_NE(dynamic_cast<FailingEdit*>(control), nullptr);
  EXPECT_EQ(control->parentWidget(), &host);
  // Exactly one message must have been asked; the check is fatal because the lines below index the
  // first entry.
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].caption, "Information");
  // The shown text is a fixed sentence, a line break and then the message of the exception itself.
  EXPECT_EQ(answers.Asked()[0].text, QString::fromUtf8("Element-Eigenschaften können nicht gelesen werden.\nkaputt"));
}

TEST(ControlFactory, PlaceholdersWriteTheirElementBack) {
  TQelTestFormHost host;
  auto grid = std::make_unique<TQelConnectionField>();
  grid->Name = "Positionen";
  grid->TableName = "Posten";
  grid->Sorting = "Nr";
  grid->FrameType = 2;
  // 27 units are 10 pixels at 96 pixels per inch, and 10 pixels alone would convert back to 25.
  // Getting 27 again below proves that the units were kept and not recomputed from the widget.
  grid->Left = 27;
  grid->Color = 0x00123456;
  QWidget* control = CreateControlForElement(*grid, &host, &host, nullptr);
  auto* placeholder = dynamic_cast<TQelPlaceholderControl*>(control);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->ClassName(), "TQelDataGrid");
  // Starts empty: WriteProperties supplies the element and hands its ownership over through the
  // pointer.
  std::unique_ptr<TQelMaskElement> back;
  placeholder->WriteProperties(back);
  auto* written = dynamic_cast<TQelConnectionField*>(back.get());
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->TableName, "Posten");
  EXPECT_EQ(written->Sorting, "Nr");
  EXPECT_EQ(written->FrameType, 2);
  EXPECT_EQ(written->Left, 27);
  EXPECT_EQ(written->Color, 0x00123456u);
  // The second date-time code comes back as the first.
  auto picker = Element(qtDateTime2, 0, "Datum");
  QWidget* second = CreateControlForElement(*picker, &host, &host, nullptr);
  // The pointer still holds the grid element from above, so the type code checked next also shows
  // that a write replaces an earlier element.
  QelMaskControlOf(second)->WriteProperties(back);
  EXPECT_EQ(back->TypeCode, qtDateTime);
  // The cast to a reference throws on a wrong type instead of yielding null, so a mismatch fails
  // the test without a null being dereferenced.
  EXPECT_EQ(dynamic_cast<TQelMaskField&>(*back).DataField, "Datum");
}

TEST(ControlFactory, InvisibleMacroBecomesAVisibleReferenceWithoutFrame) {
  TQelTestFormHost host;
  TQelMacroField macro;
  macro.Name = "Drucken";
  macro.Visible = 0;
  macro.Action.Text = "DruckeListe";
  // Frame code 1 would load as the standard frame. MacroFieldToReferenceElement sets 0 in its
  // place, which is why the placeholder reports ftNone at the end.
  macro.FrameType = 1;
  QWidget* control = CreateControlForElement(macro, &host, &host, nullptr);
  auto* placeholder = dynamic_cast<TQelPlaceholderControl*>(control);
  ASSERT_NE(placeholder, nullptr);
  // The placeholder keeps the converted reference, not the macro it came from, so everything
  // checked below is the result of the conversion.
  const auto* reference = dynamic_cast<const TQelReferenceElement*>(placeholder->KeptElement());
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(reference->Action.Kind, 1);
  EXPECT_EQ(reference->Action.Text, "DruckeListe");
  EXPECT_EQ(reference->FrameType, 0);
  EXPECT_EQ(reference->Visible, 1);
  EXPECT_EQ(reference->Color, kQelParentColor);
  // isHidden asks for the control's own state. isVisible would be false here in any case, because
  // the host itself is not shown.
  EXPECT_FALSE(control->isHidden());
  EXPECT_EQ(placeholder->GetFrameType(), ftNone);
}

TEST(ControlHost, FontNoBeyondTheFormatsBecomesZeroNegativeKeepsTheFont) {
  ScopedTestControlClasses classes;
  TQelTestFormHost host;
  // Creates the formats and then cuts the list from its end down to three, which leaves 0 to 2 as
  // valid numbers and makes the 5 below one that is out of range.
  host.Mask.CreateStandardFormats();
  while (host.Mask.GetFormatCount() > 3) host.Mask.Formats.pop_back();
  ASSERT_EQ(host.Mask.GetFormatCount(), 3);
  auto page = QelCreateMaskPage(0);
  auto far = Element(qtInput, 0, "");
  far->Name = "Weit";
  far->FontNo = 5;
  auto own = Element(qtInput, 0, "");
  own->Name = "Eigen";
  // A negative number is no index into the formats: the control keeps its own font and the number
  // stays -1.
  own->FontNo = -1;
  page->AddElement(std::move(far));
  page->AddElement(std::move(own));
  host.Mask.AddPage(std::move(page));
  // Comes after the formats and the page are in place, as the controls are made from the page and
  // their font numbers are checked against the format list. The elements were moved into the page,
  // so the controls are found by name from here on.
  host.BuildControls();
  IQelMaskControl* weit = QelMaskControlOf(host.FindControl("Weit"));
  IQelMaskControl* eigen = QelMaskControlOf(host.FindControl("Eigen"));
  ASSERT_TRUE(weit && eigen);
  EXPECT_EQ(weit->GetFontNo(), 0);
  EXPECT_EQ(eigen->GetFontNo(), -1);
  // Exactly one font call is expected: Weit gets format 0 in place of 5, and Eigen gets no call at
  // all.
  EXPECT_EQ(host.Calls, (std::vector<std::string>{"font:Weit:0"}));
  EXPECT_EQ(weit->GetFont().family(), QelFontFromRecord(host.Mask.GetFormat(0).Font.Bytes).family());
}

}  // namespace

namespace {

TEST(ControlsUnit, StartAndStop) {
  QelStartControls();
  TImageFormatRule rule;
  // The number is the first four bytes of the data, 47 49 46 38 in hex, read as a little-endian
  // integer.
  ASSERT_TRUE(VlnFindImageFormat(0x38464947, rule));  // "GIF8"
  EXPECT_EQ(rule.code, 5);
  EXPECT_EQ(QelFormUnitPixelsPerInchX(), 96);
  // The last error, the memo font name and the registered class are set only so that
  // QelStopControls has something to clear; without them the three checks at the end would pass
  // even if it did nothing.
  QelSetControlsLastError(u"alt");
  QelMemoFontName = "Courier New";
  QelRegisterControlClass("TQelLine", [](const TQelControlRequest& r) { return new TQelTestLine(r); });
  QelStopControls();
  EXPECT_EQ(QelControlsLastError(), u"");
  EXPECT_EQ(QelMemoFontName, "");
  EXPECT_FALSE(QelControlClassRegistered("TQelLine"));
}

// The controls the form gives a font publish it for the inspector, read
// only (the designer's dialog chooses a format); the rest keep only their
// FontNo.
TEST(ControlsUnit, ControlsWithAFontPublishItReadOnly) {
  QelStartControls();
  // The flag tells whether the class must declare a Font property.
  const std::pair<const char*, bool> classes[] = {
      {"TQelLabel", true},         {"TQelFormulaLabel", true},     {"TQelReferenceLabel", true},
      {"TQelDBEdit", true},        {"TQelDBCheckBox", true},       {"TQelDBComboBox", true},
      {"TQelDBDateTimePicker", true}, {"TQelLabeledBevel", true},  {"TQelDBMemo", true},
      {"TQelDBRadioGroup", true},  {"TQelDBLookupTableEdit", true}, {"TQelDBRelationEdit", true},
      {"TQelButton", false},       {"TQelDataGrid", false},        {"TQelImage", false},
      {"TQelPageControl", false},  {"TQelTimer", false}};
  // Owns the controls made in the loop, so none of them is deleted by hand.
  QWidget parent;
  for (const auto& [name, published] : classes) {
    SCOPED_TRACE(name);
    QWidget* control = QelCreateControlOfClass(name, &parent);
    ASSERT_NE(control, nullptr);
    // Looks only at properties declared by the class. One merely set by name on the object would
    // not be found, and a missing one gives -1.
    const int index = control->metaObject()->indexOfProperty("Font");
    EXPECT_EQ(index >= 0, published);
    if (index < 0) continue;
    const QMetaProperty property = control->metaObject()->property(index);
    EXPECT_FALSE(property.isWritable());
    // Without a format it shows the control's own font: face and size.
    IQelMaskControl* mask = QelMaskControlOf(control);
    ASSERT_NE(mask, nullptr);
    mask->SetFont(QFont(QStringLiteral("Courier New"), 13));
    // The expected text takes the family from the control and not from the literal; the 13 is the
    // point size set just before.
    EXPECT_EQ(property.read(control).toString(), mask->GetFont().family() + QStringLiteral(", 13 pt"));
  }
  QelStopControls();
}

TEST(EditStyles, HeightFromTheFontAndTheBorder) {
  TQelEditStyle style;
  style.Font = QFont("Arial", 10);
  // Measured with the same font as the style, so the expected heights hold whichever font the
  // system puts in place of Arial. Over the text height, no frame adds 4 pixels, thin and
  // underline 6, standard and thick 8.
  const int text = QFontMetrics(style.Font).height();
  const std::pair<TQelFrameType, int> cases[] = {
      {ftStandard, text + 8}, {ftThin, text + 6}, {ftUnderline, text + 6}, {ftNone, text + 4}, {ftThick, text + 8}};
  for (const auto& [frame, height] : cases) {
    // One style serves all rows, so each call must also undo what the previous frame left: ftNone
    // directly after ftUnderline has to lose the 2 pixels again.
    ApplyFrameTypeToStyle(style, frame);
    EXPECT_EQ(QelStyleEditHeight(style), height) << int(frame);
  }
}

}  // namespace
