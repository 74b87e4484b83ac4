// The full-screen picture window; see QelFullscreenImageForm.h.
#include "app/forms/windows/QelFullscreenImageForm.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>

#include "app/forms/controls/QelColors.h"
#include "app/forms/controls/QelImage.h"
#include "app/ui/QelMessageBox.h"
#include "components/base/DataSet.h"

namespace {

constexpr TColor kWindowColor = 0xFF000005;
constexpr TColor kBlack = 0x00000000;

// Drives the slide show from a repeating QTimer until Stop is called.
class TimerTickSource : public TQelTickSource {
 public:
  TimerTickSource() {
    timer_.setSingleShot(false);
    // OnTick is read at each timeout, so it can be set after construction, and an empty one is
    // skipped.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (OnTick) OnTick();
    });
  }
  void Start(int milliseconds) override { timer_.start(milliseconds); }
  void Stop() override { timer_.stop(); }
  bool Active() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

// The hourglass while stepping, the previous cursor back afterwards, also
// after a failure.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

std::unique_ptr<TQelTickSource> QelCreateTimerTickSource() { return std::make_unique<TimerTickSource>(); }

// The order matters: the image needs the canvas as its parent, the actions must exist before
// anything looks them up by object name, and SetColors comes last because it uses scroll_ and
// image_.
TQelFullscreenImageForm::TQelFullscreenImageForm(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint), ticks_(QelCreateTimerTickSource()) {
  setObjectName(QStringLiteral("FullscreenImageForm"));
  setWindowTitle(QStringLiteral("Image View"));
  setWindowState(Qt::WindowMaximized);
  setAutoFillBackground(true);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("ScrollArea"));
  scroll_->setFrameShape(QFrame::NoFrame);
  // AdjustLayout sizes the canvas itself, so the scroll area must not.
  scroll_->setWidgetResizable(false);
  scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  canvas_ = new QWidget;
  canvas_->setObjectName(QStringLiteral("Canvas"));
  // The unfilled canvas lets the viewport's colour show around the image.
  canvas_->setAutoFillBackground(false);
  scroll_->setWidget(canvas_);
  image_ = new TQelImage({nullptr, canvas_, nullptr, false});
  image_->setObjectName(QStringLiteral("Image"));
  image_->SetFrameType(ftNone);
  image_->installEventFilter(this);

  popup_ = new QMenu(this);
  popup_->setObjectName(QStringLiteral("PopupMenu"));
  QAction* first = AddAction("ActionMoveFirst", "Erstes Bild", Qt::Key_Home);
  QAction* prior = AddAction("ActionMovePrior", "Vorheriges Bild", Qt::Key_PageUp);
  QAction* next = AddAction("ActionMoveNext", "Nächstes Bild", Qt::Key_PageDown);
  QAction* last = AddAction("ActionMoveLast", "Letztes Bild", Qt::Key_End);
  popup_->addSeparator()->setObjectName(QStringLiteral("Sep01"));
  QAction* start = AddAction("ActionStartSlideShow", "Diashow starten", 0);
  QAction* stop = AddAction("ActionStopSlideShow", "Diashow stoppen", 0);
  QAction* loop = AddAction("ActionLoop", "Wiederholen", 0);
  QAction* adjust = AddAction("ActionAdjustSize", "Größe &anpassen", 0);
  // ActionLoop needs no handler: MovePicture reads its check mark at each step.
  loop->setCheckable(true);
  loop->setChecked(true);
  adjust->setCheckable(true);
  adjust->setChecked(true);
  // Steps of 1 and -1 move by one record, 2 and -2 jump to the last and first.
  connect(first, &QAction::triggered, this, [this] { MovePicture(-2); });
  connect(prior, &QAction::triggered, this, [this] { MovePicture(-1); });
  connect(next, &QAction::triggered, this, [this] { MovePicture(1); });
  connect(last, &QAction::triggered, this, [this] { MovePicture(2); });
  connect(start, &QAction::triggered, this, [this] { StartSlideShow(); });
  connect(stop, &QAction::triggered, this, [this] { StopSlideShow(); });
  // Connected to triggered, not toggled: SetAdjustSize calls setChecked, which emits only toggled,
  // so the handler does not call itself.
  connect(adjust, &QAction::triggered, this, [this](bool checked) {
    WaitCursor wait;
    SetAdjustSize(checked);
  });
  ticks_->OnTick = [this] { SlideShowTick(); };
  SetColors(false);
}

