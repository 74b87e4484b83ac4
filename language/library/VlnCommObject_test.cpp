// The ":Comm" library over a pseudo-terminal pair made by each test: the
// program's side opens the slave by its path through CommOpen, the test
// plays the peer on the master and reads the line settings back with
// tcgetattr on its own descriptor of the slave.
#include "language/library/VlnCommObject.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "foundation/hvCodePage.h"
#include "language/library/VlnCommChannels.h"
#include "language/objects/VlnEasyClasses.h"
#include "language/objects/VlnLibraryFunctionId.h"
#include "language/scanner/UserStackBuilder.h"

namespace {

class CommTest : public ::testing::Test {
 protected:
  static constexpr auto kHangGuard = std::chrono::seconds(60);

  void SetUp() override {
    char name[256] = {};
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    path_ = hvAnsiToWide(name);
    comm_ = std::make_unique<TCommEasyObject>(1, 1001);
  }
  void TearDown() override {
    VlnCommCloseAll();
    if (master_ >= 0) close(master_);
    close(slave_);
  }

  // Runs a member with integer arguments (and an optional text argument
  // first) and answers slot 0 as an integer.
  int64_t Call(int32_t member, std::initializer_list<int64_t> ints, const std::u16string* text = nullptr,
               int16_t* status = nullptr) {
    frame_.NewFrame();
    frame_.PushInt64(0);
    frame_.PushInt64(2);
    if (text) frame_.PushText(*text);
    for (int64_t v : ints) frame_.PushInt64(v);
    const int16_t s = comm_->Invoke(member, frame_, true, 0);
    if (status) *status = s;
    return frame_.Entry(0)->Integer;
  }
  int64_t Write(int64_t channel, const std::u16string& text) {
    frame_.NewFrame();
    frame_.PushInt64(0);
    frame_.PushInt64(2);
    frame_.PushInt64(channel);
    frame_.PushText(text);
    EXPECT_EQ(comm_->Invoke(kVlnCommMemberWrite, frame_, true, 0), 0);
    return frame_.Entry(0)->Integer;
  }
  std::u16string Read(int64_t channel, int64_t count) {
    frame_.NewFrame();
    frame_.PushText(u"");
    frame_.PushInt64(2);
    frame_.PushInt64(channel);
    frame_.PushInt64(count);
    EXPECT_EQ(comm_->Invoke(kVlnCommMemberRead, frame_, true, 0), 0);
    return frame_.Entry(0)->Text;
  }
  int64_t Open() { return Call(kVlnCommMemberOpen, {0, 0}, &path_); }
  termios Settings() {
    termios t{};
    EXPECT_EQ(tcgetattr(slave_, &t), 0);
    return t;
  }
  // Waits until the master has `n` bytes and reads them.  The terminal
  // layer hands bytes over from a kernel worker, which a busy machine can
  // keep waiting for seconds: the bound only ends a hang.
  std::string PeerRead(size_t n) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) != 1) continue;
      char buf[256];
      const ssize_t k = read(master_, buf, std::min(sizeof buf, n - got.size()));
      if (k <= 0) break;
      got.append(buf, static_cast<size_t>(k));
    }
    return got;
  }
  // Waits until the program's side sees `n` waiting characters.
  int64_t WaitForInput(int64_t channel, int64_t n) {
    int64_t queued = 0;
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while ((queued = Call(kVlnCommMemberIn, {channel})) < n && std::chrono::steady_clock::now() < deadline)
      usleep(2000);
    return queued;
  }

  int master_ = -1;
  int slave_ = -1;
  std::u16string path_;
  std::unique_ptr<TCommEasyObject> comm_;
  TUserStackBuilder frame_;
};

