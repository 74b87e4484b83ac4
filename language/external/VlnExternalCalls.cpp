// The external-call table: declarations, binding, the table's stream and its
// saved state; see VlnExternalCalls.h.  The native call is in
// VlnExternalCallsInvoke.cpp.
//
// Table stream (little-endian; strings: uint16 length and 8-bit characters):
//   int32 name count, per name: name, function number int16 (1-based);
//   int32 function count, per function: name, signature length c int16,
//     c x (kind byte: 1 result, 0 by value, 2 by reference; type int16),
//     required count int16, c x native type byte, library index int32 (-1
//     none);
//   int32 library count, per library: name, handle slot int32.
// The handle slot is always written as 0: a handle means nothing outside the
// process, and bindings are made again on the first call after loading.
#include "language/external/VlnExternalCalls.h"

#include "engine/session/VlnServices.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnStack.h"
#include "foundation/hvMemoryStream.h"
#include "foundation/hvStreamStrings.h"

// Names that compare equal here are one key of the map, which is what makes declaring and finding
// a function independent of letter case.
bool TFunctionList::NameLess::operator()(const std::string& a, const std::string& b) const {
  return VlnCompareShortStr(a, b) < 0;
}

namespace VlnExternalCalls {

namespace {

constexpr size_t kMaxLibraryName = 255;

bool HasPathParts(const std::string& name) { return name.find_first_of("/\\:") != std::string::npos; }

// A count read from a stream that cannot be true for what is left of it.
void CheckCount(ThvStream& stream, int32_t count, int32_t minimumEntrySize) {
  // The product is taken in 64 bits so that a huge count cannot wrap past the test. With 100 bytes
  // left and entries of at least 10, a count of 11 is refused before anything is read.
  if (count < 0 || static_cast<int64_t>(count) * minimumEntrySize > stream.GetSize() - stream.GetPosition()) {
    throw EStreamError("Bad count");
  }
}

}  // namespace

TExternalCalls::TExternalCalls() = default;

TExternalCalls::~TExternalCalls() { UnloadAll(); }

int TExternalCalls::DeclareFunction(const std::string& libraryName, const TExternalDeclaration& attributes,
                                    int parameterCount, const std::vector<TVlnNativeType>& nativeTypes) {
  if (list_.Names.count(attributes.Name) != 0) return 0;
  auto function = std::make_unique<TFunction>();
  function->Attributes = attributes;
  function->NativeTypes = nativeTypes;
  // Entry 0 is the result, so two parameters need three entries. Missing types become tntNone and
  // surplus ones are dropped; CallFunction takes its parameter count from this vector's size.
  function->NativeTypes.resize(static_cast<size_t>(std::max(parameterCount, 0)) + 1, tntNone);
  if (!libraryName.empty()) {
    int index = -1;
    for (size_t i = 0; i < list_.Libraries.size(); ++i) {
      // An exact compare, unlike function names: two spellings of a library differing in case get
      // separate entries.
      if (list_.Libraries[i].name == libraryName) index = static_cast<int>(i);
    }
    if (index < 0) {
      list_.Libraries.push_back({libraryName, nullptr});
      index = static_cast<int>(list_.Libraries.size() - 1);
    }
    function->LibraryIndex = index;
  }
  list_.Functions.push_back(std::move(function));
  // Taken after the push, so the number is 1-based: the first function gets 1 and sits at index 0.
  list_.Names[attributes.Name] = static_cast<int>(list_.Functions.size());
  return 1;
}

bool TExternalCalls::FindFunction(const std::string& name, int& number, TExternalDeclaration& attributes) const {
  auto found = list_.Names.find(name);
  if (found == list_.Names.end()) return false;
  number = found->second;
  attributes = list_.Functions[static_cast<size_t>(number - 1)]->Attributes;
  return true;
}

const TFunction* TExternalCalls::Function(int number) const {
  if (number < 1 || number > static_cast<int>(list_.Functions.size())) return nullptr;
  return list_.Functions[static_cast<size_t>(number - 1)].get();
}

const TExternalDeclaration* TExternalCalls::FunctionAttributes(int number) const {
  const TFunction* f = Function(number);
  return f ? &f->Attributes : nullptr;
}

ThvLibraryHandle TExternalCalls::LoadDll(const std::string& libraryName) {
  // Each library name is loaded once and later calls share its handle; UnloadAll frees it through
  // this list.
  for (const TLoadedDllEntry& entry : loaded_) {
    if (entry.name == libraryName) return entry.handle;
  }
  if (libraryName.empty() || libraryName.size() > kMaxLibraryName) return nullptr;
  ThvLibraryHandle handle = nullptr;
  if (HasPathParts(libraryName)) {
    // A name with path parts that does not begin with a slash leaves the handle null.
    // "/opt/lib/x.dll" is split into "/opt/lib/" and "x.dll"; a path ending in a slash has no base
    // name and is refused too.
    if (libraryName.front() == '/') {
      const size_t slash = libraryName.find_last_of('/');
      const std::string base = libraryName.substr(slash + 1);
      if (!base.empty() && base.find_first_of("\\:") == std::string::npos) {
        handle = hvLoadLibrary(libraryName.substr(0, slash + 1), base);
      }
    }
  } else {
    if (!BaseDirectory().empty()) handle = hvLoadLibrary(BaseDirectory(), libraryName);
    if (!handle) handle = hvLoadSystemLibrary(libraryName);
  }
  // A failed load is not recorded, so the next call tries again.
  if (handle) loaded_.push_back({libraryName, handle});
  return handle;
}

int TExternalCalls::BindFunctions(int libraryIndex) {
  if (libraryIndex < 0 || libraryIndex >= static_cast<int>(list_.Libraries.size())) return 0;
  TLoadedDllEntry& library = list_.Libraries[static_cast<size_t>(libraryIndex)];
  // The handle is already set when a function was declared after its library was bound; the loop
  // below then looks up the entry points again, the new one included.
  ThvLibraryHandle handle = library.handle ? library.handle : LoadDll(library.name);
  if (!handle) return 0;
  for (auto& function : list_.Functions) {
    if (function->LibraryIndex != libraryIndex) continue;
    function->EntryPoint = hvGetProcAddress(handle, function->Attributes.Name.c_str());
    // The library stays in loaded_ although its handle is not stored in the table, so a later
    // attempt finds it there without loading it twice.
    if (!function->EntryPoint) return 0;
  }
  library.handle = handle;
  return 1;
}

void TExternalCalls::Clear() {
  list_.Names.clear();
  list_.Functions.clear();
  list_.Libraries.clear();
}

void TExternalCalls::UnloadAll() {
  // Entry points and handles point into the libraries, so they are cleared along with them.
  // CallFunction binds again when it sees a null entry point.
  for (auto& function : list_.Functions) function->EntryPoint = nullptr;
  for (TLoadedDllEntry& library : list_.Libraries) library.handle = nullptr;
  for (TLoadedDllEntry& entry : loaded_) hvFreeLibrary(entry.handle);
  loaded_.clear();
}

int TExternalCalls::SaveToStream(ThvStream& stream) const {
  try {
    hvWriteI32(stream, static_cast<int32_t>(list_.Names.size()));
    for (const auto& [name, number] : list_.Names) {
      hvWriteShortLenStr(stream, name);
      hvWriteU16(stream, static_cast<uint16_t>(number));
    }
    hvWriteI32(stream, static_cast<int32_t>(list_.Functions.size()));
    for (const auto& function : list_.Functions) {
      const TExternalDeclaration& a = function->Attributes;
      hvWriteShortLenStr(stream, a.Name);
      hvWriteU16(stream, static_cast<uint16_t>(a.Signature.size()));
      for (size_t i = 0; i < a.Signature.size(); ++i) {
        // The result is marked by its position, whatever its ReferenceKind. Entry names and
        // dimension counts are not written.
        hvWriteU8(stream, i == 0 ? 1 : (a.Signature[i].ReferenceKind ? 2 : 0));
        hvWriteU16(stream, a.Signature[i].TypeCode);
      }
      hvWriteU16(stream, static_cast<uint16_t>(a.RequiredCount));
      for (size_t i = 0; i < a.Signature.size(); ++i) {
        // The reader expects exactly one native byte per signature entry, so a shorter type list
        // is filled up with tntNone.
        hvWriteU8(stream, i < function->NativeTypes.size() ? function->NativeTypes[i] : tntNone);
      }
      hvWriteI32(stream, function->LibraryIndex);
    }
    hvWriteI32(stream, static_cast<int32_t>(list_.Libraries.size()));
    for (const TLoadedDllEntry& library : list_.Libraries) {
      hvWriteShortLenStr(stream, library.name);
      hvWriteI32(stream, 0);
    }
  } catch (const std::exception&) {
    return vleWriteError;
  }
  return 0;
}

int TExternalCalls::LoadFromStream(ThvStream& stream) {
  UnloadAll();
  Clear();
  try {
    // Held back until the functions are read, because the numbers can be checked only against
    // their count.
    std::vector<std::pair<std::string, int>> names;
    const int32_t nameCount = hvReadI32(stream);
    // The smallest entry is an empty name: 2 bytes of length and 2 of number.
    CheckCount(stream, nameCount, 4);
    for (int32_t i = 0; i < nameCount; ++i) {
      std::string name = hvReadShortLenStr(stream);
      names.emplace_back(std::move(name), hvReadU16(stream));
    }
    const int32_t functionCount = hvReadI32(stream);
    // Name length 2, signature length 2, required count 2 and library index 4 make 10 bytes before
    // any signature entry.
    CheckCount(stream, functionCount, 10);
    for (int32_t i = 0; i < functionCount; ++i) {
      auto function = std::make_unique<TFunction>();
      TExternalDeclaration& a = function->Attributes;
      a.Name = hvReadShortLenStr(stream);
      const uint16_t c = hvReadU16(stream);
      // Each signature entry costs 4 bytes: kind 1, type 2 and, further on, native type 1.
      CheckCount(stream, c, 4);
      // CallFunction subtracts the result entry from the size of NativeTypes; with no entry at all
      // that would wrap around.
      if (c == 0) throw EStreamError("No result entry");
      a.Signature.resize(c);
      for (auto& entry : a.Signature) {
        entry.ReferenceKind = hvReadU8(stream) == 2 ? 1 : 0;
        entry.TypeCode = hvReadU16(stream);
      }
      a.RequiredCount = hvReadU16(stream);
      for (uint16_t k = 0; k < c; ++k) {
        const uint8_t native = hvReadU8(stream);
        // Checked before the cast, so that no value above the last accepted type enters the table.
        if (native > tntLPWStr) throw EStreamError("Bad native type");
        function->NativeTypes.push_back(static_cast<TVlnNativeType>(native));
      }
      function->LibraryIndex = hvReadI32(stream);
      list_.Functions.push_back(std::move(function));
    }
    const int32_t libraryCount = hvReadI32(stream);
    CheckCount(stream, libraryCount, 6);
    for (int32_t i = 0; i < libraryCount; ++i) {
      std::string name = hvReadShortLenStr(stream);
      hvReadI32(stream);  // the writer's handle: never used
      list_.Libraries.push_back({std::move(name), nullptr});
    }
    for (const auto& function : list_.Functions) {
      // Possible only now, since the libraries follow the functions in the stream. -1 stands for
      // no library.
      if (function->LibraryIndex < -1 || function->LibraryIndex >= libraryCount) throw EStreamError("Bad library");
    }
    for (auto& [name, number] : names) {
      if (number < 1 || number > functionCount) throw EStreamError("Bad function number");
      list_.Names[name] = number;
    }
  } catch (const std::exception&) {
    // Whatever was read before the error is dropped, so a failed load leaves an empty table and
    // not half of one.
    Clear();
    return vleReadError;
  }
  return 0;
}

void TExternalCalls::SaveState(TVlnStack& stack) const {
  ThvMemoryStream memory;
  SaveToStream(memory);
  // The whole table goes on the stack as one block; RestoreState takes its length from the stack's
  // top size.
  stack.Push(memory.Memory(), static_cast<uint32_t>(memory.GetSize()));
}

int TExternalCalls::RestoreState(TVlnStack& stack) {
  const uint32_t size = stack.TopSize();
  ThvMemoryStream memory;
  memory.SetSize(size);
  stack.Pop(memory.Memory(), size);
  // Pop fills the memory directly, so reading has to be set to the start of the block.
  memory.SetPosition(0);
  return LoadFromStream(memory);
}

}  // namespace VlnExternalCalls

namespace {

::TExternalCalls* CreateTable(TVlnServices&) { return new VlnExternalCalls::TExternalCalls; }

}  // namespace

void VlnRegisterExternalCalls() { VlnSetExternalCallsFactory(CreateTable); }

VlnExternalCalls::TExternalCalls* VlnFindExternalCalls(const TVlnServices& services) {
  return dynamic_cast<VlnExternalCalls::TExternalCalls*>(services.ExternalCalls());
}

VlnExternalCalls::TExternalCalls& VlnExternalCallsOf(const TVlnServices& services) {
  auto* table = VlnFindExternalCalls(services);
  hvCheckPrecondition(table != nullptr, "The language's external-call table is not registered");
  return *table;
}
