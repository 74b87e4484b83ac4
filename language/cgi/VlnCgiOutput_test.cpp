// CGI output as a web server sees it: the routines run in a child process
// whose standard output is a pipe, and the test reads the pipe to its end
// and compares byte for byte.
#include "language/cgi/VlnCgiOutput.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

TVlnFunctionRoutine Routine(uint8_t code) {
  for (const TVlnFunctionEntry& e : VlnCgiFunctionTable())
    if (e.Group == 201 && e.Code == code) return e.Routine;
  return nullptr;
}

TVlnVariant Text(const std::u16string& s) {
  TVlnVariant v;
  VlnVarSetString(v, s, false);
  return v;
}

struct Call {
  uint8_t code;
  std::u16string text;
};

// Runs the calls in a child whose standard output is a pipe; the bytes the
// child wrote, and its exit code: the number of the first call whose result
// differed from `results`, else 0.
std::string RunChild(const std::vector<Call>& calls, const std::vector<int64_t>& results, bool executing,
                     int& exitCode) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  // The child writes to the standard output the parent's buffer is bound
  // to: what the test runner left unflushed there must not reach the pipe.
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    for (size_t i = 0; i < calls.size(); ++i) {
      TVlnFunctionContext ctx;
      ctx.Executing = executing;
      const std::vector<TVlnVariant> args = {Text(calls[i].text)};
      TVlnVariant result;
      VlnSetIntegerResult(result, -7);
      Routine(calls[i].code)(ctx, args, result);
      if (ctx.Failed() || result.Num != results[i]) _exit(static_cast<int>(i + 1));
    }
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

TEST(CgiOutputTest, WritesTextLinesAndHtmlToStandardOutput) {
  const std::u16string long300 = std::u16string(250, u'x') + u"ABCDEFGHIJ" + std::u16string(40, u'y');
  const std::vector<Call> calls = {
      {41, u"Content-Type: text/html"},
      {42, u""},
      {42, u"<p>Gr\u00fc\u00dfe</p>"},
      {44, u"a<b"},
      {44, u"\"Tom & Jerry\" > \u00e4\u00a9\u20ac\u00ff"},
      {41, long300},
      {42, u"cut\0after"},
      {40, u"name"},
  };
  int exitCode = -1;
  const std::string out = RunChild(calls, {0, 0, 0, 0, 0, 0, 0, -7}, true, exitCode);
  EXPECT_EQ(exitCode, 0) << "the call that answered otherwise";
  // The engine's entity table has no name for 255: it is written by number.
  const std::string expected = std::string("Content-Type: text/html") + "\r\n" + "<p>Gr\xfc\xdf" "e</p>\r\n" +
                               "a&lt;b" + "&quot;Tom &amp; Jerry&quot; &gt; &auml;&copy;&#128;&#255;" +
                               std::string(250, 'x') + "ABCDE" + "cut\r\n";
  EXPECT_EQ(out, expected);
}

TEST(CgiOutputTest, WritesNothingOutsideExecution) {
  int exitCode = -1;
  const std::string out = RunChild({{41, u"a"}, {42, u"b"}, {44, u"<"}}, {0, 0, 0}, false, exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(out, "");
}

TEST(CgiOutputTest, AFailedWriteIsTheResultOnce) {
  std::fflush(stdout);  // see RunChild
  const pid_t pid = fork();
  if (pid == 0) {
    close(STDOUT_FILENO);
    const int failed = VlnCgiWrite(u"lost");
    const int lineFailed = VlnCgiWriteLn(u"");
    const int htmlFailed = VlnCgiWriteHtml(u"<");
    _exit(failed == 2 && lineFailed == 2 && htmlFailed == 2 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a closed standard output answers 2";
  EXPECT_EQ(VlnCgiWrite(u""), 0) << "nothing pending here";
}

TEST(CgiOutputTest, AServerThatHangsUpIsAFailedWriteNotTheEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // no reader from the start
  std::fflush(stdout);  // see RunChild
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    const int first = VlnCgiWrite(u"nobody reads this");
    const int second = VlnCgiWriteLn(u"nor this");
    sigset_t mask, pending;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    sigpending(&pending);
    if (sigismember(&mask, SIGPIPE) || sigismember(&pending, SIGPIPE)) _exit(3);
    _exit(first == 2 && second == 2 ? 0 : 1);
  }
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the signal left blocked or pending";
}

TEST(CgiOutputTest, ArgumentCountIsChecked) {
  TVlnFunctionContext ctx;
  ctx.Executing = true;
  TVlnVariant result;
  Routine(41)(ctx, {}, result);
  EXPECT_EQ(ctx.ErrorNumber, 177);
}

}  // namespace