TEST(CommClassTest, RegistersEightMembersReachableByLibraryFunctionIds) {
  VlnEndLanguageObjects();
  VlnStartLanguageObjects();
  const int id = VlnRegisterCommLibrary();
  ASSERT_GE(id, 1000);
  EXPECT_EQ(VlnRegisterCommLibrary(), 0) << "registered once";
  TEasyObjectClass* cls = VlnEasyClasses().GetClass(id);
  ASSERT_NE(cls, nullptr);
  EXPECT_TRUE(cls->IsLibrary());
  EXPECT_EQ(cls->AncestorName(), "");
  ASSERT_EQ(cls->MemberCount(), 8);
  const char* names[] = {"CommClose", "CommIn", "CommMode", "CommOpen", "CommOut", "CommRead", "CommState", "CommWrite"};
  const int32_t required[] = {1, 1, 3, 1, 1, 2, 1, 2};
  const size_t params[] = {1, 1, 7, 3, 1, 2, 1, 2};
  for (int32_t n = 1; n <= 8; ++n) {
    TMemberAttributes m;
    ASSERT_TRUE(cls->GetMember(n, m));
    EXPECT_EQ(m.Name, names[n - 1]);
    EXPECT_EQ(m.RequiredCount, required[n - 1]) << m.Name;
    ASSERT_EQ(m.Signature.size(), params[n - 1] + 1) << m.Name;
    EXPECT_EQ(m.Signature[0].TypeCode, n == kVlnCommMemberRead ? 3 : 1) << m.Name;
    const auto fn = VlnLibraryFunctionId(id, n);
    ASSERT_TRUE(fn.has_value());
    EXPECT_EQ(VlnLibraryFunctionClass(*fn), id);
    EXPECT_EQ(VlnLibraryFunctionCallMember(*fn), n);
  }
  TMemberAttributes open;
  ASSERT_TRUE(cls->GetMember(kVlnCommMemberOpen, open));
  EXPECT_EQ(open.Signature[1].Name, "Ger\xe4t");
  EXPECT_EQ(open.Signature[1].TypeCode, 3);
  std::unique_ptr<TEasyObject> object(cls->CreateObject(1, static_cast<uint16_t>(id)));
  ASSERT_NE(dynamic_cast<TCommEasyObject*>(object.get()), nullptr);
  VlnEndLanguageObjects();
}

TEST_F(CommTest, OpensTerminalsOnlyAndHandsOutItsOwnNumbers) {
  const std::u16string missing = u"/dev/vln-no-such-port";
  EXPECT_EQ(Call(kVlnCommMemberOpen, {}, &missing), -1);
  char dir[] = "/tmp/vlncommXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/plain";
  close(open(file.c_str(), O_CREAT | O_WRONLY, 0600));
  for (const std::string& p : {std::string(dir), file, std::string("/dev/null")}) {
    const std::u16string w = hvAnsiToWide(p);
    EXPECT_EQ(Call(kVlnCommMemberOpen, {}, &w), -1) << p;
  }
  unlink(file.c_str());
  rmdir(dir);

  const int64_t first = Open();
  EXPECT_EQ(first, 1) << "the channel table's number, not a descriptor";
  EXPECT_EQ(Open(), -1) << "a held port is not shared";
  EXPECT_EQ(Call(kVlnCommMemberClose, {first}), 0);
  EXPECT_EQ(Call(kVlnCommMemberClose, {first}), 0) << "closing twice answers 0 too";
  EXPECT_EQ(Call(kVlnCommMemberIn, {first}), -1) << "a closed channel";
  EXPECT_EQ(Open(), 1) << "the number is free again";
  EXPECT_EQ(Call(kVlnCommMemberIn, {77}), -1);
  EXPECT_EQ(Call(kVlnCommMemberIn, {(int64_t(1) << 32) + 1}), -1) << "no wrap onto channel 1";
  EXPECT_EQ(Write(77, u"x"), 0);
}

