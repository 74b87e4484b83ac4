// The frame as the object model sees it (host frame) and the frame's
// message boxes as the object model asks them (messenger).
#pragma once

#include <QPointer>
#include <QStringList>
#include <string>

#include "app/shell/model/QelHostFrame.h"
#include "app/shell/model/QelMessenger.h"

class QWidget;
class TQelMediaPlayer;
class TQelWaitDialog;
class TQelFrame;

class TQelFrameHost : public TQelHostFrame {
 public:
  explicit TQelFrameHost(TQelFrame& frame) : frame_(frame) {}
  TQelOpenTable* FindTableByName(const std::string& name) override;
  void AddHint(const std::string& line) override;
  void Beep() override;
  // A data window shown modally or on its own comes first; else the
  // active child window when it is a data window.
  TQelCommandTarget* CurrentDataWindow() override;
  void RequestClose() override;
  // In user mode the error's message and "."; in design mode the hint
  // "Laufzeitfehler: " and the message as well.
  void ShowRuntimeError(const EEasyRuntime& error) override;
  bool UserMode() const override;
  bool ChooseProcedure(TVlnEasyModule& module, std::string& procedure, bool& debug) override;
  void SetDebugging(bool on) override;
  int32_t OpenForm(const std::string& completeName, bool activateOpen) override;
  int32_t ExecDialog(const std::string& completeName, int64_t recordNo) override;
  int32_t FindDataWindowObject(const std::string& completeName, const std::string& element) override;
  void PrintDocument(const std::string& reportName, int32_t mode) override;
  bool ExecuteProgram(const std::string& program, const std::string& parameters, bool wait) override;
  std::string ClipboardText() override;
  void SetClipboardText(const std::string& text) override;
  bool InputText(const std::string& caption, const std::string& prompt, bool masked, std::string& text) override;
  bool ChooseFile(const std::string& title, const std::string& filter, std::string& fileName) override;
  bool ChoosePicture(const std::string& title, const std::string& filter, std::string& fileName) override;
  bool AskNewMasterPassword(std::string& password, uint32_t& key) override;
  void SetProjectModified() override;
  bool ChooseFolder(const std::string& title, std::string& folder) override;
  void ShowWait(const std::string& message) override;
  void HideWait() override;
  void SetupPrinter() override;
  void SetOutputFile(const std::string& fileName, int32_t format) override;
  std::string CurrentPrinterName() override;
  void SetPrinter(const std::string& name, int32_t orientation, int32_t paper, int32_t width,
                  int32_t length) override;
  void SendKeys(const std::u16string& keys) override;
  void Dial(const std::string& number, const std::string& name) override;
  bool PlayMedia(const std::string& fileName, std::string& error) override;
  void StopMedia() override;
  void PauseMedia() override;
  bool ImportODBC(int32_t relation, const std::string& source, const std::string& user, const std::string& password,
                  const std::string& query) override;

 private:
  TQelMediaPlayer& Player();
  bool ChooseFileWith(const std::string& title, const std::string& filter, std::string& fileName, bool preview);

  TQelFrame& frame_;
  // Hidden, made on first use, owned by the frame.
  TQelMediaPlayer* player_ = nullptr;
  // The programs' wait message while one is shown; owned by the frame.
  QPointer<TQelWaitDialog> wait_;
};

// The page size of a Windows paper code; QPageSize::Custom for a code the
// table does not know.
int QelPageSizeOfPaperCode(int32_t code);
// The open dialog's name filters of a "Name|pattern;pattern|..." filter.
QStringList QelFileDialogFilters(const std::string& filter);

class TQelFrameMessenger : public TQelMessenger {
 public:
  explicit TQelFrameMessenger(QWidget* parent) : parent_(parent) {}
  int Ask(const std::string& text, const std::string& caption, int buttons, int icon) override;

 private:
  QWidget* parent_;
};
