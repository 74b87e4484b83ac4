// CGI output through standard output (see the header).  The pending I/O
// result is process-wide, as the channel is.
#include "language/cgi/VlnCgiOutput.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>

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

namespace {

// A web server that hangs up makes writes fail with EPIPE; the signal the
// kernel sends with it is held back and taken, so that the failure reaches
// the program as its I/O result instead of ending the process.
class TSigPipeGuard {
 public:
  TSigPipeGuard() {
    sigemptyset(&pipeSet_);
    sigaddset(&pipeSet_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSet_, &oldMask_);
  }
  ~TSigPipeGuard() {
    if (raised_ && !wasPending_) {
      const timespec none{0, 0};
      while (sigtimedwait(&pipeSet_, nullptr, &none) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
  }
  void Raised() { raised_ = true; }

 private:
  sigset_t pipeSet_;
  sigset_t oldMask_;
  bool wasPending_ = false;
  bool raised_ = false;
};

}  // namespace

int VlnCgiConsoleWrite(const char* text) {
  size_t done = 0;
  const size_t size = std::strlen(text);
  TSigPipeGuard guard;
  while (done < size) {
    const ssize_t n = write(STDOUT_FILENO, text + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      if (error == EPIPE) guard.Raised();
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
