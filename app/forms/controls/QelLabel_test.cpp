// The label controls: the factory's classes, the contracts' conformance,
// the widget tree and the picture of their states, element round trips,
// the formatted value and the height rules, the language members on a real
// session, and the inspector with its host callbacks.
#include "app/forms/controls/QelLabel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>

#include "app/forms/controls/QelPlaceholderControl.h"
#include "app/forms/controls/testsupport/QelControlConformance.h"
#include "app/forms/controls/testsupport/QelPropertyProbe.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/shell/model/QelControlScriptClasses.h"
#include "app/shell/model/QelHostCalls.h"
#include "app/shell/model/testsupport/ObjectModelFixtures.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemoryStream.h"
#include "language/scanner/UserStackBuilder.h"

// The label classes stand in the factory for the length of a test only:
// other units of this executable expect placeholders for them.
class ScopedLabelClasses {
 public:
  ScopedLabelClasses() { QelRegisterLabelClasses(); }
  ~ScopedLabelClasses() {
    // The names must match those in QelRegisterLabelClasses, or a label class would stay
    // registered for the tests that follow.
    for (const char* name : {"TQelLabel", "TQelFormulaLabel", "TQelReferenceLabel"}) QelUnregisterControlClass(name);
  }
};

// Shared by the three specialisations below, so that the conformance suite can build any of the
// labels in the same way.
template <class T>
struct LabelConformanceTraits {
  using Classes = ScopedLabelClasses;
  // The caller owns the new control unless the parent widget deletes it first, as Qt does with
  // children.
  static QWidget* Make(IQelFormHost* owner, QWidget* parent) {
    return new T({owner, parent, nullptr, false});
  }
  static constexpr bool kWindowed = true;
};
// The specialisations have to stand before the suite is instantiated, because that is where the
// compiler looks them up.
template <>
struct QelConformanceTraits<TQelLabel> : LabelConformanceTraits<TQelLabel> {};
template <>
struct QelConformanceTraits<TQelFormulaLabel> : LabelConformanceTraits<TQelFormulaLabel> {};
template <>
struct QelConformanceTraits<TQelReferenceLabel> : LabelConformanceTraits<TQelReferenceLabel> {};

using LabelControls = ::testing::Types<TQelLabel, TQelFormulaLabel, TQelReferenceLabel>;
// Runs the whole conformance suite once for each of the three classes.
INSTANTIATE_TYPED_TEST_SUITE_P(Labels, QelControlConformance, LabelControls);

