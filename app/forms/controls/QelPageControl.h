// The page control of forms: a tabbed container whose pages are tab sheets
// holding further controls.  Its tab bar asks OnBeforeChangePage before the
// user changes the page by mouse, key or wheel (a refused change leaves the
// page and signals nothing) and paints each tab in its sheet's colour, its
// text in the page control's font colour (the palette's window text, which
// a change of the control's own colour keeps); the flat looks use the
// document mode.  The navigation operations never skip
// a page whose QelEnabled is false: a disabled target changes nothing.
#pragma once

#include <QTabWidget>

#include <functional>

#include "app/forms/controls/QelControlBase.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelTabSheet.h"

// Sender, the index of the page about to become active, and whether the
// change is allowed (true when called).
using TQelBeforeChangePage = std::function<void(QObject* sender, int32_t pageIndex, bool& allow)>;

class TQelPageControl : public TQelControlBase<QTabWidget> {
  Q_OBJECT
  Q_PROPERTY(QString QelName READ QelNameQ WRITE SetQelNameQ)
  Q_PROPERTY(QString ElementType READ ElementTypeQ)
  Q_PROPERTY(bool AlignClient READ AlignClient WRITE SetAlignClient)
  Q_PROPERTY(uint Color READ ColorValue WRITE SetColorValue)
  Q_PROPERTY(QelControls::TQelFrameType FrameType READ GetFrameType WRITE SetFrameType)
  Q_PROPERTY(bool ShowTabs READ GetShowTabs WRITE SetShowTabs)
  Q_PROPERTY(int FontNo READ GetFontNo WRITE SetFontNo)
  Q_PROPERTY(QelControls::TAnchors Anchors READ Anchors WRITE SetAnchors)
  Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
  Q_PROPERTY(bool Visible READ IsShown WRITE setVisible)
  Q_PROPERTY(int Left READ x WRITE SetLeft)
  Q_PROPERTY(int Top READ y WRITE SetTop)
  Q_PROPERTY(int Width READ width WRITE SetWidth)
  Q_PROPERTY(int Height READ height WRITE SetHeight)

 public:
  explicit TQelPageControl(const TQelControlRequest& request);

  TQelBeforeChangePage OnBeforeChangePage;

  int PageCount() const { return count(); }
  TQelTabSheet* Page(int index) const;
  TQelTabSheet* ActivePage() const { return Page(currentIndex()); }
  // A new page at the end, named and captioned "Seite <count>".
  TQelTabSheet* AddPage();
  std::string MakeUniqueSheetName(TQelTabSheet* sheet);
  void ShowFirstPage();
  void ShowPriorPage();
  void ShowNextPage();
  void ShowLastPage();
  void ShowPage(int index);
  bool AlignClient() const { return alignClient_; }
  void SetAlignClient(bool value);
  bool GetShowTabs() const { return showTabs_; }
  void SetShowTabs(bool value);
  // The colour a parent colour stands for.
  TColor EffectiveColor();

  QWidget* Clone(IQelFormHost* owner) override { return QelCloneControl(*this, owner, parentWidget()); }
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  void ReadProperties(const TQelMaskElement& element) override;
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetElementType(std::string& name) override { name = "PageControl"; }
  TQelFrameType GetFrameType() override { return frameType_; }
  void SetFrameType(TQelFrameType value) override;
  // A page control in its parent's colour answers that colour.
  TColor GetColor() override { return EffectiveColor(); }
  void SetColor(TColor value) override;
  void ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) override;

  uint8_t GetPropertyEditorKind(const std::string& name) override;
  void GetPropertyValue(const std::string& name, std::string& value) override;
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool IsPropertyVisible(const std::string& name) override;
  bool SetPropertyValue(const std::string& name, const std::string& value) override;

  // True when the user may change to the page (asks OnBeforeChangePage).
  bool AllowChangeTo(int index);
  // The sheet's tab repainted in its colour.
  void SheetColorChanged();
  // Gives every sheet the place the tab widget's own layout gives it once
  // shown.  Qt lays a hidden tab widget out only when it is shown, so the
  // controls built on the sheets of a hidden one would take an empty sheet
  // as the base of their anchors and move by the whole sheet on show.
  void LayoutPages();

 protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowIndex(int index);
  void ApplyAlignClient();

  TQelFrameType frameType_ = ftStandard;
  bool showTabs_ = true;
  bool alignClient_ = false;
  bool parentColor_ = true;
};

void QelRegisterPageControlClass();
