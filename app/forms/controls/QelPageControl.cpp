// The page control; see QelPageControl.h.
#include "app/forms/controls/QelPageControl.h"

#include <QKeyEvent>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QWheelEvent>

#include "app/forms/controls/QelColors.h"
#include "app/forms/controls/QelInputControl.h"
#include "app/forms/model/QelMask.h"
#include "app/shell/model/QelHostCalls.h"
#include "app/shell/model/QelTextFolding.h"

namespace {

// Lets the user and scripts move between the sheets of a tabbed container, and turns the container
// into a stored element and back. For a change by mouse, key or wheel the event handler works out
// the target index, puts it to AllowChangeTo and only then lets the base class make the change;
// the Show methods and ViewPage go by QelEnabled instead and do not ask. Whatever alters the room
// for the sheets, such as a new sheet, the frame, the tab strip or the font, ends in LayoutPages.
// ReadProperties sets up the control itself first and then adds its sheets through AddPage.
const char* const kFrameNames[] = {"Standard", "Flach", "UltraFlach"};
// The form's own colour, which a parent colour stands for at the top.
constexpr TColor kFormColor = 0xFF00000F;

// The tab strip: every change the user starts is asked first, and each tab
// is painted in its sheet's colour.
class PageTabBar : public QTabBar {
 public:
  PageTabBar(TQelPageControl* pages) : QTabBar(pages), pages_(pages) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    const int index = tabAt(event->position().toPoint());
    // Asked before the base class sees the press, because the base class makes the change. A press
    // on the current tab, beside the tabs (index -1) or with another button asks nothing.
    if (event->button() == Qt::LeftButton && index >= 0 && index != currentIndex() && !pages_->AllowChangeTo(index)) {
      event->accept();
      return;
    }
    QTabBar::mousePressEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Stays -1 when the key moves nothing or no usable tab lies that way. Home searches forwards
    // from just before the first tab (-1), End backwards from just after the last (count()).
    int target = -1;
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Up) target = Step(-1);
    else if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Down) target = Step(1);
    else if (event->key() == Qt::Key_Home) target = Step(1, -1);
    else if (event->key() == Qt::Key_End) target = Step(-1, count());
    if (target >= 0 && target != currentIndex() && !pages_->AllowChangeTo(target)) {
      event->accept();
      return;
    }
    QTabBar::keyPressEvent(event);
  }
  void wheelEvent(QWheelEvent* event) override {
    // The vertical turn counts first, a sideways one only when that is zero. A positive delta
    // means the tab before: 120 gives Step(-1), -120 gives Step(1), and 0 asks about nothing.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    const int target = delta == 0 ? -1 : Step(delta > 0 ? -1 : 1);
    if (target >= 0 && target != currentIndex() && !pages_->AllowChangeTo(target)) {
      // Accepting keeps the refused turn from being passed on to the parent widget.
      event->accept();
      return;
    }
    QTabBar::wheelEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    // The current tab last: it overlaps its neighbours.
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < count(); ++i) {
        // Pass 0 takes the visible tabs except the current one, pass 1 the current one alone: with
        // tab 1 of 3 current the order is 0, 2, 1.
        if (!isTabVisible(i) || (i == currentIndex()) != (pass == 1)) continue;
        QStyleOptionTab option;
        initStyleOption(&option, i);
        if (TQelTabSheet* sheet = pages_->Page(i)) {
          const QColor color = QelColorToQColor(sheet->GetColor(), palette());
          // Without a valid colour the tab keeps the palette from initStyleOption. The option is
          // made anew for each tab, so no colour carries over to the next.
          if (color.isValid()) {
            option.palette.setColor(QPalette::Window, color);
            option.palette.setColor(QPalette::Button, color);
          }
        }
        painter.drawControl(QStyle::CE_TabBarTab, option);
      }
    }
  }

 private:
  // The next visible, enabled tab from `from` in the direction, as the
  // tab bar itself would move.
  int Step(int direction, int from = -2) const {
    // -2 stands for the current tab, because -1 and count() are real starting points just outside
    // the row. The starting tab itself is not tested, and the search does not wrap round: it gives
    // -1 at the end of the row.
    for (int i = (from == -2 ? currentIndex() : from) + direction; i >= 0 && i < count(); i += direction)
      if (isTabVisible(i) && isTabEnabled(i)) return i;
    return -1;
  }
  // Not owned: the page control is this bar's Qt parent and deletes it.
  TQelPageControl* pages_;
};

}  // namespace

TQelPageControl::TQelPageControl(const TQelControlRequest& request)
    : TQelControlBase<QTabWidget>(request.Owner, request.Parent) {
  // Qt wants the tab bar replaced before any page is added, so this comes first.
  setTabBar(new PageTabBar(this));
  SetFrameType(ftStandard);
}

