/*
 * Puts the operating system's files and a compound file's inner files behind the same few calls.
 * The constructor picks the file system from the kind, and File() turns a bare name into the full
 * name that the read, write and resize helpers expect. Those helpers then branch on the kind:
 * plain files are handled outside the file system under test, inner files through handles of the
 * view. Each handle is opened for one call and closed at its end.
 */
#include "engine/storage/testsupport/FileSystemUnderTest.h"

#include <filesystem>
#include <stdexcept>

#include "engine/storage/hvCompoundFileIntf.h"
#include "engine/storage/hvOSFileSystem.h"
#include "engine/storage/testsupport/StorageTestSupport.h"

std::string TestFileSystemName(TestFileSystemKind kind) {
  return kind == TestFileSystemKind::Compound ? "Compound" : "OS";
}

FileSystemUnderTest::FileSystemUnderTest(TestFileSystemKind kind) : kind_(kind) {
  if (kind == TestFileSystemKind::Compound) {
    auto view = std::make_unique<ThvCompoundFileIntf>(dir.File("storage.vlnd"));
    // The container must be made before it can be opened; it lies in the scratch directory as an
    // ordinary file.
    view->CreateNew();
    view->Open();
    fs_ = std::move(view);
  } else {
    // Bare names land in the scratch directory, as they land at the
    // compound file's root.
    auto os = std::make_unique<ThvOSFileSystem>();
    os->SetRootDir(dir.Path().string());
    fs_ = std::move(os);
  }
}

// Members are destroyed in reverse order of declaration, so fs_ goes before dir, in which its
// files lie.
FileSystemUnderTest::~FileSystemUnderTest() = default;

std::string FileSystemUnderTest::File(const std::string& name) const {
  // For "t.dat" this is the name with a leading backslash in a compound file, and the path in the
  // scratch directory otherwise.
  return IsCompound() ? "\\" + name : dir.File(name);
}

std::vector<uint8_t> FileSystemUnderTest::ReadWholeFile(const std::string& name) {
  // The leading :: picks the free function; without it the method would call itself.
  if (!IsCompound()) return ::ReadWholeFile(name);
  int32_t h = fs_->OpenFile(name, fmOpenRead | fmShareDenyNone);
  if (h < 0) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(fs_->GetFileSize(h)));
  int32_t n = fs_->ReadAt(h, bytes.data(), 0, static_cast<int32_t>(bytes.size()));
  fs_->CloseFile(h);
  // A short read keeps just the bytes that arrived, and a failed one gives an empty result, the
  // same as a missing file.
  bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return bytes;
}

void FileSystemUnderTest::WriteWholeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  if (!IsCompound()) return ::WriteWholeFile(name, bytes);
  // The file may be open in the code under test: rewritten, not made anew.
  int32_t h = fs_->OpenFile(name, fmOpenReadWrite | fmShareDenyNone);
  if (h < 0) h = fs_->CreateFile(name);
  if (h < 0) throw std::runtime_error("cannot write " + name);
  // Emptied first, so that shorter new contents leave no tail of the old ones.
  fs_->SetFileSize(h, 0);
  if (!bytes.empty() &&
      fs_->WriteAt(h, bytes.data(), 0, static_cast<int32_t>(bytes.size())) != static_cast<int32_t>(bytes.size()))
    throw std::runtime_error("cannot write " + name);
  fs_->CloseFile(h);
}

void FileSystemUnderTest::ResizeFile(const std::string& name, int64_t size) {
  if (!IsCompound()) return std::filesystem::resize_file(name, static_cast<uintmax_t>(size));
  int32_t h = fs_->OpenFile(name, fmOpenReadWrite | fmShareDenyNone);
  // Unlike WriteWholeFile, this creates nothing: a missing file throws for both kinds.
  if (h < 0) throw std::runtime_error("cannot resize " + name);
  fs_->SetFileSize(h, size);
  fs_->CloseFile(h);
}
