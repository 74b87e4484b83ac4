// The line: the contracts' conformance, the pixels of every direction,
// orientation and style, the stored orientation out of range, element
// round trips, the inspector's lists and the language's common members.
#include "app/forms/controls/QelLine.h"

#include <gtest/gtest.h>

#include <QImage>

#include <set>

#include "app/forms/controls/testsupport/QelControlConformance.h"
#include "app/forms/controls/testsupport/QelPropertyProbe.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMaskElement.h"
#include "foundation/hvMemoryStream.h"

// The line stands in the factory for the length of a test only: other
// units of this executable register their own test line under its name.
class ScopedLineClass {
 public:
  // Tying the registration to an object's lifetime removes the class even when a failed ASSERT
  // leaves the test early.
  ScopedLineClass() { QelRegisterLineClass(); }
  // The name has to be the one QelRegisterLineClass uses, or the entry would stay behind.
  ~ScopedLineClass() { QelUnregisterControlClass("TQelLine"); }
};

template <>
struct QelConformanceTraits<TQelLine> {
  static QWidget* Make(IQelFormHost* owner, QWidget* parent) {
    // Registered before the control is built, so that a lookup by class name during the suite can
    // find it.
    QelRegisterLineClass();
    return new TQelLine({owner, parent, nullptr, false});
  }
  static constexpr bool kWindowed = false;
};
INSTANTIATE_TYPED_TEST_SUITE_P(Line, QelControlConformance, ::testing::Types<TQelLine>);