TQelTabSheet* TQelPageControl::Page(int index) const {
  // Null for an index outside the pages, such as the -1 that currentIndex() gives in an empty
  // control, and for a page that is no tab sheet. Callers have to test the result.
  return index >= 0 && index < count() ? qobject_cast<TQelTabSheet*>(widget(index)) : nullptr;
}

bool TQelPageControl::AllowChangeTo(int index) {
  // Without a handler, or with one that leaves the flag alone, the change is allowed.
  bool allow = true;
  if (OnBeforeChangePage) OnBeforeChangePage(this, index, allow);
  return allow;
}

void TQelPageControl::SheetColorChanged() { tabBar()->update(); }

TQelTabSheet* TQelPageControl::AddPage() {
  // Made without a parent; addTab then places the sheet in the tab widget's stack, which owns it
  // from there on.
  auto* sheet = new TQelTabSheet({GetOwner(), nullptr, nullptr, false});
  sheet->setFont(font());
  // Has to come before the name and the caption: MakeUniqueSheetName starts from the sheet's
  // index, and count() must include the sheet. The first page thus gets number 0 but the caption
  // "Seite 1".
  addTab(sheet, QString());
  sheet->SetQelName(MakeUniqueSheetName(sheet));
  sheet->SetCaptionText("Seite " + std::to_string(count()));
  LayoutPages();
  return sheet;
}

void TQelPageControl::LayoutPages() {
  // Direct children only, as a sheet may hold a stacked widget of its own further down.
  auto* stack = findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
  if (stack == nullptr) return;
  // The same rectangles as the tab widget's layout: the stack in the
  // contents rectangle, every page filling the stack.
  QStyleOptionTabWidgetFrame option;
  initStyleOption(&option);
  stack->setGeometry(style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this));
  for (int i = 0; i < count(); ++i) widget(i)->setGeometry(stack->contentsRect());
}

std::string TQelPageControl::MakeUniqueSheetName(TQelTabSheet* sheet) {
  // Starts at the sheet's own index, or at 0 when it is no page here, and counts up until no page
  // has the name. If "Tabs2TabSheet1" is taken when the second page of "Tabs2" is named, the
  // result is "Tabs2TabSheet2".
  for (int number = std::max(0, indexOf(sheet));; ++number) {
    const std::string candidate = QelNameText() + "TabSheet" + std::to_string(number);
    bool taken = false;
    for (int i = 0; i < count() && !taken; ++i)
      taken = QelSameText(widget(i)->objectName().toStdString(), candidate);
    if (!taken) return candidate;
  }
}

// ---- navigation

void TQelPageControl::ShowIndex(int index) {
  setCurrentIndex(index);
  if (QWidget* page = currentWidget()) page->show();
}

void TQelPageControl::ShowFirstPage() {
  if (count() > 0 && Page(0) != nullptr && Page(0)->GetQelEnabled()) ShowIndex(0);
}

void TQelPageControl::ShowLastPage() {
  if (count() > 0 && Page(count() - 1) != nullptr && Page(count() - 1)->GetQelEnabled()) ShowIndex(count() - 1);
}

void TQelPageControl::ShowNextPage() {
  const int active = currentIndex();
  // QelEnabled is asked of the direct neighbour only, and a disabled one stops the step. The loop
  // below then passes over hidden tabs to the first visible one; if there is none, the page stays.
  if (count() == 0 || active >= count() - 1 || Page(active + 1) == nullptr || !Page(active + 1)->GetQelEnabled())
    return;
  for (int i = active + 1; i < count(); ++i) {
    if (isTabVisible(i)) {
      ShowIndex(i);
      return;
    }
  }
}

void TQelPageControl::ShowPriorPage() {
  const int active = currentIndex();
  // The mirror of ShowNextPage; active <= 0 covers the first page as well as the -1 of no current
  // page.
  if (count() == 0 || active <= 0 || Page(active - 1) == nullptr || !Page(active - 1)->GetQelEnabled()) return;
  for (int i = active - 1; i >= 0; --i) {
    if (isTabVisible(i)) {
      ShowIndex(i);
      return;
    }
  }
}

void TQelPageControl::ShowPage(int index) {
  // The index may come straight from a script's argument, so values out of range end here without
  // effect.
  if (index >= 0 && index < count() && Page(index) != nullptr && Page(index)->GetQelEnabled()) ShowIndex(index);
}

// ---- look and placement