namespace {

// The element in its stored form. Comparing these bytes covers the fields that are written without
// naming each one.
std::string Bytes(const TQelMaskElement& element) {
  ThvMemoryStream stream;
  QelWriteMaskElement(stream, element);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

// A label element of 180 by 50 units at the given place. The form scales units by 0.4, so 180
// units become 72 pixels and a left edge of 20 becomes 8.
std::unique_ptr<TQelLabelElement> Label(const char* name, const char* caption, int left, int top) {
  auto label = std::make_unique<TQelLabelElement>();
  label->Name = name;
  label->Caption = caption;
  label->Left = static_cast<int16_t>(left);
  label->Top = static_cast<int16_t>(top);
  label->Right = static_cast<int16_t>(left + 180);
  label->Bottom = static_cast<int16_t>(top + 50);
  label->LineCount = 1;
  return label;
}

// One form with six controls, covering the three classes, the three alignments and several frame
// types.
class LabelFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.resize(320, 150);
    QPalette palette = host.palette();
    // A tinted background makes it visible in the picture where a label does not paint its own.
    palette.setColor(QPalette::Window, QColor(0xC0, 0xE0, 0xC0));
    host.setPalette(palette);
    host.setAutoFillBackground(true);
    auto page = QelCreateMaskPage(0);
    auto plain = Label("Links", "Links", 20, 20);
    plain->FrameType = 0;
    page->AddElement(std::move(plain));
    auto centred = Label("Mitte", "Mitte", 20, 80);
    centred->Alignment = 1;
    centred->FrameType = 5;
    centred->Color = 0x00FFFFFF;
    page->AddElement(std::move(centred));
    auto right = Label("Rechts", "Rechts", 20, 140);
    right->Alignment = 2;
    right->FrameType = 6;
    right->Color = 0x000000FF;
    page->AddElement(std::move(right));
    auto wrapped = Label("Umbruch", "Ein Text, der in zwei Zeilen umbricht", 240, 20);
    // Too long for one line at 72 pixels, so that word wrap and the height of two lines show.
    wrapped->LineCount = 2;
    wrapped->FrameType = 1;
    wrapped->Color = 0x00F0F0F0;
    page->AddElement(std::move(wrapped));
    auto formula = std::make_unique<TQelExpressionElement>();
    formula->Name = "Summe";
    formula->Formula = "Preis * 2";
    formula->HasFormula = 1;
    formula->LineCount = 1;
    formula->Left = 240;
    formula->Top = 110;
    formula->Right = 420;
    formula->Bottom = 160;
    formula->FrameType = 7;
    page->AddElement(std::move(formula));
    auto reference = std::make_unique<TQelReferenceElement>();
    reference->Name = "Verweis";
    reference->Formula = "\"Hilfe\"";
    reference->HasFormula = 1;
    // Kind 2, so the reference must come up as a URL and not as a macro.
    reference->Action = {2, "https://example.org/"};
    reference->Left = 240;
    reference->Top = 170;
    reference->Right = 420;
    reference->Bottom = 220;
    page->AddElement(std::move(reference));
    host.Mask.AddPage(std::move(page));
    // Builds the controls from the mask through the factory, which is why the label classes must
    // be registered by now.
    host.BuildControls();
  }
  // Declared before the host: the classes are registered before a control is built and stay so
  // until the host is destroyed.
  ScopedLabelClasses classes;
  TQelTestFormHost host;
};

TEST_F(LabelFormTest, FactoryClassesTreeAndPicture) {
  // One disabled label brings the disabled style into the picture and the tree.
  host.FindControl("Rechts")->setEnabled(false);
  host.show();
  // Delivers the resize events that Qt holds back for hidden widgets, so that sizes and painting
  // are final.
  QApplication::processEvents();
  EXPECT_EQ(DumpWidgetTree(&host),
            "QWidget TestFormHost \"\" 320x150 visible enabled\n"
            "  TQelLabel Links \"Links\" 8,8 72x22 visible enabled\n"
            "  TQelLabel Mitte \"Mitte\" 8,32 72x22 visible enabled\n"
            "  TQelLabel Rechts \"Rechts\" 8,56 72x22 visible disabled\n"
            "  TQelLabel Umbruch \"Ein Text, der in zwei Zeilen umbricht\" 96,8 72x36 visible enabled\n"
            "  TQelFormulaLabel Summe \"Preis * 2\" 96,44 72x20 visible enabled\n"
            "  TQelReferenceLabel Verweis \"\\\"Hilfe\\\"\" 96,68 72x20 visible enabled\n");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&host), "Labels"));
  host.hide();
}

// Guards against fields lost between reading and writing: what the controls write must equal the
// elements they were built from.
TEST_F(LabelFormTest, ReadThenWriteGivesTheElementBack) {
  std::unique_ptr<TQelMask> captured = host.CaptureMask();
  ASSERT_EQ(captured->GetPage(0).GetElementCount(), host.Mask.GetPage(0).GetElementCount());
  for (int i = 0; i < host.Mask.GetPage(0).GetElementCount(); ++i) {
    const TQelMaskElement& original = host.Mask.GetPage(0).GetElement(i);
    const TQelMaskElement& written = captured->GetPage(0).GetElement(i);
    // The height follows the line count and the font: the one field that
    // may come back changed.
    std::unique_ptr<TQelMaskElement> expected = original.Clone();
    // Taken over from the written element so that the byte comparison still checks the other
    // fields.
    expected->Bottom = written.Bottom;
    EXPECT_EQ(Bytes(written), Bytes(*expected)) << original.Name;
  }
}

