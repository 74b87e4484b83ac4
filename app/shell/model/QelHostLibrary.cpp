// The host library's dispatcher and the host functions built so far; see
// QelHostLibrary.h.
#include "app/shell/model/QelHostLibrary.h"

#include "app/shell/model/QelDataWindowCommands.h"
#include "app/shell/model/QelHostCalls.h"
#include "app/shell/model/QelHostFrame.h"
#include "app/shell/model/QelHostMembers.h"
#include "app/shell/model/QelMessenger.h"
#include "app/shell/model/QelProject.h"
#include "foundation/hvCodePage.h"
#include "language/flat/VlnFlatCompiler.h"
#include "language/scanner/UserStackBuilder.h"
#include "language/scripting/VlnEasyScripting.h"
#include "platform/hvDdeTransport.h"

const char16_t* const kQelNotAvailable = u"Diese Funktion ist noch nicht verfügbar";

namespace {

// These are the numbers Dispatch switches on, so a new member needs both a name here and a case
// there. 11 and 31 have neither.
enum : int32_t {
  kMessage = 1,
  kExecute = 2,
  kCopyStrToClipboard = 3,
  kInput = 4,
  kOpenForm = 5,
  kFindDataWnd = 6,
  kReserved = 7,
  kRGB = 8,
  kActivateForm = 9,
  kPlayMedia = 10,
  kExecDialog = 12,
  kShowWait = 13,
  kHideWait = 14,
  kSetupPrinter = 15,
  kBeep = 16,
  kChoosePicture = 17,
  kChooseFile = 18,
  kChooseFolder = 19,
  kAddStrToClipboard = 20,
  kDdeInitiate = 21,
  kDdeTerminate = 22,
  kDdeExecute = 23,
  kDdePoke = 24,
  kDdeRequest = 25,
  kDial = 26,
  kMasterPassword = 27,
  kSetOutputFile = 28,
  kSetPrinter = 29,
  kProject = 30,
  kSetKey = 32,
  kGetFileName = 33,
  kGetCompleteObjectName = 34,
  kTrace = 35,
  kOpenReport = 36,
  kPrintDocument = 37,
  kBaseDir = 38,
  kGetCurrentPrinter = 39,
  kStopMedia = 40,
  kEndProg = 41,
  kPauseMedia = 42,
  kImportODBC = 43,
};

constexpr int16_t kNoSuchObject = -44;

// The remainder keeps the sign of the value in C++, so 256 is added and the remainder taken again:
// -1 becomes 255, 256 becomes 0 and 300 becomes 44.
int64_t Component(int64_t value) { return ((value % 256) + 256) % 256; }

// A setting of "SetPrinter" as the printer takes it; out of range is 0,
// which keeps the setting.
int32_t PrinterSetting(int64_t value) { return value > 0 && value <= INT32_MAX ? static_cast<int32_t>(value) : 0; }

constexpr size_t kPrinterNameLength = 255;

}  // namespace

// A quoted program may contain blanks; otherwise the first blank ends it. The line "C:\a b\x.exe"
// /p 1, with its quotes, gives C:\a b\x.exe and /p 1, while edit a.txt gives edit and a.txt. Both
// outputs are cleared first, so an empty line leaves both empty.
void QelSplitCommandLine(const std::string& line, std::string& program, std::string& parameters) {
  program.clear();
  parameters.clear();
  if (!line.empty() && line[0] == '"') {
    const size_t close = line.find('"', 1);
    // Without a closing quote the whole rest is the program and there are no parameters.
    if (close == std::string::npos) {
      program = line.substr(1);
      return;
    }
    program = line.substr(1, close - 1);
    // Skips the closing quote and the one character after it, normally the blank; the comparison
    // keeps the start inside the line.
    if (close + 2 < line.size()) parameters = line.substr(close + 2);
    return;
  }
  const size_t blank = line.find(' ');
  // When there is no blank, the length is npos and the whole line is taken.
  program = line.substr(0, blank);
  if (blank != std::string::npos) parameters = line.substr(blank + 1);
}

