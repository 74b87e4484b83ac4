// The runtime's program entry: the bound project block, the start-up call,
// the application object with the runtime frame, the posted start-up and
// the message loop.
//
// With VLN_RUNTIME_TEST_HOOK naming a folder (tests only) the runtime takes
// the fixed look of the window tests, answers message boxes itself and
// writes each box to "messages.txt" there (dialogs get the passwords of
// VLN_RUNTIME_TEST_PASSWORDS, separated by "|", then are cancelled); once
// the project is open it writes the widget tree ("tree.txt") and a
// screenshot ("frame.png"), the state of its table components
// ("tables.txt") and closes the frame.  Before that it chooses the menu
// items of VLN_RUNTIME_TEST_CLICKS ("menu|item", separated by ";") and
// lists the frame's windows ("windows.txt": kind, name, the active one
// marked).  With VLN_RUNTIME_TEST_STEPS set as well, it runs the step
// script of standard input (RuntimeStepRunner.h) before those files.
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/reports/run/QelFrameReportRuns.h"
#include "app/runtime/QelBoundMarker.h"
#include "app/runtime/QelRuntimeFrame.h"
#include "app/runtime/QelRuntimeStartup.h"
#include "app/runtime/main/RuntimeStepRunner.h"
#include "app/shell/QelKeyState.h"
#include "app/shell/QelPasswordDialogs.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/QelStandardForm.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/model/QelBoundBlock.h"
#include "app/designers/table/VlnPwdDlg.h"
#include "app/designers/tools/VlnTableTools.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/ui/QelApplication.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/testsupport/UiTestEnvironment.h"
#include "app/ui/testsupport/WidgetTreeDump.h"

namespace {

struct TBoundArea {
  char marker[kQelBoundMarkerSize];
  uint8_t block[kQelBoundBlockSize];
};

// "Einkauf.VLN", user mode 2, no password, key 0 (stored with the mask).
constexpr TBoundArea InitialArea() {
  TBoundArea area{};
  for (size_t i = 0; i < kQelBoundMarkerSize; ++i) area.marker[i] = kQelBoundMarker[i];
  const char name[] = "Einkauf.VLN";
  for (size_t i = 0; i + 1 < sizeof name; ++i) area.block[i] = static_cast<uint8_t>(name[i]);
  area.block[256] = 2;
  const uint32_t storedKey = VLN_BIND_MASK;
  for (int i = 0; i < 4; ++i) area.block[519 + i] = static_cast<uint8_t>(storedKey >> (8 * i));
  return area;
}

}  // namespace

// Written by the bind tool in the executable's file; the program only reads it.
__attribute__((section(".vlnbound"), used)) TBoundArea VlnBoundArea = InitialArea();

namespace {

TQelBoundBlock ReadBoundBlock() {
  // The compiler must not fold the initial values in: the file's bytes count.
  const volatile uint8_t* source = VlnBoundArea.block;
  uint8_t bytes[kQelBoundBlockSize];
  for (size_t i = 0; i < kQelBoundBlockSize; ++i) bytes[i] = source[i];
  return TQelBoundBlock::Decode(bytes, VLN_BIND_MASK);
}

class TestHook {
 public:
  explicit TestHook(std::string folder) : folder_(std::move(folder)) {
    if (const char* p = std::getenv("VLN_RUNTIME_TEST_PASSWORDS")) passwords_ = QString::fromUtf8(p).split('|');
    SetQelMessageAnswerer([this](const TQelMessageRequest& r) {
      Append("messages.txt", r.caption + "|" + r.text);
      if (int answer = 0; steps != nullptr && steps->TakeAnswer(answer)) return answer;
      return static_cast<int>(r.buttons == mbYesNo || r.buttons == mbYesNoCancel ? idNo
                              : r.buttons == mbOK                               ? idOK
                                                                                : idCancel);
    });
    SetQelDialogAnswerer([this](QDialog& dialog) {
      Append("messages.txt", QStringLiteral("dialog|") + QString::fromLatin1(dialog.metaObject()->className()));
      if (passwords_.isEmpty()) return;
      const QString password = passwords_.takeFirst();
      if (auto* d = qobject_cast<TQelPasswordInputDialog*>(&dialog)) {
        d->PasswordEdit()->setText(password.section(';', 0, 0));
        d->KeyEdit()->setText(password.section(';', 1));
        d->accept();
      } else if (auto* a = qobject_cast<TQelAdministratorPasswordDialog*>(&dialog)) {
        a->PasswordEdit()->setText(password);
        a->accept();
      }
    });
  }
  // Where the step script's answers come from, while it runs.
  TRuntimeStepRunner* steps = nullptr;
  const std::string& Folder() const { return folder_; }