namespace {

using Across = std::set<int>;

// The coordinates across the line where it has pixels; every such row (or
// column) must be drawn over the whole length.
Across Painted(TQelLine& line, bool& whole) {
  QImage image(line.size(), QImage::Format_ARGB32);
  // White is the background the pixel check expects. The render flags below leave out the widget's
  // own background, so unpainted pixels keep this fill.
  image.fill(Qt::white);
  line.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  // The scan axis follows the line's own direction: the result holds rows for a horizontal line
  // and columns for a vertical one.
  const bool horizontal = line.Direction() == TQelLine::ldHorizontal;
  Across across;
  whole = true;
  const int n = horizontal ? image.height() : image.width();
  const int length = horizontal ? image.width() : image.height();
  for (int a = 0; a < n; ++a) {
    int lit = 0;
    for (int b = 0; b < length; ++b) {
      const QRgb pixel = horizontal ? image.pixel(b, a) : image.pixel(a, b);
      // Counts pure black, which relies on the line still having its default colour 0. Any other
      // pixel must be untouched white, so a blended edge is reported as well.
      if (pixel == qRgb(0, 0, 0))
        ++lit;
      else
        EXPECT_EQ(pixel, qRgb(255, 255, 255));
    }
    if (lit > 0) across.insert(a);
    // One partly drawn row or column is enough to clear the flag. A picture without any black
    // leaves it true, and the caller's comparison with the expected set catches that case.
    if (lit > 0 && lit != length) whole = false;
  }
  return across;
}

TEST(Line, EveryDirectionOrientationAndStyleByPixel) {
  TQelTestFormHost host;
  struct Case {
    TQelLine::TQelLineDirection direction;
    TQelLine::TQelLineOrientation orientation;
    TQelLine::TQelLineStyle style;
    Across expected;
  };
  using L = TQelLine;
  // Covers all 2 x 3 x 3 = 18 combinations on a 9 x 9 control. The two directions differ in one
  // place only: the double line in the middle covers rows 3 and 5 but columns 3 and 6.
  const Case cases[] = {
      {L::ldHorizontal, L::loLeftTop, L::lsSimple, {0}},        {L::ldHorizontal, L::loMiddle, L::lsSimple, {4}},
      {L::ldHorizontal, L::loRightBottom, L::lsSimple, {8}},    {L::ldHorizontal, L::loLeftTop, L::lsThick, {0, 1}},
      {L::ldHorizontal, L::loMiddle, L::lsThick, {3, 4}},       {L::ldHorizontal, L::loRightBottom, L::lsThick, {7, 8}},
      {L::ldHorizontal, L::loLeftTop, L::lsDouble, {0, 2}},     {L::ldHorizontal, L::loMiddle, L::lsDouble, {3, 5}},
      {L::ldHorizontal, L::loRightBottom, L::lsDouble, {6, 8}}, {L::ldVertical, L::loLeftTop, L::lsSimple, {0}},
      {L::ldVertical, L::loMiddle, L::lsSimple, {4}},           {L::ldVertical, L::loRightBottom, L::lsSimple, {8}},
      {L::ldVertical, L::loLeftTop, L::lsThick, {0, 1}},        {L::ldVertical, L::loMiddle, L::lsThick, {3, 4}},
      {L::ldVertical, L::loRightBottom, L::lsThick, {7, 8}},    {L::ldVertical, L::loLeftTop, L::lsDouble, {0, 2}},
      {L::ldVertical, L::loMiddle, L::lsDouble, {3, 6}},        {L::ldVertical, L::loRightBottom, L::lsDouble, {6, 8}},
  };
  for (const Case& c : cases) {
    // A fresh control for each case keeps settings from one case out of the next.
    TQelLine line({&host, &host, nullptr, false});
    // The odd size gives an exact middle: 9 / 2 = 4 leaves four pixels on either side.
    line.resize(9, 9);
    line.SetDirection(c.direction);
    line.SetOrientation(c.orientation);
    line.SetStyle(c.style);
    bool whole = false;
    // The casts make the values print as numbers in a failure message; the enums have a one-byte
    // underlying type that could be streamed as a character.
    EXPECT_EQ(Painted(line, whole), c.expected) << int(c.direction) << int(c.orientation) << int(c.style);
    EXPECT_TRUE(whole) << int(c.direction) << int(c.orientation) << int(c.style);
  }
}

TEST(Line, ElementRoundTripAndOrientationOutOfRange) {
  TQelTestFormHost host;
  TQelLine line({&host, &host, nullptr, false});
  EXPECT_EQ(line.GetColor(), 0u);
  EXPECT_EQ(line.size(), QSize(50, 50));
  EXPECT_EQ(line.focusPolicy(), Qt::NoFocus);
  TQelLineElement element;
  // Outside the valid 0 to 2: it is read as loLeftTop and therefore written back as 0, so the
  // original 7 does not survive the round trip.
  element.Orientation = 7;
  element.Style = 2;
  element.Direction = 1;
  element.Color = 0x000000FF;
  element.FontNo = 3;
  element.FrameType = 5;
  line.ReadProperties(element);
  EXPECT_EQ(line.Orientation(), TQelLine::loLeftTop);
  EXPECT_EQ(line.Style(), TQelLine::lsThick);
  EXPECT_EQ(line.Direction(), TQelLine::ldVertical);
  // The font number stays the element's own.
  line.SetFontNo(9);
  std::unique_ptr<TQelMaskElement> written = element.Clone();
  // The clone already has the right class, so it is filled in place. That is why its font number 3
  // remains although the control has 9 by now.
  line.WriteProperties(written);
  const auto& back = dynamic_cast<const TQelLineElement&>(*written);
  EXPECT_EQ(back.Orientation, 0);
  EXPECT_EQ(back.Style, 2);
  EXPECT_EQ(back.Direction, 1);
  EXPECT_EQ(back.Color, 0x000000FFu);
  EXPECT_EQ(back.FontNo, 3);
  // The frame type is always none, whatever the element held.
  EXPECT_EQ(back.FrameType, 0);
  line.SetFrameType(ftThick);
  EXPECT_EQ(line.GetFrameType(), ftNone);
}

TEST(Line, InspectorListsAndFactory) {
  // Declared before the host and thus destroyed after it, so the class stays registered for as
  // long as the host exists.
  ScopedLineClass classes;
  TQelTestFormHost host;
  TQelLineElement element;
  element.Name = "Strich";
  QWidget* control = CreateControlForElement(element, &host, &host, nullptr);
  auto* line = dynamic_cast<TQelLine*>(control);
  // Must stop the test on failure, since the pointer is dereferenced from here on.
  ASSERT_NE(line, nullptr);
  std::string message;
  EXPECT_TRUE(QelMatchesGoldenText(QelInspectorProbe(line), "PropertiesLine", message)) << message;
  EXPECT_FALSE(line->IsPropertyVisible("FrameType"));
  // For each property a known text is followed by an unknown one; the unknown ones must end up as
  // the last value of the list, as "unten" does with RechtsUnten.
  const std::pair<const char*, const char*> writes[] = {{"Direction", "Vertikal"}, {"Direction", "quer"},
                                                        {"Style", "Doppelt"},      {"Style", "x"},
                                                        {"Orientation", "Mitte"},  {"Orientation", "unten"}};
  std::vector<std::string> shown;
  for (const auto& [name, text] : writes) {
    EXPECT_TRUE(line->SetPropertyValue(name, text));
    std::string value;
    line->GetPropertyValue(name, value);
    shown.push_back(value);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Vertikal", "Vertikal", "Doppelt", "Dick", "Mitte", "RechtsUnten"}));
  EXPECT_TRUE(line->SetPropertyValue("Direction", "Horizontal"));
  EXPECT_EQ(line->Direction(), TQelLine::ldHorizontal);
  EXPECT_EQ(line->GetPropertyValues("Orientation"), (std::vector<std::string>{"LinksOben", "Mitte", "RechtsUnten"}));
  // Members above 7 are none of the line's.
  int16_t status = 77;
  // The preset 77 reveals whether status was touched. No call builder is needed, since a member
  // that is not handled has no arguments to read.
  line->ScriptDispatch(233, 8, status, nullptr, 1);
  EXPECT_EQ(status, 77);
}

}  // namespace
