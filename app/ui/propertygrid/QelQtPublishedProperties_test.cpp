// Qt properties as published properties: kinds, texts in and out, refused
// texts, read-only properties; two such objects in the grid.
#include "app/ui/propertygrid/QelQtPublishedProperties.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "app/ui/propertygrid/QelPropertyGridModel.h"
#include "foundation/hvCodePage.h"

// A named namespace: moc's code refers to the class from outside.
namespace qt_published_test {

// Has a property for each kind, and one without a setter to be read-only. The members are public
// so that the tests can check the fields behind the texts.
class Gadget : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString Caption MEMBER caption)
  Q_PROPERTY(int Size MEMBER size)
  Q_PROPERTY(uint Color MEMBER color)
  Q_PROPERTY(bool Shown MEMBER shown)
  Q_PROPERTY(Mode Style MEMBER style)
  Q_PROPERTY(Sides Edges READ Edges WRITE SetEdges)
  Q_PROPERTY(QString Kind READ Kind)

 public:
  enum Mode { mdPlain, mdBold };
  Q_ENUM(Mode)
  enum Side { sdLeft = 1, sdTop = 2, sdRight = 4 };
  Q_DECLARE_FLAGS(Sides, Side)
  Q_FLAG(Sides)

  QString Kind() const { return QStringLiteral("Gadget"); }
  Sides Edges() const { return edges; }
  void SetEdges(Sides value) { edges = value; }

  // A non-ASCII letter, so the text must survive the way to Windows-1252 and back to UTF-8.
  QString caption = QStringLiteral("Ä");
  int size = 3;
  // 4278190085 in decimal, above INT32_MAX: it would come out negative if it were handled as an
  // int.
  uint color = 0xFF000005;
  bool shown = true;
  Mode style = mdBold;
  // 1 | 4 = 5, which leaves out the middle key.
  Sides edges = Sides(sdLeft) | sdRight;
};

}  // namespace qt_published_test

namespace {

using qt_published_test::Gadget;

// Dumps each property as one line: name, kind number, "ro" if read-only, text, then the value
// names. The expected rows thus also fix the declaration order and the numeric values of
// TQelPropertyKind.
TEST(QtPublishedProperties, KindsAndTexts) {
  Gadget gadget;
  TQelQtPublishedProperties published(&gadget);
  std::string rows;
  for (const TQelPublishedProperty& p : published.GetPublishedProperties()) {
    rows += p.Name + " " + std::to_string(static_cast<int>(p.Kind)) + " " + (p.ReadOnly ? "ro " : "") +
            hvAnsiToUtf8(published.GetPublishedText(p.Name));
    for (const std::string& n : p.Names) rows += " " + n;
    rows += "\n";
  }
  EXPECT_EQ(rows,
            "Caption 0 Ä\n"
            "Size 1 3\n"
            "Color 1 4278190085\n"
            "Shown 2 True\n"
            "Style 3 mdBold mdPlain mdBold\n"
            "Edges 4 [sdLeft,sdRight] sdLeft sdTop sdRight\n"
            "Kind 0 ro Gadget\n");
  // QWidget's own properties are not published.
  EXPECT_EQ(published.GetPublishedText("enabled"), "");
  // QWidget does have a writable "enabled", so this shows the lower bound at work and not a failed
  // lookup.
  EXPECT_FALSE(published.SetPublishedText("enabled", "False"));
  // Gadget does not derive from IQelInspectable, so the cast gives null.
  EXPECT_EQ(published.Inspectable(), nullptr);
}

// The cases share one gadget and run in order: the text expected after a refusal is what an
// earlier row wrote, or the initial value. Color still shows 4278190085 after "-1", for example.
TEST(QtPublishedProperties, TextsOfTheTypeAreWrittenOthersRefused) {
  Gadget gadget;
  TQelQtPublishedProperties published(&gadget);
  const struct {
    const char* name;
    const char* text;
    bool written;
    const char* after;
  } cases[] = {
      {"Size", "-7", true, "-7"},           {"Size", "x", false, "-7"},
      {"Color", "-1", false, "4278190085"}, {"Color", "255", true, "255"},
      {"Shown", "false", true, "False"},    {"Shown", "nein", false, "False"},
      {"Style", "mdPlain", true, "mdPlain"}, {"Style", "mdItalic", false, "mdPlain"},
      {"Edges", "[sdTop]", true, "[sdTop]"}, {"Edges", "[sdBottom]", false, "[sdTop]"},
      {"Kind", "x", false, "Gadget"},        {"Caption", "neu", true, "neu"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(published.SetPublishedText(c.name, c.text), c.written) << c.name << " " << c.text;
    EXPECT_EQ(published.GetPublishedText(c.name), c.after) << c.name << " " << c.text;
  }
  // Checks the field itself, since a wrong mapping could cancel out between writing and reading
  // the text.
  EXPECT_EQ(gadget.edges, Gadget::Sides(Gadget::sdTop));
}

TEST(QtPublishedProperties, TwoObjectsInTheGrid) {
  Gadget one, two;
  // The other gadget keeps 3, so the Size row has to be mixed.
  two.size = 4;
  TQelQtPublishedProperties a(&one), b(&two);
  TQelPropertyGridModel grid;
  grid.SetObjects({{&a, a.Inspectable()}, {&b, b.Inspectable()}});
  EXPECT_EQ(grid.Rows()[grid.FindRow("Size")].Mixed, true);
  EXPECT_EQ(grid.SetValue(grid.FindRow("Size"), "9"), TQelSetOutcome::Set);
  EXPECT_EQ(one.size, 9);
  EXPECT_EQ(two.size, 9);
  // Ticks a single member: both start at 5, and adding sdTop (2) gives 7, so the other members
  // must be kept.
  EXPECT_EQ(grid.SetChecked(grid.FindRow("Edges", "sdTop"), true), TQelSetOutcome::Set);
  EXPECT_EQ(one.edges, Gadget::Sides(Gadget::sdLeft) | Gadget::sdTop | Gadget::sdRight);
  // The choices come in key order, as Describe collected them.
  EXPECT_EQ(grid.Rows()[grid.FindRow("Style")].Values, (std::vector<std::string>{"mdPlain", "mdBold"}));
}

}  // namespace

#include "QelQtPublishedProperties_test.moc"