std::string QelPictureFilter(int64_t fileType) {
  static const char* const parts[] = {"Bitmaps (bmp)|*.bmp|",
                                      "Compuserve (pcx)|*.pcx|",
                                      "Wave (wav)|*.wav|",
                                      "Windows Meta-Datei (wmf)|*.wmf|",
                                      "GIF (gif)|*.gif|",
                                      "JPEG (jpg, jpeg)|*.jpg;*.jpeg|"};
  std::string filter;
  // Bit n selects entry n - 1 and bit 0 selects nothing: a file type of 6 has bits 1 and 2 set and
  // gives the bmp and pcx entries, in the order of the table.
  for (int code = 1; code <= 6; ++code)
    if ((fileType & (int64_t{1} << code)) != 0) filter += parts[code - 1];
  return filter;
}

TQelHostLibrary::TQelHostLibrary(TQelProject& project, TVlnEasyScripting& scripting, TQelHostFrame& frame,
                                 TQelMessenger& messages)
    : project_(project), scripting_(scripting), frame_(frame), messages_(messages) {}

TQelHostLibrary::~TQelHostLibrary() = default;

// Builds the member table in two runs: the library's own rows, then the data window commands,
// renumbered to follow kQelLastHostMember. CommandOfMember undoes this numbering, so the two must
// change together.
TQelMemberTable TQelHostLibrary::Members() {
  TQelMemberTable table;
  for (const TQelMemberRow& row : QelHostMemberRows()) table.push_back(QelMemberRecord(row));
  for (int k = 1; k <= QelDataWindowCommandCount(); ++k) {
    // A copy, so that the new number does not reach the command's own row.
    TQelMemberRow row = QelDataWindowCommandInfo(k);
    row.Number = static_cast<int16_t>(kQelLastHostMember + k);
    table.push_back(QelMemberRecord(row));
  }
  return table;
}

int TQelHostLibrary::CommandOfMember(int32_t member) {
  const int k = member - kQelLastHostMember;
  return k >= 1 && k <= QelDataWindowCommandCount() ? k : 0;
}

// Keeps the error for the program to ask for and returns its negative as the call's status, so
// callers can assign the result directly.
int16_t TQelHostLibrary::SetHostError(int32_t number, const std::u16string& text) {
  errorNumber_ = number;
  errorText_ = text;
  return static_cast<int16_t>(-number);
}

void TQelHostLibrary::ClearHostError() {
  errorNumber_ = 0;
  errorText_.clear();
}

// Entry point for calls from the language. A call that is not to be executed only gets status 0.
// Member 0 returns the text of the last error; any other call clears that error first and then
// goes through Dispatch.
void TQelHostLibrary::CallHostFunction(int32_t kind, int32_t member, int16_t& status, TUserStackBuilder* frame,
                                       bool execute) {
  status = 0;
  if (!execute) return;
  // Answered before the error is cleared, so the text can be asked for more than once and lasts
  // until the next executed call of another member.
  if (member == 0) {
    QelSetResultText(frame, errorText_);
    return;
  }
  ClearHostError();
  // The call comes through the language's host callback: a failure goes
  // back to the program as the host error, never as an exception.
  try {
    Dispatch(kind, member, status, frame, execute);
  } catch (const std::exception& e) {
    status = SetHostError(kQelHostErrorGeneral, hvUtf8ToWide(e.what()));
  }
}

