// The frame: the contracts' conformance, the factory's class, the tree and
// the picture of its states, the parent colour round trip, the "Text"
// member on a real session and the caption's dialog.
#include "app/forms/controls/QelLabeledBevel.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "app/forms/controls/testsupport/QelControlConformance.h"
#include "app/forms/controls/testsupport/QelPropertyProbe.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/shell/model/QelControlScriptClasses.h"
#include "app/shell/model/testsupport/ObjectModelFixtures.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "foundation/hvMemoryStream.h"

// Checks the frame control alone and inside a test form. The shared conformance suite runs on a
// bare instance, while the fixture builds four frames from a mask page and attaches a live script
// session. The tests then look at the widget tree and picture, write the controls back into a
// mask, and change the caption by script and by dialog. This guard registers the control class for
// as long as it lives, so each test starts and ends without it.
class ScopedFrameClass {
 public:
  ScopedFrameClass() { QelRegisterFrameClass(); }
  ~ScopedFrameClass() { QelUnregisterControlClass("TQelLabeledBevel"); }
};

// Tells the shared conformance suite how to build a frame and which guard registers its class.
template <>
struct QelConformanceTraits<TQelLabeledBevel> {
  using Classes = ScopedFrameClass;
  static QWidget* Make(IQelFormHost* owner, QWidget* parent) {
    return new TQelLabeledBevel({owner, parent, nullptr, false});
  }
  static constexpr bool kWindowed = true;
};
INSTANTIATE_TYPED_TEST_SUITE_P(Frame, QelControlConformance, ::testing::Types<TQelLabeledBevel>);

namespace {

// Serialises an element so that two can be compared byte for byte. The length is passed explicitly
// because the data may contain zero bytes.
std::string Bytes(const TQelMaskElement& element) {
  ThvMemoryStream stream;
  QelWriteMaskElement(stream, element);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

// Makes each frame 200 wide and 180 high in mask units, from top 20 to bottom 200; just the left
// edge varies.
std::unique_ptr<TQelFrameElement> Frame(const char* name, const char* caption, int left, int16_t frameType,
                                        uint32_t color) {
  auto frame = std::make_unique<TQelFrameElement>();
  frame->Name = name;
  frame->Caption = caption;
  frame->Left = static_cast<int16_t>(left);
  frame->Top = 20;
  frame->Right = static_cast<int16_t>(left + 200);
  frame->Bottom = 200;
  frame->FrameType = frameType;
  frame->Color = color;
  return frame;
}

class FrameFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.Ok());
    scripting.DatabaseName = "ProjectDb";
    scripting.SearchPaths = dir.Path().string();
    scripting.Open();
    RegisterControlScriptClasses(scripting);
    // The session is opened, given its classes and handed to the host before BuildControls creates
    // the frames.
    host.ScriptingSession = &scripting;
    host.resize(330, 100);
    QPalette palette = host.palette();
    // A tinted window colour makes the parent's background recognisable in the picture behind
    // transparent frames.
    palette.setColor(QPalette::Window, QColor(0xC0, 0xE0, 0xC0));
    host.setPalette(palette);
    host.setAutoFillBackground(true);
    auto page = QelCreateMaskPage(0);
    // The four cover parent colour, own colour, an empty caption, and a frame that the picture
    // test disables.
    page->AddElement(Frame("Adresse", "Adresse", 20, 1, kQelParentColor));
    page->AddElement(Frame("Bank", "Bank", 240, 5, 0x00FFFFFF));
    page->AddElement(Frame("Leer", "", 460, 0, 0x00C0C0FF));
    page->AddElement(Frame("Aus", "Aus", 680, 6, kQelParentColor));
    host.Mask.AddPage(std::move(page));
    host.BuildControls();
  }
  void TearDown() override {
    // Reverse order of SetUp: the controls go while their script classes and the session still
    // exist.
    host.ClearControls();
    UnregisterControlScriptClasses(scripting);
    scripting.Close();
  }

  LanguageSession db{false};
  TempDir dir;
  // Declared after db because its initialiser reads db.number.
  TestDatabase database{"ProjectDb", db.number};
  TVlnEasyScripting scripting;
  // Declared before the host, so it is destroyed after it and the class stays registered while the
  // host is torn down.
  ScopedFrameClass classes;
  TQelTestFormHost host;
};

