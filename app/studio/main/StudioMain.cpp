// The design environment's program entry: the engine interface, the
// application object, the frame and its start-up over the command line's
// project, then the message loop.
//
// With VLN_STUDIO_TEST_HOOK naming a folder (tests only) the program takes
// the fixed look of the window tests, answers message boxes itself (each
// written to "messages.txt" there, dialogs cancelled), and once started
// writes the widget tree ("tree.txt"), the menus ("menus.txt"), the tool
// bars ("toolbars.txt"), a screenshot without the hints ("frame.png") and
// closes the frame.  With VLN_STUDIO_TEST_TABLE naming a table it then
// opens that table's window, writes its column headers ("table.txt") and,
// with VLN_STUDIO_TEST_TABLE_MOVE set, drags the first column behind the
// second before closing the window.
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolBar>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/designers/datamodel/DataModelWindows.h"
#include "app/designers/table/VlnPwdDlg.h"
#include "app/designers/tools/VlnTableTools.h"
#include "app/designers/table/VlnTableDesigns.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelDataGrid.h"
#include "app/designers/form/QelFormEditorFactory.h"
#include "app/designers/module/QelModuleEditors.h"
#include "app/forms/window/QelDataWindowFrame.h"
#include "app/forms/window/QelTableWindow.h"
#include "app/reports/designer/QelFrameReportDesigners.h"
#include "app/reports/designer/ReportDesignerSettings.h"
#include "app/reports/run/QelFrameReportRuns.h"
#include "app/ui/QelApplication.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/testsupport/UiTestEnvironment.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "engine/api/VlnEngineApi.h"

namespace {

// "menu|item|visible|enabled", sub-menus indented by their path.
void DumpMenu(std::ofstream& out, const std::string& path, const QMenu* menu) {
  for (const QAction* item : menu->actions()) {
    const std::string text = item->isSeparator() ? std::string("-") : item->text().toStdString();
    out << path << "|" << text << "|" << (item->isVisible() ? "visible" : "hidden") << "|"
        << (item->isEnabled() ? "enabled" : "disabled") << "\n";
    if (item->menu() != nullptr) DumpMenu(out, path + "/" + text, item->menu());
  }
}

class TestHook {
 public:
  explicit TestHook(std::string folder) : folder_(std::move(folder)) {
    SetQelMessageAnswerer([this](const TQelMessageRequest& r) {
      Append(r.caption + "|" + r.text);
      return static_cast<int>(r.buttons == mbYesNo || r.buttons == mbYesNoCancel ? idNo
                              : r.buttons == mbOK                               ? idOK
                                                                                : idCancel);
    });
    SetQelDialogAnswerer(
        [this](QDialog& dialog) { Append(QStringLiteral("dialog|") + QString::fromLatin1(dialog.metaObject()->className())); });
  }
  void Started(TQelFrame& frame) {
    frame.resize(800, 600);
    QCoreApplication::processEvents();
    std::ofstream(folder_ + "/tree.txt") << DumpWidgetTree(&frame);
    {
      std::ofstream menus(folder_ + "/menus.txt");
      for (const QAction* top : frame.menuBar()->actions()) {
        menus << top->text().toStdString() << "|" << (top->isVisible() ? "visible" : "hidden") << "\n";
        if (top->menu() != nullptr) DumpMenu(menus, top->text().toStdString(), top->menu());
      }
    }
    {
      std::ofstream bars(folder_ + "/toolbars.txt");
      for (const QToolBar* bar : {frame.FrameToolBar(), frame.DebugToolBar()}) {
        bars << bar->objectName().toStdString() << "|" << (bar->isVisible() ? "visible" : "hidden") << "\n";
        for (const QAction* a : bar->actions())
          bars << "  " << a->objectName().toStdString() << "|" << (a->isEnabled() ? "enabled" : "disabled") << "\n";
      }
    }
    std::ofstream(folder_ + "/state.txt") << "UserMode=" << int(frame.UserMode) << "\nNoDesign=" << int(frame.NoDesign)
                                           << "\nProjectOpen=" << int(frame.ProjectOpen) << "\n";
    // The hints name the run's folders: the picture is taken without them.
    frame.HintsEdit()->clear();
    QCoreApplication::processEvents();
    frame.grab().toImage().convertToFormat(QImage::Format_RGB32).save(QString::fromStdString(folder_ + "/frame.png"));
    WorkTableWindow(frame);
  }

