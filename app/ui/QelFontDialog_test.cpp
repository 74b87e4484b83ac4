// The font dialog, worked with QTest, and the font record it gives.
#include "app/ui/QelFontDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <iostream>

#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"

namespace {

// Sends a mouse click to the one row whose text matches exactly. Two rows with the same text fail
// the check just as a missing one does. The ASSERT leaves only this helper, so after a failure the
// calling test carries on without the click.
void ClickItem(QListWidget* list, const QString& text) {
  const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << text.toStdString();
  // A row scrolled out of sight has its rectangle outside the viewport, so the scrolling has to
  // come before the rectangle is asked for.
  list->scrollToItem(found.first());
  // Item views take their mouse events on the viewport, and visualItemRect gives its rectangle in
  // viewport coordinates, so the two fit together.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
}

// Replaces the size box's text by keystrokes, as a user would.
void TypeSize(QComboBox* box, const QString& text) {
  box->lineEdit()->selectAll();
  // The selection is deleted by a key of its own because an empty text sends no keys: without this
  // step the old number would stay in the box.
  QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
  QTest::keyClicks(box->lineEdit(), text);
}

// Picks an entry of a closed combo box by its first letters, as typed.
void TypeColor(QComboBox* box, const QString& text) {
  box->setFocus();
  // The letters follow each other without a pause, so Qt's keyboard search joins them into one
  // word. "Gelb" depends on that: its first letter alone also fits "Grün", "Olivgrün" not, and
  // "Grau".
  QTest::keyClicks(box, text);
}

// The start font of several tests. Each call builds an equal font afresh, so a test can compare
// against a new one after its own copy went through the dialog.
QFont StartFont() {
  QFont font("Liberation Sans");
  font.setPointSize(10);
  return font;
}

// Follows one choice the whole way: input to the controls, the sample while the dialog is open,
// the returned font and colour, and at last the record's bytes.
TEST(QelFontDialog, AFontChosenWithKeysAndClicksAndItsRecordByteByByte) {
  QFont font = StartFont();
  QColor color = Qt::black;
  // QelChooseFont returns only when the dialog is finished, so the answers have to be set up
  // before the call. The cast is valid because the dialog opened here is a TQelFontDialog.
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    auto& dialog = static_cast<TQelFontDialog&>(d);
    ClickItem(dialog.FaceList(), "Liberation Serif");
    ClickItem(dialog.StyleList(), "Fett Kursiv");
    TypeSize(dialog.SizeBox(), "14");
    QTest::mouseClick(dialog.UnderlineCheck(), Qt::LeftButton);
    QTest::mouseClick(dialog.StrikeOutCheck(), Qt::LeftButton);
    TypeColor(dialog.ColorBox(), "Rot");
    // The sample shows the choice before it is confirmed.
    EXPECT_EQ(dialog.SampleLabel()->font().family().toStdString(), "Liberation Serif");
    EXPECT_EQ(dialog.SampleLabel()->font().pointSize(), 14);
    EXPECT_EQ(dialog.SampleLabel()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // The click ends the dialog, so everything expected of the sample is checked before it.
    QTest::mouseClick(dialog.OKBtn(), Qt::LeftButton);
  });
  // An ASSERT, because after a false return the font would still be the start font and the checks
  // below would mean nothing.
  ASSERT_TRUE(QelChooseFont(nullptr, font, color));
  EXPECT_EQ(font.family().toStdString(), "Liberation Serif");
  EXPECT_TRUE(font.bold());
  EXPECT_TRUE(font.italic());
  EXPECT_EQ(font.pointSize(), 14);
  EXPECT_TRUE(font.underline());
  EXPECT_TRUE(font.strikeOut());
  EXPECT_EQ(color, QColor(255, 0, 0));

  // Height -49 (14 pt in 1/254 inch), weight 700, the three style bytes,
  // the face; everything Qt has no value for is 0.
  const TQelFontBytes expected = {
      0xCF, 0xFF,  // height
      0x00, 0x00,  // width
      0x00, 0x00,  // escapement
      0x00, 0x00,  // orientation
      0xBC, 0x02,  // weight
      0x01,        // italic
      0x01,        // underline
      0x01,        // strike-out
      0x00,        // character set
      0x00,        // output precision
      0x00,        // clip precision
      0x00,        // quality
      0x00,        // pitch and family
      'L', 'i', 'b', 'e', 'r', 'a', 't', 'i', 'o', 'n', ' ', 'S', 'e', 'r', 'i', 'f',
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
  };
  // 14 points give 14 * 254 / 72 = 49.39, rounded to 49 and stored as -49 = 0xFFCF, low byte
  // first. Weight 700 is 0x02BC, hence BC 02. The face fills 16 of its 32 bytes.
  const TQelFontBytes record = QelFontToRecord(font);
  // Comparing byte by byte makes a failure name the offset, which leads straight to the field in
  // the record's layout.
  for (size_t i = 0; i < record.size(); ++i) EXPECT_EQ(record[i], expected[i]) << "byte " << i;
}

