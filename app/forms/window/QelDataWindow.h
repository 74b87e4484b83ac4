// The data window: one form of the project over one table.  It owns its
// table component, the form model read from the form file, the window
// module in which the form's formulas, conditions and event procedures run,
// and the list of controls the factory built from the form (not the
// controls themselves: they are its Qt children, and their elements belong
// to the form model).
//
// Everything beyond its own table it asks of its host through the event
// fields, which the frame installs; an event that is not installed is
// skipped.  Invariants:
// - Every control of the control list carries its element (the form
//   model's) and is a child of the window; deleted controls are parked
//   ("_Deleted_", top -10000, hidden) and left out of the list.
// - A member id of the form's class reaches the control built from the
//   element the id was registered for, never a control by position.
// - A click action runs after the click has returned, and only while the
//   clicked control still exists.
#pragma once

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/controller/QelDataController.h"
#include "app/forms/controls/QelMaskControl.h"
#include "app/forms/controls/QelPageControl.h"
#include "app/forms/model/QelMask.h"
#include "app/forms/window/QelDataWindowStatus.h"
#include "app/forms/window/QelDataWindowTabTarget.h"
#include "app/forms/window/QelLinkedRecordsEvents.h"
#include "app/shell/QelStandardForm.h"
#include "components/base/DataSource.h"
#include "foundation/VlnVariant.h"
#include "language/scripting/VlnEasyModule.h"

class IQelDataWindowFlow;
class TQelDataGrid;
class TQelDataWindowActions;
class TQelDataWindowMenus;
class TQelDataWindowStatusBar;
class TQelFormulaLabel;
class TQelGridFormatList;
class TUserStackBuilder;
class EVorlaneDBExpressionError;

// Table rights of a data window.
enum : uint8_t { trWndAppend = 1, trWndEdit = 2, trWndDelete = 4 };

constexpr int kQelWindowUserMessage = 1025;  // the click action's message

