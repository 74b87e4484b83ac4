// The button: the contracts' conformance, the factory's class, the tree and
// the picture of its states, Enter dropped while a click or the space bar
// runs OnClickAction through the host's queued call, the five state
// colours, the glyph's bytes kept, the action kinds, and the inspector.
#include "app/forms/controls/QelButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/forms/controls/testsupport/QelControlConformance.h"
#include "app/forms/controls/testsupport/QelPropertyProbe.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMaskElement.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "foundation/hvMemoryStream.h"

// Checks the button on three routes: the typed conformance suite, a form built from mask elements,
// and buttons constructed directly. The form tests need the class in the factory before the host
// builds its controls, so registration lasts as long as an object of this class. From there the
// path runs from element to control, and through CaptureMask back to an element whose bytes are
// compared. What a click runs is read from the host's list of recorded calls. The edge tests call
// the constructor themselves and need no registration.
class ScopedButtonClass {
 public:
  ScopedButtonClass() { QelRegisterButtonClass(); }
  ~ScopedButtonClass() { QelUnregisterControlClass("TQelButton"); }
};

// Stands outside the unnamed namespace because a specialization has to sit beside its primary
// template, and before the instantiation below, which uses it.
template <>
struct QelConformanceTraits<TQelButton> {
  using Classes = ScopedButtonClass;
  static QWidget* Make(IQelFormHost* owner, QWidget* parent) {
    return new TQelButton({owner, parent, nullptr, false});
  }
  static constexpr bool kWindowed = true;
};
INSTANTIATE_TYPED_TEST_SUITE_P(Button, QelControlConformance, ::testing::Types<TQelButton>);

namespace {

// A 2 x 2 pixel BMP: red and green over red and green.
const unsigned char kGlyph[] = {
    0x42, 0x4D, 0x46, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
    0x00, 0x00, 0x13, 0x0B, 0x00, 0x00, 0x13, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00};

// Compares elements by what the file format writes, not member by member. The size is passed along
// because the bytes can contain zeros, at which a plain C string would end.
std::string Bytes(const TQelMaskElement& element) {
  ThvMemoryStream stream;
  QelWriteMaskElement(stream, element);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

// Builds an element 200 units wide and 60 high. On the form one unit becomes 0.4 pixels: left 240
// gives x 96, and 200 x 60 gives the 80x24 seen in the widget tree.
std::unique_ptr<TQelMacroField> Macro(const char* name, const char* caption, int left, const char* action) {
  auto macro = std::make_unique<TQelMacroField>();
  macro->Name = name;
  macro->Caption = caption;
  macro->Left = static_cast<int16_t>(left);
  macro->Top = 20;
  macro->Right = static_cast<int16_t>(left + 200);
  macro->Bottom = 80;
  macro->Color = 0x1FFFFFFF;
  macro->FrameType = 1;
  // Without an action both kinds keep their defaults, so the round trip also covers a button that
  // has none; with one, the element and the action pair must both carry kind 1.
  if (*action != '\0') {
    macro->ActionKind = 1;
    macro->Action = {1, action};
  }
  return macro;
}

class ButtonFormTest : public ::testing::Test {
 protected:
  // Each element differs in one respect from the plain first one: a colour, a glyph or another
  // frame. The page is moved into the mask when it is complete, and BuildControls comes last
  // because it works from the mask and the design flag as they then stand.
  void SetUp() override {
    host.resize(340, 60);
    auto page = QelCreateMaskPage(0);
    page->AddElement(Macro("Drucken", "Drucken", 20, "DruckeListe"));
    auto red = Macro("Rot", "Rot", 240, "");
    red->Color = 0x000000FF;
    page->AddElement(std::move(red));
    auto glyph = Macro("Bild", "Bild", 460, "Zeigen");
    glyph->Glyph.assign(reinterpret_cast<const char*>(kGlyph), sizeof kGlyph);
    page->AddElement(std::move(glyph));
    auto flat = Macro("Aus", "Aus", 680, "");
    flat->FrameType = 10;
    page->AddElement(std::move(flat));
    host.Mask.AddPage(std::move(page));
    host.IsDesigning = false;
    host.BuildControls();
  }
  // A control of another class comes back as null, so a button that the factory did not make shows
  // up in the first assertion of the tree test.
  TQelButton* Button(const char* name) { return dynamic_cast<TQelButton*>(host.FindControl(name)); }
  // Picks the recorded calls that start with "run:". rfind with position 0 tests the beginning
  // only, and the host's other entries do not disturb the comparison.
  std::vector<std::string> Runs() {
    std::vector<std::string> runs;
    for (const std::string& call : host.Calls)
      if (call.rfind("run:", 0) == 0) runs.push_back(call);
    return runs;
  }
  // Declared before the host: members are destroyed in reverse, so the host and its buttons go
  // while the class is still registered.
  ScopedButtonClass classes;
  TQelTestFormHost host;
};

TEST_F(ButtonFormTest, TreeAndPicture) {
  ASSERT_NE(Button("Drucken"), nullptr);
  // Disabled before the form is shown, so that tree and picture both hold the disabled state.
  Button("Aus")->setEnabled(false);
  host.show();
  // Lets the pending show and paint events arrive before the widgets are dumped and grabbed.
  QApplication::processEvents();
  EXPECT_EQ(DumpWidgetTree(&host),
            "QWidget TestFormHost \"\" 340x60 visible enabled\n"
            "  TQelButton Drucken \"Drucken\" 8,8 80x24 visible enabled\n"
            "  TQelButton Rot \"Rot\" 96,8 80x24 visible enabled\n"
            "  TQelButton Bild \"Bild\" 184,8 80x24 visible enabled\n"
            "  TQelButton Aus \"Aus\" 272,8 80x24 visible disabled\n");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&host), "Buttons"));
  host.hide();
}