TEST_F(FrameFormTest, TreeAndPicture) {
  host.FindControl("Aus")->setEnabled(false);
  host.show();
  QApplication::processEvents();
  // The positions are the mask units times 0.4: left 20 becomes 8, left 240 becomes 96, and 200 by
  // 180 becomes 80 by 72.
  EXPECT_EQ(DumpWidgetTree(&host),
            "QWidget TestFormHost \"\" 330x100 visible enabled\n"
            "  TQelLabeledBevel Adresse \"Adresse\" 8,8 80x72 visible enabled\n"
            "  TQelLabeledBevel Bank \"Bank\" 96,8 80x72 visible enabled\n"
            "  TQelLabeledBevel Leer \"\" 184,8 80x72 visible enabled\n"
            "  TQelLabeledBevel Aus \"Aus\" 272,8 80x72 visible disabled\n");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&host), "Frames"));
  host.hide();
}

TEST_F(FrameFormTest, ReadThenWriteGivesTheElementBack) {
  std::unique_ptr<TQelMask> captured = host.CaptureMask();
  // Byte equality covers the parent colour too, which has to survive the trip through the
  // transparency flag.
  for (int i = 0; i < host.Mask.GetPage(0).GetElementCount(); ++i)
    EXPECT_EQ(Bytes(captured->GetPage(0).GetElement(i)), Bytes(host.Mask.GetPage(0).GetElement(i)));
  auto* frame = dynamic_cast<TQelLabeledBevel*>(host.FindControl("Adresse"));
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->Transparent());
  EXPECT_FALSE(dynamic_cast<TQelLabeledBevel*>(host.FindControl("Bank"))->Transparent());
  EXPECT_EQ(frame->GetFrameType(), ftStandard);
  // Asks through the control interface instead of the concrete class; frame type 5 in the element
  // reads back as ftThin.
  EXPECT_EQ(QelMaskControlOf(host.FindControl("Bank"))->GetFrameType(), ftThin);
}

TEST_F(FrameFormTest, TextMemberAndCaptionDialog) {
  auto* frame = dynamic_cast<TQelLabeledBevel*>(host.FindControl("Bank"));
  const int32_t object = frame->GetScriptObject();
  ASSERT_GT(object, 0);
  EXPECT_EQ(EvaluateText(scripting, "Text", object), "S:Bank");
  // Runs through ScriptDispatch as a write, and the new text then shows up in CaptionText.
  scripting.ExecuteStatement(object, "Text := \"Konto\"", nullptr);
  EXPECT_EQ(frame->CaptionText(), "Konto");

  std::string message;
  EXPECT_TRUE(QelMatchesGoldenText(QelInspectorProbe(frame), "PropertiesFrame", message)) << message;
  std::vector<std::string> calls;
  bool answer = false;
  // The editor overwrites the text whatever it answers, so the refused call proves that the change
  // is dropped. The flag is captured by reference, so setting it later turns the same editor into
  // an accepting one.
  frame->SetTextEditor([&](QObject*, std::string& text) {
    calls.push_back(text);
    text = "Neu";
    return answer;
  });
  bool doDefault = true, hasDialog = false;
  EXPECT_TRUE(frame->HasPropertyDialog("Caption", hasDialog));
  EXPECT_TRUE(hasDialog);
  EXPECT_FALSE(frame->EditPropertyInDialog("Caption", doDefault));
  // A refused dialog still counts as handled, so the default action must stay off.
  EXPECT_FALSE(doDefault);
  EXPECT_EQ(frame->CaptionText(), "Konto");
  answer = true;
  EXPECT_TRUE(frame->EditPropertyInDialog("Caption", doDefault));
  EXPECT_EQ(frame->CaptionText(), "Neu");
  // Both calls received the old caption, which shows that the first one left nothing behind.
  EXPECT_EQ(calls, (std::vector<std::string>{"Konto", "Konto"}));
}

}  // namespace