void TQelHostLibrary::Dispatch(int32_t kind, int32_t member, int16_t& status, TUserStackBuilder* frame, bool execute) {
  // Window commands are taken out first, because their numbers lie above kQelLastHostMember and
  // the range check below would drop them.
  if (const int command = CommandOfMember(member); command > 0) {
    status = DataWindowCommand(kind, command, frame, execute);
    return;
  }
  // Numbers outside the range do nothing and keep the status 0 set by the caller.
  if (member > kQelLastHostMember || member < 0) return;
  switch (member) {
    case kMessage:
      status = Message(frame);
      return;
    case kReserved:
      return;
    case kExecute:
      Execute(frame);
      return;
    case kCopyStrToClipboard:
      frame_.SetClipboardText(hvWideToUtf8(QelArgText(frame, 1)));
      return;
    case kAddStrToClipboard:
      frame_.SetClipboardText(frame_.ClipboardText() + hvWideToUtf8(QelArgText(frame, 1)));
      return;
    case kInput:
      Input(frame);
      return;
    case kShowWait:
      frame_.ShowWait(hvWideToUtf8(QelArgText(frame, 1)));
      return;
    case kHideWait:
      frame_.HideWait();
      return;
    case kSetupPrinter:
      frame_.SetupPrinter();
      return;
    case kChoosePicture:
      // Both file dialogs keep the file name in argument 3. Here argument 2 is a bit set that is
      // turned into a filter, while "ChooseFile" gets the filter as text.
      ChooseFile(frame, QelPictureFilter(QelArgInteger(frame, 2)), 3, true);
      return;
    case kChooseFile:
      ChooseFile(frame, hvWideToUtf8(QelArgText(frame, 2)), 3, false);
      return;
    case kChooseFolder:
      ChooseFolder(frame);
      return;
    case kDial:
      frame_.Dial(hvWideToUtf8(QelArgText(frame, 1)), hvWideToUtf8(QelArgText(frame, 2)));
      return;
    case kMasterPassword:
      MasterPassword();
      return;
    case kSetOutputFile: {
      // The program counts formats from 1, the frame from 0: 1 to 4 become 0 to 3. An omitted
      // argument reads as 0, becomes -1 and so falls back to format 0.
      const int64_t format = QelArgInteger(frame, 2) - 1;
      frame_.SetOutputFile(hvWideToAnsi(QelArgText(frame, 1)),
                           format >= 0 && format <= 3 ? static_cast<int32_t>(format) : 0);
      return;
    }
    case kSetPrinter:
      SetPrinter(frame);
      return;
    case kPlayMedia: {
      // A medium that cannot be played is the program's answer -1, not an
      // error of the call.
      std::string error;
      QelSetResultInteger(frame, frame_.PlayMedia(hvWideToUtf8(QelArgText(frame, 1)), error) ? 0 : -1);
      return;
    }
    case kStopMedia:
      frame_.StopMedia();
      QelSetResultInteger(frame, 0);
      return;
    case kPauseMedia:
      frame_.PauseMedia();
      return;
    case kImportODBC:
      ImportODBC(frame);
      return;
    case kDdeInitiate:
      DdeInitiate(frame);
      return;
    case kDdeTerminate: {
      // Channel has checked the number, so the slot computed from the same argument is a valid
      // index.
      if (Channel(frame, status) == nullptr) return;
      const auto slot = static_cast<size_t>(QelArgInteger(frame, 1) - 1);
      // The slot is emptied, not erased, since the program holds channel numbers that must not
      // shift. With channels 1 to 3 open, ending 2 leaves 3 valid; ending 3 afterwards drops both
      // empty slots.
      channels_[slot].reset();
      // Empty slots at the end are no channels either way.
      while (!channels_.empty() && !channels_.back()) channels_.pop_back();
      return;
    }
    case kDdeExecute:
      // For a bad channel the status is already set and the result slot stays as it was; otherwise
      // the result is 1 for success and 0 for failure.
      if (ThvDdeConversation* c = Channel(frame, status))
        QelSetResultInteger(frame, c->Execute(hvWideToUtf8(QelArgText(frame, 2))) ? 1 : 0);
      return;
    case kDdePoke:
      if (ThvDdeConversation* c = Channel(frame, status))
        QelSetResultInteger(frame,
                            c->Poke(hvWideToUtf8(QelArgText(frame, 2)), hvWideToUtf8(QelArgText(frame, 3))) ? 1 : 0);
      return;
    case kDdeRequest:
      if (ThvDdeConversation* c = Channel(frame, status)) {
        // Asked as text, which comes in Windows-1252.
        std::string data;
        c->Request(hvWideToUtf8(QelArgText(frame, 2)), data, kDdeFormatText);
        QelSetResultText(frame, hvAnsiToWide(data));
      }
      return;
    case kSetKey:
      frame_.SendKeys(QelArgText(frame, 1));
      return;
    case kGetCurrentPrinter:
      QelSetResultText(frame, hvUtf8ToWide(frame_.CurrentPrinterName()));
      return;
    case kOpenForm:
    case kActivateForm:
      QelSetResultInteger(frame, frame_.OpenForm(hvWideToAnsi(QelArgText(frame, 1)), member == kActivateForm));
      status = 0;
      return;
    case kExecDialog: {
      const std::u16string name = QelArgText(frame, 1);
      const TQelProjectElement* form = project_.FindElementByName(hvWideToAnsi(name));
      // The cast gives nullptr for a missing element as well as for one that is no form, so one
      // test covers both. The result 2 is the same answer as for a cancelled dialog.
      if (dynamic_cast<const TQelProjectForm*>(form) == nullptr) {
        QelSetResultInteger(frame, 2);
        status = SetHostError(kQelHostErrorGeneral, u"Formular \"" + name + u"\" nicht gefunden");
        return;
      }
      QelSetResultInteger(frame, frame_.ExecDialog(form->GetCompleteName(), QelArgInteger(frame, 2)));
      return;
    }
    case kFindDataWnd:
      QelSetResultInteger(frame, frame_.FindDataWindowObject(hvWideToAnsi(QelArgText(frame, 1)),
                                                             hvWideToAnsi(QelArgText(frame, 2))));
      status = 0;
      return;
    case kRGB:
      // Red is the lowest byte, then green, then blue: 255, 128, 0 gives 255 + 256 * 128 = 33023.
      QelSetResultInteger(frame, Component(QelArgInteger(frame, 1)) + 256 * Component(QelArgInteger(frame, 2)) +
                                     65536 * Component(QelArgInteger(frame, 3)));
      return;
    case kBeep:
      frame_.Beep();
      return;
    case kProject:
      QelSetResultInteger(frame, ProjectObject);
      return;
    case kGetFileName:
      status = GetFileName(frame);
      return;
    case kGetCompleteObjectName:
      status = GetCompleteObjectName(frame);
      return;
    case kTrace:
      frame_.AddHint(hvWideToUtf8(QelArgText(frame, 1)));
      return;
    case kOpenReport:
      // Only a report is remembered. Any other name leaves the earlier choice in place and sets no
      // error.
      if (const TQelProjectElement* element = project_.FindElementByName(hvWideToAnsi(QelArgText(frame, 1)));
          dynamic_cast<const TQelProjectReport*>(element) != nullptr)
        rememberedReport_ = element->GetCompleteName();
      return;
    case kPrintDocument:
      if (!rememberedReport_.empty()) {
        // Forgotten first: the run may call "OpenReport" again.
        const std::string report = std::move(rememberedReport_);
        // A moved-from string has no guaranteed content, so it is cleared explicitly; a second
        // "PrintDocument" without a new "OpenReport" then does nothing.
        rememberedReport_.clear();
        frame_.PrintDocument(report, static_cast<int32_t>(QelArgInteger(frame, 1)));
      }
      return;
    case kBaseDir:
      QelSetResultText(frame, hvAnsiToWide(project_.ProjectFolder()));
      return;
    case kEndProg:
      // The flag is set before the abort is requested, and the abort concerns only the session of
      // this library's scripting object.
      EndProgram = true;
      VlnAbortProgram(scripting_.GetSessionNo());
      return;
    default:
      status = SetHostError(kQelHostErrorGeneral, kQelNotAvailable);
      return;
  }
}

