// The language's table of external procedures of one session: functions of
// native libraries that programs declare and call like their own.
//
// A declaration names the library, the function (its name is also the entry
// point's), the language signature and a native type for the result and for
// every parameter.  The first call binds the library and the entry points;
// UnloadAll forgets every binding and frees the libraries, and the next call
// binds again.
//
// Library names: a Windows name "x.dll" stands for the shared objects
// "libx.so" and "x.so" (the platform's mapping).  A plain name is looked up in
// the base directory (the database's folder) first, then by the dynamic
// linker's search; never in the process's current directory.  A name with
// path parts is taken only when it is an absolute path.
//
// Calls go through libffi with the platform's C calling convention; every
// argument and the result travel as their declared native type, so 64-bit
// values pass whole.  A by-reference scalar is copied into a cell of its
// native type, passed by address and copied back.  8-bit text parameters get
// a Windows-1252 buffer of at least 256 bytes that the function may write,
// converted back afterwards; wide text is UTF-16.  A fault inside the native
// function cannot be caught and ends the process like any native crash; only
// a missing library or entry point becomes a status.
//
// This class takes the place of the engine's plain table (same name in the
// engine's session layer, hence the namespace); VlnRegisterExternalCalls
// installs its factory at start-up.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/session/VlnExternalCalls.h"
#include "foundation/VlnCommon.h"
#include "foundation/hvStream.h"
#include "language/scanner/UserStackBuilder.h"
#include "platform/hvDynamicLibrary.h"

class TVlnServices;
class TVlnStack;

// The call kind of external procedures (the external-call opcode).
constexpr uint8_t kVlnExternalCallKind = 231;

// What the language knows of an external function: the fields of a member's
// attributes (TMemberAttributes) that a declaration fills, under the same
// names, so that the object model's record can stand in once both meet.
// Signature entry 0 is the result, then the parameters.
struct TExternalSignatureEntry {
  std::string Name;
  uint16_t TypeCode = 0;
  uint8_t ReferenceKind = 0;  // non-zero: by reference
  uint8_t DimensionCount = 0;
};

struct TExternalDeclaration {
  std::string Name;
  std::vector<TExternalSignatureEntry> Signature;
  int32_t RequiredCount = 0;
};

struct TLoadedDllEntry {
  std::string name;
  ThvLibraryHandle handle = nullptr;
};

class TFunction : public TObject {
 public:
  TExternalDeclaration Attributes;
  std::vector<TVlnNativeType> NativeTypes;  // entry 0 the result
  int32_t LibraryIndex = -1;
  void* EntryPoint = nullptr;
};

class TFunctionList : public TObject {
 public:
  explicit TFunctionList(uint8_t callKind) : CallKind(callKind) {}

  struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };

  uint8_t CallKind;
  std::map<std::string, int, NameLess> Names;  // name -> function number
  std::vector<std::unique_ptr<TFunction>> Functions;
  std::vector<TLoadedDllEntry> Libraries;
};

namespace VlnExternalCalls {

class TExternalCalls : public ::TExternalCalls {
 public:
  TExternalCalls();
  ~TExternalCalls() override;
  TExternalCalls(const TExternalCalls&) = delete;
  TExternalCalls& operator=(const TExternalCalls&) = delete;

  // 1, or 0 when the name is already declared (any letter case).
  int DeclareFunction(const std::string& libraryName, const TExternalDeclaration& attributes, int parameterCount,
                      const std::vector<TVlnNativeType>& nativeTypes);
  bool FindFunction(const std::string& name, int& number, TExternalDeclaration& attributes) const;
  const TExternalDeclaration* FunctionAttributes(int number) const;
  int FunctionCount() const { return static_cast<int>(list_.Functions.size()); }
  const TFunction* Function(int number) const;
  const TFunctionList& List() const { return list_; }
  // 1, or 0 when the library cannot be loaded or an entry point is missing
  // (the functions declared before it stay bound).
  int BindFunctions(int libraryIndex);
  // The entries of an argument frame: frame[0] the result, frame[1] the
  // object, frame[i + 1] parameter i.
  // 0, -1 when the call raised, -2 when the entry point cannot be found.
  int CallFunction(int number, TUserStackEntry* frame, int count);
  ThvLibraryHandle LoadDll(const std::string& libraryName);
  void Clear();
  void UnloadAll();
  // 0, or 3 writing, 2 reading (the table is then empty).
  int SaveToStream(ThvStream& stream) const;
  int LoadFromStream(ThvStream& stream);
  void SaveState(TVlnStack& stack) const;
  // 0, or 2 when the block does not load.
  int RestoreState(TVlnStack& stack);
  size_t LoadedCount() const { return loaded_.size(); }

 private:
  TFunctionList list_{kVlnExternalCallKind};
  std::vector<TLoadedDllEntry> loaded_;
};

}  // namespace VlnExternalCalls

// Installs the table's factory: call once at start-up.
void VlnRegisterExternalCalls();
// The language's table of a services object; EhvPreconditionFailed when the
// services object was created before the registration.
VlnExternalCalls::TExternalCalls& VlnExternalCallsOf(const TVlnServices& services);
// The same table, or nullptr when the services object has only the engine's
// plain one: for code read from a file, which may name an external call in
// a session that never declared any.
VlnExternalCalls::TExternalCalls* VlnFindExternalCalls(const TVlnServices& services);