// Compares each class's inspector properties with a stored table, then writes through the
// inspector and checks the control itself.
TEST_F(LabelFormTest, InspectorTablePerClass) {
  const std::pair<const char*, const char*> controls[] = {
      {"Links", "PropertiesLabel"}, {"Summe", "PropertiesFormulaLabel"}, {"Verweis", "PropertiesReferenceLabel"}};
  for (const auto& [name, golden] : controls) {
    std::string message;
    EXPECT_TRUE(QelMatchesGoldenText(QelInspectorProbe(host.FindControl(name)), golden, message)) << message;
  }
  QWidget* label = host.FindControl("Links");
  // The last pair fixes the fallback: an unknown text such as "x" is accepted and means
  // right-aligned.
  const std::pair<const char*, TAlignment> alignments[] = {
      {"Zentriert", taCenter}, {"Linksbündig", taLeftJustify}, {"Rechtsbündig", taRightJustify}, {"x", taRightJustify}};
  for (const auto& [text, alignment] : alignments) {
    // The inspector works with ANSI names, so the umlauts have to be converted before the
    // comparison can match.
    EXPECT_TRUE(QelInspectorWrite(label, "Alignment", hvUtf8ToAnsi(text)));
    EXPECT_EQ(static_cast<TQelLabel*>(label)->Alignment(), alignment) << text;
  }
  auto* reference = static_cast<TQelReferenceLabel*>(host.FindControl("Verweis"));
  std::string value;
  // "URL" comes from kind 2 in the element; the write below then has to switch the type.
  reference->GetPropertyValue("ActionType", value);
  EXPECT_EQ(value, "URL");
  EXPECT_TRUE(QelInspectorWrite(reference, "ActionType", "Makro"));
  EXPECT_EQ(reference->ActionType(), TQelReferenceLabel::atMacro);
}

// ---- edge cases without a form

struct LabelSet {
  // Members go in reverse order, so the classes are unregistered first and the host goes last.
  // Controls on a test's stack are declared later and therefore leave their parent before it is
  // destroyed.
  TQelTestFormHost host;
  ScopedLabelClasses classes;
};

// Fixes which values get decimals and which pass through unchanged.
TEST(LabelEdges, FormatValue) {
  LabelSet set;
  TQelFormulaLabel label({&set.host, &set.host, nullptr, false});
  label.SetDecNum(2);
  TVlnVariant value;
  std::string text;
  struct Case {
    const char* name;
    std::function<void(TVlnVariant&)> set;
    int decNum;
    const char* expected;
  };
  // 2.5 without decimals gives "2" and not "3": it lies exactly between the two, and printf rounds
  // such a tie to the even digit. Text and integer ignore the two decimals asked for.
  const Case cases[] = {
      {"pi with two decimals", [](TVlnVariant& v) { VlnVarSetFloat(v, false, ValueType::Float, 3.14159); }, 2, "3.14"},
      {"no decimals", [](TVlnVariant& v) { VlnVarSetFloat(v, false, ValueType::Float, 2.5); }, 0, "2"},
      {"null", [](TVlnVariant& v) { VlnVarSetNull(v); }, 2, ""},
      {"text", [](TVlnVariant& v) { VlnVarSetAnsiString(v, "Hallo", false); }, 2, "Hallo"},
      {"integer", [](TVlnVariant& v) { VlnVarSetInt64(v, false, 42); }, 2, "42"},
  };
  for (const Case& c : cases) {
    label.SetDecNum(c.decNum);
    c.set(value);
    // An old text in the output shows that null really clears it and does not just leave it alone.
    text = "alt";
    label.FormatValue(value, text);
    EXPECT_EQ(text, c.expected) << c.name;
  }
}

// Line count and decimals share one byte, so setting either must make the other answer its neutral
// value: 1 line or 0 decimals.
TEST(LabelEdges, LineCountAgainstDecNum) {
  LabelSet set;
  TQelFormulaLabel label({&set.host, &set.host, nullptr, false});
  EXPECT_EQ(label.LineCount(), 1);
  EXPECT_EQ(label.DecNum(), 0);
  // The 3 is now a number of decimals; the label must be back to one line without word wrap.
  label.SetDecNum(3);
  EXPECT_EQ(label.LineCount(), 1);
  EXPECT_EQ(label.DecNum(), 3);
  EXPECT_FALSE(label.wordWrap());
  // The same 3 now means lines, and the decimals are gone.
  label.SetLineCount(3);
  EXPECT_EQ(label.DecNum(), 0);
  EXPECT_EQ(label.LineCount(), 3);
  EXPECT_TRUE(label.wordWrap());
  EXPECT_EQ(label.DisplayKind(), 1);
  TQelReferenceLabel reference({&set.host, &set.host, nullptr, false});
  // The reference starts without a line count, which leaves its height to the form.
  EXPECT_EQ(reference.LineCount(), 0);
  EXPECT_EQ(reference.cursor().shape(), Qt::PointingHandCursor);
}

