// The serial channels of the ":Comm" library: a process-wide table that maps
// the channel numbers programs see (1, 2, ...) onto open terminal devices.
//
// Programs never get an operating-system descriptor, so a channel number can
// only ever reach a port opened here, never the engine's own files.  Only
// terminal devices open: a regular file, a directory or a character device
// that is not a terminal is refused.  A port is opened exclusively (no second
// open of the same terminal while it is held) and put into raw mode with
// reads that return at once with what is waiting.
//
// Line settings Linux cannot express are refused rather than approximated:
// rates without a termios speed, 1.5 stop bits with more than 5 data bits,
// and the device-control flags that only the Windows port driver knows.
#pragma once

#include <cstdint>
#include <string>

#include <termios.h>

// The device-control flag bits of the flag word programs pass to CommMode.
constexpr uint32_t kVlnCommBinary = 0x0001;
constexpr uint32_t kVlnCommParityCheck = 0x0002;
constexpr uint32_t kVlnCommOutCtsFlow = 0x0004;
constexpr uint32_t kVlnCommOutDsrFlow = 0x0008;
constexpr uint32_t kVlnCommDtrControlMask = 0x0030;
constexpr uint32_t kVlnCommDsrSensitivity = 0x0040;
constexpr uint32_t kVlnCommTxContinueOnXoff = 0x0080;
constexpr uint32_t kVlnCommOutX = 0x0100;
constexpr uint32_t kVlnCommInX = 0x0200;
constexpr uint32_t kVlnCommErrorChar = 0x0400;
constexpr uint32_t kVlnCommNull = 0x0800;
constexpr uint32_t kVlnCommRtsControlMask = 0x3000;
constexpr uint32_t kVlnCommAbortOnError = 0x4000;

// The hold flags of a port's status (the low byte CommState answers).
constexpr uint8_t kVlnCommCtsHold = 0x01;

// The error bits a channel collects until CommIn, CommOut or CommState
// clears them.
constexpr uint32_t kVlnCommErrorRead = 0x0001;
constexpr uint32_t kVlnCommErrorWrite = 0x0002;

struct TVlnCommLine {
  int32_t Baud = 9600;
  int32_t DataBits = 8;
  // 0 none, 1 odd, 2 even.
  int32_t Parity = 0;
  // 0 one, 1 one and a half, 2 two.
  int32_t StopBits = 0;
  // Replaces the port's flags when HasFlags.
  bool HasFlags = false;
  uint32_t Flags = 0;
};

// The channel number (1 or more), or -1 when the path cannot be opened or is
// no terminal.
int32_t VlnCommOpen(const std::string& path);
// 0; -1 for a number that names no open channel.
int32_t VlnCommClose(int32_t channel);
// Closes every channel (the end of the process's language).
void VlnCommCloseAll();
// The waiting characters of the input or output queue; -1 for an unknown
// channel or when they cannot be counted.  `errors` receives and clears the
// channel's collected error bits.
int32_t VlnCommQueued(int32_t channel, bool input, uint32_t& errors);
// The port's hold flags; -1 for an unknown channel.  Clears `errors` as above.
int32_t VlnCommStatus(int32_t channel, uint32_t& errors);
// 0 or -1: an unknown channel, unreadable settings, settings this system
// cannot express, or settings the device did not keep (nothing is changed
// then).
int32_t VlnCommSetLine(int32_t channel, const TVlnCommLine& line);
// The line into terminal settings; false (t unchanged) for settings this
// system cannot express.
bool VlnCommLineToTermios(const TVlnCommLine& line, termios& t);
// Up to `maximum` waiting bytes; false for an unknown channel or a failed read.
bool VlnCommRead(int32_t channel, size_t maximum, std::string& bytes);
// The bytes written; false (with those written so far) on failure.
bool VlnCommWrite(int32_t channel, const std::string& bytes, size_t& written);
