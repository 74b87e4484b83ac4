// CGI output through standard output (see the header).  The pending I/O
// result is process-wide, as the channel is.
#include "language/cgi/VlnCgiOutput.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "foundation/VlnTextHelpers.h"
#include "foundation/hvCodePage.h"
#include "language/vocabulary/VlnResWordTokens.h"

namespace {

constexpr size_t kCgiTextLimit = 255;

std::atomic<int> gPendingIoResult{0};

// The argument as the channel takes it: 8-bit, up to its first zero
// character, at most 255 characters.
std::string CgiText(std::u16string_view text) {
  return hvWideToAnsi(text.substr(0, std::min(text.find(u'\0'), kCgiTextLimit)));
}

int TakeIoResult() {
  const int pending = gPendingIoResult.exchange(0);
  if (pending == 0) return 0;
  return pending == EACCES || pending == EPERM ? 1 : 2;
}

void WriteText(std::u16string_view text) { VlnCgiConsoleWrite(CgiText(text).c_str()); }

using TCgiWriter = int (*)(std::u16string_view);

template <TCgiWriter Writer>
void CgiRoutine(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  std::u16string text;
  if (!VlnCheckArgCount(ctx, args, 1, 1) || !VlnArgString(ctx, args[0], text)) return;
  VlnSetIntegerResult(result, ctx.Executing ? Writer(text) : 0);
}

// Request parameters are never read: the argument is consumed and the
// result left as the caller prepared it.
void CgiGetParam(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& /*result*/) {
  std::u16string text;
  if (VlnCheckArgCount(ctx, args, 1, 1)) VlnArgString(ctx, args[0], text);
}

const TVlnFunctionEntry kCgiFunctions[] = {
    {rgString, stCgiGetParam, "CgiGetParam", CgiGetParam},
    {rgString, stCgiWrite, "CgiWrite", CgiRoutine<VlnCgiWrite>},
    {rgString, stCgiWriteLn, "CgiWriteLn", CgiRoutine<VlnCgiWriteLn>},
    {rgString, stCgiWriteHtm, "CgiWriteHtm", CgiRoutine<VlnCgiWriteHtml>},
};

}  // namespace

int VlnCgiConsoleWrite(const char* text) {
  size_t done = 0;
  const size_t size = std::strlen(text);
  while (done < size) {
    const ssize_t n = write(STDOUT_FILENO, text + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      gPendingIoResult.store(error);
      return error;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

int VlnCgiWrite(std::u16string_view text) {
  WriteText(text);
  return TakeIoResult();
}

int VlnCgiWriteLn(std::u16string_view text) {
  WriteText(text);
  VlnCgiConsoleWrite("\r\n");
  return TakeIoResult();
}

int VlnCgiWriteHtml(std::u16string_view text) {
  for (const char c : CgiText(text)) VlnCgiConsoleWrite(VlnHtmlEntityName(static_cast<unsigned char>(c)).c_str());
  return TakeIoResult();
}

std::span<const TVlnFunctionEntry> VlnCgiFunctionTable() { return kCgiFunctions; }