  void ProjectOpen(QMainWindow& frame) {
    frame.resize(640, 480);
    QCoreApplication::processEvents();
    if (const char* clicks = std::getenv("VLN_RUNTIME_TEST_CLICKS")) {
      for (const QString& click : QString::fromUtf8(clicks).split(';', Qt::SkipEmptyParts)) {
        for (QAction* top : frame.menuBar()->actions()) {
          if (top->menu() == nullptr || top->text() != click.section('|', 0, 0)) continue;
          for (QAction* item : top->menu()->actions())
            if (item->text() == click.section('|', 1)) item->trigger();
        }
        QCoreApplication::processEvents();
      }
    }
  }
  void WriteFiles(QMainWindow& frame) {
    {
      auto& f = static_cast<TQelRuntimeFrame&>(frame);
      std::ofstream windows(folder_ + "/windows.txt");
      for (QWidget* child : f.Children()) {
        auto* window = static_cast<TQelStandardForm*>(child);
        windows << window->WindowKind << "|" << window->ElementName << "|"
                << (child == f.ActiveChild() ? "active" : "") << "\n";
      }
    }
    std::ofstream(folder_ + "/tree.txt") << DumpWidgetTree(&frame);
    {
      const TQelFrame& f = static_cast<TQelFrame&>(frame);
      std::ofstream state(folder_ + "/state.txt");
      state << "UserMode=" << int(f.UserMode) << "\n";
      for (const QAction* action : f.WindowArrangeActions())
        state << action->text().toStdString() << "=" << (action->isVisible() && action->isEnabled() ? "on" : "off")
              << "\n";
    }
    {
      // The project tree: one line per node, indented, "text|type".
      std::ofstream nodes(folder_ + "/nodes.txt");
      const TQelProjectWindow* window = static_cast<TQelFrame&>(frame).ProjectWindow();
      if (window->Tree() != nullptr)
      for (QTreeWidgetItemIterator it(window->Tree()); *it != nullptr; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p != nullptr; p = p->parent()) ++depth;
        nodes << std::string(static_cast<size_t>(depth) * 2, ' ') << (*it)->text(0).toStdString() << "|"
              << TQelProjectWindow::GetNodeType(*it) << "\n";
      }
    }
    {
      // The frame's table components: "name|open|records|password", the
      // last telling only whether the project holds a password for it.
      const TQelFrame& f = static_cast<TQelFrame&>(frame);
      std::ofstream tables(folder_ + "/tables.txt");
      for (size_t i = 0; i < f.OpenTables().size(); ++i) {
        TQelTableComponent* table = f.OpenTables()[i].get();
        const TQelProjectFamily* family =
            static_cast<int>(i) < f.Project()->GetFamilyCount() ? &f.Project()->GetFamily(static_cast<int>(i)) : nullptr;
        const bool active = table->Active();
        tables << table->Name() << "|" << (active ? "open" : "closed") << "|"
               << (active ? table->RecordCount() : 0) << "|"
               << (family != nullptr && !family->GetPassword().empty() ? "stored" : "none") << "\n";
      }
    }
    std::ofstream(folder_ + "/hints.txt") << static_cast<TQelFrame&>(frame).HintsEdit()->toPlainText().toStdString();
    // Menu items are no widgets: one line each, "menu|caption|tag|visible".
    std::ofstream menus(folder_ + "/menus.txt");
    for (QAction* top : frame.menuBar()->actions()) {
      if (top->menu() == nullptr) continue;
      for (QAction* item : top->menu()->actions())
        menus << top->text().toStdString() << "|" << (item->isSeparator() ? std::string("-") : item->text().toStdString())
              << "|" << item->data().toInt() << "|" << (item->isVisible() ? "visible" : "hidden") << "\n";
    }
    frame.grab().toImage().convertToFormat(QImage::Format_RGB32).save(QString::fromStdString(folder_ + "/frame.png"));
  }

 private:
  void Append(const char* file, const QString& line) {
    std::ofstream(folder_ + "/" + file, std::ios::app) << line.toStdString() << "\n";
  }
  std::string folder_;
  QStringList passwords_;
};

}  // namespace

int main(int argc, char** argv) {
  const char* hookFolder = std::getenv("VLN_RUNTIME_TEST_HOOK");
  const bool testing = hookFolder != nullptr && *hookFolder != '\0';
  if (testing) PrepareUiTestEnvironment();
  TQelRuntimeStartup startup;
  int result = 0;
  {
    TQelApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("VorlaneDB Studio Runtime Kernel"));
    std::unique_ptr<TestHook> hook;
    std::unique_ptr<TRuntimeStepRunner> steps;
    if (testing) {
      ApplyUiTestLook(app);
      hook = std::make_unique<TestHook>(hookFolder);
    }
    app.setQuitOnLastWindowClosed(true);
    // The form controls: their classes, the form units from the screen
    // (and the sound player behind the language's PlaySound).
    QelStartControls();
    // The language's TestKeys looks at the keys the program's windows get.
    TQelKeyState keys;
    // Protected tables of databases without their own password handler ask
    // the user; the prompt is the components' default handler.
    InstallPasswordRequester();
    auto frame = std::make_unique<TQelRuntimeFrame>(ReadBoundBlock());
    frame->SetReportRuns(&QelFrameReportRuns());
    // The data windows' database tools; their statistics and usage windows
    // live until the program ends.
    auto tableTools = std::make_unique<TVlnTableTools>();
    QelSetTableTools(tableTools.get());
    QTimer::singleShot(0, frame.get(), [&] {
      if (!frame->Startup()) {
        QCoreApplication::exit(1);
        return;
      }
      if (hook) {
        QTimer::singleShot(0, frame.get(), [&] {
          hook->ProjectOpen(*frame);
          const auto finish = [&] {
            hook->WriteFiles(*frame);
            // Closing the frame ends the loop.  A frame that refuses (a
            // record it cannot write) would keep the run going with windows
            // that must not outlive it: the run ends with 1 right here.
            if (!frame->close()) {
              std::fflush(stdout);
              std::_Exit(1);
            }
          };
          const char* stepping = std::getenv("VLN_RUNTIME_TEST_STEPS");
          if (stepping == nullptr || *stepping == '\0') {
            finish();
            return;
          }
          steps = std::make_unique<TRuntimeStepRunner>(*frame, hook->Folder(), finish);
          hook->steps = steps.get();
          steps->Start();
        });
      }
    });
    result = app.exec();
    if (hook) hook->steps = nullptr;
    frame.reset();
    QelSetTableTools(nullptr);
    tableTools.reset();
    UninstallPasswordRequester();
    QelStopControls();
  }
  return result;
}
