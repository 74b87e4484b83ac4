// A control's own background over its parent's, and back to none: the
// other colours the control was given stay.
#include "app/forms/controls/QelColors.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

// Each round gives a control one colour of its own, lays a background over it and takes that
// background away again. The red parent shows whether the control has really gone back to
// inheriting.
TEST(WidgetColor, NoColourGivesBackOnlyTheBackground) {
  struct Case {
    const char* what;
    QPalette::ColorRole role;  // given to the control before
    QPalette::ColorGroup group;
  };
  const Case cases[] = {
      {"label text", QPalette::WindowText, QPalette::All},
      {"edit text", QPalette::Text, QPalette::All},
      {"button text", QPalette::ButtonText, QPalette::All},
      {"disabled text only", QPalette::WindowText, QPalette::Disabled},
  };
  // Both values turn into an invalid QColor, so both must take the same way back through
  // QelApplyWidgetColor.
  for (TColor none : {kQelNoColor, kQelParentColor}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (none == kQelNoColor ? ", no colour" : ", parent colour"));
      QWidget parent;
      QPalette parentColours = parent.palette();
      parentColours.setColor(QPalette::Window, Qt::red);
      parent.setPalette(parentColours);
      QWidget* control = new QWidget(&parent);
      QPalette own = control->palette();
      own.setColor(c.group, c.role, QColor(0x12, 0x34, 0x56));
      control->setPalette(own);
      QelApplyWidgetColor(*control, 0x00FF0000);  // $00BBGGRR: blue
      EXPECT_EQ(control->palette().color(QPalette::Window), QColor(Qt::blue));
      EXPECT_TRUE(control->autoFillBackground());

      QelApplyWidgetColor(*control, none);
      EXPECT_FALSE(control->autoFillBackground());
      EXPECT_EQ(control->palette().color(QPalette::Window), QColor(Qt::red)) << "the parent's background";
      // QPalette::All can be written but names no single group to read, so Active is read for it.
      // The disabled case must read its own group.
      const QPalette::ColorGroup group = c.group == QPalette::All ? QPalette::Active : c.group;
      EXPECT_EQ(control->palette().color(group, c.role), QColor(0x12, 0x34, 0x56)) << "kept";
      // The background follows the parent from now on.
      parentColours.setColor(QPalette::Window, Qt::yellow);
      // A red merely copied into the control's palette would pass the check above. Changing the
      // parent afterwards shows that the Window role is no longer set on the control.
      parent.setPalette(parentColours);
      EXPECT_EQ(control->palette().color(QPalette::Window), QColor(Qt::yellow));
      EXPECT_EQ(control->palette().color(group, c.role), QColor(0x12, 0x34, 0x56));
    }
  }
}

}  // namespace
