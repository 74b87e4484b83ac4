// The hooks the desktop program gives the language, in a program of the
// open demo: TestKeys with keys pressed with QTest on the frame, held or
// released, through the filter, the other system hooks kept; PlaySound on
// a machine without an audio output.
#include "app/shell/QelKeyState.h"

#include <gtest/gtest.h>

#include <QMediaDevices>
#include <QAudioDevice>
#include <QTest>

#include <fstream>

#include <string>
#include <vector>

#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/QelSoundPlayer.h"
#include "components/table/VlnTable.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnEasyScripting.h"
#include "language/system/VlnSystemFunctions.h"

namespace {

class LanguageHooksTest : public DemoFrameTest {
 protected:
  // The text of TestKeys(filter) as the program gets it.
  std::u16string TestKeys(const std::string& filter) {
    TVlnVariant value;
    frame->Scripting()->Evaluate(0, hvUtf8ToAnsi("TestKeys('" + filter + "')"), value, nullptr);
    EXPECT_EQ(value.VType, ValueType::String);
    return value.Str;
  }
  int64_t Number(const std::string& expression) {
    TVlnVariant value;
    frame->Scripting()->Evaluate(0, hvUtf8ToAnsi(expression), value, nullptr);
    return value.Num;
  }
};

TEST_F(LanguageHooksTest, APressedKeyIsSeenWhileHeldAndPassingTheFilter) {
  enum Step { kPress, kRelease, kClick };
  struct Case {
    const char* name;
    std::vector<std::pair<Step, Qt::Key>> steps;
    std::string filter;
    std::u16string answer;
  };
  const Case cases[] = {
      {"nothing pressed", {}, "", u""},
      {"held", {{kPress, Qt::Key_A}}, "", u"A"},
      {"released", {{kPress, Qt::Key_A}, {kRelease, Qt::Key_A}}, "", u""},
      {"clicked", {{kClick, Qt::Key_B}}, "", u""},
      {"held, in the filter", {{kPress, Qt::Key_B}}, "AB", u"B"},
      {"held, not in the filter", {{kPress, Qt::Key_X}}, "AB", u""},
      {"a digit", {{kPress, Qt::Key_7}}, "", u"7"},
      {"Shift by its key code", {{kPress, Qt::Key_Shift}}, "", u"\x10"},
      // The first press is the one answered: the released A, not the held B.
      {"the first press counts", {{kClick, Qt::Key_A}, {kPress, Qt::Key_B}}, "", u""},
  };
  frame->show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQelKeyState keys;
    for (const auto& [step, key] : c.steps) {
      if (step == kPress) QTest::keyPress(frame.get(), key);
      if (step == kRelease) QTest::keyRelease(frame.get(), key);
      if (step == kClick) QTest::keyClick(frame.get(), key);
    }
    EXPECT_EQ(TestKeys(c.filter), c.answer);
    // A press is taken once.
    if (!c.answer.empty()) {
      EXPECT_EQ(TestKeys(c.filter), u"");
    }
    for (const auto& [step, key] : c.steps)
      if (step == kPress) QTest::keyRelease(frame.get(), key);
  }
  // Without the hook the function answers empty again.
  QTest::keyPress(frame.get(), Qt::Key_A);
  EXPECT_EQ(TestKeys(""), u"");
  QTest::keyRelease(frame.get(), Qt::Key_A);
}

// A key held while TestKeys is asked several times: each press is one
// answer, and a second press of the held key after its release is a new one.
TEST_F(LanguageHooksTest, EachPressIsOneAnswer) {
  frame->show();
  TQelKeyState keys;
  QTest::keyPress(frame.get(), Qt::Key_Q);
  QTest::keyPress(frame.get(), Qt::Key_W);
  EXPECT_EQ(TestKeys(""), u"Q");
  EXPECT_EQ(TestKeys(""), u"W");
  EXPECT_EQ(TestKeys(""), u"");
  QTest::keyRelease(frame.get(), Qt::Key_Q);
  QTest::keyPress(frame.get(), Qt::Key_Q);
  EXPECT_EQ(TestKeys(""), u"Q");
  QTest::keyRelease(frame.get(), Qt::Key_Q);
  QTest::keyRelease(frame.get(), Qt::Key_W);
}

TEST(KeyState, TheOtherSystemHooksAreKept) {
  const TVlnSystemHooks saved = VlnSystemHooks();
  TVlnSystemHooks hooks;
  hooks.GotoXY = [](uint16_t, int64_t, int64_t) -> int64_t { return 7; };
  VlnSetSystemHooks(hooks);
  {
    TQelKeyState keys;
    EXPECT_TRUE(VlnSystemHooks().TestKeys);
    ASSERT_TRUE(VlnSystemHooks().GotoXY);
    EXPECT_EQ(VlnSystemHooks().GotoXY(0, 0, 0), 7);
  }
  EXPECT_FALSE(VlnSystemHooks().TestKeys);
  EXPECT_TRUE(VlnSystemHooks().GotoXY);
  VlnSetSystemHooks(saved);
}

// The program's player answers at once without an audio output, and the
// language's PlaySound gives 254 (the sound was not played).
TEST_F(LanguageHooksTest, PlaySoundAnswers254WithoutAnAudioOutput) {
  if (!QMediaDevices::defaultAudioOutput().isNull()) GTEST_SKIP() << "this machine has an audio output";
  // A project table with a blob column holding a linked wave file.
  {
    VlnDataSet::TVlnTable ton;
    ton.SetDatabaseName("ProjectDb");
    ton.SetTableName("Ton");
    ton.FieldDefsVln().Add("Name", dtString, false, 20);
    ton.FieldDefsVln().Add("Klang", dtBlob, false, 0);
    ton.CreateTable();
    ton.Open();
    ton.Append();
    ton.FieldByName("Name")->SetAsString("Gong");
    ton.Post();
    ton.Close();
  }
  auto family = std::make_unique<TQelProjectFamily>();
  family->Name = "Ton";
  family->FileName = (demo.Path() / "Daten" / "Ton.dat").string();
  family->SetRights(trAppend | trEdit | trDelete | trIndex);
  frame->Project()->AddFamily(std::move(family));
  frame->Project()->SaveToFile();
  ASSERT_TRUE(frame->OpenProject(demo.File("Einkauf.VLN"), "", 0));
  ASSERT_NE(frame->FindOpenTable("Ton"), nullptr);
  ASSERT_TRUE(frame->FindOpenTable("Ton")->Active());
  // 8-bit mono PCM at 8000 Hz, four samples.
  const std::string wave = std::string(
                               "RIFF\x28\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0"
                               "data\x04\0\0\0",
                               44) +
                           "\x01\x02\x03\x04";
  const std::string file = demo.File("gong.wav");
  std::ofstream(file, std::ios::binary) << wave;
  QelInstallSoundPlayer();
  ASSERT_EQ(Number("LinkBlob(Ton.Klang, '" + file + "')"), 0);
  EXPECT_EQ(Number("PlaySound(Ton.Klang)"), 254);
  // The player itself says why: nothing played.
  EXPECT_FALSE(QelSoundPlayer().PlayFile(file, true));
}

}  // namespace
