// The frame's linked-records runs over the generated demo: a Kunde's
// linked records show only its orders in the Bestellungen form, the run is
// modal (a second one is refused), the window goes afterwards and the one
// active before is active again; no form for linked records; and a form
// run as a dialog by a program (host member 12 "StarteDialog").
#include "app/forms/window/QelDataWindowFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/dialogs/QelLinkedTableDialog.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowActions.h"
#include "app/forms/window/QelDataWindowEditing.h"
#include "app/forms/window/QelDataWindowLinks.h"
#include "app/forms/window/QelDataWindowModal.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/model/QelHostLibrary.h"
#include "app/shell/model/QelObjectModel.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "language/scanner/UserStackBuilder.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

class LinkedWindowsTest : public DemoFrameTestOf<TQelDataWindowFrame> {
 protected:
  void SetUp() override {
    QelStartControls();
    DemoFrameTestOf<TQelDataWindowFrame>::SetUp();
    // Orders: two of Kunde 2, one of Kunde 3 (by the ids of their records).
    TQelTableComponent* kunden = frame->FindOpenTable("Kunden");
    TQelTableComponent* orders = frame->FindOpenTable("Bestellungen");
    ASSERT_NE(kunden, nullptr);
    ASSERT_NE(orders, nullptr);
    const auto idOf = [kunden](int32_t record) {
      kunden->GotoRecordNo(record);
      kunden->UpdateCursorPos();
      return VlnGetRecordId(kunden->CursorHandle());
    };
    for (auto [kunde, name] : {std::pair{2, "B1"}, std::pair{3, "B2"}, std::pair{2, "B3"}}) {
      const int32_t id = idOf(kunde);
      orders->Append();
      orders->SetLinkedRecordId(*orders->FieldByName("Kunde"), id);
      orders->FieldByName("Name")->SetAsString(name);
      orders->Post();
    }
  }
  void TearDown() override {
    DemoFrameTestOf<TQelDataWindowFrame>::TearDown();
    QelStopControls();
  }
  void UseForLinkedRecords(const char* table, bool use = true) {
    auto* form = dynamic_cast<TQelProjectForm*>(Family(table).FindElementByName(table));
    ASSERT_NE(form, nullptr);
    form->SetUsage(use ? form->GetUsage() | fuLinkedRecords : form->GetUsage() & ~fuLinkedRecords);
  }
  std::vector<TQelDataWindow*> DataWindows() const {
    std::vector<TQelDataWindow*> windows;
    for (QWidget* child : frame->Children())
      if (auto* window = dynamic_cast<TQelDataWindow*>(child)) windows.push_back(window);
    return windows;
  }
  // The Kunden window on Kunde 2, active.
  TQelDataWindow* OpenKunden() {
    auto* window = dynamic_cast<TQelDataWindow*>(frame->OpenElementWindow("Kunden.Kunden", 4, 0));
    if (window != nullptr) window->MainTable()->GotoRecordNo(2);
    return window;
  }
  // What the linked window showed during its run, then OK.
  struct Seen {
    std::string element, comment;
    std::vector<std::string> names;
    int32_t mode = -1;
    bool active = false;
  };
  void WatchRun(Seen& seen, const std::function<void(TQelDataWindow&)>& inside = nullptr) {
    QMetaObject::invokeMethod(
        qApp,
        [this, &seen, inside] {
          auto* linked = dynamic_cast<TQelDataWindow*>(frame->GetActiveWindow());
          if (linked == nullptr) return;
          seen.element = linked->ElementName;
          seen.active = true;
          auto* flow = dynamic_cast<TQelDataWindowEditing*>(linked->Flow);
          if (flow == nullptr || !flow->ModalRunning()) return;
          seen.mode = flow->Modal().Mode;
          if (auto* label = linked->findChild<QLabel*>(QStringLiteral("ModalComment")))
            seen.comment = hvUtf8ToAnsi(label->text().toStdString());
          VlnDataSet::TVlnTable* table = linked->MainTable();
          for (table->First(); !table->Eof(); table->Next())
            seen.names.push_back(table->FieldByName("Name")->AsString());
          if (inside) inside(*linked);
          flow->EndModal(true);
        },
        Qt::QueuedConnection);
  }
};

