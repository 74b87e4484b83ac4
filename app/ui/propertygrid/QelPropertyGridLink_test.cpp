// A designer's link to the frame's grid: its objects shown and cleared,
// the editor events routed to it, and the grid's own host getting its
// events back when the link lets go (also when another host's rows are
// shown by then, which stay).
#include "app/ui/propertygrid/QelPropertyGridLink.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "app/ui/propertygrid/QelPropertyGrid.h"
#include "app/ui/propertygrid/QelQtPublishedProperties.h"

namespace {

TQelPropertyRow RowOf(const std::string& property) {
  TQelPropertyRow row;
  row.Property = property;
  return row;
}

TEST(PropertyGridLink, RoutesTheGridsEventsAndGivesThemBackOnRelease) {
  TQelPropertyGrid grid;
  std::vector<std::string> host;
  grid.Model().OnCallEditor = [&](const TQelPropertyRow& row) {
    host.push_back("edit " + row.Property);
    return false;
  };
  grid.Model().OnEnableExternalEditor = [](const TQelPropertyRow& row) { return row.Property == "IconFile"; };
  grid.Model().OnValueChanged = [&](const TQelPropertyRow& row) { host.push_back("changed " + row.Property); };
  QLabel object;
  std::vector<std::string> designer;
  {
    TQelPropertyGridLink link;
    link.SetGrid(
        &grid,
        [&](const std::string& p) {
          designer.push_back("edit " + p);
          return true;
        },
        [](const std::string& p) { return p == "Font"; },
        [&](const std::string& p, bool editing) { designer.push_back((editing ? "typed " : "dialog ") + p); });
    link.Show({&object});
    EXPECT_TRUE(link.Showing());
    EXPECT_EQ(grid.Model().Objects().size(), 1u);
    TQelPropertyGridModel& model = grid.Model();
    EXPECT_TRUE(model.OnEnableExternalEditor(RowOf("Font")));
    EXPECT_FALSE(model.OnEnableExternalEditor(RowOf("IconFile")));
    EXPECT_TRUE(model.OnCallEditor(RowOf("Font")));
    model.OnValueChanged(RowOf("Left"));
    EXPECT_EQ(designer, (std::vector<std::string>{"edit Font", "typed Left"}));
    // Taking the same grid again keeps the host's events for the release.
    link.SetGrid(&grid, nullptr, nullptr);
    link.SetGrid(nullptr, nullptr, nullptr);
    EXPECT_TRUE(grid.Model().Objects().empty());
    EXPECT_FALSE(link.Showing());
  }
  TQelPropertyGridModel& model = grid.Model();
  ASSERT_TRUE(model.OnEnableExternalEditor != nullptr);
  EXPECT_TRUE(model.OnEnableExternalEditor(RowOf("IconFile")));
  EXPECT_FALSE(model.OnEnableExternalEditor(RowOf("Font")));
  ASSERT_TRUE(model.OnCallEditor != nullptr);
  model.OnCallEditor(RowOf("IconFile"));
  model.OnValueChanged(RowOf("Name"));
  EXPECT_EQ(host, (std::vector<std::string>{"edit IconFile", "changed Name"}));
}

TEST(PropertyGridLink, TheHostsOwnWriteLeavesTheLinksObjectsAlone) {
  // The host (the project window) takes over writing some rows of its own
  // objects, by property name only.
  TQelPropertyGrid grid;
  std::vector<std::string> host;
  grid.Model().OnSetValue = [&](const TQelPropertyRow& row, const std::string& text) {
    host.push_back(row.Property + "=" + text);
    return true;
  };
  QLabel object;
  object.setText(QStringLiteral("alt"));
  std::vector<std::string> before;
  {
    TQelPropertyGridLink link;
    link.SetGrid(&grid, nullptr, nullptr, nullptr, [&](const std::string& p) {
      // The object still has its old value: a designer keeps its undo copy here.
      before.push_back(p + " " + object.text().toStdString());
    });
    link.Show({&object});
    const int row = grid.Model().FindRow("text");
    ASSERT_GE(row, 0) << grid.Model().Dump();
    EXPECT_EQ(grid.Model().SetValue(row, "neu"), TQelSetOutcome::Set);
    EXPECT_EQ(object.text().toStdString(), "neu");
    EXPECT_EQ(before, std::vector<std::string>{"text alt"});
    EXPECT_TRUE(host.empty());
  }
  ASSERT_TRUE(grid.Model().OnSetValue != nullptr);
  grid.Model().OnSetValue(RowOf("Name"), "Projekt");
  EXPECT_EQ(host, std::vector<std::string>{"Name=Projekt"});
}

TEST(PropertyGridLink, AnotherHostsRowsStayWhenTheLinkLetsGo) {
  TQelPropertyGrid grid;
  QLabel mine;
  QLabel theirs;
  TQelQtPublishedProperties other(&theirs);
  {
    TQelPropertyGridLink link;
    link.SetGrid(&grid, nullptr, nullptr);
    link.Show({&mine});
    grid.SetObjects({TQelInspectedObject{&other, nullptr}});
    EXPECT_FALSE(link.Showing());
  }
  ASSERT_EQ(grid.Model().Objects().size(), 1u);
  EXPECT_EQ(grid.Model().Objects()[0].Properties, &other);
}

}  // namespace
