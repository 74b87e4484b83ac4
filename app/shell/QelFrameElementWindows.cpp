// The element windows of the frame: their keys (kind, element name, design
// flag), finding an open one again, creating one per element kind, their
// captions, moving their bars into the frame and closing one, all or those
// of a table.
//
// The frame keeps no list of its own: the workspace's child windows are the
// list, so a window that closed itself is gone from every walk at once.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/QelFrame.h"
#include "app/shell/QelDataModelWindows.h"
#include "app/shell/QelReportDesigners.h"
#include "app/shell/QelSourceEditors.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/QelStandardForm.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/job/QelJobForm.h"
#include "app/shell/job/QelSourceEditor.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/model/QelTextFolding.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/QelUpdateLock.h"
#include "foundation/hvCodePage.h"

namespace {

void ElementError(QWidget* parent, const std::string& name, const QString& reason) {
  QelMessageBox(
      parent, QStringLiteral("Projektelement '%1' kann nicht geöffnet werden - %2").arg(QelAnsiToQString(name), reason),
      QStringLiteral("Fehler"), mbOK, miError);
}

// The table's base name of a component: upper-case file name without
// folder and ".dat".
std::string TableBaseName(const std::string& fileName) {
  std::string name = fileName.substr(fileName.find_last_of("/\\") + 1);
  if (name.size() > 4 && QelSameText(name.substr(name.size() - 4), ".dat")) name.resize(name.size() - 4);
  return name;
}

}  // namespace

QString TQelFrame::GetWindowCaption(const std::string& name, int32_t kind, uint8_t designFlag) {
  QString caption;
  if (kind == 0) {
    caption = QStringLiteral("Datenmodell");
  } else if (kind == 2 || kind == 3) {
    // Upper case as the 8-bit text knows it, not as the locale does.
    std::string upper = name;
    for (char& c : upper) {
      const unsigned char b = static_cast<unsigned char>(c);
      for (int u = 0; u < 256; ++u)
        if (QelFoldChar(static_cast<unsigned char>(u)) == b && u != b) {
          c = static_cast<char>(u);
          break;
        }
    }
    caption = QelAnsiToQString(upper);
  } else {
    caption = QelAnsiToQString(name);
  }
  if (designFlag != 0) caption += QStringLiteral(" [Entwurf]");
  return caption;
}

TQelStandardForm* TQelFrame::FindWindow(const std::string& name, int32_t kind, uint8_t designFlag) const {
  for (QWidget* child : Children()) {
    auto* window = qobject_cast<TQelStandardForm*>(child);
    if (window != nullptr && window->WindowKind == kind && window->EditorFlag == designFlag &&
        QelSameText(window->ElementName, name))
      return window;
  }
  return nullptr;
}

TQelStandardForm* TQelFrame::FindWindowByCaption(const QString& caption) const {
  for (QWidget* child : Children()) {
    auto* window = qobject_cast<TQelStandardForm*>(child);
    if (window != nullptr && window->windowTitle().compare(caption, Qt::CaseInsensitive) == 0) return window;
  }
  return nullptr;
}

TQelStandardForm* TQelFrame::OpenElementWindow(const std::string& name, int32_t kind, uint8_t designFlag) {
  TQelStandardForm* window = FindWindow(name, kind, designFlag);
  if (window == nullptr) window = CreateElementWindow(name, kind, designFlag);
  if (window != nullptr) ShowWindowTab(window);
  return window;
}

bool TQelFrame::ElementKindBuilt(int32_t kind, uint8_t designFlag) const {
  if (kind == 6 && designFlag != 0) return true;
  return kind == 7 && designFlag != 0 && QelReportDesigners() != nullptr;
}

TQelStandardForm* TQelFrame::FindReportEditor() const {
  for (int i = 0; i < GetWindowCount(); ++i) {
    TQelStandardForm* window = GetWindow(i);
    if (window != nullptr && window->WindowKind == 7 && window->EditorFlag != 0) return window;
  }
  return nullptr;
}

