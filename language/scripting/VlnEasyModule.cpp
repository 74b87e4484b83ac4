// The script module over its scripting session (see VlnEasyModule.h).
#include "language/scripting/VlnEasyModule.h"

#include <filesystem>
#include <fstream>

#include "engine/relations/cursor/VlnCursor.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnFileHelpers.h"
#include "language/flat/VlnFlatCompiler.h"

namespace {

// Carries out a module's operations on its scripting session and on the language's flat functions,
// the latter addressed by session number and file name. Session() is the common gate: it hands out
// the session or throws, so an unconnected module fails before any work starts. Runs put the
// module's renderer in place and bring the cursors to the records shown in the window's tables
// before the job starts. The editor lists are loaded first and then read from the module's own
// copies, while procedure names and parameters are fetched afresh after NeedProgram.
constexpr int32_t kNameBuffer = 80;
constexpr int32_t kParameterBuffer = 255;

// Puts the module's renderer in place of the session's for one call.
class RendererScope {
 public:
  // The session's renderer is saved before the body replaces it. A null renderer changes nothing,
  // so a module without one draws on the session's.
  RendererScope(TVlnEasyScripting& session, ThvRenderer* renderer) : session_(session), saved_(session.Renderer) {
    if (renderer != nullptr) session_.Renderer = renderer;
  }
  // Runs while an exception unwinds too, so a failed or stopped run cannot leave the session
  // pointing at the module's renderer.
  ~RendererScope() { session_.Renderer = saved_; }
  RendererScope(const RendererScope&) = delete;
  RendererScope& operator=(const RendererScope&) = delete;

 private:
  TVlnEasyScripting& session_;
  ThvRenderer* saved_;
};

}  // namespace

TVlnEasyScripting& TVlnEasyModule::Session() const {
  if (Scripting == nullptr) throw EEasyModule("The module has no scripting session.");
  return *Scripting;
}

// ---- source -----------------------------------------------------------------------------

const std::vector<std::string>& TVlnEasyModule::ModuleText() {
  // The list is refilled from disk at each call, so a reference kept from an earlier call shows
  // the new lines. A missing file or an empty name gives an empty list.
  moduleText_.clear();
  std::ifstream in(FileName, std::ios::binary);
  if (!FileName.empty() && in) {
    std::string line;
    while (std::getline(in, line)) {
      // Reading in binary mode leaves the CR of a CRLF pair in the line; it is cut here so that
      // text saved by SetModuleText reads back unchanged.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      moduleText_.push_back(line);
    }
  }
  return moduleText_;
}

// Writes first and compiles afterwards, so when the compile throws, the new text is already in the
// file and in moduleText_.
void TVlnEasyModule::SetModuleText(const std::vector<std::string>& lines) {
  if (FileName.empty()) throw EEasyModule("You must set a file name before modifying the text.");
  moduleText_ = lines;
  std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
  for (const std::string& line : moduleText_) out << line << "\r\n";
  // Closing flushes the stream, so the test after it also catches a write that fails only at the
  // end.
  out.close();
  if (!out) throw EEasyModule("Cannot write " + FileName);
  Compile();
}

void TVlnEasyModule::Compile() { Session().CompileFile(PrimaryTable, FileName); }

// ---- table context ------------------------------------------------------------------

void TVlnEasyModule::SyncTables() {
  for (TVlnScriptingTable* table : OwnerTables) {
    if (table == nullptr) continue;
    TVlnCursor* cursor = VlnGetCursor(table->CursorHandle());
    if (cursor == nullptr) continue;
    // A record number of 0 or below leaves the cursor where it is. The move precedes SetRecord, so
    // that the edited buffer lands on the record it belongs to.
    const int32_t record = table->CurrentRecordNo();
    if (record > 0) cursor->GoToRecord(record);
    // The record buffer is handed over only when it is a whole record of
    // the cursor's table.
    if (table->Editing() && table->ActiveBuffer() != nullptr && table->RecordSize() >= cursor->GetRecordSize())
      cursor->SetRecord(table->ActiveBuffer());
  }
}

// ---- running --------------------------------------------------------------------------

void TVlnEasyModule::Run(bool marked) {
  TVlnEasyScripting& session = Session();
  RendererScope renderer(session, Renderer);
  // RunJob does not synchronise by itself, unlike the session's RunToOutput, so it has to happen
  // here before the job reads a record.
  SyncTables();
  session.RunJob(PrimaryTable, marked, FileName);
}

void TVlnEasyModule::RunToOutput(uint8_t outputMode, const std::string& outputFile, bool marked) {
  TVlnEasyScripting& session = Session();
  RendererScope renderer(session, Renderer);
  session.RunToOutput(PrimaryTable, this, marked, outputFile, outputMode);
}

int16_t TVlnEasyModule::ExecuteStatement(int32_t object, const std::string& statements) {
  return Session().ExecuteStatement(object, statements, this);
}

// ---- expressions ----------------------------------------------------------------------

void TVlnEasyModule::Evaluate(int32_t object, const std::string& expression, TVlnVariant& result) {
  Session().Evaluate(object, expression, result, this);
}

void TVlnEasyModule::CheckCondition(int32_t object, const std::string& text) {
  Session().CheckCondition(object, text, this);
}