TEST_F(ButtonFormTest, EnterDroppedClickAndSpaceRunQueued) {
  host.show();
  // A widget gets the keyboard focus only in the active window, so this comes before setFocus.
  QApplication::setActiveWindow(&host);
  TQelButton* button = Button("Drucken");
  button->setFocus();
  QTest::keyClick(button, Qt::Key_Return);
  QTest::keyClick(button, Qt::Key_Enter);
  // The events are run before the check; otherwise a run that Enter had queued would still be
  // waiting and the empty list would prove nothing.
  QApplication::processEvents();
  EXPECT_TRUE(Runs().empty());
  QTest::mouseClick(button, Qt::LeftButton);
  // Queued: nothing has run while the click is handled.
  EXPECT_TRUE(Runs().empty());
  QApplication::processEvents();
  EXPECT_EQ(Runs(), std::vector<std::string>{"run:Drucken:DruckeListe"});
  // keyClick sends press and release, and a push button counts as clicked by the space bar on the
  // release.
  QTest::keyClick(button, Qt::Key_Space);
  QApplication::processEvents();
  EXPECT_EQ(Runs(), (std::vector<std::string>{"run:Drucken:DruckeListe", "run:Drucken:DruckeListe"}));
  host.hide();
}

TEST_F(ButtonFormTest, ReadThenWriteGivesTheElementBack) {
  std::unique_ptr<TQelMask> captured = host.CaptureMask();
  for (int i = 0; i < host.Mask.GetPage(0).GetElementCount(); ++i)
    EXPECT_EQ(Bytes(captured->GetPage(0).GetElement(i)), Bytes(host.Mask.GetPage(0).GetElement(i)))
        << host.Mask.GetPage(0).GetElement(i).Name;
  // Equal bytes alone would also pass for a glyph that is merely carried along; the icon shows
  // that it was decoded too.
  EXPECT_FALSE(Button("Bild")->icon().isNull());
}