// Maps the program's type 0 to 4 to buttons and an icon. An omitted type reads as 0 and gives a
// plain OK message; any other number returns -1 without showing a message or writing a result.
int16_t TQelHostLibrary::Message(TUserStackBuilder* frame) {
  struct Kind {
    int buttons;
    int icon;
  };
  static const Kind kinds[] = {{kQelButtonsOK, kQelIconInformation},
                               {kQelButtonsOK, kQelIconInformation},
                               {kQelButtonsOKCancel, kQelIconWarning},
                               {kQelButtonsYesNo, kQelIconQuestion},
                               {kQelButtonsYesNoCancel, kQelIconQuestion}};
  const int64_t type = QelArgInteger(frame, 3);
  if (type < 0 || type > 4) return -1;
  const Kind& k = kinds[type];
  const int answer =
      messages_.Ask(hvWideToUtf8(QelArgText(frame, 1)), hvWideToUtf8(QelArgText(frame, 2)), k.buttons, k.icon);
  QelSetResultInteger(frame, answer);
  return 0;
}

void TQelHostLibrary::Execute(TUserStackBuilder* frame) {
  const std::string line = hvWideToUtf8(QelArgText(frame, 1));
  std::string program, parameters;
  QelSplitCommandLine(line, program, parameters);
  // An empty program never reaches the frame and counts as not started. The result is 0 for
  // success and 1 for failure, the reverse of the dialogs' answers. Only a second argument of
  // exactly 1 waits.
  const bool started = !program.empty() && frame_.ExecuteProgram(program, parameters, QelArgInteger(frame, 2) == 1);
  QelSetResultInteger(frame, started ? 0 : 1);
}