// Covers the allowance for both kinds of label, on a form and in a grid, and the free height at 0
// lines.
TEST(LabelEdges, HeightsOnAFormAndInAGrid) {
  LabelSet set;
  // A placeholder is enough as the grid: the label asks its parent for the element type only.
  TQelPlaceholderControl grid("TQelDataGrid", {&set.host, &set.host, nullptr, false});
  QFont font("DejaVu Sans");
  font.setPixelSize(13);
  // Measured at run time, so the expected heights do not depend on the font installed.
  const int line = QFontMetrics(font).height();
  struct Case {
    const char* name;
    QWidget* parent;
    bool formula;
    int expected;
  };
  const Case cases[] = {{"label on a form", &set.host, false, 2 * line + 8},
                        {"label in a grid", &grid, false, 2 * line},
                        {"formula label on a form", &set.host, true, 2 * line + 6},
                        {"formula label in a grid", &grid, true, 2 * line}};
  for (const Case& c : cases) {
    std::unique_ptr<TQelLabel> label(c.formula ? new TQelFormulaLabel({&set.host, c.parent, nullptr, false})
                                               : new TQelLabel({&set.host, c.parent, nullptr, false}));
    // The font comes first and sizes the label for one line; SetLineCount then has to size it
    // again for two.
    label->SetFont(font);
    label->SetLineCount(2);
    EXPECT_EQ(label->height(), c.expected) << c.name;
    // The label is hidden, so its resize event is still pending and the height of 5 stands until
    // the count is 0. From then on neither SetLineCount nor SetFont may touch it.
    label->resize(label->width(), 5);
    label->SetLineCount(0);
    label->SetFont(font);
    EXPECT_EQ(label->height(), 5) << c.name << ": no lines, no adjustment";
  }
}

// Kind and colour are both stored in another form than the control holds, so each is checked
// inside the control and again after writing.
TEST(LabelEdges, ReferenceKindAndParentColourRoundTrip) {
  LabelSet set;
  TQelReferenceElement element;
  element.Action = {2, "https://example.org/"};
  element.Color = kQelParentColor;
  TQelReferenceLabel reference({&set.host, &set.host, nullptr, false});
  reference.ReadProperties(element);
  std::string value;
  reference.GetPropertyValue("ActionType", value);
  EXPECT_EQ(value, "URL");
  EXPECT_TRUE(reference.Transparent());
  // The parent colour becomes "no colour" plus the transparent flag; the flag is what brings it
  // back below.
  EXPECT_EQ(reference.GetColor(), kQelNoColor);
  std::unique_ptr<TQelMaskElement> written;
  // Passes an empty pointer, so the label has to create the element itself, and of the reference
  // type.
  reference.WriteProperties(written);
  auto& back = dynamic_cast<TQelReferenceElement&>(*written);
  EXPECT_EQ(back.Action.Kind, 2);
  EXPECT_EQ(back.Color, kQelParentColor);

  TQelLabelElement label;
  label.Color = kQelParentColor;
  TQelLabel plain({&set.host, &set.host, nullptr, false});
  plain.ReadProperties(label);
  EXPECT_TRUE(plain.Transparent());
  // A change of alignment must not lose the transparent flag.
  plain.SetAlignment(taCenter);
  EXPECT_TRUE(plain.Transparent());
  // The element still holds the reference from above. The plain label fills it rather than
  // replacing it, so its colour is what is read here.
  plain.WriteProperties(written);
  EXPECT_EQ(written->Color, kQelParentColor);
  // The disabled look is blue whatever the colour set.
  plain.SetColor(0x00123456);
  EXPECT_EQ(plain.Style(essDisabled).Color, 0xFF0000u);
}