  void WorkTableWindow(TQelFrame& frame) {
    const char* table = std::getenv("VLN_STUDIO_TEST_TABLE");
    if (table == nullptr || *table == '\0') return;
    auto* window = dynamic_cast<TQelTableWindow*>(frame.OpenElementWindow(table, 3, 0));
    std::ofstream out(folder_ + "/table.txt");
    if (window == nullptr || window->QelDataGrid() == nullptr) {
      out << "no table window\n";
      return;
    }
    TQelGridTableModel* model = window->QelDataGrid()->Model();
    for (int i = 0; i < model->ColumnCount(); ++i)
      out << model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString().toStdString() << "\n";
    const char* move = std::getenv("VLN_STUDIO_TEST_TABLE_MOVE");
    if (move != nullptr && *move != '\0') window->QelDataGrid()->View()->horizontalHeader()->moveSection(0, 1);
    frame.CloseWindow(window);
    QCoreApplication::processEvents();
  }

 private:
  void Append(const QString& line) { std::ofstream(folder_ + "/messages.txt", std::ios::app) << line.toStdString() << "\n"; }
  std::string folder_;
};

}  // namespace

int main(int argc, char** argv) {
  const char* hookFolder = std::getenv("VLN_STUDIO_TEST_HOOK");
  const bool testing = hookFolder != nullptr && *hookFolder != '\0';
  if (testing) PrepareUiTestEnvironment();
  VlnStartEngineInterface();
  int result = 0;
  {
    TQelApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("VorlaneDB Studio 4"));
    std::unique_ptr<TestHook> hook;
    if (testing) {
      ApplyUiTestLook(app);
      hook = std::make_unique<TestHook>(hookFolder);
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    // The form controls: their classes, the form units from the screen.
    QelStartControls();
    // Protected tables of databases without their own password handler ask
    // the user; the prompt is the components' default handler.
    InstallPasswordRequester();
    auto frame = std::make_unique<TQelDataWindowFrame>();
    frame->SetReportRuns(&QelFrameReportRuns());
    SetQelReportDesigners(&QelFrameReportDesigners());
    SetQelSourceEditors(&QelModuleEditors());
    SetQelFormEditors(&QelFormEditorFactory());
    QelSetTableDesigns(&VlnTableDesigns());
    QelSetDataModelWindows(&DataModelWindows());
    // The data windows' database tools; their statistics and usage windows
    // live until the program ends.
    auto tableTools = std::make_unique<TVlnTableTools>();
    QelSetTableTools(tableTools.get());
    // Started from the loop, as the posted start-up message does.
    QTimer::singleShot(0, frame.get(), [&] {
      // The report designer's defaults, written at every start; a settings
      // file that cannot be written leaves the designer its own defaults.
      SaveReportDesignerDefaults(frame->UserSettingsFileName());
      frame->Startup(arguments);
      if (hook) {
        QTimer::singleShot(0, frame.get(), [&] {
          hook->Started(*frame);
          frame->close();
          QCoreApplication::quit();
        });
      }
    });
    result = app.exec();
    frame.reset();
    SetQelReportDesigners(nullptr);
    SetQelSourceEditors(nullptr);
    SetQelFormEditors(nullptr);
    QelSetTableDesigns(nullptr);
    QelSetDataModelWindows(nullptr);
    QelSetTableTools(nullptr);
    tableTools.reset();
    UninstallPasswordRequester();
    QelStopControls();
  }
  VlnEndEngineInterface();
  return result;
}