// Face, style and colour are all changed before Cancel, so the test would notice a dialog that
// wrote its choice into the caller's variables while still open.
TEST(QelFontDialog, CancelLeavesFontAndColourAsTheyWere) {
  QFont font = StartFont();
  QColor color(0, 0, 128);
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    auto& dialog = static_cast<TQelFontDialog&>(d);
    ClickItem(dialog.FaceList(), "Liberation Mono");
    ClickItem(dialog.StyleList(), "Fett");
    TypeColor(dialog.ColorBox(), "Gelb");
    QTest::mouseClick(dialog.CancelBtn(), Qt::LeftButton);
  });
  EXPECT_FALSE(QelChooseFont(nullptr, font, color));
  EXPECT_EQ(font, StartFont());
  EXPECT_EQ(color, QColor(0, 0, 128));
}

// Opens the dialog on each case and presses OK without touching anything else, so every value has
// to survive the way into the controls and back out.
TEST(QelFontDialog, TheStartingChoiceIsShownAndKeptByOk) {
  struct Case {
    const char* face;
    bool bold;
    bool italic;
    int size;
    bool underline;
    bool strikeOut;
    QRgb color;
    const char* style;
    const char* colorName;
  } cases[] = {
      {"Liberation Sans", false, false, 10, false, false, qRgb(0, 0, 0), "Standard", "Schwarz"},
      {"Liberation Serif", false, true, 9, true, false, qRgb(0, 128, 128), "Kursiv", "Blaugrün"},
      {"Liberation Mono", true, false, 13, false, true, qRgb(255, 255, 255), "Fett", "Weiß"},
      // A face the font database does not list and a colour that is no
      // basic one come through unchanged.
      {"Nirgendwo Grotesk", true, true, 100, false, false, qRgb(0x12, 0x34, 0x56), "Fett Kursiv",
       "Benutzerdefiniert"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    QFont font(c.face);
    font.setBold(c.bold);
    font.setItalic(c.italic);
    font.setPointSize(c.size);
    font.setUnderline(c.underline);
    font.setStrikeOut(c.strikeOut);
    // A QColor made from a QRgb is opaque whatever its alpha, so the comparison at the end
    // concerns red, green and blue.
    QColor color = QColor(c.color);
    ScopedDialogAnswerer answerer([&](QDialog& d) {
      auto& dialog = static_cast<TQelFontDialog&>(d);
      // The current item is dereferenced on the next line, so a list without a selection has to
      // stop the answer here.
      ASSERT_NE(dialog.FaceList()->currentItem(), nullptr);
      EXPECT_EQ(dialog.FaceList()->currentItem()->text().toStdString(), c.face);
      ASSERT_NE(dialog.StyleList()->currentItem(), nullptr);
      EXPECT_EQ(dialog.StyleList()->currentItem()->text().toStdString(), c.style);
      EXPECT_EQ(dialog.SizeBox()->currentText().toStdString(), std::to_string(c.size));
      EXPECT_EQ(dialog.UnderlineCheck()->isChecked(), c.underline);
      EXPECT_EQ(dialog.StrikeOutCheck()->isChecked(), c.strikeOut);
      EXPECT_EQ(dialog.ColorBox()->currentText().toStdString(), c.colorName);
      QTest::mouseClick(dialog.OKBtn(), Qt::LeftButton);
    });
    // The dialog works on copies, so color still holds the start value for the last comparison.
    QFont chosen = font;
    QColor chosenColor = color;
    ASSERT_TRUE(QelChooseFont(nullptr, chosen, chosenColor));
    EXPECT_EQ(chosen.family().toStdString(), c.face);
    EXPECT_EQ(chosen.bold(), c.bold);
    EXPECT_EQ(chosen.italic(), c.italic);
    EXPECT_EQ(chosen.pointSize(), c.size);
    EXPECT_EQ(chosen.underline(), c.underline);
    EXPECT_EQ(chosen.strikeOut(), c.strikeOut);
    EXPECT_EQ(chosenColor, color);
  }
}

// Fixes the names, the values and the order of the colour box. A fresh dialog has 16 entries,
// without the extra one that a colour outside the table adds.
TEST(QelFontDialog, TheSixteenBasicColours) {
  struct Case {
    const char* name;
    int r, g, b;
  } cases[] = {
      {"Schwarz", 0, 0, 0},         {"Dunkelrot", 128, 0, 0},   {"Grün", 0, 128, 0},      {"Olivgrün", 128, 128, 0},
      {"Marineblau", 0, 0, 128},    {"Violett", 128, 0, 128},   {"Blaugrün", 0, 128, 128}, {"Grau", 128, 128, 128},
      {"Silber", 192, 192, 192},    {"Rot", 255, 0, 0},         {"Hellgrün", 0, 255, 0},  {"Gelb", 255, 255, 0},
      {"Blau", 0, 0, 255},          {"Fuchsie", 255, 0, 255},   {"Aquamarin", 0, 255, 255}, {"Weiß", 255, 255, 255},
  };
  TQelFontDialog dialog;
  ASSERT_EQ(dialog.ColorBox()->count(), 16);
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(dialog.ColorBox()->itemText(i).toStdString(), cases[i].name);
    // Selecting by index needs neither focus nor a visible window, so this dialog is never shown.
    dialog.ColorBox()->setCurrentIndex(i);
    EXPECT_EQ(dialog.SelectedColor(), QColor(cases[i].r, cases[i].g, cases[i].b));
  }
}