// A macro field has no control of its own and appears as a reference label, both through the
// factory and when read directly.
TEST(LabelEdges, MacroElementReadAsReference) {
  LabelSet set;
  TQelMacroField macro;
  macro.Action = {1, "Drucken"};
  // Hidden, framed and coloured on purpose: the label has to override all three.
  macro.Visible = 0;
  macro.FrameType = 1;
  macro.Color = 0x00FF00FF;
  // The host is the parent, so Qt deletes the control together with it.
  QWidget* control = CreateControlForElement(macro, &set.host, &set.host, nullptr);
  auto* reference = dynamic_cast<TQelReferenceLabel*>(control);
  ASSERT_NE(reference, nullptr);
  std::string action;
  reference->GetOnClickAction(action);
  EXPECT_EQ(action, "Drucken");
  EXPECT_EQ(reference->ActionType(), TQelReferenceLabel::atMacro);
  // Read directly from the macro element too.
  TQelReferenceLabel direct({&set.host, &set.host, nullptr, false});
  direct.ReadProperties(macro);
  direct.GetOnClickAction(action);
  EXPECT_EQ(action, "Drucken");
  // The element asked for frame type 1 and a colour; the label keeps neither.
  EXPECT_EQ(direct.GetFrameType(), ftNone);
  EXPECT_TRUE(direct.Transparent());
  EXPECT_EQ(direct.LineCount(), 0);
}

// Runs the dialogs and lists the host supplies, with answers for both acceptance and cancelling.
TEST(LabelEdges, HostCallbacks) {
  LabelSet set;
  TQelLabel label({&set.host, &set.host, nullptr, false});
  label.SetCaptionText("Alt");
  std::vector<std::string> calls;
  bool answer = false;
  // Changes the text in either case, so that a refused dialog shows whether the label worked on a
  // copy.
  label.SetTextEditor([&](QObject* sender, std::string& text) {
    calls.push_back((sender == &label ? "label:" : "other:") + text);
    text = "Neu";
    return answer;
  });
  bool doDefault = true;
  EXPECT_FALSE(label.EditPropertyInDialog("Caption", doDefault));
  EXPECT_FALSE(doDefault);
  EXPECT_EQ(label.CaptionText(), "Alt");
  answer = true;
  doDefault = true;
  EXPECT_TRUE(label.EditPropertyInDialog("Caption", doDefault));
  EXPECT_FALSE(doDefault);
  EXPECT_EQ(label.CaptionText(), "Neu");
  // Both calls received "Alt": the "Neu" of the refused first call did not reach the caption.
  EXPECT_EQ(calls, (std::vector<std::string>{"label:Alt", "label:Alt"}));
  bool hasDialog = false;
  EXPECT_TRUE(label.HasPropertyDialog("Caption", hasDialog));
  EXPECT_TRUE(hasDialog);

  // The same steps for both labels, since "CaptionFormula" must behave just as "Formula" does.
  for (const char* property : {"Formula", "CaptionFormula"}) {
    std::unique_ptr<TQelFormulaLabel> formula(
        std::string(property) == "Formula" ? new TQelFormulaLabel({&set.host, &set.host, nullptr, false})
                                           : new TQelReferenceLabel({&set.host, &set.host, nullptr, false}));
    // The proposed macro name is built from the control's name: "Summe" plus "Formel".
    formula->SetQelName("Summe");
    std::vector<std::string> recorded;
    formula->SetValueListProvider([&](QObject*, std::vector<std::string>& list) { list = {"Preis", "Menge"}; });
    formula->SetNewMacroCreator([&](QObject*, std::string& name) {
      recorded.push_back("macro:" + name);
      // Stands for a user who picks another name; the label must take the changed one.
      name += "2";
    });
    bool take = false;
    formula->SetFormulaAssistant([&](QObject*, bool isCondition, std::u16string& text) {
      recorded.push_back(std::string("assistant:") + (isCondition ? "1:" : "0:") + hvWideToUtf8(text));
      text = u"Preis * 3";
      return take;
    });
    EXPECT_EQ(formula->GetPropertyValues(property), (std::vector<std::string>{"Preis", "Menge"})) << property;
    EXPECT_TRUE(formula->SetPropertyValue(property, "<Neues Makro>"));
    // The "2" shows that the formula was set again after the creator returned.
    EXPECT_EQ(formula->Formula(), "SummeFormel2");
    EXPECT_EQ(formula->CaptionText(), "SummeFormel2");
    EXPECT_TRUE(formula->SetPropertyValue(property, "<Formel-Assistent>"));
    // The assistant wrote "Preis * 3" but answered false, so the formula stays.
    EXPECT_EQ(formula->Formula(), "SummeFormel2");
    take = true;
    EXPECT_TRUE(formula->SetPropertyValue(property, "<Formel-Assistent>"));
    EXPECT_EQ(formula->Formula(), "Preis * 3");
    // The assistant ran twice with the same text, which shows that the refused run left no trace.
    // The "0:" says that it was asked for a formula and not for a condition.
    EXPECT_EQ(recorded, (std::vector<std::string>{"macro:SummeFormel", "assistant:0:SummeFormel2",
                                                  "assistant:0:SummeFormel2"}))
        << property;
  }
}

