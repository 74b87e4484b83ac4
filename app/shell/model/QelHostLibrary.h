// The host library ":QelGlobal": the host functions (members 1 to 43) and
// the data-window commands after them (44 to 43 + 59), answered by one
// dispatcher, and the state the library keeps between calls: the host
// error of the last call and the end-program flag.
//
// Call contract: with the execute flag clear nothing is done (status 0);
// member 0 answers the host error text; every other member first clears
// the host error.  A failing function sets the host error and answers its
// negated number as the status.  Host functions that are not built yet
// answer host error 135 "Diese Funktion ist noch nicht verfügbar".
//
// DDE channels are numbered as "DdeInitiate" gave them out; a number
// stays with its conversation until "DdeTerminate", and the freed number
// is the next one given out (lowest first), so that terminating one
// channel never turns another channel's number into a third's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/model/QelMemberRecords.h"

class TQelHostFrame;
class TQelMessenger;
class TQelProject;
class TUserStackBuilder;
class TVlnEasyScripting;
class ThvDdeConversation;

constexpr int32_t kQelHostErrorGeneral = 135;
constexpr int32_t kQelHostErrorNoTable = 88;

// A program's command line as "Execute" takes it: a program in double
// quotes ends at the next quote, its parameters begin two characters
// after it; otherwise the program ends at the first blank.
void QelSplitCommandLine(const std::string& line, std::string& program, std::string& parameters);
// The open dialog's filter of "ChoosePicture" for the bits of FileType.
std::string QelPictureFilter(int64_t fileType);
extern const char16_t* const kQelNotAvailable;

class TQelHostLibrary {
 public:
  TQelHostLibrary(TQelProject& project, TVlnEasyScripting& scripting, TQelHostFrame& frame, TQelMessenger& messages);
  ~TQelHostLibrary();
  TQelHostLibrary(const TQelHostLibrary&) = delete;
  TQelHostLibrary& operator=(const TQelHostLibrary&) = delete;

  // The records of ":QelGlobal": the host functions, then the data-window
  // commands numbered from 44.
  static TQelMemberTable Members();
  // The data-window command of a member number (44 on: 1 on); 0 for none.
  static int CommandOfMember(int32_t member);

  void CallHostFunction(int32_t kind, int32_t member, int16_t& status, TUserStackBuilder* frame, bool execute);

  // Stores the host error and returns the negated number.
  int16_t SetHostError(int32_t number, const std::u16string& text);
  void ClearHostError();
  int32_t HostErrorNumber() const { return errorNumber_; }
  const std::u16string& HostErrorText() const { return errorText_; }

  // The DDE channels' slots: channel n is slot n - 1; a terminated
  // channel leaves its slot empty (its number is bad) until an initiate
  // takes the lowest empty slot again.
  size_t DdeChannelSlots() const { return channels_.size(); }
  // How long a conversation waits for each answer of its server.
  int DdeTimeoutMs = 30000;

  bool EndProgram = false;
  // The "Project" object (member 30); set by the object model.
  int32_t ProjectObject = 0;

 private:
  void Dispatch(int32_t kind, int32_t member, int16_t& status, TUserStackBuilder* frame, bool execute);
  int16_t Message(TUserStackBuilder* frame);
  void Execute(TUserStackBuilder* frame);
  void Input(TUserStackBuilder* frame);
  void ChooseFile(TUserStackBuilder* frame, const std::string& filter, int fileArgument, bool picture);
  void MasterPassword();
  void ChooseFolder(TUserStackBuilder* frame);
  void SetPrinter(TUserStackBuilder* frame);
  void ImportODBC(TUserStackBuilder* frame);
  // The conversation of the channel argument; nullptr after setting the
  // host error of a bad channel.
  ThvDdeConversation* Channel(TUserStackBuilder* frame, int16_t& status);
  void DdeInitiate(TUserStackBuilder* frame);
  int16_t GetFileName(TUserStackBuilder* frame);
  int16_t GetCompleteObjectName(TUserStackBuilder* frame);
  int16_t DataWindowCommand(int32_t kind, int command, TUserStackBuilder* frame, bool execute);

  TQelProject& project_;
  TVlnEasyScripting& scripting_;
  TQelHostFrame& frame_;
  TQelMessenger& messages_;
  int32_t errorNumber_ = 0;
  std::u16string errorText_;
  // The complete name of the report "OpenReport" chose, until
  // "PrintDocument" prints it; by name, since the project may lose the
  // element in between.
  std::string rememberedReport_;
  std::vector<std::unique_ptr<ThvDdeConversation>> channels_;
};