void TQelHostLibrary::Input(TUserStackBuilder* frame) {
  std::string text = hvWideToUtf8(QelArgText(frame, 4));
  // The program passes the prompt first and the caption second, while the frame takes them the
  // other way round.
  const bool confirmed = frame_.InputText(hvWideToUtf8(QelArgText(frame, 2)), hvWideToUtf8(QelArgText(frame, 1)),
                                          QelArgInteger(frame, 3) == 1, text);
  // On cancel the program's variable keeps its old text; the result tells the two cases apart.
  if (confirmed) QelSetArgText(frame, 4, hvUtf8ToWide(text));
  QelSetResultInteger(frame, confirmed ? 1 : 0);
}

void TQelHostLibrary::ChooseFile(TUserStackBuilder* frame, const std::string& filter, int fileArgument,
                                 bool picture) {
  // The current text of the variable goes in as the start folder and name, and the same variable
  // takes the choice when the dialog is confirmed.
  std::string file = hvWideToUtf8(QelArgText(frame, fileArgument));
  const std::string title = hvWideToUtf8(QelArgText(frame, 1));
  const bool chosen =
      picture ? frame_.ChoosePicture(title, filter, file) : frame_.ChooseFile(title, filter, file);
  if (chosen) QelSetArgText(frame, fileArgument, hvUtf8ToWide(file));
  QelSetResultInteger(frame, chosen ? 1 : 0);
}

void TQelHostLibrary::MasterPassword() {
  std::string password;
  uint32_t key = 0;
  if (!frame_.AskNewMasterPassword(password, key)) return;
  // Confirming the same password and key changes nothing, so the project is not marked as modified
  // and no message appears.
  if (password == project_.GetMasterPassword() && key == project_.MasterKey) return;
  project_.SetMasterPassword(password, key);
  // The project file holds the new password only once it is saved.
  frame_.SetProjectModified();
  // The password counts as removed only when the text is empty and the key is 0; an empty text
  // with another key is still reported as a change.
  messages_.ShowInformation(password.empty() && key == 0 ? "Das Master-Passwort wurde aufgehoben."
                                                         : "Das Master-Passwort wurde geändert.");
}