TQelFullscreenImageForm::~TQelFullscreenImageForm() { ticks_->Stop(); }

QAction* TQelFullscreenImageForm::AddAction(const char* name, const char* caption, int key) {
  QAction* action = popup_->addAction(QString::fromUtf8(caption));
  action->setObjectName(QString::fromLatin1(name));
  // The keys are the window's own (keyPressEvent); the menu shows them.
  if (key != 0) action->setShortcut(QKeySequence(key));
  // Limits the shortcut to the menu's own focus, so that the keys otherwise reach keyPressEvent.
  action->setShortcutContext(Qt::WidgetShortcut);
  return action;
}

// Gives null for an unknown name. Callers in this class use the result unchecked, so renaming an
// action means changing its lookups too.
QAction* TQelFullscreenImageForm::Action(const char* objectName) const {
  return popup_->findChild<QAction*>(QString::fromLatin1(objectName));
}

// Takes ownership of a source that must not be null. The old one is stopped before it is
// destroyed, and a running slide show does not carry over to the new one.
void TQelFullscreenImageForm::SetTickSource(std::unique_ptr<TQelTickSource> ticks) {
  ticks_->Stop();
  ticks_ = std::move(ticks);
  ticks_->OnTick = [this] { SlideShowTick(); };
}

// The picture is borrowed, not owned: MovePicture reads its graphic again after each step, so it
// must live as long as it is shown. Null empties the view.
void TQelFullscreenImageForm::ShowPicture(TVlnPicture* picture) {
  source_ = picture;
  image_->PictureObject().SetGraphic(picture != nullptr ? picture->Graphic() : nullptr);
  AdjustLayout();
}

int TQelFullscreenImageForm::ShowModalFor(TVlnPicture* picture, TDataSet* dataSet) {
  ShowPicture(picture);
  SetDataSet(dataSet);
  const int result = QelExecDialog(*this);
  // A later showing must not step through this one's data set.
  ticks_->Stop();
  // The shared form outlives this call, so it keeps neither the caller's pointers nor the graphic.
  source_ = nullptr;
  dataSet_ = nullptr;
  image_->PictureObject().SetGraphic(nullptr);
  return result;
}

// Does nothing without an open data set. Wrapping depends on the state before the step: with
// ActionLoop checked, a step of 1 goes to the first record only if Eof is already true, and
// otherwise calls Next. An unknown step returns without refreshing the view.
void TQelFullscreenImageForm::MovePicture(int step) {
  if (dataSet_ == nullptr || !dataSet_->Active()) return;
  WaitCursor wait;
  const bool loop = Action("ActionLoop")->isChecked();
  try {
    switch (step) {
      case -2: dataSet_->First(); break;
      case 2: dataSet_->Last(); break;
      case -1:
        if (dataSet_->BOF() && loop) dataSet_->Last();
        else dataSet_->Prior();
        break;
      case 1:
        if (dataSet_->Eof() && loop) dataSet_->First();
        else dataSet_->Next();
        break;
      default: return;
    }
  } catch (const std::exception& error) {
    QelShowError(this, QString::fromUtf8(error.what()));
  }
  // Also reached after a reported error, so the view shows what source_ holds after the attempted
  // move.
  image_->PictureObject().SetGraphic(source_ != nullptr ? source_->Graphic() : nullptr);
  AdjustLayout();
}

// Dialog, viewport and image each paint their own background, so the colour has to be set on all
// of them or a patch of the old one would remain.
void TQelFullscreenImageForm::SetColors(bool black) {
  const TColor color = black ? kBlack : kWindowColor;
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QelColorToQColor(color, palette));
  setPalette(palette);
  scroll_->viewport()->setPalette(palette);
  scroll_->viewport()->setAutoFillBackground(true);
  image_->SetColor(color);
  QPalette imagePalette = image_->palette();
  imagePalette.setColor(QPalette::Window, QelColorToQColor(color, imagePalette));
  image_->setPalette(imagePalette);
  image_->setAutoFillBackground(true);
}

