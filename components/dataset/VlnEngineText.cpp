/*
 * Converts texts between the components' UTF-8 and the engine's 8-bit code page; for a name the
 * result is converted back and compared, so that a character lost on the way raises an error.
 */
#include "components/dataset/VlnEngineText.h"

#include "engine/api/VlnEngineApi.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingErrors.h"

std::string ToEngineText(std::string_view utf8) { return hvUtf8ToAnsi(utf8); }

std::string FromEngineText(std::string_view ansi) { return hvAnsiToUtf8(ansi); }

std::string ToEngineName(std::string_view utf8) {
  std::string ansi = hvUtf8ToAnsi(utf8);
  // A stand-in '?' would name another table or file than the one meant.
  if (hvAnsiToUtf8(ansi) != utf8)
    throw EVorlaneDBError(kVlnStatusEngineFailure, vleInvalidIdentifier,
                          hvWideToUtf8(VlnErrorTextW(vleInvalidIdentifier, hvUtf8ToWide(utf8))));
  return ansi;
}