void TQelHostLibrary::ChooseFolder(TUserStackBuilder* frame) {
  std::string folder = hvWideToUtf8(QelArgText(frame, 2));
  const bool chosen = frame_.ChooseFolder(hvWideToUtf8(QelArgText(frame, 1)), folder);
  // The frame returns the folder without a final delimiter, and programs get it with one. The test
  // keeps the root "/" from becoming "//".
  if (chosen && !folder.empty() && folder.back() != '/') folder += '/';
  if (chosen) QelSetArgText(frame, 2, hvUtf8ToWide(folder));
  QelSetResultInteger(frame, chosen ? 1 : 0);
}

void TQelHostLibrary::SetPrinter(TUserStackBuilder* frame) {
  std::u16string name = QelArgText(frame, 1);
  // The cut counts UTF-16 units and comes before the conversion, so the UTF-8 name may have more
  // than 255 bytes.
  if (name.size() > kPrinterNameLength) name.resize(kPrinterNameLength);
  frame_.SetPrinter(hvWideToUtf8(name), PrinterSetting(QelArgInteger(frame, 2)), PrinterSetting(QelArgInteger(frame, 3)),
                    PrinterSetting(QelArgInteger(frame, 4)), PrinterSetting(QelArgInteger(frame, 5)));
}

void TQelHostLibrary::ImportODBC(TUserStackBuilder* frame) {
  const int64_t relation = QelArgInteger(frame, 1);
  // The range is tested before the handle is narrowed to 32 bits, so a large number cannot turn
  // into another table's handle. An exception from the import is not caught here; it goes up to
  // CallHostFunction, which makes it a host error.
  const bool found =
      relation > 0 && relation <= INT32_MAX &&
      frame_.ImportODBC(static_cast<int32_t>(relation), hvWideToUtf8(QelArgText(frame, 2)),
                        hvWideToUtf8(QelArgText(frame, 3)), hvWideToUtf8(QelArgText(frame, 4)),
                        hvWideToUtf8(QelArgText(frame, 5)));
  if (found) {
    QelSetResultInteger(frame, 0);
    return;
  }
  // A missing table is the program's answer, with the host error's text;
  // the call itself succeeds.
  QelSetResultInteger(frame, -1);
  // The returned status is dropped on purpose: the call's status stays 0, while member 0 can still
  // give the text.
  SetHostError(kQelHostErrorNoTable, u"Tabelle \"" + hvUtf8ToWide(std::to_string(relation)) + u"\" nicht gefunden");
}

// Finds the conversation of the channel number in argument 1. Numbers count from 1, so channel 1
// is slot 0. Zero, a number past the end and an emptied slot all set the error status and give
// nullptr, on which callers must stop.
ThvDdeConversation* TQelHostLibrary::Channel(TUserStackBuilder* frame, int16_t& status) {
  const int64_t channel = QelArgInteger(frame, 1);
  if (channel >= 1 && channel <= static_cast<int64_t>(channels_.size()))
    if (ThvDdeConversation* c = channels_[static_cast<size_t>(channel - 1)].get()) return c;
  status = SetHostError(kQelHostErrorGeneral, u"Ungültiger DDE-Kanal");
  return nullptr;
}

void TQelHostLibrary::DdeInitiate(TUserStackBuilder* frame) {
  auto conversation = std::make_unique<ThvDdeConversation>();
  // A conversation that does not open is destroyed on return and takes no slot; 0 is never a
  // channel number, so it can mean failure.
  if (!conversation->Open(hvWideToUtf8(QelArgText(frame, 1)), hvWideToUtf8(QelArgText(frame, 2)), DdeTimeoutMs)) {
    QelSetResultInteger(frame, 0);
    return;
  }
  // The lowest empty slot is used again: with channels 1 and 3 open, the new one becomes 2. The
  // list grows only when every slot is taken.
  size_t slot = 0;
  while (slot < channels_.size() && channels_[slot]) ++slot;
  if (slot == channels_.size()) channels_.emplace_back();
  channels_[slot] = std::move(conversation);
  QelSetResultInteger(frame, static_cast<int64_t>(slot) + 1);
}