// An empty box, a zero and letters are all no usable size, yet OK still succeeds and gives the
// size from before the typing.
TEST(QelFontDialog, SizesThatAreNoNumberKeepTheLastOne) {
  QFont font = StartFont();
  QColor color = Qt::black;
  // font is carried from round to round; as each round must leave it at 10 points, the next one
  // starts from 10 again.
  for (const char* typed : {"", "0", "abc"}) {
    SCOPED_TRACE(typed);
    ScopedDialogAnswerer answerer([&](QDialog& d) {
      auto& dialog = static_cast<TQelFontDialog&>(d);
      TypeSize(dialog.SizeBox(), QString::fromUtf8(typed));
      QTest::mouseClick(dialog.OKBtn(), Qt::LeftButton);
    });
    ASSERT_TRUE(QelChooseFont(nullptr, font, color));
    EXPECT_EQ(font.pointSize(), 10);
  }
}

// Pins down the layout twice, as text and as a picture, from a fixed font and colour.
TEST(QelFontDialog, TreeAndPicture) {
  TQelFontDialog dialog;
  dialog.SetSelectedFont(StartFont());
  dialog.SetSelectedColor(QColor(0, 0, 128));
  dialog.show();
  // The window has to be on screen before it is dumped, since the expected text lists the widgets
  // as visible with their laid-out geometry.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const std::string dump = DumpWidgetTree(&dialog);
  // Setting the variable is enough to get the dump printed; its value is not looked at.
  if (std::getenv("VLN_PRINT_DUMPS") != nullptr) std::cout << dump;
  // Indentation shows the nesting, and positions count from the parent: StrikeOutCheck at 12,29
  // lies inside EffectsBox, not at that place in the dialog.
  EXPECT_EQ(dump, R"D(TQelFontDialog QelFontDialog "Schriftart" 430x380 visible enabled
  QListWidget FaceList 11,31 198x167 visible enabled
  QListWidget StyleList 215,31 132x167 visible enabled
  QComboBox SizeBox 353,31 66x22 visible enabled
    QLineEdit - "10" 2,2 43x18 visible enabled
  QPushButton OKBtn "OK" 253,347 80x22 visible enabled
  QPushButton CancelBtn "Abbrechen" 339,347 80x22 visible enabled
  QLabel FaceLabel "&Schriftart:" 11,11 198x14 visible enabled
  QLabel StyleLabel "Schrift&schnitt:" 215,11 132x14 visible enabled
  QLabel SizeLabel "Schrift&grad:" 353,11 66x14 visible enabled
  QGroupBox EffectsBox "Effekte" 11,204 139x137 visible enabled
    QCheckBox StrikeOutCheck "&Durchgestrichen" 12,29 115x20 visible enabled
    QCheckBox UnderlineCheck "&Unterstrichen" 12,55 115x20 visible enabled
    QLabel ColorLabel "&Farbe:" 12,81 115x14 visible enabled
    QComboBox ColorBox 12,101 115x24 visible enabled
  QGroupBox SampleBox "Beispiel" 156,204 263x137 visible enabled
    QLabel SampleLabel "AaBbYyZz" 12,29 239x96 visible enabled
)D");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&dialog), "FontDialog"));
}

}  // namespace
