// The tab sheet; see QelTabSheet.h.
#include "app/forms/controls/QelTabSheet.h"

#include <QTabBar>

#include "app/forms/controls/QelColors.h"
#include "app/forms/controls/QelInputControl.h"
#include "app/forms/controls/QelPageControl.h"
#include "app/shell/model/QelHostCalls.h"

namespace {

// A page that keeps no index of its own: its position, tab text and inherited colour are asked of
// or pushed to the enclosing TQelPageControl, which is looked up anew at each use. Caption and
// colour are also held in the sheet, so they can be set before it belongs to a page control.
// Inspector and script both change the caption through SetCaptionText, which keeps the stored text
// and the tab in step.
constexpr int32_t kQelPropertyWrite = 235;

}  // namespace

TQelTabSheet::TQelTabSheet(const TQelControlRequest& request)
    : TQelControlBase<QWidget>(request.Owner, request.Parent) {}

TQelPageControl* TQelTabSheet::PageControl() const {
  // The nearest page control decides: a widget that lies deeper inside one of its pages, and is
  // not a page itself, gets null.
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
    if (auto* pages = qobject_cast<TQelPageControl*>(w)) return pages->indexOf(const_cast<TQelTabSheet*>(this)) >= 0 ? pages : nullptr;
  return nullptr;
}

int TQelTabSheet::PageIndex() const {
  TQelPageControl* pages = PageControl();
  return pages != nullptr ? pages->indexOf(const_cast<TQelTabSheet*>(this)) : -1;
}

void TQelTabSheet::SetPageIndex(int index) {
  TQelPageControl* pages = PageControl();
  if (pages == nullptr || index < 0 || index >= pages->count()) return;
  // The tab widget follows its bar, so the page moves with the tab. Of three pages, moving page 0
  // to 2 shifts the others to 0 and 1.
  pages->tabBar()->moveTab(PageIndex(), index);
}

void TQelTabSheet::SetCaptionText(const std::string& caption) {
  caption_ = caption;
  if (TQelPageControl* pages = PageControl()) pages->setTabText(PageIndex(), QelAnsiToQString(caption));
  update();
}

TColor TQelTabSheet::GetColor() {
  if (!parentColor_) return color_;
  TQelPageControl* pages = PageControl();
  return pages != nullptr ? pages->EffectiveColor() : kQelNoColor;
}

void TQelTabSheet::SetColor(TColor value) {
  color_ = value;
  // Writing kQelNoColor is how a sheet goes back to its parent's colour; any other value ends the
  // inheritance.
  parentColor_ = value == kQelNoColor;
  QelApplyWidgetColor(*this, value);
  if (TQelPageControl* pages = PageControl()) pages->SheetColorChanged();
}

void TQelTabSheet::SetParentColor(bool value) {
  if (value) SetColor(kQelNoColor);
  // Only false needs this line, since SetColor has set the flag for true. With false the stored
  // colour stays as it was.
  parentColor_ = value;
}

QWidget* TQelTabSheet::Clone(IQelFormHost* owner) {
  auto* copy = new TQelTabSheet({owner, nullptr, nullptr, false});
  // Adding the tab also gives the copy its parent, so only a sheet outside a page control sets one
  // itself.
  if (TQelPageControl* pages = PageControl()) pages->addTab(copy, QString());
  else copy->setParent(parentWidget());
  return copy;
}

void TQelTabSheet::ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call,
                                  uint8_t flag) {
  if (member != 8) return TQelControlBase<QWidget>::ScriptDispatch(op, member, status, call, flag);
  if (op == kQelPropertyRead) QelSetResultText(call, CaptionQ().toStdU16String());
  else if (op == kQelPropertyWrite) SetCaptionQ(QString::fromStdU16String(QelArgText(call, 1)));
  status = 0;
}

bool TQelTabSheet::EditPropertyInDialog(const std::string& name, bool& doDefault) {
  if (name != "Caption") return TQelControlBase<QWidget>::EditPropertyInDialog(name, doDefault);
  // Set before the editor is asked, so that neither a missing editor nor a cancelled one leads to
  // the default editing.
  doDefault = false;
  TQelTextEditor editor = GetTextEditor();
  if (!editor) return false;
  // The editor works on a copy: cancelling leaves caption and tab untouched.
  std::string caption = caption_;
  if (!editor(this, caption)) return false;
  SetCaptionText(caption);
  return true;
}

bool TQelTabSheet::HasPropertyDialog(const std::string& name, bool& hasDialog) {
  if (name != "Caption") return TQelControlBase<QWidget>::HasPropertyDialog(name, hasDialog);
  hasDialog = true;
  return true;
}

uint8_t TQelTabSheet::GetPropertyEditorKind(const std::string& name) {
  if (name == "Caption") return 3;
  return TQelControlBase<QWidget>::GetPropertyEditorKind(name);
}

bool TQelTabSheet::IsPropertyVisible(const std::string& name) {
  // Tested first, so these names are shown whatever the base class answers.
  if (QelNameIsOneOf(name, {"Caption", "PageIndex", "EnableCondition"})) return true;
  if (QelNameIsOneOf(name, {"QelName", "FrameType", "Font", "Top", "Left", "Width", "Visible", "Height"})) return false;
  return TQelControlBase<QWidget>::IsPropertyVisible(name);
}