TEST_F(CommTest, LineParametersReadBackFromTheTerminal) {
  const int64_t ch = Open();
  ASSERT_GT(ch, 0);
  // Speed and stop bits round-trip through the terminal; a pseudo-terminal
  // keeps 8 data bits without parity whatever it is told (checked below and
  // on the settings themselves in LineSettingsAsTermios).
  struct Case {
    int64_t baud, stop;
    speed_t speed;
    bool twoStop;
  };
  const Case cases[] = {
      {0, 1, B9600, false},     // baud 0 is 9600, stop bits 1 is one
      {19200, 3, B19200, true}, // two stop bits
      {1200, 0, B1200, false},
      {2400, 7, B2400, false},  // any other value is one stop bit
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Call(kVlnCommMemberMode, {ch, c.baud, 0x108, 5, c.stop, 0, 0}), 0) << c.baud;
    const termios t = Settings();
    EXPECT_EQ(cfgetospeed(&t), c.speed) << c.baud;
    EXPECT_EQ(cfgetispeed(&t), c.speed) << c.baud;
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8)) << c.baud;
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD), 0u) << "parity 5 is none";
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStop) << c.baud;
  }
  {
    const termios before = Settings();
    EXPECT_EQ(Call(kVlnCommMemberMode, {ch, 300, 7, 0, 0, 0, 0}), -1) << "7 bits not kept by the device";
    EXPECT_EQ(Call(kVlnCommMemberMode, {ch, 300, 8, 2, 0, 0, 0}), -1) << "parity not kept by the device";
    const termios after = Settings();
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(cfgetospeed(&after), B2400) << "the speed of the refused call is not kept";
  }

  // Settings this system cannot express fail and change nothing.
  const termios before = Settings();
  struct Refused {
    int64_t baud, bits, stop, flags;
    const char* why;
  };
  const Refused refused[] = {
      {9600, 8, 2, 0, "1.5 stop bits with 8 data bits"},
      {9600, 0, 0, 0, "no data bits"},
      {9600, 9, 0, 0, "9 data bits"},
      {12345, 8, 0, 0, "a rate without a speed code"},
      {9600, 8, 0, 0x0008, "DSR output flow"},
      {9600, 8, 0, 0x0040, "DSR sensitivity"},
      {9600, 8, 0, 0x4000, "abort on error"},
      {9600, 8, 0, 0x3000, "RTS toggle"},
      {9600, 8, 0, 0x0004, "CTS flow without RTS handshake"},
  };
  for (const Refused& r : refused) {
    EXPECT_EQ(Call(kVlnCommMemberMode, {ch, r.baud, r.bits, 0, r.stop, 0, r.flags}), -1) << r.why;
    const termios after = Settings();
    EXPECT_EQ(after.c_cflag, before.c_cflag) << r.why;
    EXPECT_EQ(after.c_iflag, before.c_iflag) << r.why;
  }
  EXPECT_EQ(Call(kVlnCommMemberMode, {99, 9600, 8, 0, 0, 0, 0}), -1) << "unknown channel";

  // Omitted arguments after the required three are 0: no parity, one stop
  // bit, flags kept; omitted data bits are none, which no line has.
  ASSERT_EQ(Call(kVlnCommMemberMode, {ch, 19200, 8, 0, 3, 0, 0}), 0);
  ASSERT_EQ(Call(kVlnCommMemberMode, {ch, 4800, 8}), 0);
  const termios omitted = Settings();
  EXPECT_EQ(cfgetospeed(&omitted), B4800);
  EXPECT_EQ(Settings().c_cflag & CSTOPB, 0u);
  EXPECT_EQ(Call(kVlnCommMemberMode, {ch, 4800}), -1);

  // The flag word replaces the port's flags.
  ASSERT_EQ(Call(kVlnCommMemberMode, {ch, 9600, 8, 0, 0, 0, 0x0001 | 0x0002 | 0x0100 | 0x0200}), 0);
  termios t = Settings();
  EXPECT_EQ(t.c_iflag & (INPCK | IXON | IXOFF), tcflag_t(INPCK | IXON | IXOFF));
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
  ASSERT_EQ(Call(kVlnCommMemberMode, {ch, 9600, 8, 0, 0, 0, 0x0004 | 0x2000}), 0);
  t = Settings();
  EXPECT_EQ(t.c_iflag & (INPCK | IXON | IXOFF), 0u);
  EXPECT_EQ(t.c_cflag & CRTSCTS, tcflag_t(CRTSCTS));
  // Flags 0 keep them.
  ASSERT_EQ(Call(kVlnCommMemberMode, {ch, 9600, 8, 0, 0, 0, 0}), 0);
  EXPECT_EQ(Settings().c_cflag & CRTSCTS, tcflag_t(CRTSCTS));
}

// The settings CommMode asks the terminal for, as a table of cases over a
// termios record.
TEST(CommLineTest, LineSettingsAsTermios) {
  struct Case {
    int32_t baud, bits, parity, stop;
    speed_t speed;
    tcflag_t size, parityFlags;
    bool twoStop;
  };
  const Case cases[] = {
      {9600, 8, 0, 0, B9600, CS8, 0, false},
      {19200, 7, 2, 2, B19200, CS7, PARENB, true},
      {1200, 8, 1, 0, B1200, CS8, PARENB | PARODD, false},
      {2400, 6, 0, 0, B2400, CS6, 0, false},
      {300, 5, 2, 1, B300, CS5, PARENB, true},  // 1.5 stop bits on 5 data bits
  };
  for (const Case& c : cases) {
    termios t{};
    t.c_cflag = CS8 | PARENB | PARODD | CSTOPB | CREAD;
    TVlnCommLine line;
    line.Baud = c.baud;
    line.DataBits = c.bits;
    line.Parity = c.parity;
    line.StopBits = c.stop;
    ASSERT_TRUE(VlnCommLineToTermios(line, t)) << c.baud;
    EXPECT_EQ(cfgetospeed(&t), c.speed) << c.baud;
    EXPECT_EQ(t.c_cflag & CSIZE, c.size) << c.baud;
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD), c.parityFlags) << c.baud;
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStop) << c.baud;
    EXPECT_NE(t.c_cflag & CREAD, 0u) << "other bits stay";
  }
}

