// The timer of forms: an invisible control that calls OnTimer at a fixed
// interval while the form runs; the data window runs its OnTimerAction.
// Its ticks come from a tick source (QelTickSource.h).  In the designer it
// shows as a 24 x 24 picture of a clock and never ticks.  Interval is in
// tenths of a second, 0 to 21,474,836 (what fits a 32-bit count of
// milliseconds); a write outside answers error 43 and changes nothing.
#pragma once

#include <QWidget>

#include "app/forms/controls/QelControlBase.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelTickSource.h"

class TQelTimer : public TQelControlBase<QWidget> {
  Q_OBJECT
  Q_PROPERTY(QString QelName READ QelNameQ WRITE SetQelNameQ)
  Q_PROPERTY(QString ElementType READ ElementTypeQ)
  Q_PROPERTY(bool Enabled READ TimerEnabled WRITE SetTimerEnabled)
  Q_PROPERTY(QelControls::TQelFrameType FrameType READ GetFrameType WRITE SetFrameType)
  Q_PROPERTY(int Interval READ Interval WRITE SetIntervalProperty)
  Q_PROPERTY(QString OnTimerAction READ OnTimerActionQ WRITE SetOnTimerActionQ)

 public:
  static constexpr int32_t kMaxInterval = 21474836;

  explicit TQelTimer(const TQelControlRequest& request);

  // ---- IQelMaskControl
  QWidget* Clone(IQelFormHost* owner) override { return QelCloneControl(*this, owner, parentWidget()); }
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  void ReadProperties(const TQelMaskElement& element) override;
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetElementType(std::string& name) override { name = "Timer"; }
  TQelFrameType GetFrameType() override { return ftNone; }
  void SetFrameType(TQelFrameType) override {}
  void ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) override;

  // ---- IQelInspectable
  uint8_t GetPropertyEditorKind(const std::string& name) override;
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool SetPropertyValue(const std::string& name, const std::string& value) override;
  bool IsPropertyVisible(const std::string& name) override;

  bool TimerEnabled() const { return source_->Enabled(); }
  void SetTimerEnabled(bool value) { source_->SetEnabled(value); }
  // Tenths of a second.
  int Interval() const { return source_->Interval() / 100; }
  // False (nothing changed) outside 0 .. kMaxInterval.
  bool SetInterval(int64_t tenths);
  void SetIntervalProperty(int tenths) { SetInterval(tenths); }
  TQelTickSource& TickSource() { return *source_; }
  const std::string& OnTimerActionText() const { return onTimerAction_; }
  QString OnTimerActionQ() { return QelAnsiToQString(onTimerAction_); }
  void SetOnTimerActionQ(const QString& text) { onTimerAction_ = QelQStringToAnsi(text); }

  // Called with the timer at each tick outside the designer.
  TQelNotifyEvent OnTimer;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Tick();
  bool Designing();

  std::unique_ptr<TQelTickSource> source_;
  std::string onTimerAction_;
  bool ticking_ = false;
};

// The designer's picture of a timer, 24 x 24 pixels in 16 colours.
QImage QelTimerPicture();

void QelRegisterTimerClass();