// ---- language

class LabelScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a language session the statements below have nothing to work on, so the set-up stops
    // here.
    ASSERT_TRUE(db.Ok());
    scripting.DatabaseName = "ProjectDb";
    scripting.SearchPaths = dir.Path().string();
    scripting.Open();
    RegisterControlScriptClasses(scripting);
    // Set before the controls are built, so that they can have script objects in this session.
    host.ScriptingSession = &scripting;
    auto page = QelCreateMaskPage(0);
    page->AddElement(Label("Titel", "Kunden", 20, 20));
    auto formula = std::make_unique<TQelExpressionElement>();
    formula->Name = "Summe";
    formula->Formula = "1 + 1";
    page->AddElement(std::move(formula));
    auto reference = std::make_unique<TQelReferenceElement>();
    reference->Name = "Verweis";
    reference->Formula = "\"Hilfe\"";
    reference->Action = {1, "Zeigen"};
    page->AddElement(std::move(reference));
    auto number = std::make_unique<TQelExpressionElement>();
    number->Name = "Kreis";
    number->Formula = "3.14159 * 2";
    // Under kind 6 the line count of 2 on the next line means two decimals.
    number->DisplayKind = 6;
    number->LineCount = 2;
    page->AddElement(std::move(number));
    auto broken = std::make_unique<TQelExpressionElement>();
    broken->Name = "Kaputt";
    // An incomplete formula, to see what a failed evaluation shows.
    broken->Formula = "1 +";
    page->AddElement(std::move(broken));
    host.Mask.AddPage(std::move(page));
    host.BuildControls();
  }
  void TearDown() override {
    // The order matters: the controls go first, then their script classes, and the session is
    // closed last.
    host.ClearControls();
    UnregisterControlScriptClasses(scripting);
    scripting.Close();
  }
  // The number under which a script statement addresses the control.
  int32_t Object(const char* name) { return QelMaskControlOf(host.FindControl(name))->GetScriptObject(); }
  // The result starts with a letter for its type, "S:" for text and "I:" for an integer.
  std::string Eval(const std::string& expression, int32_t self) { return EvaluateText(scripting, expression, self); }

  LanguageSession db{false};
  TempDir dir;
  // Its name must be the one that SetUp gives to the scripting session.
  TestDatabase database{"ProjectDb", db.number};
  TVlnEasyScripting scripting;
  ScopedLabelClasses classes;
  TQelTestFormHost host;
};