void TQelPageControl::SetFrameType(TQelFrameType value) {
  // Other frames, such as ftThin, fall back to ftStandard.
  frameType_ = value == ftFlat || value == ftUltraFlat ? value : ftStandard;
  // Document mode changes the frame around the sheets and so their room, hence the new layout
  // after it.
  setDocumentMode(frameType_ != ftStandard);
  LayoutPages();
}

void TQelPageControl::SetColor(TColor value) {
  parentColor_ = value == kQelNoColor;
  // The text colour is the font's, which the tab texts show: the colour of
  // the background leaves it, also when going back to the parent's colour
  // takes the control's palette away.
  const QPalette before = palette();
  TQelControlBase<QTabWidget>::SetColor(value);
  QPalette after = palette();
  bool restore = false;
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    // isBrushSet tells a colour set on this widget from an inherited one. A group is put back only
    // if it was set before and the base call dropped it; a text colour the base call leaves set
    // stands.
    if (!before.isBrushSet(group, QPalette::WindowText) || after.isBrushSet(group, QPalette::WindowText)) continue;
    after.setBrush(group, QPalette::WindowText, before.brush(group, QPalette::WindowText));
    restore = true;
  }
  if (restore) setPalette(after);
}

TColor TQelPageControl::EffectiveColor() {
  if (!parentColor_) return mask_.GetColor();
  // The nearest parent with a real colour decides. Widgets that are no mask controls are passed
  // over, and so are controls that answer with no colour or only a parent colour.
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
    IQelMaskControl* mask = QelMaskControlOf(w);
    if (mask == nullptr) continue;
    const TColor color = mask->GetColor();
    if (color != kQelNoColor && color != kQelParentColor) return color;
  }
  return kFormColor;
}

void TQelPageControl::SetShowTabs(bool value) {
  showTabs_ = value;
  // The space of the tab strip goes to the sheets or is taken from them, so they are laid out
  // again.
  tabBar()->setVisible(value);
  LayoutPages();
}

void TQelPageControl::SetAlignClient(bool value) {
  alignClient_ = value;
  ApplyAlignClient();
}

void TQelPageControl::ApplyAlignClient() {
  QWidget* parent = parentWidget();
  // Without a parent it applies when the parent is set.
  if (!alignClient_ || parent == nullptr) return;
  // Fills the parent now; the four anchors then make the control follow later changes of the
  // parent's size. Switching the option off returns above and leaves both as they are.
  setGeometry(0, 0, parent->contentsRect().width(), parent->contentsRect().height());
  SetAnchors(TAnchors(akLeft | akTop | akRight | akBottom));
  LayoutPages();
}

void TQelPageControl::changeEvent(QEvent* event) {
  // The base class comes first, so that the layout below measures a tab widget that has already
  // taken up the change.
  QTabWidget::changeEvent(event);
  if (event->type() == QEvent::ParentChange) ApplyAlignClient();
  // The tabs' font and the style decide the height of the tab strip.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) LayoutPages();
}

void TQelPageControl::keyPressEvent(QKeyEvent* event) {
  // Ctrl+Tab and Ctrl+PageUp/PageDown step through the pages.
  int step = 0;
  if ((event->modifiers() & Qt::ControlModifier) != 0) {
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_PageDown) step = 1;
    else if (event->key() == Qt::Key_Backtab || event->key() == Qt::Key_PageUp) step = -1;
  }
  if (step != 0 && count() > 1) {
    // Serves only for the question; the base class makes the step itself.
    int target = currentIndex();
    // Adding count() keeps the sum from going negative: from page 0 of 3 backwards, (0 - 1 + 3) %
    // 3 gives 2. When no other tab can be reached the loop ends at the current page and nothing is
    // asked.
    do target = (target + step + count()) % count();
    while (target != currentIndex() && (!isTabVisible(target) || !isTabEnabled(target)));
    if (target != currentIndex() && !AllowChangeTo(target)) {
      event->accept();
      return;
    }
  }
  QTabWidget::keyPressEvent(event);
}

// ---- element

std::unique_ptr<TQelMaskElement> TQelPageControl::CreateMaskElement() {
  return std::make_unique<TQelPageControlElement>();
}

void TQelPageControl::ReadProperties(const TQelMaskElement& element) {
  // An element of another kind leaves the control and its pages untouched.
  const auto* pages = dynamic_cast<const TQelPageControlElement*>(&element);
  if (pages == nullptr) return;
  while (count() > 0) delete widget(count() - 1);
  // Comes before the pages, because AddPage builds the sheets' names from the control's own name.
  ReadCommonProperties(*this, element);
  bool parentColor = false;
  SetColor(ColorFromElement(element.Color, parentColor));
  SetShowTabs(pages->ShowTabs != 0);
  SetAlignClient(pages->AlignClient != 0);
  // Set before the pages are added, since AddPage hands the control's font on to each new sheet.
  SetFontNo(pages->PageFontNo);
  for (const auto& page : pages->Pages) {
    TQelTabSheet* sheet = AddPage();
    // Replaces the "Seite n" that AddPage has just given.
    sheet->SetCaptionText(page->Caption);
    bool sheetParentColor = false;
    sheet->SetColor(ColorFromElement(page->Color, sheetParentColor));
    sheet->SetEnableCondition(page->EnableCondition);
    sheet->SetParentColor(sheetParentColor);
  }
}