// Tries the handle first as a project element, then as an index of a family. Numbers that do not
// fit a handle become 0 before the search, so they cannot be cut down to a valid one.
int16_t TQelHostLibrary::GetFileName(TUserStackBuilder* frame) {
  const int64_t object = QelArgInteger(frame, 1);
  const int32_t handle = object > 0 && object <= INT32_MAX ? static_cast<int32_t>(object) : 0;
  if (const TQelProjectElement* element = project_.FindElementByScriptObject(handle)) {
    QelSetResultText(frame, hvAnsiToWide(element->FileName));
    return 0;
  }
  TQelProjectFamily* family = nullptr;
  int index = -1;
  if (project_.FindFamilyByIndexObject(handle, family, index)) {
    if (TQelOpenTable* table = frame_.FindTableByName(family->Name)) {
      const std::vector<std::string> names = table->IndexNames();
      // The position comes from the project but the names from the open table, which may have
      // fewer indexes; then, as with a table that is not open, the call ends in the error below.
      if (index < static_cast<int>(names.size())) {
        QelSetResultText(frame, hvAnsiToWide(names[static_cast<size_t>(index)]));
        return 0;
      }
    }
  }
  QelSetResultText(frame, u"");
  return SetHostError(kQelHostErrorGeneral, u"Der Ausdruck verweist nicht auf ein gültiges Objekt");
}

int16_t TQelHostLibrary::GetCompleteObjectName(TUserStackBuilder* frame) {
  const int64_t object = QelArgInteger(frame, 1);
  const int32_t handle = object > 0 && object <= INT32_MAX ? static_cast<int32_t>(object) : 0;
  if (const TQelProjectElement* element = project_.FindElementByScriptObject(handle)) {
    QelSetResultText(frame, hvAnsiToWide(element->GetCompleteName()));
    return 0;
  }
  QelSetResultText(frame, u"");
  // The text names the mismatch; the number stays 0.
  errorText_ = u"<unknown type> -> ProjectElement";
  // This status is returned without SetHostError, so it does not follow from the error number as
  // in the other failures.
  return kNoSuchObject;
}

// Passes a command to the current data window and carries its error over into this library.
// Without a current window the user sees a message and the program goes on with status 0 and no
// host error.
int16_t TQelHostLibrary::DataWindowCommand(int32_t kind, int command, TUserStackBuilder* frame, bool execute) {
  const TQelMemberRow& info = QelDataWindowCommandInfo(command);
  if (TQelCommandTarget* window = frame_.CurrentDataWindow()) {
    // Commands count from 1, so command 1 is kQelFirstWindowCommand itself.
    const int16_t status = window->ExecuteCommand(kind, kQelFirstWindowCommand + command - 1, frame, execute);
    if (status == 0) return 0;
    // The program asks this library's member 0 why the call failed, never
    // the window's: the window's reason becomes the host error.
    TUserStackBuilder reason;
    // Builds the smallest frame a member call needs: a text slot for the result in entry 0 and an
    // object of 0 in entry 1. Member 0 takes no arguments.
    reason.NewFrame();
    reason.PushTextRef(0, u"");
    reason.PushInt64(0);
    window->ExecuteCommand(kind, 0, &reason, true);
    // The sign is turned twice: a status of -5 is stored as error 5 and returned as -5, so the
    // program sees the window's own status.
    return SetHostError(-status, reason.Entry(0)->Text);
  }
  messages_.ShowError(std::string("Der Befehl \"") + info.EnglishName +
                      "\" kann nicht ausgeführt werden, weil kein Datenfenster aktiv ist.");
  return 0;
}