// Goes through real script statements, so it checks that the member names lead to the numbers in
// ScriptDispatch.
TEST_F(LabelScriptTest, OwnMembersReadAndWritten) {
  const int32_t label = Object("Titel"), formula = Object("Summe"), reference = Object("Verweis");
  ASSERT_GT(label, 0);
  ASSERT_GT(formula, 0);
  ASSERT_GT(reference, 0);
  EXPECT_EQ(Eval("Text", label), "S:Kunden");
  scripting.ExecuteStatement(label, "Text := \"Lieferanten\"", nullptr);
  EXPECT_EQ(static_cast<TQelLabel*>(host.FindControl("Titel"))->CaptionText(), "Lieferanten");
  EXPECT_EQ(Eval("Formula", formula), "S:1 + 1");
  scripting.ExecuteStatement(formula, "Formula := \"2 * 3\"", nullptr);
  EXPECT_EQ(static_cast<TQelFormulaLabel*>(host.FindControl("Summe"))->Formula(), "2 * 3");
  // Writing the formula also changes the caption, which shows it until the next evaluation.
  EXPECT_EQ(static_cast<TQelFormulaLabel*>(host.FindControl("Summe"))->CaptionText(), "2 * 3");
  // "Text" of a reference is its formula, so the quotes of the literal are part of the answer.
  EXPECT_EQ(Eval("Text", reference), "S:\"Hilfe\"");
  EXPECT_EQ(Eval("OnClick", reference), "S:Zeigen");
  scripting.ExecuteStatement(reference, "Text := \"Mehr\"", nullptr);
  scripting.ExecuteStatement(reference, "OnClick := \"Anders\"", nullptr);
  auto* control = static_cast<TQelReferenceLabel*>(host.FindControl("Verweis"));
  EXPECT_EQ(control->Formula(), "Mehr");
  std::string action;
  control->GetOnClickAction(action);
  EXPECT_EQ(action, "Anders");
  // A member of the common base, reached through the label: 180 units at 0.4 are 72 pixels.
  EXPECT_EQ(Eval("Width", label), "I:72");
}

// Member 0 hands out the last error once, and members a class does not have leave the status
// alone.
TEST_F(LabelScriptTest, MemberZeroOnceAndForeignMembersLeftAlone) {
  IQelMaskControl* formula = QelMaskControlOf(host.FindControl("Summe"));
  // Builds the call by hand: entry 0 takes the result and the control's object number follows. The
  // status starts at -1, so a 0 can only come from the dispatch.
  auto readZero = [&](int16_t& status) {
    TUserStackBuilder frame;
    frame.NewFrame();
    frame.PushTextRef(0, u"");
    frame.PushInt64(formula->GetScriptObject());
    status = -1;
    formula->ScriptDispatch(kQelPropertyRead, 0, status, &frame, 1);
    return hvWideToUtf8(frame.Entry(0)->Text);
  };
  QelSetControlsLastError(u"Fehler");
  int16_t status = -1;
  EXPECT_EQ(readZero(status), "Fehler");
  EXPECT_EQ(status, 0);
  // The first reading has used the error up.
  EXPECT_EQ(readZero(status), "");
  // "Text" is no member of the formula label, "Formula" none of the plain one.
  status = 77;
  // No call is passed, as the label has to return before it touches it; 77 is an arbitrary value
  // that must survive.
  formula->ScriptDispatch(kQelPropertyRead, 8, status, nullptr, 1);
  EXPECT_EQ(status, 77);
  QelMaskControlOf(host.FindControl("Titel"))->ScriptDispatch(kQelPropertyRead, 12, status, nullptr, 1);
  EXPECT_EQ(status, 77);
}

// Takes each formula from its text through evaluation and formatting to the caption.
TEST_F(LabelScriptTest, TheHostShowsEvaluatedFormulas) {
  host.EvaluateFormulas();
  // 3.14159 * 2 is 6.28318, cut to "6.28" by the two decimals. The broken formula shows nothing
  // instead of its own text, and the quotes of "Hilfe" are gone because the literal has been
  // evaluated.
  const std::pair<const char*, const char*> shown[] = {
      {"Summe", "2"}, {"Kreis", "6.28"}, {"Verweis", "Hilfe"}, {"Kaputt", ""}};
  for (const auto& [name, text] : shown)
    EXPECT_EQ(static_cast<TQelLabel*>(host.FindControl(name))->CaptionText(), text) << name;
  // The plain label keeps its caption.
  EXPECT_EQ(static_cast<TQelLabel*>(host.FindControl("Titel"))->CaptionText(), "Kunden");
}

}  // namespace