TEST_F(LinkedWindowsTest, AKundesLinkedRecordsShowOnlyItsOrdersAndTheEarlierWindowComesBack) {
  ScopedMessageAnswers answers;
  UseForLinkedRecords("Bestellungen");
  TQelDataWindow* kunden = OpenKunden();
  ASSERT_NE(kunden, nullptr);
  // The user's way: the action, the linked table chosen in the dialog.
  std::vector<std::string> offered;
  ScopedDialogAnswerer chooser([&](QDialog& dialog) {
    auto* tables = dynamic_cast<TQelLinkedTableDialog*>(&dialog);
    ASSERT_NE(tables, nullptr);
    for (int i = 0; i < tables->TableList()->count(); ++i)
      offered.push_back(QelQStringToAnsi(tables->TableList()->item(i)->text()));
    const auto found = tables->TableList()->findItems(QStringLiteral("BESTELLUNGEN (über"), Qt::MatchStartsWith);
    ASSERT_FALSE(found.isEmpty());
    tables->TableList()->setCurrentItem(found.front());
    dialog.accept();
  });
  Seen seen;
  std::vector<std::string> nested;
  WatchRun(seen, [&](TQelDataWindow& linked) {
    // A second run while this one goes is refused.
    const size_t before = answers.Asked().size();
    QelViewLinkedRecords(linked, "Kunden", true, "", "");
    for (size_t i = before; i < answers.Asked().size(); ++i) nested.push_back(answers.Asked()[i].text.toStdString());
    nested.push_back(std::to_string(DataWindows().size()));
  });
  kunden->Actions().Action("ActViewLinkedRecords")->trigger();
  EXPECT_TRUE(seen.active);
  EXPECT_EQ(seen.element, "Bestellungen.Bestellungen");
  EXPECT_EQ(seen.mode, 10);
  EXPECT_EQ(seen.names, (std::vector<std::string>{"B1", "B3"}));
  EXPECT_EQ(nested, (std::vector<std::string>{"Das Datenfenster kann nicht angezeigt werden. \r\nDas Verschachteln "
                                              "modaler Fenster ist nicht möglich.",
                                              "2"}));
  EXPECT_NE(std::find(offered.begin(), offered.end(), hvUtf8ToAnsi("BESTELLUNGEN (über BESTELLUNGEN.Kunde)")),
            offered.end());
  // Afterwards: the linked window is gone, the Kunden window active again,
  // the frame no longer modal.
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(DataWindows(), (std::vector<TQelDataWindow*>{kunden}));
  EXPECT_EQ(frame->GetActiveWindow(), kunden);
  EXPECT_EQ(frame->ModalFlag, 0);
  EXPECT_EQ(kunden->MainTable()->GetCurrentRecordNo(), 2);

  // A program's way with a table name: Kunde 3's order, entered-records
  // comment for mode 8.
  kunden->MainTable()->GotoRecordNo(3);
  Seen second;
  WatchRun(second);
  QelAppendLinkedRecords(*kunden, "Bestellungen", "Kunde", 8, "", "", true);
  EXPECT_EQ(second.mode, 8);
  EXPECT_EQ(second.names, (std::vector<std::string>{"B2"}));
  EXPECT_EQ(second.comment, hvUtf8ToAnsi("Mit KUNDEN über Kunde verknüpfte Datensätze neu eingeben."));
  EXPECT_EQ(frame->GetActiveWindow(), kunden);
}

TEST_F(LinkedWindowsTest, WithoutAFormForLinkedRecordsOnlyDesignModeShowsTheTableWindow) {
  ScopedMessageAnswers answers;
  UseForLinkedRecords("Bestellungen", false);
  TQelDataWindow* kunden = OpenKunden();
  ASSERT_NE(kunden, nullptr);
  Seen seen;
  WatchRun(seen);
  QelViewLinkedRecords(*kunden, "Bestellungen", false, "", "");
  EXPECT_EQ(seen.mode, 10);
  EXPECT_EQ(seen.element, "Bestellungen");
  EXPECT_TRUE(answers.Asked().empty());
  frame->UserMode = 2;
  QelViewLinkedRecords(*kunden, "Bestellungen", false, "", "");
  frame->UserMode = 0;
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].text.toStdString(),
            "Es gibt kein geeignetes Formular zur Anzeige der angekoppelten Datensätze.");
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(DataWindows(), (std::vector<TQelDataWindow*>{kunden}));
}