class TQelDataWindow : public TQelStandardForm,
                       public IQelFormHost,
                       public IQelInspectable,
                       public IQelDataControllerHost {
  Q_OBJECT
  // The form's own settings as the designer's inspector shows them; the
  // events and the validity condition take only a text that compiles.
  Q_PROPERTY(uint Color READ WindowColor WRITE SetWindowColor)
  Q_PROPERTY(QString EasyOnOpen READ EasyOnOpenQ WRITE SetEasyOnOpenQ)
  Q_PROPERTY(QString EasyOnClose READ EasyOnCloseQ WRITE SetEasyOnCloseQ)
  Q_PROPERTY(QString EasyOnEnter READ EasyOnEnterQ WRITE SetEasyOnEnterQ)
  Q_PROPERTY(QString EasyOnExit READ EasyOnExitQ WRITE SetEasyOnExitQ)
  Q_PROPERTY(QString EasyAfterExit READ EasyAfterExitQ WRITE SetEasyAfterExitQ)
  Q_PROPERTY(QString ValidityCondition READ ValidityConditionQ WRITE SetValidityConditionQ)
  Q_PROPERTY(QString ValidityErrorMessage READ ValidityErrorMessageQ WRITE SetValidityErrorMessageQ)
  Q_PROPERTY(int TablePage READ GetTablePage WRITE SetTablePage)
  Q_PROPERTY(bool FormView READ IsFormView WRITE SetFormViewShown)
  Q_PROPERTY(int Width READ width WRITE SetWindowWidth)
  Q_PROPERTY(int Height READ height WRITE SetWindowHeight)

 public:
  // The host runs a procedure call text in the window module (with the
  // choose flag it first lets the user choose a procedure).
  using TRunMacroEvent = std::function<void(TQelDataWindow& window, TVlnEasyModule& module, bool choose, bool debug,
                                            int32_t context, const std::string& text)>;
  using TModuleEvent = std::function<void(TQelDataWindow& window, TVlnEasyModule& module)>;
  using TGetTableEvent = std::function<VlnDataSet::TVlnTable*(TQelDataWindow& window, const std::string& name)>;
  using TPropertyValuesEvent =
      std::function<void(TQelDataWindow& window, const std::string& property, std::vector<std::string>& values)>;
  using TNewMacroEvent = std::function<void(TQelDataWindow& window, std::string& name)>;
  // The formula assistant: true when the text was taken over.
  using TFormulaAssistantEvent =
      std::function<bool(TQelDataWindow& window, const std::string& property, std::string& text)>;
  // The expression error dialog, shown modally; the default one unless set.
  using TExpressionErrorEvent = std::function<void(TQelDataWindow& window, const EVorlaneDBExpressionError& error,
                                                   const std::string& element, const std::string& property)>;

  explicit TQelDataWindow(QWidget* owner = nullptr);
  // An embedded window: a child of the host form at 10,10 without border
  // icons.
  static TQelDataWindow* CreateEmbedded(QWidget* hostForm);
  ~TQelDataWindow() override;

  // ---- IQelFormHost
  TDataSource* ControlDataSource() override { return &dataSource_; }
  const TQelMask* FormMask() override { return mask_.get(); }
  std::vector<QWidget*> OwnedControls() override;
  bool Designing() override { return EditorFlag != 0; }
  TVlnEasyScripting* Scripting() override { return module_.Scripting; }
  TVlnEasyModule* Module() override { return &module_; }

  // ---- set-up by the host
  void SetTable(std::unique_ptr<VlnDataSet::TVlnTable> table);
  VlnDataSet::TVlnTable* MainTable() const { return mainTable_.get(); }
  // Stores the rights and gives the actions their states by them.
  void SetTableRights(uint8_t rights);
  void SetAllowClose(bool value) { AllowClose = value; }
  void SetScripting(TVlnEasyScripting* scripting) { module_.Scripting = scripting; }

  // ---- form file and controls
  // Reads the form file into the model; its errors pass on.
  void LoadFormFile();
  void LoadForm(const std::string& fileName);
  void BuildControls();
  void BuildPageControls(const TQelMaskPage& page, QWidget* parent);
  // The control of an element under the parent, bound to the window, with
  // the controls on its pages; the element must outlive it.  A failure is
  // shown as loading shows it and gives none.
  QWidget* BuildElementControl(const TQelMaskElement& element, QWidget* parent);
  void ConnectControl(QWidget* control);
  // A grid on the window's table ("#", empty or the main table's name, in
  // any case) shows the window's data source; a grid on another table gets
  // that table from OnGetTable (the window owns and frees it) with a data
  // source of its own.  Then the grid's columns are realised.
  void ConnectDataGrid(TQelDataGrid& grid);
  void HookControlEvents(QWidget* control, bool install);
  bool AssignDefaultControlName(QWidget* control);
  void DeleteControl(QWidget* control);
  void DeleteAllControls();
  // The controls as a one-page form (for the form editor) and its file.
  void CaptureMask();
  void CapturePage(TQelMaskPage& page, QWidget* parent);
  // The element a control was built from or the last capture wrote for it
  // (with the controls on its pages); none for a control the form does not
  // hold.
  static const TQelMaskElement* ElementOfControl(QWidget* control);
  void SaveFormFile(const std::string& fileName);
  QWidget* FindControlByName(const std::string& name);
  // The control of a member id of the form's class; none when the id has
  // no control.
  IQelMaskControl* GetMemberControl(int32_t memberId);
  const std::vector<QPointer<QWidget>>& ControlList() const { return controls_; }
  // The page control holding the form's pages: the window's own for a form
  // of several pages, else the first page-control element's; none.
  TQelPageControl* PageControl() const { return pageControl_; }
  // A page may be shown only when its sheet is enabled.
  void QelPageControlBeforeChangePage(QObject* sender, int32_t index, bool& allow);
  TQelMask& Mask() { return *mask_; }
  int16_t FormFileVersion() const { return formFileVersion_; }
  const std::string& FormFileName() const { return formFileName_; }

  // ---- life
  void OpenDataSets();
  void CloseDataSets();
  // Starts the window: handlers on the controls, formulas, ONOPEN, then the
  // cached values.
  void Open();
  bool CachedValuesCreated() const { return cachedValuesCreated_; }
  bool CloseQuery() override;
  bool UsesTable(const VlnDataSet::TVlnTable* table) override;
  // ---- the saved configuration: grid layouts, sort order, page
  // (QelGridFormats.cpp).  The record's class follows the window's kind
  // (the base's CreateConfiguration), so the loader can read it back.
  void SaveConfiguration(TQelFormConfiguration& configuration, uint8_t openFlag) override;
  void ApplyConfiguration(const TQelFormConfiguration* configuration) override;
  std::unique_ptr<TQelGridFormatList> BuildGridFormats();
  void ApplyGridFormats(TQelGridFormatList& list);
  // The window's data grids in control order.
  std::vector<TQelDataGrid*> DataGrids();
  int32_t FindScriptObject(const std::string& elementName) override;

  // ---- the language
  // Registers the form's class (its id; 0 after a failure, reported).
  int32_t RegisterFormClass();
  virtual void RegisterScriptObject();
  virtual void UnregisterScriptObject();
  int32_t ScriptObject() const { return scriptObject_; }
  int32_t Context() const { return FormContext ? scriptObject_ : 0; }
  void RegisterScriptTables();
  // In edit mode the main table is put into edit state first, unless
  // editRecord is off.
  void RunMacro(const std::string& text, bool debug, bool choose, bool editRecord = true);
  void Evaluate(const std::string& text, TVlnVariant& result);
  bool EvaluateCondition(const std::string& text, const std::string& element, const std::string& property);
  bool CheckValidityCondition(const std::string& text);
  bool CheckMacroText(const std::string& text, const std::string& element, const std::string& property);
  void ShowExpressionError(const EVorlaneDBExpressionError& error, const std::string& element,
                           const std::string& property);
  void EvaluateFormulaLabel(TQelFormulaLabel& label);
  void RefreshFormulas();
  // A formula column's value for the record the table is calculating; an
  // error gives its message as the value.
  void EvaluateFormulaField(VlnDataSet::TVlnTable* table, TQelFormulaLabel& label, TVlnVariant& value);
  // The language object's dispatcher (the window's commands and member ids).
  void ExecuteCommand(int32_t kind, int32_t member, int16_t& status, TUserStackBuilder* frame, bool execute);
  const std::string& LastErrorText() const { return lastErrorText_; }
  void SetLastErrorText(const std::string& text) { lastErrorText_ = text; }

  // ---- clicks
  void MacroClick(QObject* sender);
  void ReferenceClick(QObject* sender);
  // A timer's tick: its action runs unless a program is being debugged.
  void ControlTimer(QObject* sender);

  // ---- published properties (the checking setters of the inspector)
  void SetEasyOnOpen(const std::string& text);
  void SetEasyOnClose(const std::string& text);
  void SetEasyOnEnter(const std::string& text);
  void SetEasyOnExit(const std::string& text);
  void SetEasyAfterExit(const std::string& text);
  void SetValidityCondition(const std::string& text);
  void SetValidityErrorMessage(const std::string& text) { mask_->ValidityErrorMessage = text; }
  void SetTablePage(int32_t page) { TablePage = page; }
  int32_t GetTablePage() const { return TablePage; }
  // The window's colour as the form stores it (a system colour or RGB).
  uint WindowColor() const { return windowColor_; }
  void SetWindowColor(uint color);
  QString EasyOnOpenQ() const;
  QString EasyOnCloseQ() const;
  QString EasyOnEnterQ() const;
  QString EasyOnExitQ() const;
  QString EasyAfterExitQ() const;
  QString ValidityConditionQ() const;
  QString ValidityErrorMessageQ() const;
  void SetEasyOnOpenQ(const QString& text);
  void SetEasyOnCloseQ(const QString& text);
  void SetEasyOnEnterQ(const QString& text);
  void SetEasyOnExitQ(const QString& text);
  void SetEasyAfterExitQ(const QString& text);
  void SetValidityConditionQ(const QString& text);
  void SetValidityErrorMessageQ(const QString& text);
  bool IsFormView() const { return FormView; }
  void SetFormViewShown(bool on);
  // The window is sized from its top left corner, which stays.
  void SetWindowWidth(int width) { resize(width, height()); }
  void SetWindowHeight(int height) { resize(width(), height); }

  // ---- actions, menus and tool bars
  TQelDataWindowActions& Actions() { return *actions_; }
  TQelDataWindowMenus& Menus() { return *menus_; }
  void SetUserMode(uint8_t userMode) override;
  QMenuBar* GetMenuBar() override;
  QToolBar* GetToolBar() override;
  // The window's own dispatcher, for the host library's commands.
  TQelCommandTarget* CommandTarget() override { return commandTarget_.get(); }
  // "DataWndStatusBar": hidden until the frame docks it.
  QStatusBar* GetStatusBar() override;
  // The window menu ("&Fenster", group 50) of the current menu; none.
  QMenu* GetWindowMenu() override;

  // ---- IQelInspectable
  bool EditPropertyInDialog(const std::string& name, bool& doDefault) override;
  bool HasPropertyDialog(const std::string& name, bool& hasDialog) override;
  void GetPropertyDisplayName(const std::string& name, std::string& displayName) override;
  uint8_t GetPropertyEditorKind(const std::string& name) override;
  void GetPropertyValue(const std::string& name, std::string& value) override;
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool IsPropertyVisible(const std::string& name) override;
  bool IsPropertyReadOnly(const std::string& name) override;
  bool SetPropertyValue(const std::string& name, const std::string& value) override;

  // ---- fields
  bool Embedded = false;
  QPointer<QWidget> HostForm;
  uint8_t TableRights = 0;
  std::string ModuleFileName;
  std::string FormClassName;
  std::string Caption;  // the form's caption in messages (Windows-1252)
  std::vector<VlnDataSet::TVlnTable*>* ProjectTables = nullptr;
  int32_t TablePage = 0;
  int32_t FormPage = 1;
  bool EditMode = false;
  bool AppendMode = false;
  bool AllowClose = true;
  bool ShowPanel = true;
  bool FormContext = false;
  // 1 while the current page is not the table page.
  bool FormView = false;
  TQelTabTarget TabTarget;
  // The key the focused field is being left by (kQelNavigate...), 0 none.
  int32_t NavigationKey = 0;
  // The index the last key search ran in, which "Weitersuchen" repeats.
  std::string LastIndexSearch;
  // The editing flow and modal runs (not owned); none until installed.
  IQelDataWindowFlow* Flow = nullptr;

  TRunMacroEvent OnRunMacro;
  TModuleEvent OnGetModuleUses;
  // A new table component for a data grid's table (the window takes it over).
  TGetTableEvent OnGetTable;
  TPropertyValuesEvent OnGetPropertyValues;
  TNewMacroEvent OnNewMacro;
  TFormulaAssistantEvent OnFormulaAssistant;
  TExpressionErrorEvent OnExpressionError;
  // The work of an action that the editing flow, the data controller, the
  // searches or the frame do, by the action's name; the sender is the menu
  // item chosen for the list placeholders' items, else none.
  std::function<void(TQelDataWindow& window, const std::string& action, QObject* sender)> OnAction;
  // The window's menus were built (for its mode): the host fills their
  // placeholders.
  std::function<void(TQelDataWindow& window)> OnMenusBuilt;
  // Dials a field's text as a telephone number.
  std::function<void(TQelDataWindow& window, const std::string& number)> OnDial;
  // Shows a help topic by its context name (the frame's help router).
  std::function<void(const std::string& context)> OnHelpTopic;
  // Shows or enters the records linked to the current one in a second,
  // modal window; the request's selection comes back.
  std::function<void(TQelDataWindow& window, TQelLinkedRecordsRequest& request)> OnShowLinkedRecords;
  // Chooses or marks records of the request's table in a modal window:
  // the run's result (1 OK, 2 cancel), 0 when nothing opened.
  std::function<int32_t(TQelDataWindow& window, TQelSelectRecordsRequest& request)> OnSelectLinkedRecords;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  using TEventSetter = void (TQelDataWindow::*)(const std::string&);
  void SetEventText(std::string& slot, const std::string& text, const char* property);
  void RunClickAction(QPointer<QWidget> control, bool debug);
  void ParkControl(QWidget* control);
  void UnregisterControlObject(QWidget* control);
  // A control's form controls: a page control's are its tab sheets.
  static std::vector<QWidget*> FormControlChildren(QWidget* control);
  // The control list in order, each page control followed by its sheets.
  std::vector<QWidget*> WalkControls();
  void ApplyControlFont(QWidget* control);
  // Capturing with the pages the form was loaded with: `loaded` is the page
  // the parent's controls were built from, `windowPages` the form's pages
  // where the window's own page control holds them.
  void CapturePage(TQelMaskPage& page, QWidget* parent, const TQelMaskPage* loaded,
                   const std::vector<std::unique_ptr<TQelMaskPage>>* windowPages);
  std::string* EventPropertyText(const std::string& name);
  TEventSetter EventPropertySetter(const std::string& name);

  std::unique_ptr<TQelMask> mask_;
  std::string formFileName_;
  int16_t formFileVersion_ = -1;
  TVlnEasyModule module_;
  std::unique_ptr<VlnDataSet::TVlnTable> mainTable_;
  // The tables of grids on other tables, and their data sources.
  std::vector<std::unique_ptr<VlnDataSet::TVlnTable>> gridTables_;
  std::vector<std::unique_ptr<TDataSource>> gridSources_;
  TDataSource dataSource_;
  int32_t scriptObject_ = 0;
  std::vector<QPointer<QWidget>> controls_;
  std::vector<QPointer<TQelFormulaLabel>> formulaLabels_;
  QPointer<TQelPageControl> pageControl_;
  // The element of each member id, from 1500 on, as the class registered them.
  std::vector<const TQelMaskElement*> memberElements_;
  std::vector<TVlnVariant> cachedValues_;
  bool cachedValuesCreated_ = false;
  bool controlsHooked_ = false;
  std::string lastErrorText_;
  uint32_t windowColor_ = 0xFF00000F;
  // Children of the window, freed with it.
  TQelDataWindowActions* actions_ = nullptr;
  TQelDataWindowMenus* menus_ = nullptr;

  // ---- the data controllers (QelDataWindowControllers.cpp).  DataGrids and
  // RefreshFormulas above serve them too.
 public:
  // The controller on the main table; each data grid owns its own, on the
  // grid's data set.
  TQelDataController& DataController();
  void UpdateMarkerAction() override;
  void UpdateStatusBar() override;
  void ShowSortOrderItem(int item) override;
  void ForgetKeySearch() override { LastIndexSearch.clear(); }
  bool DeleteActionEnabled() override;
  QWidget* HostWidget() override { return this; }
  // The status bar's panels as UpdateStatusBar last set them.
  const TQelStatusTexts& StatusTexts() const { return statusTexts_; }
  // The sort-order box's entry was chosen: 0 the natural order, i the
  // index definition i - 1.
  void SortOrderComboBoxChange(int entry);
  // The data sets were opened: the sort-order box lists the main table's
  // orders, and the status bar shows the position.
  void ConnectDataSet();
  // A grid's row selection changed: with Ctrl held down (a Ctrl+click) the
  // grid's controller switches the marker of the grid's current record.
  void GridSelectionChanged(TQelDataGrid& grid);

 private:
  std::unique_ptr<TQelDataController> controller_;
  TQelStatusTexts statusTexts_;
  // Like the menus and bars it belongs to no widget until the frame docks
  // it; the window frees it.
  QPointer<TQelDataWindowStatusBar> statusBar_;
  std::unique_ptr<TQelCommandTarget> commandTarget_;
};
