/*
 * Moves whole files between disk and memory and turns failures into EInOutError with a German
 * message and the system's code. Reading opens the file against other writers, fills one string
 * piece by piece and closes the handle on every path. Saving is left to the replacing writer, and
 * the icon check reads only the head of a file and never raises by itself.
 */
#include "app/shell/model/QelFileBytes.h"

#include <cstdio>
#include <fstream>

#include "foundation/hvCodePage.h"
#include "foundation/hvObject.h"
#include "platform/hvErrorCodes.h"
#include "platform/hvOSFile.h"
#include "platform/hvOSPath.h"
#include "platform/hvSaveFile.h"

namespace {

[[noreturn]] void RaiseFileError(const char* format, const std::string& name, int32_t code) {
  char message[64];
  std::snprintf(message, sizeof message, " (Fehler %d).", code);
  throw EInOutError(format + hvAnsiToUtf8(name) + message, code);
}

}  // namespace

std::string QelReadWholeFile(const std::string& name) {
  int32_t handle = hvFileOpen(name, fmOpenRead | fmShareDenyWrite);
  if (handle < 0) RaiseFileError("Die Datei kann nicht geöffnet werden: ", name, hvGetLastError());
  std::string bytes;
  try {
    int64_t size = hvGetFileSize64(handle);
    bytes.resize(static_cast<size_t>(size));
    int64_t pos = 0;
    while (pos < size) {
      // A piece is at most 1 MiB, so the cast to 32 bits cannot overflow, however large the file.
      int32_t piece = static_cast<int32_t>(size - pos > (1 << 20) ? (1 << 20) : size - pos);
      int32_t got = hvFileRead(handle, bytes.data() + pos, pos, piece);
      if (got < 0) RaiseFileError("Die Datei kann nicht gelesen werden: ", name, hvGetLastError());
      if (got == 0) break;  // shorter than it was a moment ago
      pos += got;
    }
    bytes.resize(static_cast<size_t>(pos));
  } catch (...) {
    hvFileClose(handle);
    throw;
  }
  hvFileClose(handle);
  return bytes;
}

void QelSaveWholeFile(const std::string& name, const std::string& bytes) {
  if (!hvSaveFileReplacing(name, bytes))
    RaiseFileError("Die Datei kann nicht gespeichert werden: ", name, hvGetLastError());
}

bool QelFileHasSignature(const std::string& fileName) {
  std::ifstream in(hvResolveNativePath(fileName), std::ios::binary);
  char head[9];
  // Nine bytes reach just to index 8, the last one compared.
  if (!in.read(head, sizeof head)) return false;
  return head[4] == 1 && head[6] == 32 && head[7] == 32 && head[8] == 16;
}