// The current picture stays for one full interval before the first step. Without a data set even
// the colours stay as they are.
void TQelFullscreenImageForm::StartSlideShow() {
  if (dataSet_ == nullptr) return;
  SetColors(true);
  ticks_->Start(kSlideShowInterval);
}

void TQelFullscreenImageForm::StopSlideShow() {
  SetColors(false);
  ticks_->Stop();
}

// The ticks pause during the move, so a slow picture or an open error box cannot let another tick
// in, and each picture gets the full interval once it has been laid out.
void TQelFullscreenImageForm::SlideShowTick() {
  ticks_->Stop();
  MovePicture(1);
  ticks_->Start(kSlideShowInterval);
}

// Restores the normal colours as well, because the next showing reuses this form and would
// otherwise start in black.
void TQelFullscreenImageForm::CloseView() {
  ticks_->Stop();
  SetColors(false);
  done(QDialog::Rejected);
}

void TQelFullscreenImageForm::SetAdjustSize(bool value) {
  adjustSize_ = value;
  Action("ActionAdjustSize")->setChecked(value);
  AdjustLayout();
}

// Chooses between scrolling and fitting. With a client area of 1920x1080, a 3000x1000 picture is
// too large by its width alone: with adjustSize_ it is stretched into the client area, without it
// the image keeps 3000x1000 at 1,1 on a 3001x1001 canvas that scrolls. An 800x600 picture is shown
// unscaled either way. Call this after any change of picture, window size or adjustSize_.
void TQelFullscreenImageForm::AdjustLayout() {
  scroll_->setGeometry(rect());
  // This size ignores scroll bars now visible, so the choice below does not depend on the previous
  // layout.
  const QSize client = scroll_->maximumViewportSize();
  const QSize picture = image_->ShownImage().size();
  const bool tooLarge = picture.width() > client.width() || picture.height() > client.height();
  if (tooLarge && !adjustSize_) {
    image_->SetShowMode(ismNormal);
    image_->setGeometry(1, 1, picture.width(), picture.height());
    canvas_->resize(picture.width() + 1, picture.height() + 1);
  } else {
    image_->SetShowMode(tooLarge ? ismStretch : ismNormal);
    canvas_->resize(client);
    // The image fills the whole client area even for a small picture, so a click beside the
    // picture still reaches eventFilter and closes the view.
    image_->setGeometry(QRect(QPoint(0, 0), client));
  }
  image_->update();
}

// Any key not listed closes the view. Escape comes this way too, instead of through QDialog's own
// handling, so the ticks stop and the colours are reset.
void TQelFullscreenImageForm::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_PageUp: MovePicture(-1); break;
    case Qt::Key_PageDown: MovePicture(1); break;
    case Qt::Key_End: MovePicture(2); break;
    case Qt::Key_Home: MovePicture(-2); break;
    default:
      // Modifiers alone are no key a user presses to leave.
      if (event->key() == Qt::Key_Shift || event->key() == Qt::Key_Control || event->key() == Qt::Key_Alt ||
          event->key() == Qt::Key_Meta)
        return QDialog::keyPressEvent(event);
      CloseView();
      break;
  }
  event->accept();
}

void TQelFullscreenImageForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  AdjustLayout();
}

// Returning true consumes the left release. Other buttons pass through, which leaves the right one
// to the context menu.
bool TQelFullscreenImageForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == image_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    CloseView();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// popup returns at once, so a running slide show goes on behind the open menu.
void TQelFullscreenImageForm::contextMenuEvent(QContextMenuEvent* event) {
  popup_->popup(event->globalPos());
  event->accept();
}

// Built on first use, which needs a running QApplication, and never deleted, so no widget is
// destroyed after the application object at exit.
TQelFullscreenImageForm& QelFullscreenImageForm() {
  static auto* form = new TQelFullscreenImageForm;
  return *form;
}

// Builds the form right away rather than at the first picture. The viewer drops the dialog result.
void QelInstallFullscreenImageForm() {
  QelFullscreenImageForm();
  QelSetFullScreenViewer([](TVlnPicture* picture, TDataSet* dataSet) {
    QelFullscreenImageForm().ShowModalFor(picture, dataSet);
  });
}
