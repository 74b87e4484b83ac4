#include "app/ui/testsupport/MouseDrag.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <string>

namespace {

constexpr const char* kDragPlatform = "minimal";

}  // namespace

bool PlatformCarriesDrags() { return QGuiApplication::platformName() == QLatin1String(kDragPlatform); }

void RunCurrentTestWhereDragsAreCarried() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  ASSERT_NE(test, nullptr);
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal:enable_fonts"));
  // The child runs this one test, whatever share, filter, repetition or
  // report file the parent was given.
  for (const char* variable : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE", "GTEST_FILTER",
                               "GTEST_REPEAT", "GTEST_OUTPUT", "XML_OUTPUT_FILE"})
    environment.remove(QString::fromLatin1(variable));
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // Where the program lies, as the test runner starts it: an earlier test
  // may have left this process in a folder that is gone.
  child.setWorkingDirectory(QCoreApplication::applicationDirPath());
  child.start(QCoreApplication::applicationFilePath(), {QString::fromStdString("--gtest_filter=" + name)});
  ASSERT_TRUE(child.waitForStarted(30000)) << child.errorString().toStdString();
  const bool finished = child.waitForFinished(300000);
  if (!finished) child.kill(), child.waitForFinished(10000);
  const std::string output = child.readAll().toStdString();
  ASSERT_TRUE(finished) << name << " did not end on the " << kDragPlatform << " platform:\n" << output;
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
  EXPECT_EQ(child.exitCode(), 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

bool MouseDrag(QWidget* source, const QPoint& from, QWidget* target, const QPoint& to) {
  // Runs inside the drag's own loop when a drag began: its object is then
  // a child of the source's window.
  QWidget* window = source->window();
  QPointer<QWidget> over(target);
  bool carried = false;
  QObject steps;
  QTimer::singleShot(0, &steps, [&] {
    if (window->findChild<QDrag*>() == nullptr || over == nullptr) return;
    carried = true;
    QTest::mouseMove(over, to);
    QTest::mouseMove(over, to + QPoint(1, 0));
    QTest::mouseRelease(over, Qt::LeftButton, Qt::NoModifier, to + QPoint(1, 0));
  });
  QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, from);
  // The first move makes a press a drag, the next one past the drag
  // distance begins it.
  QTest::mouseMove(source, from + QPoint(0, 1));
  QTest::mouseMove(source, from + QPoint(0, QApplication::startDragDistance() + 2));
  if (!carried) QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, from);
  // The drag hands the release on to the window after its loop has ended,
  // as a posted event: delivered now, not inside the next drag.
  QCoreApplication::sendPostedEvents();
  return carried;
}
