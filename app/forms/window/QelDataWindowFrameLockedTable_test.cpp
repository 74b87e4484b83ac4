// A form whose table another process keeps locked: the demo's project is
// open in this process while a second process (engine only, forked before
// anything starts here) holds the write lock on Kunden.  Opening the Kunden
// form then tells that the form's data sets failed and keeps its window;
// once the other process lets go, the form opened again shows the records.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiSubWindow>

#include <memory>
#include <string>
#include <vector>

#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/testsupport/EngineChildProcess.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowFrame.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "engine/api/VlnApiDispatch.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/testsupport/TableLockTestSupport.h"

namespace {

// The demo's database folder; known before the child is forked.
std::string databaseFolder;
// In the child: the session holding Kunden's write lock ('w', released by 'u').
int32_t lockSession = 0;
TVlnRelation* locked = nullptr;

char HoldKunden(char command) {
  try {
    if (command == 'w') {
      lockSession = VlnCreateSession(databaseFolder.c_str());
      if (VlnConnectDatabase(lockSession, databaseFolder.c_str(), nullptr, nullptr, 0, 0) != 0) return '1';
      const std::u16string name = u"Kunden";
      const int32_t table =
          VlnOpenTable(lockSession, reinterpret_cast<const uint16_t*>(name.c_str()), nullptr, 15, 0, 0);
      if (table <= 0) return '2';
      locked = VlnApi::LocalSession(lockSession)->GetRelation(table & 0xFF);
      return locked != nullptr && locked->WriteLock() >= 0 ? '0' : '3';
    }
    if (command == 'u') {
      locked->ReleaseWriteLock();
      VlnFreeSession(lockSession);
      return '0';
    }
    return '?';
  } catch (const std::exception&) {
    return '9';
  }
}

class DataWindowFrameLockedTableTest : public DemoFrameTestOf<TQelDataWindowFrame> {
 protected:
  void SetUp() override {
    databaseFolder = demo.File("Daten");
    child_ = std::make_unique<TEngineChildProcess>(databaseFolder, HoldKunden);
    QelStartControls();
    DemoFrameTestOf<TQelDataWindowFrame>::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(child_->Tell('s'), '0');
  }
  void TearDown() override {
    DemoFrameTestOf<TQelDataWindowFrame>::TearDown();
    QelStopControls();
    EXPECT_EQ(child_->Quit(), 0);
  }
  std::vector<TQelDataWindow*> DataWindows() const {
    std::vector<TQelDataWindow*> windows;
    for (QWidget* child : frame->Children())
      if (auto* window = dynamic_cast<TQelDataWindow*>(child)) windows.push_back(window);
    return windows;
  }

  std::unique_ptr<TEngineChildProcess> child_;
};

TEST_F(DataWindowFrameLockedTableTest, AFormWhoseTableIsLockedElsewhereTellsSoAndItsWindowStays) {
  ScopedMessageAnswers answers;
  ASSERT_EQ(child_->Tell('w'), '0');
  TQelDataWindow* window = nullptr;
  {
    // Table locks are waited for by the process-wide retries.
    ShortLockWaits shortWaits;
    window = dynamic_cast<TQelDataWindow*>(frame->OpenElementWindow("Kunden.Kunden", 4, 0));
  }
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(answers.Asked().size(), 1u);
  const TQelMessageRequest& told = answers.Asked().front();
  EXPECT_EQ(told.text.toStdString(),
            "Beim Öffnen des Formulares Kunden ist ein Fehler aufgetreten: "
            "Fetching record: Fehler beim Lesen aus "
            "Tabelle. Tabelle ist von einer anderen Sitzung gesperrt")
      << told.text.toStdString();
  EXPECT_EQ(told.caption.toStdString(), "Fehler");
  EXPECT_FALSE(window->MainTable()->Active());
  // The window stays: listed by the frame, shown in its sub-window.
  EXPECT_EQ(DataWindows(), std::vector<TQelDataWindow*>{window});
  ASSERT_NE(window->SubWindow(), nullptr);
  EXPECT_TRUE(window->SubWindow()->isVisibleTo(frame.get()));

  ASSERT_EQ(child_->Tell('u'), '0');
  frame->CloseWindow(window);
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(DataWindows().empty());
  window = dynamic_cast<TQelDataWindow*>(frame->OpenElementWindow("Kunden.Kunden", 4, 0));
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->MainTable()->Active());
  std::vector<std::string> names;
  for (window->MainTable()->First(); !window->MainTable()->Eof(); window->MainTable()->Next())
    names.push_back(window->MainTable()->FieldByName("Name")->AsString());
  EXPECT_EQ(names, (std::vector<std::string>{"Kunden 1", "Kunden 2", "Kunden 3", "Kunden 4", "Kunden 5"}));
  EXPECT_EQ(answers.Asked().size(), 1u) << answers.Asked().back().text.toStdString();
}

}  // namespace
