// What the host library's members ask of the desktop: programs, the
// clipboard, the input and file dialogs, the printer and key strokes.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QUrl>

#include <memory>
#include <stdexcept>

#include "app/forms/tools/QelWaitDialog.h"
#include "app/shell/QelChooseFolderDialog.h"
#include "app/shell/QelFrame.h"
#include "app/shell/QelFrameHost.h"
#include "app/shell/QelInputDialog.h"
#include "app/shell/QelMediaPlayer.h"
#include "app/shell/QelPicturePreview.h"
#include "app/shell/QelProjectPasswordsDialog.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/model/QelHostLibrary.h"
#include "app/shell/model/QelProject.h"
#include "components/database/VlnDatabase.h"
#include "components/odbc/QelODBCImport.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvObject.h"
#include "app/ui/QelCurrentPrinter.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/QelUrlOpener.h"

namespace {

// Requests from the object model arrive here as TQelFrameHost calls and are carried out with Qt on
// behalf of the frame. Text crosses the border as UTF-8: it is turned into a QString on the way in
// and back into a std::string on the way out. The members that ask the user something share one
// pattern: they fill the caller's variables only after a confirmation, then have the frame redrawn
// and return whether it was confirmed. The wait dialog and the media player are made when first
// needed, with the frame as parent. Printer settings go to the one printer object that
// QelCurrentPrinter hands out.
QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

int QelPageSizeOfPaperCode(int32_t code) {
  struct Paper {
    int32_t code;
    QPageSize::PageSizeId size;
  };
  // Several codes may lead to one size: 1 and 2 both give Letter, 9 and 10 both give A4. The
  // search takes the first row that fits, so a second row for the same code would have no effect.
  static const Paper papers[] = {
      {1, QPageSize::Letter},           {2, QPageSize::Letter},
      {3, QPageSize::Tabloid},          {4, QPageSize::Ledger},
      {5, QPageSize::Legal},            {6, QPageSize::Statement},
      {7, QPageSize::ExecutiveStandard}, {8, QPageSize::A3},
      {9, QPageSize::A4},               {10, QPageSize::A4},
      {11, QPageSize::A5},              {12, QPageSize::JisB4},
      {13, QPageSize::JisB5},           {14, QPageSize::Folio},
      {15, QPageSize::Quarto},          {16, QPageSize::Imperial10x14},
      {17, QPageSize::Tabloid},         {18, QPageSize::Note},
      {19, QPageSize::Envelope9},       {20, QPageSize::Envelope10},
      {21, QPageSize::Envelope11},      {22, QPageSize::Envelope12},
      {23, QPageSize::Envelope14},      {24, QPageSize::ArchC},
      {25, QPageSize::ArchD},           {26, QPageSize::ArchE},
      {27, QPageSize::EnvelopeDL},      {28, QPageSize::EnvelopeC5},
      {29, QPageSize::EnvelopeC3},      {30, QPageSize::EnvelopeC4},
      {31, QPageSize::EnvelopeC6},      {32, QPageSize::EnvelopeC65},
      {33, QPageSize::EnvelopeB4},      {34, QPageSize::EnvelopeB5},
      {35, QPageSize::EnvelopeB6},      {36, QPageSize::EnvelopeItalian},
      {37, QPageSize::EnvelopeMonarch}, {38, QPageSize::EnvelopePersonal},
      {39, QPageSize::FanFoldUS},       {40, QPageSize::FanFoldGerman},
      {41, QPageSize::FanFoldGermanLegal}, {66, QPageSize::A2},
      {70, QPageSize::A6},
  };
  for (const Paper& p : papers)
    if (p.code == code) return p.size;
  return QPageSize::Custom;
}

// The parts are taken in pairs of name and patterns. "Bilder|*.bmp;*.jpg|Alle|*.*" has four parts
// and gives "Bilder (*.bmp *.jpg)" and "Alle (*.*)".
QStringList QelFileDialogFilters(const std::string& filter) {
  const QStringList parts = Text(filter).split(QLatin1Char('|'));
  QStringList filters;
  // The bound needs a complete pair, so a last part without a partner is dropped. An empty filter
  // splits into one empty part and gives an empty list.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    // A doubled bar at the end, as in "Text|*.txt||", yields a pair of two empty parts, which
    // would otherwise show up as the entry " ()".
    if (parts[i].isEmpty() && parts[i + 1].isEmpty()) continue;
    QString patterns = parts[i + 1];
    // Qt separates the patterns inside the parentheses by blanks, not by semicolons.
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return filters;
}

// With wait set, true means that the program was started and has ended; its exit code is not
// passed on. Without wait, true means only that it was started.
bool TQelFrameHost::ExecuteProgram(const std::string& program, const std::string& parameters, bool wait) {
  const QString path = Text(program);
  const QFileInfo info(path);
  // A document opens with the desktop's handler for it, unwaited.
  if (info.isFile() && !info.isExecutable()) return QelOpenUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
  // Blanks separate the arguments and double quotes hold one together: /o "my file.txt" becomes
  // the two arguments /o and my file.txt.
  const QStringList arguments = QProcess::splitCommand(Text(parameters));
  if (!wait) return QProcess::startDetached(path, arguments);
  QProcess process;
  QEventLoop loop;
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  // QProcess does not emit finished for a program that failed to start, so that error needs its
  // own way out of the loop. After a crash finished still comes, so other errors must not end the
  // wait early.
  QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) loop.quit();
  });
  process.start(path, arguments);
  // A failed start returns here, before the frame is disabled, so nothing has to be undone.
  if (!process.waitForStarted()) return false;
  // The nested loop keeps the frame painting while the program runs; disabling it keeps the user
  // from working in it meanwhile.
  frame_.setEnabled(false);
  // A short program may have ended already during waitForStarted. Its finished signal is then
  // past, and entering the loop would wait forever.
  if (process.state() != QProcess::NotRunning) loop.exec();
  frame_.setEnabled(true);
  return true;
}