TEST_F(CommTest, WritesAndReadsBothWaysWithWaitingCounts) {
  const int64_t ch = Open();
  ASSERT_GT(ch, 0);
  ASSERT_EQ(Call(kVlnCommMemberMode, {ch, 9600, 8, 0, 0, 0, 0}), 0);

  // Program to peer: 8-bit characters, raw (no newline translation).
  const std::u16string out = u"AT\r\nGr\u00fc\u00dfe\n";
  EXPECT_EQ(Write(ch, out), 10);
  EXPECT_EQ(PeerRead(10), std::string("AT\r\nGr\xfc\xdf" "e\n"));
  EXPECT_EQ(Call(kVlnCommMemberOut, {ch}), 0);

  // Peer to program.
  EXPECT_EQ(Call(kVlnCommMemberIn, {ch}), 0);
  EXPECT_EQ(Read(ch, 10), u"") << "nothing waiting: the read answers at once";
  const std::string in = "OK\r\n\xe4\x01\xff";
  ASSERT_EQ(write(master_, in.data(), in.size()), static_cast<ssize_t>(in.size()));
  EXPECT_EQ(WaitForInput(ch, 7), 7);
  EXPECT_EQ(Read(ch, 0), u"") << "0 characters read nothing";
  EXPECT_EQ(Read(ch, -5), u"") << "a negative count is 0";
  EXPECT_EQ(Call(kVlnCommMemberIn, {ch}), 7);
  EXPECT_EQ(Read(ch, 3), u"OK\r");
  EXPECT_EQ(Call(kVlnCommMemberIn, {ch}), 4);
  EXPECT_EQ(Read(ch, 100), u"\n\u00e4\u0001\u00ff");
  EXPECT_EQ(Call(kVlnCommMemberIn, {ch}), 0);

  // A read longer than the result slot's buffer still returns every byte.
  const std::string block(2000, 'z');
  ASSERT_EQ(write(master_, block.data(), block.size()), static_cast<ssize_t>(block.size()));
  EXPECT_EQ(WaitForInput(ch, 2000), 2000);
  EXPECT_EQ(Read(ch, 2000), std::u16string(2000, u'z'));
  EXPECT_EQ(comm_->ErrorWord(), 0);
}

// A peer that hangs up: the slave's reads and writes fail with EIO.
TEST_F(CommTest, FailuresAfterThePeerHangsUp) {
  const int64_t ch = Open();
  ASSERT_GT(ch, 0);
  close(master_);
  master_ = -1;
  EXPECT_LE(Write(ch, u"abc"), 0) << "a failed write answers its negated count";
  int16_t status = 0;
  // The hung-up line has no state to read; the pending error comes back as
  // the status once.
  EXPECT_EQ(Call(kVlnCommMemberState, {ch}, nullptr, &status), -1);
  EXPECT_EQ(status, static_cast<int16_t>(kVlnCommErrorWrite)) << "the error mask is the status";
  EXPECT_EQ(comm_->ErrorWord(), static_cast<int32_t>(kVlnCommErrorWrite));
  EXPECT_EQ(Call(kVlnCommMemberState, {ch}, nullptr, &status), -1);
  EXPECT_EQ(status, 0) << "cleared by the first ask";
  EXPECT_EQ(Read(ch, 5), u"") << "nothing comes from a hung-up line";
  EXPECT_EQ(Call(kVlnCommMemberClose, {ch}), 0);
}

TEST_F(CommTest, LineStateAndUnusedMembers) {
  const int64_t ch = Open();
  ASSERT_GT(ch, 0);
  int16_t status = -1;
  EXPECT_EQ(Call(kVlnCommMemberState, {ch}, nullptr, &status), 0) << "a pseudo-terminal holds nothing";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Call(kVlnCommMemberState, {42}, nullptr, &status), -1);
  EXPECT_EQ(status, 0);
  frame_.NewFrame();
  frame_.PushInt64(55);
  frame_.PushInt64(2);
  EXPECT_EQ(comm_->Invoke(0, frame_, true, 0), 0);
  EXPECT_EQ(comm_->Invoke(9, frame_, true, 0), 0);
  EXPECT_EQ(frame_.Entry(0)->Integer, 55) << "member 0 and unknown members do nothing";
}

}  // namespace
