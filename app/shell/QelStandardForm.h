// The base of every window the frame opens for a project element (data and
// table windows, editors, previews, the data model window).
//
// A window is identified by its kind, element name and editor flag; the
// frame learns of its life through seven event slots, and asks it through
// virtual hooks for its own bars, window menu, modified state and saved
// placement.  Windows are created hidden (the frame shows them), and a
// window that closes is always destroyed, whether it closes itself or its
// sub-window of the workspace is closed.  In the workspace the placement is
// the sub-window's; a window of its own places itself.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/model/QelFileBytes.h"
#include "app/shell/model/QelFormConfiguration.h"

class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;
class TQelCommandTarget;
namespace VlnDataSet {
class TVlnTable;
}

class TQelStandardForm : public QWidget {
  Q_OBJECT

 public:
  using TNotifyEvent = std::function<void(TQelStandardForm* sender)>;
  using TCloseQueryEvent = std::function<void(TQelStandardForm* sender, bool& canClose)>;
  using TShowSourceLineEvent =
      std::function<void(TQelStandardForm* sender, const std::string& fileName, int line, int column)>;

  // A parent makes the window embedded in it (as the form designer embeds
  // data windows); without one it is a window of its own until the frame
  // puts it into the workspace.
  explicit TQelStandardForm(QWidget* parent = nullptr);
  ~TQelStandardForm() override;

  int32_t WindowKind = 0;
  std::string ElementName;  // Windows-1252
  uint8_t EditorFlag = 0;
  uint8_t UserModeFlag = 0;

  TShowSourceLineEvent OnShowSourceLine;
  TNotifyEvent OnFrameActivate;
  TNotifyEvent OnFrameClose;
  TCloseQueryEvent OnFrameCloseQuery;
  TNotifyEvent OnFrameDeactivate;
  TNotifyEvent OnFrameDestroy;
  TNotifyEvent OnFrameShow;

  virtual QStatusBar* GetStatusBar() { return nullptr; }
  virtual QToolBar* GetToolBar() { return nullptr; }
  virtual bool IsModified() { return false; }
  virtual void SetUserMode(uint8_t userMode) { UserModeFlag = userMode; }
  virtual void EditorHook() {}
  virtual QMenu* GetWindowMenu() { return nullptr; }
  // The window's own main menu, merged into the frame's by the menus'
  // group indexes (the "GroupIndex" property of each top-level action).
  virtual QMenuBar* GetMenuBar() { return nullptr; }
  virtual bool UsesTable(const VlnDataSet::TVlnTable* /*table*/) { return false; }
  virtual void Save() {}
  virtual std::unique_ptr<TQelFormConfiguration> CreateConfiguration();
  virtual void SaveConfiguration(TQelFormConfiguration& configuration, uint8_t openFlag);
  // A missing configuration (null) changes nothing.
  virtual void ApplyConfiguration(const TQelFormConfiguration* configuration);

  // The language object of the window (empty element name) or of its
  // control of that name; 0 when it has none.
  virtual int32_t FindScriptObject(const std::string& /*elementName*/) { return 0; }
  // What the host library's data-window commands act on; none but for a
  // data window.
  virtual TQelCommandTarget* CommandTarget() { return nullptr; }

  // Whether the window may close; the base allows it.
  virtual bool CloseQuery() { return true; }
  // Whether the window has closed and only waits for its sub-window to go.
  bool IsClosing() const { return closing_; }

  // Gives the window the input focus when it is visible and enabled.
  void FocusWindow();

  // The workspace's sub-window holding this window, or null.
  QMdiSubWindow* SubWindow() const;
  // The widget whose geometry and state are the window's placement.
  QWidget* PlacementWidget() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void WatchSubWindow();
  void SubWindowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState);

  QPointer<QMdiSubWindow> watched_;
  bool closing_ = false;
};