void TQelPageControl::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  // A null pointer or an element of another kind is replaced by a new one. A fitting element is
  // reused, which is why its old pages are cleared before the present ones are added.
  if (dynamic_cast<TQelPageControlElement*>(element.get()) == nullptr) element = CreateMaskElement();
  auto& pages = static_cast<TQelPageControlElement&>(*element);
  WriteCommonProperties(pages, *this);
  // A page control always stores an explicit colour.
  pages.Color = ColorToElement(EffectiveColor(), false);
  pages.PageFontNo = GetFontNo();
  // Reading takes any value but 0 as true, writing gives -1: a stored 5 comes back as -1.
  pages.ShowTabs = showTabs_ ? -1 : 0;
  pages.AlignClient = alignClient_ ? 1 : 0;
  pages.Pages.clear();
  for (int i = 0; i < count(); ++i) {
    TQelTabSheet* sheet = Page(i);
    if (sheet == nullptr) continue;
    auto page = QelCreateMaskPage(0);
    page->Caption = sheet->CaptionText();
    page->Color = sheet->GetColor();
    sheet->GetEnableCondition(page->EnableCondition);
    pages.AddPage(std::move(page));
  }
}

// ---- language

void TQelPageControl::ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call,
                                     uint8_t flag) {
  if (member != 14) return TQelControlBase<QTabWidget>::ScriptDispatch(op, member, status, call, flag);
  // ViewPage: 0 no change, -4 first, -3 prior, -2 next, -1 last, n page n.
  const int64_t page = QelArgInteger(call, 1);
  // Pages count from 1 here, so 3 shows index 2. The limits below keep page - 1 within 32 bits; -5
  // passes them, becomes index -6 and is ignored by ShowPage.
  if (page == -4) ShowFirstPage();
  else if (page == -3) ShowPriorPage();
  else if (page == -2) ShowNextPage();
  else if (page == -1) ShowLastPage();
  else if (page != 0 && page > INT32_MIN && page <= INT32_MAX) ShowPage(static_cast<int>(page - 1));
  // The page current after the attempt, counted from 1: a step that was not made returns the old
  // number, a control without pages 0.
  QelSetResultInteger(call, currentIndex() + 1);
  status = 0;
}

// ---- inspector

uint8_t TQelPageControl::GetPropertyEditorKind(const std::string& name) {
  if (name == "ShowTabs") return 1;
  return TQelControlBase<QTabWidget>::GetPropertyEditorKind(name);
}

void TQelPageControl::GetPropertyValue(const std::string& name, std::string& value) {
  if (name != "FrameType") return TQelControlBase<QTabWidget>::GetPropertyValue(name, value);
  value = frameType_ == ftStandard ? kFrameNames[0]
          : frameType_ == ftFlat   ? kFrameNames[1]
          : frameType_ == ftUltraFlat ? kFrameNames[2]
                                      : "";
}

std::vector<std::string> TQelPageControl::GetPropertyValues(const std::string& name) {
  // GetPropertyValue and SetPropertyValue use the same indices, so a new order of kFrameNames has
  // to be carried through all three.
  if (name == "FrameType") return {kFrameNames[0], kFrameNames[1], kFrameNames[2]};
  return TQelControlBase<QTabWidget>::GetPropertyValues(name);
}

bool TQelPageControl::IsPropertyVisible(const std::string& name) {
  return name == "ShowTabs" || name == "AlignClient" || TQelControlBase<QTabWidget>::IsPropertyVisible(name);
}

bool TQelPageControl::SetPropertyValue(const std::string& name, const std::string& value) {
  if (name != "FrameType") return TQelControlBase<QTabWidget>::SetPropertyValue(name, value);
  // The text must match exactly. An unknown one, such as "Dick", selects the standard frame and
  // still counts as set.
  SetFrameType(value == kFrameNames[1] ? ftFlat : value == kFrameNames[2] ? ftUltraFlat : ftStandard);
  return true;
}

void QelRegisterPageControlClass() {
  // Has to run before a form's controls are built, as the factory finds the class by this name.
  QelRegisterControlClass("TQelPageControl", [](const TQelControlRequest& r) { return new TQelPageControl(r); });
}
