// The serial channel table of the ":Comm" library (see the header).  The
// table's lock is held for each whole operation, so a channel cannot be
// closed (and its descriptor reused) while another thread works on it.
#include "language/library/VlnCommChannels.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace {

struct TCommChannel {
  int Fd = -1;
  uint32_t Errors = 0;
};

std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}

std::map<int32_t, TCommChannel>& Table() {
  static std::map<int32_t, TCommChannel> table;
  return table;
}

TCommChannel* Find(int32_t channel) {
  auto it = Table().find(channel);
  return it == Table().end() ? nullptr : &it->second;
}

bool IsTerminal(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && isatty(fd) == 1;
}

// Raw bytes both ways, reads that answer at once with what is waiting.
bool MakeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

bool SpeedOf(int32_t baud, speed_t& speed) {
  static const std::pair<int32_t, speed_t> kSpeeds[] = {
      {50, B50},     {75, B75},     {110, B110},   {134, B134},     {150, B150},     {200, B200},
      {300, B300},   {600, B600},   {1200, B1200}, {1800, B1800},   {2400, B2400},   {4800, B4800},
      {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
  for (const auto& [rate, code] : kSpeeds) {
    if (rate == baud) {
      speed = code;
      return true;
    }
  }
  return false;
}

bool DataBitsOf(int32_t bits, tcflag_t& size) {
  switch (bits) {
    case 5: size = CS5; return true;
    case 6: size = CS6; return true;
    case 7: size = CS7; return true;
    case 8: size = CS8; return true;
    default: return false;
  }
}

// The Windows device-control flags as termios bits; false for flags only the
// Windows port driver has.  Binary mode is the only mode here, so its bit is
// accepted either way; DTR and RTS may be off or on, and RTS handshaking
// only together with CTS output flow (termios couples both directions).
bool ApplyFlags(uint32_t flags, termios& t) {
  constexpr uint32_t kWindowsOnly = kVlnCommOutDsrFlow | kVlnCommDsrSensitivity | kVlnCommTxContinueOnXoff |
                                    kVlnCommErrorChar | kVlnCommNull | kVlnCommAbortOnError | 0xFFFF8000u;
  if (flags & kWindowsOnly) return false;
  const uint32_t dtr = (flags & kVlnCommDtrControlMask) >> 4;
  const uint32_t rts = (flags & kVlnCommRtsControlMask) >> 12;
  if (dtr > 1 || rts == 3) return false;
  const bool ctsFlow = (flags & kVlnCommOutCtsFlow) != 0;
  if ((rts == 2) != ctsFlow) return false;
  t.c_iflag &= ~tcflag_t(INPCK | IXON | IXOFF);
  t.c_cflag &= ~tcflag_t(CRTSCTS);
  if (flags & kVlnCommParityCheck) t.c_iflag |= INPCK;
  if (flags & kVlnCommOutX) t.c_iflag |= IXON;
  if (flags & kVlnCommInX) t.c_iflag |= IXOFF;
  if (ctsFlow) t.c_cflag |= CRTSCTS;
  return true;
}

}  // namespace

int32_t VlnCommOpen(const std::string& path) {
  if (path.empty()) return -1;
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  // Exclusive use, as a port is opened without sharing; the descriptor stays
  // blocking for writes so a write completes as a whole.
  if (!IsTerminal(fd) || ioctl(fd, TIOCEXCL) != 0 || !MakeRaw(fd) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  std::lock_guard guard(TableLock());
  // The advisory lock also keeps out a second open by a privileged process,
  // which the terminal's exclusive mode lets through.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  int32_t number = 1;
  while (Table().count(number) != 0) ++number;
  Table()[number] = TCommChannel{fd, 0};
  return number;
}

int32_t VlnCommClose(int32_t channel) {
  std::lock_guard guard(TableLock());
  TCommChannel* c = Find(channel);
  if (!c) return -1;
  ioctl(c->Fd, TIOCNXCL);
  close(c->Fd);
  Table().erase(channel);
  return 0;
}

void VlnCommCloseAll() {
  std::lock_guard guard(TableLock());
  for (auto& [number, c] : Table()) close(c.Fd);
  Table().clear();
}

int32_t VlnCommQueued(int32_t channel, bool input, uint32_t& errors) {
  std::lock_guard guard(TableLock());
  TCommChannel* c = Find(channel);
  errors = 0;
  if (!c) return -1;
  errors = c->Errors;
  c->Errors = 0;
  int n = 0;
  if (ioctl(c->Fd, input ? FIONREAD : TIOCOUTQ, &n) != 0) return -1;
  return n;
}

int32_t VlnCommStatus(int32_t channel, uint32_t& errors) {
  std::lock_guard guard(TableLock());
  TCommChannel* c = Find(channel);
  errors = 0;
  if (!c) return -1;
  errors = c->Errors;
  c->Errors = 0;
  termios t{};
  if (tcgetattr(c->Fd, &t) != 0) return -1;
  int32_t state = 0;
  // Output waits for CTS only under hardware flow control; a device without
  // modem lines (a pseudo-terminal) has nothing to hold.
  int lines = 0;
  if ((t.c_cflag & CRTSCTS) && ioctl(c->Fd, TIOCMGET, &lines) == 0 && (lines & TIOCM_CTS) == 0)
    state |= kVlnCommCtsHold;
  return state;
}

bool VlnCommLineToTermios(const TVlnCommLine& line, termios& t) {
  speed_t speed;
  tcflag_t size;
  if (!SpeedOf(line.Baud, speed) || !DataBitsOf(line.DataBits, size)) return false;
  // Two stop bits on a 5-bit line are sent as one and a half by the UART;
  // longer characters have no such setting.
  if (line.StopBits == 1 && line.DataBits != 5) return false;
  termios changed = t;
  if (line.HasFlags && !ApplyFlags(line.Flags, changed)) return false;
  cfsetispeed(&changed, speed);
  cfsetospeed(&changed, speed);
  changed.c_cflag = (changed.c_cflag & ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB)) | size;
  if (line.Parity == 1) changed.c_cflag |= PARENB | PARODD;
  if (line.Parity == 2) changed.c_cflag |= PARENB;
  if (line.StopBits != 0) changed.c_cflag |= CSTOPB;
  t = changed;
  return true;
}

int32_t VlnCommSetLine(int32_t channel, const TVlnCommLine& line) {
  std::lock_guard guard(TableLock());
  TCommChannel* c = Find(channel);
  if (!c) return -1;
  termios before{};
  if (tcgetattr(c->Fd, &before) != 0) return -1;
  termios wanted = before;
  if (!VlnCommLineToTermios(line, wanted)) return -1;
  if (tcsetattr(c->Fd, TCSANOW, &wanted) != 0) return -1;
  // A driver may keep only part of a setting without complaint (a
  // pseudo-terminal keeps 8 data bits and no parity whatever it is told):
  // what it kept is read back, and a line that differs is put back as it
  // was and reported.
  constexpr tcflag_t kLineBits = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS;
  constexpr tcflag_t kInputBits = INPCK | IXON | IXOFF;
  termios kept{};
  if (tcgetattr(c->Fd, &kept) == 0 && (kept.c_cflag & kLineBits) == (wanted.c_cflag & kLineBits) &&
      (kept.c_iflag & kInputBits) == (wanted.c_iflag & kInputBits) && cfgetospeed(&kept) == cfgetospeed(&wanted) &&
      cfgetispeed(&kept) == cfgetispeed(&wanted))
    return 0;
  tcsetattr(c->Fd, TCSANOW, &before);
  return -1;
}

bool VlnCommRead(int32_t channel, size_t maximum, std::string& bytes) {
  std::lock_guard guard(TableLock());
  bytes.clear();
  TCommChannel* c = Find(channel);
  if (!c) return false;
  bytes.resize(maximum);
  ssize_t n;
  do n = read(c->Fd, bytes.data(), maximum);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    bytes.clear();
    c->Errors |= kVlnCommErrorRead;
    return false;
  }
  bytes.resize(static_cast<size_t>(n));
  return true;
}

bool VlnCommWrite(int32_t channel, const std::string& bytes, size_t& written) {
  std::lock_guard guard(TableLock());
  written = 0;
  TCommChannel* c = Find(channel);
  if (!c) return false;
  while (written < bytes.size()) {
    const ssize_t n = write(c->Fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      c->Errors |= kVlnCommErrorWrite;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}
