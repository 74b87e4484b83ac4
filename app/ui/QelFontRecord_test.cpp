/*
 * Checks the font record in both directions: the rounding of heights, fonts read from hand-built
 * records, exact bytes written from fonts, and a round trip through both. The expected records
 * come from a local builder that shares no code with the converter, so an offset wrong in both
 * directions would still be noticed.
 */
#include "app/ui/QelFontRecord.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <string>

namespace {

// Builds a record from the fields the converter uses and leaves the rest 0. It accepts 32 face
// bytes, one more than the converter writes, so that a name without its terminator can be made.
TQelFontBytes Record(int16_t height, int16_t weight, uint8_t italic, uint8_t underline, uint8_t strike,
                      const std::string& face1252) {
  TQelFontBytes r{};
  r[0] = static_cast<uint8_t>(height & 0xFF);
  r[1] = static_cast<uint8_t>((static_cast<uint16_t>(height) >> 8) & 0xFF);
  r[8] = static_cast<uint8_t>(weight & 0xFF);
  r[9] = static_cast<uint8_t>(weight >> 8);
  r[10] = italic;
  r[11] = underline;
  r[12] = strike;
  for (size_t i = 0; i < face1252.size() && i < 32; ++i) r[18 + i] = static_cast<uint8_t>(face1252[i]);
  return r;
}

}  // namespace

TEST(QelFontRecord, HeightsAndPointsRoundHalfToEven) {
  struct Case {
    int16_t height;
    int points;
  };
  // Height -13 is -13 * 72 / 254 = -3.69 and gives -4; 1 is 0.28 and gives 0, while 2 is 0.57 and
  // gives 1.
  for (const Case& c : {Case{-254, -72}, Case{-35, -10}, Case{-42, -12}, Case{-13, -4}, Case{35, 10}, Case{0, 0},
                        Case{1, 0}, Case{-1, 0}, Case{2, 1}, Case{32767, 9288}, Case{-32768, -9289}})
    EXPECT_EQ(QelFontHeightToPoints(c.height), c.points) << c.height;
  struct Back {
    int points;
    int16_t height;
  };
  // 18 points are exactly 63.5 and go up to the even 64, 54 points are 190.5 and go down to the
  // even 190. 100000 points exceed 16 bits and stop at 32767.
  for (const Back& c : {Back{-10, -35}, Back{-8, -28}, Back{12, 42}, Back{9, 32}, Back{18, 64} /* 63.5 */,
                        Back{54, 190} /* 190.5 */, Back{-18, -64}, Back{0, 0}, Back{100000, 32767}})
    EXPECT_EQ(QelPointsToFontHeight(c.points), c.height) << c.points;
}

TEST(QelFontRecord, RecordGivesFont) {
  struct Case {
    TQelFontBytes record;
    const char* family;
    int pointSize;  // 0: the application's default
    bool bold, italic, underline, strike;
  };
  const Case cases[] = {
      {Record(-35, 700, 1, 0, 0, "Arial"), "Arial", 10, true, true, false, false},
      {Record(-42, 400, 0, 1, 1, "Courier New"), "Courier New", 12, false, false, true, true},
      {Record(-35, 550, 0, 0, 0, "Arial"), "Arial", 10, false, false, false, false},  // bold from 700 on
      {Record(35, 0, 0, 0, 0, "Arial"), "Arial", 10, false, false, false, false},     // cell height
      {Record(-28, 400, 0, 0, 0, "Gr\xF6\xDF" "e"), "Größe", 8, false, false, false, false},
      {Record(0, 400, 0, 0, 0, "Arial"), "Arial", 0, false, false, false, false},
      // A face name without its terminator is cut at 31 characters.
      {Record(-35, 400, 0, 0, 0, std::string(32, 'X')), "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", 10, false, false,
       false, false},
  };
  for (const Case& c : cases) {
    const QFont f = QelFontFromRecord(c.record);
    EXPECT_EQ(f.family().toStdString(), c.family);
    // Height 0 sets no size, so the font keeps what the application uses.
    EXPECT_EQ(f.pointSize(), c.pointSize ? c.pointSize : QApplication::font().pointSize()) << c.family;
    EXPECT_EQ(f.bold(), c.bold) << c.family;
    EXPECT_EQ(f.italic(), c.italic) << c.family;
    EXPECT_EQ(f.underline(), c.underline) << c.family;
    EXPECT_EQ(f.strikeOut(), c.strike) << c.family;
  }
}

TEST(QelFontRecord, FontGivesRecordBytes) {
  QFont arial("Arial", 10);
  arial.setBold(true);
  // height -35 (DD FF), weight 700 (BC 02), italic, underline, strike-out
  // bytes, five bytes of the logical font left 0, face name, zeros.
  TQelFontBytes expected{0xDD, 0xFF, 0, 0, 0, 0, 0, 0, 0xBC, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 'A', 'r', 'i', 'a', 'l'};
  EXPECT_EQ(QelFontToRecord(arial), expected);

  QFont courier("Courier New", 12);
  courier.setItalic(true);
  courier.setUnderline(true);
  courier.setStrikeOut(true);
  EXPECT_EQ(QelFontToRecord(courier), Record(-42, 400, 1, 1, 1, "Courier New"));

  QFont umlaut(QString::fromUtf8("Größe"), 8);
  // The literal is split before the "e" because that letter is a hex digit and would otherwise be
  // read as part of the escape.
  EXPECT_EQ(QelFontToRecord(umlaut), Record(-28, 400, 0, 0, 0, "Gr\xF6\xDF" "e"));

  QFont longName(QString(40, QChar('y')), 9);
  const TQelFontBytes r = QelFontToRecord(longName);
  // Of the 40 letters 31 remain: the last is at index 30 of the field, and index 31 stays zero.
  EXPECT_EQ(r[18 + 30], 'y');
  EXPECT_EQ(r[18 + 31], 0) << "the face name keeps its terminator";
}

TEST(QelFontRecord, RoundTripKeepsWhatTheFormsUse) {
  // One point is about 3.5 height units, so rounding to whole units never loses a size. The
  // remainders mix the styles: 6 is bold and italic, 8 italic, 9 bold, 11 neither.
  for (int points : {6, 8, 9, 10, 11, 12, 14, 18, 24, 36, 72}) {
    QFont f("Arial", points);
    f.setItalic(points % 2 == 0);
    f.setBold(points % 3 == 0);
    const QFont back = QelFontFromRecord(QelFontToRecord(f));
    EXPECT_EQ(back.pointSize(), points);
    EXPECT_EQ(back.italic(), f.italic());
    EXPECT_EQ(back.bold(), f.bold());
    EXPECT_EQ(back.family(), f.family());
  }
}