void TVlnEasyModule::CheckExpression(int32_t object, const std::string& text) {
  Session().CheckExpression(object, text, this);
}

bool TVlnEasyModule::EvaluateCondition(int32_t object, const std::string& text) {
  return Session().EvaluateCondition(object, text, this);
}

int32_t TVlnEasyModule::ClassAtPosition(const std::vector<std::string>& lines, int32_t column, int32_t line) {
  TVlnEasyScripting& session = Session();
  std::string text;
  for (int32_t i = 0; i < line && i < static_cast<int32_t>(lines.size()); ++i) text += lines[static_cast<size_t>(i)] + "\r\n";
  if (line >= 0 && line < static_cast<int32_t>(lines.size()) && column > 0)
    text += lines[static_cast<size_t>(line)].substr(0, static_cast<size_t>(column));
  const int32_t result = VlnGetExpressionClass(GetSessionNo(), text.c_str(), 0, session.SearchPaths.c_str());
  // Negative answers are failures; 0 is a valid answer and means that the expression has no class.
  if (result < 0) session.RaiseCompileError(result);
  return result;
}

// ---- procedures -----------------------------------------------------------------------

void TVlnEasyModule::NeedProgram() { Session().NeedProgram(); }

int32_t TVlnEasyModule::GetProcedureCount() {
  NeedProgram();
  return VlnGetProcedureCount(GetSessionNo(), FileName.c_str());
}

std::string TVlnEasyModule::ProcedureText(int32_t n, bool parameters) {
  NeedProgram();
  const std::string context = parameters ? "Retrieving procedure parameters" : "Retrieving procedure name";
  // The editors count from 0 and the language from 1, so n = 0 asks for procedure 1. An answer of
  // 0 carries no status of its own and is reported as an unknown procedure.
  const int32_t number = VlnFindProcedure(GetSessionNo(), FileName.c_str(), n + 1);
  if (number <= 0) VlnDatabaseError(GetSessionNo(), context, number < 0 ? number : kVlnFlatUnknownProcedure);
  const int32_t room = parameters ? kParameterBuffer : kNameBuffer;
  // One byte more than the room passed on, all zero, so a name that fills the room still ends in a
  // terminator.
  std::vector<char> buffer(static_cast<size_t>(room) + 1, '\0');
  const int32_t read = parameters ? VlnGetProcedureParams(GetSessionNo(), number, buffer.data(), room)
                                  : VlnGetProcedureName(GetSessionNo(), number, buffer.data(), room);
  if (read < 0) VlnDatabaseError(GetSessionNo(), context, read);
  return buffer.data();
}

std::string TVlnEasyModule::GetProcedureName(int32_t n) { return ProcedureText(n, false); }
std::string TVlnEasyModule::GetProcedureParameters(int32_t n) { return ProcedureText(n, true); }

// ---- breakpoints ------------------------------------------------------------------------

void TVlnEasyModule::LoadBreakpoints() {
  const int32_t count = VlnGetBreakpointCount(GetSessionNo(), FileName.c_str());
  if (count < 0) VlnDatabaseError(GetSessionNo(), "Retrieving module breakpoints", count);
  breakpoints_.assign(static_cast<size_t>(count), 0);
  const FileNameParts parts = VlnSplitFileName(FileName);
  const std::string moduleName = parts.baseName + parts.extension;
  const int32_t filled = VlnGetBreakpoints(GetSessionNo(), moduleName.c_str(), breakpoints_.data(), count);
  // Fewer lines may come back than were counted; the list is cut to those filled, so
  // GetBreakpointCount does not include the unused zeros.
  if (filled >= 0 && filled < count) breakpoints_.resize(static_cast<size_t>(filled));
}

// ---- members -----------------------------------------------------------------------------

void TVlnEasyModule::LoadClassMembers(int32_t classId) {
  // Cleared first, because the enumeration appends: an unknown class leaves an empty list and not
  // the previous class's members.
  members_.clear();
  VlnEnumerateMembers(GetSessionNo(), classId,
                      [](const char* name, const char* parameters, const char* description, void* user) {
                        // Each entry is packed as name=parameters|description, the form
                        // GetMemberName and GetMemberHelp take apart. The callback captures
                        // nothing, so the list reaches it through the user pointer.
                        static_cast<std::vector<std::string>*>(user)->push_back(std::string(name) + "=" + parameters +
                                                                                 "|" + description);
                      },
                      &members_);
}

// An index outside the loaded list, negative ones included, makes at() throw std::out_of_range.
std::string TVlnEasyModule::GetMemberName(int32_t i) const {
  const std::string& entry = members_.at(static_cast<size_t>(i));
  return entry.substr(0, entry.find('='));
}

// Searches the members of the last LoadClassMembers without regard to case, so "title" finds
// "Title". The first match decides; an empty description and an unknown name both give the fixed
// German text.
std::string TVlnEasyModule::GetMemberHelp(const std::string& name) const {
  for (const std::string& entry : members_) {
    if (VlnCompareShortStr(entry.substr(0, entry.find('=')), name) != 0) continue;
    const size_t bar = entry.find('|');
    const std::string help = bar == std::string::npos ? std::string() : entry.substr(bar + 1);
    return help.empty() ? "Keine Hilfe verfügbar" : help;
  }
  return "Keine Hilfe verfügbar";
}
