// The full-screen picture window: shows the picture of a picture control
// filling the screen, steps through the records of its data set (first,
// previous, next, last, wrapping round while "Wiederholen" is checked) and
// runs a slide show.  One instance lives for the whole run
// (QelFullscreenImageForm()); the picture control hands it its picture and,
// when bound, its data set, and shows it modally.
//
// Invariants:
// - The data set is the one handed in for this showing, or none (a picture
//   without data source): closing forgets it, so a later showing never
//   steps through a data set that may be gone.  Without one, stepping and
//   the slide show do nothing.
// - The checked states of "Wiederholen" and "Größe anpassen" stay from one
//   showing to the next.
// - The slide show's ticks come from a tick source (a 5000 ms timer; tests
//   inject their own): each tick stops it, steps and starts it again.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QScrollArea;
class TDataSet;
class TQelImage;
class TVlnPicture;

// Where the slide show's ticks come from.
class TQelTickSource {
 public:
  virtual ~TQelTickSource() = default;
  virtual void Start(int milliseconds) = 0;
  virtual void Stop() = 0;
  virtual bool Active() const = 0;
  std::function<void()> OnTick;
};

// A QTimer.
std::unique_ptr<TQelTickSource> QelCreateTimerTickSource();

class TQelFullscreenImageForm : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kSlideShowInterval = 5000;

  explicit TQelFullscreenImageForm(QWidget* parent = nullptr);
  ~TQelFullscreenImageForm() override;

  // Keeps the picture as the source, copies it and lays it out.
  void ShowPicture(TVlnPicture* picture);
  void SetDataSet(TDataSet* dataSet) { dataSet_ = dataSet; }
  TDataSet* DataSet() const { return dataSet_; }
  // ShowPicture and SetDataSet, then the window runs modally; closing
  // forgets both.
  int ShowModalFor(TVlnPicture* picture, TDataSet* dataSet);

  // -2 first, -1 previous, 1 next, 2 last.
  void MovePicture(int step);
  void StartSlideShow();
  void StopSlideShow();
  bool SlideShowRunning() const { return ticks_->Active(); }
  void CloseView();

  bool AdjustSize() const { return adjustSize_; }
  void SetAdjustSize(bool value);
  // The layout of the three cases (too large and adjusted, too large as it
  // is, fits); called after every change.
  void AdjustLayout();

  TQelImage* Image() const { return image_; }
  QScrollArea* ScrollArea() const { return scroll_; }
  QMenu* PopupMenu() const { return popup_; }
  QAction* Action(const char* objectName) const;
  // Replaces the tick source (tests).
  void SetTickSource(std::unique_ptr<TQelTickSource> ticks);
  TQelTickSource& Ticks() { return *ticks_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QAction* AddAction(const char* name, const char* caption, int key);
  void SlideShowTick();
  void SetColors(bool black);

  TQelImage* image_;
  QScrollArea* scroll_;
  QWidget* canvas_;
  QMenu* popup_;
  TVlnPicture* source_ = nullptr;
  TDataSet* dataSet_ = nullptr;
  bool adjustSize_ = true;
  std::unique_ptr<TQelTickSource> ticks_;
};

// The program's one window, made on first use (the start-up makes it).
TQelFullscreenImageForm& QelFullscreenImageForm();
// Lets picture controls show their pictures in it.
void QelInstallFullscreenImageForm();
