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
#include "language/scripting/VlnEasyScripting.h"

const char16_t* const kQelNotAvailable = u"Diese Funktion ist noch nicht verfügbar";

namespace {

enum : int32_t {
  kMessage = 1,
  kOpenForm = 5,
  kFindDataWnd = 6,
  kReserved = 7,
  kRGB = 8,
  kActivateForm = 9,
  kBeep = 16,
  kProject = 30,
  kGetFileName = 33,
  kGetCompleteObjectName = 34,
  kTrace = 35,
  kOpenReport = 36,
  kPrintDocument = 37,
  kBaseDir = 38,
  kEndProg = 41,
};

constexpr int16_t kNoSuchObject = -44;

int64_t Component(int64_t value) { return ((value % 256) + 256) % 256; }

}  // namespace

TQelMemberTable TQelHostLibrary::Members() {
  TQelMemberTable table;
  for (const TQelMemberRow& row : QelHostMemberRows()) table.push_back(QelMemberRecord(row));
  for (int k = 1; k <= QelDataWindowCommandCount(); ++k) {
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

int16_t TQelHostLibrary::SetHostError(int32_t number, const std::u16string& text) {
  errorNumber_ = number;
  errorText_ = text;
  return static_cast<int16_t>(-number);
}

void TQelHostLibrary::ClearHostError() {
  errorNumber_ = 0;
  errorText_.clear();
}

void TQelHostLibrary::CallHostFunction(int32_t kind, int32_t member, int16_t& status, TUserStackBuilder* frame,
                                       bool execute) {
  status = 0;
  if (!execute) return;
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
  if (const int command = CommandOfMember(member); command > 0) {
    status = DataWindowCommand(kind, command, frame, execute);
    return;
  }
  if (member > kQelLastHostMember || member < 0) return;
  switch (member) {
    case kMessage:
      status = Message(frame);
      return;
    case kReserved:
      return;
    case kOpenForm:
    case kActivateForm:
      QelSetResultInteger(frame, frame_.OpenForm(hvWideToAnsi(QelArgText(frame, 1)), member == kActivateForm));
      status = 0;
      return;
    case kFindDataWnd:
      QelSetResultInteger(frame, frame_.FindDataWindowObject(hvWideToAnsi(QelArgText(frame, 1)),
                                                             hvWideToAnsi(QelArgText(frame, 2))));
      status = 0;
      return;
    case kRGB:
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
      if (const TQelProjectElement* element = project_.FindElementByName(hvWideToAnsi(QelArgText(frame, 1)));
          dynamic_cast<const TQelProjectReport*>(element) != nullptr)
        rememberedReport_ = element->GetCompleteName();
      return;
    case kPrintDocument:
      if (!rememberedReport_.empty()) {
        // Forgotten first: the run may call "OpenReport" again.
        const std::string report = std::move(rememberedReport_);
        rememberedReport_.clear();
        frame_.PrintDocument(report, static_cast<int32_t>(QelArgInteger(frame, 1)));
      }
      return;
    case kBaseDir:
      QelSetResultText(frame, hvAnsiToWide(project_.ProjectFolder()));
      return;
    case kEndProg:
      EndProgram = true;
      VlnAbortProgram(scripting_.GetSessionNo());
      return;
    default:
      status = SetHostError(kQelHostErrorGeneral, kQelNotAvailable);
      return;
  }
}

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
  return kNoSuchObject;
}

int16_t TQelHostLibrary::DataWindowCommand(int32_t kind, int command, TUserStackBuilder* frame, bool execute) {
  const TQelMemberRow& info = QelDataWindowCommandInfo(command);
  if (TQelCommandTarget* window = frame_.CurrentDataWindow())
    return window->ExecuteCommand(kind, kQelFirstWindowCommand + command - 1, frame, execute);
  messages_.ShowError(std::string("Der Befehl \"") + info.EnglishName +
                      "\" kann nicht ausgeführt werden, weil kein Datenfenster aktiv ist.");
  return 0;
}