TQelStandardForm* TQelFrame::MakeElementWindow(const std::string& name, int32_t kind, uint8_t designFlag) {
  if (kind == 0 && QelDataModelWindows() != nullptr && project_)
    return QelDataModelWindows()->CreateDataModelWindow(*this);
  // The report designer, one at a time, when the program installed it.
  if (kind == 7 && designFlag != 0 && QelReportDesigners() != nullptr && project_) {
    auto* report = dynamic_cast<TQelProjectReport*>(project_->FindElementByQualifiedName(name));
    std::error_code error;
    if (report == nullptr || !std::filesystem::is_regular_file(hvAnsiToUtf8(report->FileName), error)) return nullptr;
    if (QPointer<TQelStandardForm> open = FindReportEditor()) {
      const QString question =
          QStringLiteral("Es ist nicht möglich mehrere Berichte gleichzeitig zu bearbeiten.\r\nSoll der Editor für %1 "
                         "jetzt geschlossen werden?")
              .arg(QelAnsiToQString(open->ElementName));
      if (QelMessageBox(this, question, QStringLiteral("Bestätigen"), mbYesNo, miQuestion) != idYes) return nullptr;
      if (!CloseWindow(open)) return nullptr;
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return QelReportDesigners()->CreateReportDesigner(*this, *report);
  }
  // Module windows come from the designers when the program installed them.
  IQelSourceEditors* editors = QelSourceEditors();
  if ((kind == 5 || kind == 9) && editors != nullptr && project_) {
    TQelProjectElement* element = project_->FindElementByQualifiedName(name);
    // A form's module is named after its form: "table.form.module".
    const size_t dot = name.rfind('.');
    if (element == nullptr && kind == 9 && dot != std::string::npos) {
      if (auto* form = dynamic_cast<TQelProjectForm*>(project_->FindElementByQualifiedName(name.substr(0, dot))))
        element = &form->GetModule();
    }
    if (element != nullptr) return editors->CreateModuleWindow(*this, *element, kind);
  }
  if (kind == 6 && designFlag != 0 && project_) return MakeJobWindow(name);
  return nullptr;
}

TQelStandardForm* TQelFrame::MakeJobWindow(const std::string& name) {
  auto* job = dynamic_cast<TQelProjectJob*>(project_->FindElementByQualifiedName(name));
  if (job == nullptr) return nullptr;
  auto window = std::make_unique<TQelJobForm>();
  window->SetProject(project_.get());
  window->SetRunEvent([this](TQelJobForm& sender, TVlnEasyModule* module, bool /*debug*/, bool preview) {
    // With its own module the window debugs the job into the preview.
    if (module == nullptr)
      RunElement(sender.ElementName, nullptr, false, preview ? 2 : 0);
    else
      RunElement(sender.ElementName, module, true, 2);
  });
  window->SetElementName(name);
  window->SetJobFileName(job->FileName);
  std::vector<TQelTableComponent*> tables;
  for (const auto& table : openTables_) tables.push_back(table.get());
  window->SetTables(tables);
  window->SetScripting(scripting_.get());
  window->LoadJob();
  if (IQelSourceEditors* editors = QelSourceEditors()) editors->ConnectJobEditor(*this, *window);
  window->SetEditorFont(EditorFontName, EditorFontSize, EditorTabWidth);
  window->SetPrintFont(JobFontName, JobFontSize);
  window->SetPrintFontEvent([this](TQelJobForm& sender) {
    JobFontName = sender.PrintFontName();
    JobFontSize = sender.PrintFontSize();
  });
  // The job's text is compiled when it runs: compiling here only says yes.
  window->SetCompileEvent([](TQelJobForm&, bool& success) { success = true; });
  TQelTableComponent* source = job->Family != nullptr ? FindOpenTable(job->Family->Name) : nullptr;
  if (source != nullptr && source->Active()) window->SetPrimaryTable(CloneTableComponent(*source));
  window->setWindowTitle(GetWindowCaption(name, 6, 1));
  return window.release();
}

void TQelFrame::EditorOptionsChanged(const std::string& fontName, int32_t fontSize, int32_t tabWidth) {
  EditorFontName = fontName;
  EditorFontSize = fontSize;
  EditorTabWidth = tabWidth;
  IQelSourceEditors* editors = QelSourceEditors();
  for (QWidget* child : Children()) {
    if (auto* job = dynamic_cast<TQelJobForm*>(child))
      job->SetEditorFont(fontName, fontSize, tabWidth);
    else if (auto* window = qobject_cast<TQelStandardForm*>(child); window != nullptr && editors != nullptr)
      editors->SetEditorFont(*window, fontName, fontSize, tabWidth);
  }
}

TQelStandardForm* TQelFrame::CreateElementWindow(const std::string& name, int32_t kind, uint8_t designFlag) {
  if (projectWindow_->FindNodeByName(QelAnsiToQString(name), kind) == nullptr) {
    ElementError(this, name, QStringLiteral("Projektknoten kann nicht gefunden werden"));
    return nullptr;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TQelUpdateLock lock;
  TQelStandardForm* window = nullptr;
  try {
    // The job preview's key (kind 6 without design) and the report preview's
    // are made by their runs, never here.
    const bool known = kind == 0 || kind == 3 || kind == 4 || kind == 5 || kind == 9 ||
                       ((kind == 6 || kind == 7) && designFlag != 0);
    if (known) {
      window = MakeElementWindow(name, kind, designFlag);
      // The window classes of the kinds not built yet say so.
      if (window == nullptr && !ElementKindBuilt(kind, designFlag))
        ElementError(this, name, QStringLiteral("Diese Funktion ist noch nicht verfügbar"));
    }
    if (window != nullptr) {
      window->WindowKind = kind;
      window->ElementName = name;
      window->EditorFlag = designFlag;
      ShowChildWindow(window);
      StartElementWindow(*window);
    }
  } catch (const std::exception& e) {
    if (!(kind == 4 && window != nullptr)) ElementError(this, name, QString::fromUtf8(e.what()));
    delete window;
    window = nullptr;
  }
  QApplication::restoreOverrideCursor();
  return window;
}

void TQelFrame::SwitchWindowBars(TQelStandardForm* window) {
  if (window == barsWindow_) return;
  if (barsWindow_) {
    DockToolBar(barsWindow_, false);
    DockStatusBar(barsWindow_, false);
  }
  if (window != nullptr) {
    DockToolBar(window, true);
    DockStatusBar(window, true);
  }
  barsWindow_ = window;
  const int tab = GetWindowTabIndex(window);
  if (tab >= 0 && frameTabs_->currentIndex() != tab) {
    const QSignalBlocker block(frameTabs_);
    frameTabs_->setCurrentIndex(tab);
  }
}

bool TQelFrame::CloseWindow(TQelStandardForm* window) {
  if (window == nullptr) return true;
  QPointer<TQelStandardForm> alive(window);
  // The window asks itself and the frame in its close event; a refusal
  // leaves it open.
  const bool closed = window->close();
  return closed || alive.isNull();
}

bool TQelFrame::CloseAllWindows() {
  const uint8_t wasClosingAll = ClosingAll;
  ClosingAll = 1;
  TQelUpdateLock lock;
  bool all = true;
  size_t position = 0;
  for (;;) {
    const std::vector<QWidget*> children = Children();
    if (position >= children.size()) break;
    auto* window = qobject_cast<TQelStandardForm*>(children[position]);
    if (window == nullptr) {
      ++position;
      continue;
    }
    // A kind-10 window stays open and the walk goes on behind it.  (Going
    // back to position 1 each time, as for one standing first, would walk
    // forever once a second one stands there.)
    if (window->WindowKind == 10) {
      ++position;
      continue;
    }
    if (!CloseWindow(window)) {
      all = false;
      break;
    }
    // The closed window leaves the workspace when its sub-window goes.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  ClosingAll = wasClosingAll;
  return all;
}

bool TQelFrame::CloseTableWindows(const std::string& tableName) {
  std::vector<const VlnDataSet::TVlnTable*> tables;
  for (const auto& table : openTables_)
    if (QelSameText(TableBaseName(table->FileName), tableName)) tables.push_back(table.get());
  const std::vector<QWidget*> children = Children();
  bool asked = false;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    QPointer<TQelStandardForm> window = qobject_cast<TQelStandardForm*>(*it);
    if (window.isNull()) continue;
    bool uses = false;
    for (const VlnDataSet::TVlnTable* table : tables)
      if (window->UsesTable(table)) uses = true;
    if (!uses) continue;
    if (!asked) {
      asked = true;
      if (QelMessageBox(this,
                        QStringLiteral("Zum Restrukturieren müssen alle Fenster der Tabelle geschlossen sein. Fenster "
                                       "schließen?"),
                        QCoreApplication::applicationName(), mbOKCancel, miQuestion) != idOK)
        return false;
    }
    // The table would be restructured in use: a refusal ends the walk.
    if (!CloseWindow(window)) return false;
    QCoreApplication::processEvents();
  }
  return true;
}

bool TQelFrame::CloseTableAndElementWindows(const std::string& tableName, bool formsOnly) {
  bool result = true;
  auto closeOne = [&](TQelStandardForm* window) {
    if (window == nullptr) return true;
    try {
      result = CloseWindow(window);
    } catch (const std::exception&) {
      result = false;
    }
    QCoreApplication::processEvents();
    return result;
  };
  if (!closeOne(FindWindow(tableName, 3, 0))) return false;
  if (!project_) return result;
  TQelProjectFamily* family = project_->FindFamilyByName(tableName);
  if (family == nullptr) return result;
  for (int i = 0; i < family->GetElementCount(); ++i) {
    const TQelProjectElement& element = family->GetElement(i);
    const int kind = dynamic_cast<const TQelProjectForm*>(&element)     ? 4
                     : dynamic_cast<const TQelProjectModule*>(&element) ? 5
                     : dynamic_cast<const TQelProjectJob*>(&element)    ? 6
                     : dynamic_cast<const TQelProjectReport*>(&element) ? 7
                                                                         : -1;
    if (kind < 4 || (formsOnly && kind != 4)) continue;
    const std::string name = family->Name + "." + element.Name;
    TQelStandardForm* window = FindWindow(name, kind, 0);
    if (window == nullptr) {
      window = FindWindow(name, kind, 1);
      if (window != nullptr) ShowWindowTab(window);
    }
    if (!closeOne(window)) return false;
  }
  return result;
}

void TQelFrame::AllowDataWindowsToClose() {
  // The frame that makes data windows knows their class.
}