std::string TQelFrameHost::ClipboardText() { return QGuiApplication::clipboard()->text().toStdString(); }

void TQelFrameHost::SetClipboardText(const std::string& text) { QGuiApplication::clipboard()->setText(Text(text)); }

bool TQelFrameHost::InputText(const std::string& caption, const std::string& prompt, bool masked, std::string& text) {
  TQelInputDialog dialog(&frame_);
  QString value = Text(text);
  const bool confirmed = dialog.Execute(Text(caption), Text(prompt), value, masked);
  if (confirmed) text = value.toStdString();
  frame_.update();
  return confirmed;
}

bool TQelFrameHost::ChooseFile(const std::string& title, const std::string& filter, std::string& fileName) {
  return ChooseFileWith(title, filter, fileName, false);
}

bool TQelFrameHost::ChoosePicture(const std::string& title, const std::string& filter, std::string& fileName) {
  return ChooseFileWith(title, filter, fileName, true);
}

// The common body of ChooseFile and ChoosePicture. fileName is both the starting point of the
// dialog and its result.
bool TQelFrameHost::ChooseFileWith(const std::string& title, const std::string& filter, std::string& fileName,
                                   bool preview) {
  QFileDialog dialog(&frame_, Text(title));
  dialog.setObjectName(QStringLiteral("OpenDialog"));
  // Qt wants this option set before the dialog's other properties.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  const QStringList filters = QelFileDialogFilters(filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (preview) QelAddPicturePreview(dialog);
  if (!fileName.empty()) {
    // "/data/a.txt" opens the dialog in "/data" with "a.txt" selected; a relative name is resolved
    // against the current directory.
    const QFileInfo start(Text(fileName));
    dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
  }
  // The test for an empty selection protects the call of first() below.
  const bool chosen = QelExecDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  if (chosen) fileName = QDir::toNativeSeparators(dialog.selectedFiles().first()).toStdString();
  frame_.update();
  return chosen;
}

bool TQelFrameHost::AskNewMasterPassword(std::string& password, uint32_t& key) {
  TQelProjectPasswordsDialog dialog(&frame_);
  dialog.MasterOnly = true;
  const bool confirmed = QelExecDialog(dialog) == QDialog::Accepted;
  if (confirmed) {
    password = dialog.GetMasterPassword();
    key = static_cast<uint32_t>(dialog.GetMasterKey());
  }
  frame_.update();
  return confirmed;
}

// Without a project window the request is dropped silently.
void TQelFrameHost::SetProjectModified() {
  if (TQelProjectWindow* window = frame_.ProjectWindow()) window->SetModified(true);
}

bool TQelFrameHost::ChooseFolder(const std::string& title, std::string& folder) {
  TQelChooseFolderDialog dialog(&frame_);
  dialog.setWindowTitle(Text(title));
  QelChooseFolderSetPath(dialog, Text(folder));
  bool chosen = QelExecDialog(dialog) == QDialog::Accepted;
  if (chosen) folder = QelChooseFolderGetPath(dialog).toStdString();
  frame_.update();
  return chosen;
}

void TQelFrameHost::ShowWait(const std::string& message) {
  // While the dialog is up, a further call only changes its text. wait_ is a QPointer, so a dialog
  // deleted elsewhere reads as null and a new one is made.
  if (wait_ == nullptr) {
    wait_ = new TQelWaitDialog(&frame_);
    wait_->setObjectName(QStringLiteral("ProgramWaitDialog"));
    wait_->setWindowTitle(QStringLiteral("Bitte warten..."));
    wait_->show();
    frame_.update();
  }
  wait_->WaitTextLabel()->setText(Text(message));
  // repaint draws at once; a mere update would wait for the event loop, which may not run while
  // the caller is busy.
  wait_->WaitTextLabel()->repaint();
}

void TQelFrameHost::HideWait() {
  if (wait_ != nullptr) {
    wait_->hide();
    // Deleting the dialog also clears the QPointer, so the next ShowWait starts with a new one.
    delete wait_.data();
  }
  frame_.update();
}

void TQelFrameHost::SetupPrinter() { frame_.PrinterSetupEvent(); }