// Choosing with the marking flag: the table's form for linked records
// opens in mode 3 on the caller's records marked, and the marks come back.
TEST_F(LinkedWindowsTest, MarkingRecordsOfATableComesBackAsTheSelection) {
  ScopedMessageAnswers answers;
  UseForLinkedRecords("Kunden");
  TQelDataWindow* caller = OpenKunden();
  ASSERT_NE(caller, nullptr);
  std::unique_ptr<TQelTableComponent> source = frame->GetTableObject("Kunden");
  ASSERT_NE(source, nullptr);
  TQelSelectRecordsRequest request;
  request.Table = source.get();
  request.Marking = true;
  request.Selection = {2, 4};
  request.Comment = "Markieren";
  Seen seen;
  // The user marks one more.
  WatchRun(seen, [](TQelDataWindow& linked) {
    const int32_t more[] = {5};
    VlnMarkRecords(linked.MainTable()->CursorHandle(), more, 1);
  });
  EXPECT_EQ(frame->OpenTableDataWindow(*caller, request), 1);
  EXPECT_EQ(seen.mode, 3);
  EXPECT_EQ(seen.comment, "Markieren");
  EXPECT_EQ(request.Selection, (std::vector<int32_t>{2, 4, 5}));
  EXPECT_EQ(frame->GetActiveWindow(), caller);
  EXPECT_TRUE(answers.Asked().empty());
}

// "StarteDialog": 1 for OK, 2 for cancel, on the record asked for; an
// unknown form answers 2 with host error 135.
TEST_F(LinkedWindowsTest, AProgramRunsAFormAsADialog) {
  ScopedMessageAnswers answers;
  const auto eval = [&](const std::string& expression) {
    try {
      TVlnVariant value;
      frame->Scripting()->Evaluate(0, hvUtf8ToAnsi(expression), value, nullptr);
      return "I:" + std::to_string(value.Num);
    } catch (const std::exception& e) {
      return std::string("E:") + e.what();
    }
  };
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok);
    std::string record;
    QMetaObject::invokeMethod(
        qApp,
        [&, ok] {
          for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = dynamic_cast<TQelDataWindow*>(top);
            if (dialog == nullptr || !dialog->isVisible()) continue;
            auto* flow = dynamic_cast<TQelDataWindowEditing*>(dialog->Flow);
            if (flow == nullptr || !flow->DialogRun()) continue;
            record = dialog->MainTable()->FieldByName("Name")->AsString();
            if (ok)
              flow->EndDialog();
            else
              dialog->close();
          }
        },
        Qt::QueuedConnection);
    EXPECT_EQ(eval("StarteDialog('Kunden.Kunden', 3)"), ok ? "I:1" : "I:2");
    EXPECT_EQ(record, "Kunden 3");
  }
  // The host error reaches the program as the language's error.
  const std::string unknown = eval("StarteDialog('Nix', 1)");
  EXPECT_NE(unknown.find("Formular \"Nix\" nicht gefunden"), std::string::npos) << unknown;
  EXPECT_TRUE(answers.Asked().empty());
}

// The member as the language calls it: the answer, the status and the
// host's error of an unknown form, and of a form whose window cannot be
// made, which is told to the user.
TEST_F(LinkedWindowsTest, TheDialogMemberAnswersTwoForAnUnknownFormAndAfterAnError) {
  ScopedMessageAnswers answers;
  TQelHostLibrary& host = frame->ObjectModel()->Host();
  const auto call = [&](const std::u16string& form, int16_t& status) {
    TUserStackBuilder stack;
    stack.NewFrame();
    stack.PushInt64(-1);
    stack.PushInt64(frame->ObjectModel()->GlobalObject());
    stack.PushText(form);
    stack.PushInt64(1);
    status = 99;
    host.CallHostFunction(0, 12, status, &stack, true);
    return stack.Entry(0)->Integer;
  };
  int16_t status = 0;
  EXPECT_EQ(call(u"Nix", status), 2);
  EXPECT_EQ(status, -135);
  EXPECT_EQ(host.HostErrorNumber(), 135);
  EXPECT_EQ(hvWideToUtf8(host.HostErrorText()), "Formular \"Nix\" nicht gefunden");
  EXPECT_TRUE(answers.Asked().empty());

  // The form's file is gone: its window cannot be made.
  auto* form = dynamic_cast<TQelProjectForm*>(frame->Project()->FindElementByQualifiedName("Kunden.Kunden"));
  ASSERT_NE(form, nullptr);
  const std::string file = form->FileName;
  std::filesystem::rename(file, file + ".weg");
  const int64_t answer = call(u"Kunden.Kunden", status);
  std::filesystem::rename(file + ".weg", file);
  EXPECT_EQ(answer, 2);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(host.HostErrorNumber(), 0);
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].text.toStdString(),
            "Cannot execute the dialog Kunden.Kunden: Formular kann nicht geöffnet werden.");
  EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Fehler");
  EXPECT_EQ(answers.Asked()[0].icon, miError);
  EXPECT_TRUE(DataWindows().empty());
}

}  // namespace
