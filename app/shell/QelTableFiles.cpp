/*
 * Lists a table's own files: three names derived from its path, then the side files the engine
 * reports for its relation columns. Relation and cursor are closed again before returning.
 */
#include "app/shell/QelTableFiles.h"

#include <cstring>
#include <filesystem>

#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"

namespace {
// The engine's type code of a relation (n:m) column.
constexpr int32_t kRelationColumnType = 12;
}  // namespace

std::vector<std::string> QelTableOwnFiles(int32_t session, const std::string& tableFile, const std::string& password) {
  const std::filesystem::path path(tableFile);
  // Only the last extension is dropped: "dir/a.b.dat" gives "dir/a.b.mmo" and "dir/a.b.blb".
  // Whether these files exist is not checked.
  const std::filesystem::path base = path.parent_path() / path.stem();
  std::vector<std::string> files{tableFile, base.string() + ".mmo", base.string() + ".blb"};
  // The path is converted from UTF-8 first, while the password is already 8-bit text and is only
  // widened.
  const std::u16string name = hvAnsiToWide(hvUtf8ToAnsi(tableFile));
  const std::u16string secret = hvAnsiToWide(password);
  // Write bits 0: read only, which a write-protected file allows.
  const int32_t relation = VlnOpenTable(session, reinterpret_cast<const uint16_t*>(name.c_str()),
                                        reinterpret_cast<const uint16_t*>(secret.c_str()), 0, 0, 0);
  if (relation <= 0) return files;
  const int32_t cursor = VlnOpenCursor(relation, "");
  if (cursor > 0) {
    const int32_t count = VlnGetColumnCount(cursor);
    // The engine's columns count from 1, so the last one equals count.
    for (int32_t column = 1; column <= count; ++column) {
      if (VlnGetColumnType(cursor, column) != kRelationColumnType) continue;
      uint8_t record[kVlnColumnRecordSize] = {};
      if (VlnGetColumnInfo(cursor, column, record) < 0) continue;
      // The name: at most 41 characters from offset 2, zero-terminated.
      char columnName[42] = {};
      std::memcpy(columnName, record + 2, 41);
      char side[256] = {};
      if (VlnGetSideFileName(relation, columnName, side, 255) == 0 && side[0] != 0)
        files.push_back((path.parent_path() / hvAnsiToUtf8(side)).string());
    }
    VlnCloseCursor(cursor);
  }
  VlnCloseRelation(relation);
  return files;
}