void TQelFrameHost::SetOutputFile(const std::string& fileName, int32_t format) {
  frame_.OutputFileName = fileName;
  frame_.OutputFileFormat = format;
}

std::string TQelFrameHost::CurrentPrinterName() { return QelCurrentPrinter().printerName().toStdString(); }

// An empty name, a zero, or an orientation other than 1 and 2 leaves that setting as it is. The
// paper code is applied before width and length, because a missing measure is filled in from the
// page size then in force.
void TQelFrameHost::SetPrinter(const std::string& name, int32_t orientation, int32_t paper, int32_t width,
                               int32_t length) {
  QPrinter& printer = QelCurrentPrinter();
  if (!name.empty()) printer.setPrinterName(Text(name));
  if (orientation == 1) printer.setPageOrientation(QPageLayout::Portrait);
  if (orientation == 2) printer.setPageOrientation(QPageLayout::Landscape);
  if (paper != 0) {
    const auto id = static_cast<QPageSize::PageSizeId>(QelPageSizeOfPaperCode(paper));
    // A code missing from the table, such as 42, keeps the present page size.
    if (id != QPageSize::Custom) printer.setPageSize(QPageSize(id));
  }
  if (width != 0 || length != 0) {
    // Width and length are the portrait page's, in 0.1 mm.
    const QSizeF now = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
    // With paper 9 (A4, 210 x 297 mm), width 0 and length 2000, the width stays 210 mm and the
    // length becomes 2000 / 10 = 200 mm.
    const QSizeF size(width != 0 ? width / 10.0 : now.width(), length != 0 ? length / 10.0 : now.height());
    // ExactMatch keeps the measures as given; a fuzzy match could replace them by a standard size
    // close to them.
    printer.setPageSize(QPageSize(size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
  }
}

// The target is chosen once, before the first key, so all keys go to the same widget even if one
// of them moves the focus. sendEvent delivers directly: each press and release has been handled
// before the next is sent.
void TQelFrameHost::SendKeys(const std::u16string& keys) {
  QWidget* target = nullptr;
  if (QWidget* child = frame_.ActiveChild()) {
    // A child without an active control takes the keys itself.
    QWidget* focus = child->focusWidget();
    target = focus != nullptr ? focus : child;
  } else {
    target = frame_.focusWidget() != nullptr ? frame_.focusWidget() : &frame_;
  }
  for (char16_t c : keys) {
    const QString text(QChar(static_cast<ushort>(c)));
    QKeyEvent press(QEvent::KeyPress, c, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, c, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
  }
}

void TQelFrameHost::Dial(const std::string& number, const std::string& name) { frame_.Dial(number, name); }

TQelMediaPlayer& TQelFrameHost::Player() {
  if (player_ == nullptr) player_ = new TQelMediaPlayer(&frame_);
  return *player_;
}

bool TQelFrameHost::PlayMedia(const std::string& fileName, std::string& error) {
  QString reason;
  const bool playing = Player().Play(Text(fileName), reason);
  if (!playing) error = reason.toStdString();
  return playing;
}

void TQelFrameHost::StopMedia() {
  // Tests the pointer instead of calling Player(), which would make a player just to stop it.
  if (player_ != nullptr) player_->Stop();
}

void TQelFrameHost::PauseMedia() {
  if (player_ != nullptr) player_->Pause();
}

// Returns false when the relation leads to no table name, and throws with the table's last error
// when that table cannot be opened.
bool TQelFrameHost::ImportODBC(int32_t relation, const std::string& source, const std::string& user,
                               const std::string& password, const std::string& query) {
  TQelTableComponent* target = nullptr;
  // A table already open in the frame is used as it is. Only active ones count, and if several
  // carry the handle the last one wins.
  for (const auto& table : frame_.OpenTables())
    if (table && table->Active() && table->RelationHandle() == relation) target = table.get();
  // A table the program opened itself: a component of our own on it for
  // the time of the import.
  std::unique_ptr<TQelTableComponent> temporary;
  if (target == nullptr) {
    char name[1024] = {};
    TVlnDatabase* database = frame_.ProjectDb();
    // The tests run in order: the engine is asked for the name only with a database and a positive
    // handle, and an empty name counts as failure too.
    if (database == nullptr || relation <= 0 || VlnGetTableName(relation, name, sizeof name, 0) != 0 || name[0] == '\0')
      return false;
    temporary = std::make_unique<TQelTableComponent>(*database);
    temporary->SetDatabaseName(database->DatabaseName());
    temporary->SetTableName(name);
    if (temporary->OpenWithPassword(std::string(), trAppend | trEdit | trDelete | trIndex, false) != 0)
      throw std::runtime_error(temporary->LastError);
    target = temporary.get();
  }
  // Declared after temporary and therefore destroyed before it, so the target outlives the import,
  // also when an exception leaves the function.
  TQelODBCImport import;
  import.SetTarget(target);
  import.Connect(source, user, password);
  import.SetSQL(query);
  import.Execute();
  return true;
}