TEST(ButtonEdges, ColoursGlyphAndActionKinds) {
  TQelTestFormHost host;
  // The button lives on the stack but has the host as parent. Declared after the host it is
  // destroyed first and leaves the parent's child list; the other way round the host would delete
  // a stack object.
  TQelButton button({&host, &host, nullptr, false});
  // An auto-default button in a dialog is pressed by Enter, which would get round the rule that
  // Enter runs nothing.
  EXPECT_FALSE(button.autoDefault());
  // One colour set from outside has to reach each of the five states.
  button.SetColor(0x000000FF);
  for (auto state : {TQelButton::bsDefault, TQelButton::bsNormal, TQelButton::bsHot, TQelButton::bsPressed,
                     TQelButton::bsDisabled})
    EXPECT_EQ(button.StateColor(state), 0x000000FFu) << int(state);
  EXPECT_EQ(button.GetColor(), 0x000000FFu);

  // The parent's colour reads as the empty colour and is written as it.
  TQelMacroField parent;
  parent.Color = kQelParentColor;
  button.ReadProperties(parent);
  EXPECT_TRUE(button.ParentColor());
  EXPECT_EQ(button.StateColor(TQelButton::bsHot), kQelNoColor);
  // Left null on purpose: WriteProperties has to create the element itself.
  std::unique_ptr<TQelMaskElement> written;
  button.WriteProperties(written);
  EXPECT_EQ(written->Color, kQelNoColor);

  // An empty glyph empties the element's; an empty action keeps kind 0.
  auto old = std::make_unique<TQelMacroField>();
  // The element starts with a glyph, so the write must clear it and not just skip an empty value.
  old->Glyph = "BM-alt";
  written = std::move(old);
  button.SetGlyph("");
  button.SetOnClickAction("");
  button.WriteProperties(written);
  // The reference is used across the later writes, so WriteProperties has to fill an element of
  // the right class in place and not replace it.
  auto& macro = dynamic_cast<TQelMacroField&>(*written);
  EXPECT_EQ(macro.Glyph, "");
  EXPECT_EQ(macro.ActionKind, 0);
  EXPECT_EQ(macro.Action.Kind, 0);
  EXPECT_EQ(macro.Action.Text, "");
  button.SetOnClickAction("Los");
  button.WriteProperties(written);
  EXPECT_EQ(macro.ActionKind, 1);
  EXPECT_EQ(macro.Action.Kind, 1);
  EXPECT_EQ(macro.Action.Text, "Los");
  // Damaged glyph bytes show no picture and are kept as they are.
  const std::string damaged("BM\x10\0\0\0garbage", 13);
  // The bytes contain zeros, hence the explicit length 13: six for the start and seven for
  // "garbage". Without it the string would end after three.
  button.SetGlyph(damaged);
  EXPECT_TRUE(button.icon().isNull());
  button.WriteProperties(written);
  EXPECT_EQ(macro.Glyph, damaged);
}

TEST(ButtonEdges, FrameTypesAndInspector) {
  TQelTestFormHost host;
  TQelButton button({&host, &host, nullptr, false});
  // Pairs of the frame set and the frame read back: the two flat ones are kept, the other two
  // tried here fall back to standard.
  const std::pair<TQelFrameType, TQelFrameType> frames[] = {
      {ftFlat, ftFlat}, {ftUltraFlat, ftUltraFlat}, {ftUnderline, ftStandard}, {ftThick, ftStandard}};
  for (const auto& [set, read] : frames) {
    button.SetFrameType(set);
    EXPECT_EQ(button.GetFrameType(), read) << int(set);
  }
  std::string value;
  // The loop ended with ftThick, which the button holds as standard.
  button.GetPropertyValue("FrameType", value);
  EXPECT_EQ(value, "Standard");
  EXPECT_EQ(button.GetPropertyValues("FrameType"), (std::vector<std::string>{"Standard", "Flach", "UltraFlach"}));
  EXPECT_TRUE(button.SetPropertyValue("FrameType", "UltraFlach"));
  EXPECT_EQ(button.GetFrameType(), ftUltraFlat);
  // An unknown name is not refused: the call succeeds and the frame becomes standard.
  EXPECT_TRUE(button.SetPropertyValue("FrameType", "irgendwas"));
  EXPECT_EQ(button.GetFrameType(), ftStandard);
  EXPECT_EQ(button.GetPropertyEditorKind("Glyph"), 3);
  EXPECT_FALSE(button.IsPropertyVisible("DataField"));
  button.SetQelName("Los");
  std::string message;
  EXPECT_TRUE(QelMatchesGoldenText(QelInspectorProbe(&button), "PropertiesButton", message)) << message;

  std::vector<std::string> calls;
  bool answer = false;
  button.setText("Alt");
  // The editor changes the text even when it answers false, so the test sees whether a refused
  // edit is really discarded.
  button.SetTextEditor([&](QObject*, std::string& text) {
    calls.push_back(text);
    text = "Neu";
    return answer;
  });
  bool doDefault = true;
  EXPECT_FALSE(button.EditPropertyInDialog("Caption", doDefault));
  // The default handling is switched off although the edit was refused: false here means "nothing
  // changed", not "not handled".
  EXPECT_FALSE(doDefault);
  EXPECT_EQ(button.text(), "Alt");
  answer = true;
  EXPECT_TRUE(button.EditPropertyInDialog("Caption", doDefault));
  EXPECT_EQ(button.text(), "Neu");
  EXPECT_EQ(calls.size(), 2u);
}

}  // namespace
