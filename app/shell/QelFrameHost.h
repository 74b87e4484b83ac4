// The frame as the object model sees it (host frame) and the frame's
// message boxes as the object model asks them (messenger).
#pragma once

#include <string>

#include "app/shell/model/QelHostFrame.h"
#include "app/shell/model/QelMessenger.h"

class QWidget;
class TQelFrame;

class TQelFrameHost : public TQelHostFrame {
 public:
  explicit TQelFrameHost(TQelFrame& frame) : frame_(frame) {}
  TQelOpenTable* FindTableByName(const std::string& name) override;
  void AddHint(const std::string& line) override;
  void Beep() override;
  TQelCommandTarget* CurrentDataWindow() override { return nullptr; }
  void RequestClose() override;
  // In user mode the error's message and "."; in design mode the hint
  // "Laufzeitfehler: " and the message as well.
  void ShowRuntimeError(const EEasyRuntime& error) override;
  bool UserMode() const override;
  bool ChooseProcedure(TVlnEasyModule& module, std::string& procedure, bool& debug) override;
  void SetDebugging(bool on) override;
  int32_t OpenForm(const std::string& completeName, bool activateOpen) override;
  int32_t FindDataWindowObject(const std::string& completeName, const std::string& element) override;
  void PrintDocument(const std::string& reportName, int32_t mode) override;

 private:
  TQelFrame& frame_;
};

class TQelFrameMessenger : public TQelMessenger {
 public:
  explicit TQelFrameMessenger(QWidget* parent) : parent_(parent) {}
  int Ask(const std::string& text, const std::string& caption, int buttons, int icon) override;

 private:
  QWidget* parent_;
};
