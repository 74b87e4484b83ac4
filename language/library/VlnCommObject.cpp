// The ":Comm" library object: its member records and the member calls that
// read their arguments from the frame and answer through the channel table.
#include "language/library/VlnCommObject.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/hvCodePage.h"
#include "language/library/VlnCommChannels.h"
#include "language/library/VlnLibraryFrame.h"
#include "language/scanner/UserStackBuilder.h"

namespace {

// Turns numbered member calls into operations on the process-wide channel table. Invoke picks the
// case by member number, so the numbers in this table must match the kVlnCommMember constants.
// Each case reads its arguments through the small helpers, calls one channel function and puts the
// answer into frame entry 0. Between calls the object carries over only an error word; the ports
// themselves stay in the table. For registration the records become a member list, then a class,
// then an entry among the registered classes.
constexpr TVlnLibraryMemberRecord kCommMembers[] = {
    {1, "CommClose", "", "Kanalnummer: Integer", 1, "Integer"},
    {2, "CommIn", "", "Kanalnummer: Integer", 1, "Integer"},
    {3, "CommMode", "", "Kanalnummer, Baudrate, Bits, Parity, Stopbits, Timeout, Flags: Integer", 3, "Integer"},
    {4, "CommOpen", "", "Ger\xe4t : String; LesePuffer, SchreibPuffer: Integer", 1, "Integer"},
    {5, "CommOut", "", "Kanalnummer: Integer", 1, "Integer"},
    {6, "CommRead", "", "Kanalnummer, AnzahlZeichen: Integer", 2, "String"},
    {7, "CommState", "", "Kanalnummer: Integer", 1, "Integer"},
    {8, "CommWrite", "", "CommHandle: Integer; Ausgabe: String", 2, "Integer"},
};

int64_t IntegerArg(TUserStackBuilder& frame, int i) { return VlnFrameInteger(frame, i); }

std::u16string TextArg(TUserStackBuilder& frame, int i) { return VlnFrameText(frame, i); }

// A channel number; a value beyond 32 bits names no channel rather than
// wrapping onto one.
int32_t ChannelArg(TUserStackBuilder& frame) {
  const int64_t v = IntegerArg(frame, 0);
  return v >= 0 && v <= INT32_MAX ? static_cast<int32_t>(v) : 0;
}

// The argument as the 16-bit value the port interface takes.
int32_t Int16Arg(TUserStackBuilder& frame, int i) { return static_cast<int16_t>(IntegerArg(frame, i)); }

void SetIntegerResult(TUserStackBuilder& frame, int64_t value) { VlnFrameSetInteger(frame.Entry(0), value); }

}  // namespace

int16_t TCommEasyObject::Invoke(int32_t member, TUserStackBuilder& frame, bool execute, uint8_t /*read*/) {
  execute_ = execute;
  switch (member) {
    case kVlnCommMemberClose:
      // 0 whether or not the number named an open channel.
      VlnCommClose(ChannelArg(frame));
      SetIntegerResult(frame, 0);
      return 0;
    case kVlnCommMemberIn:
    case kVlnCommMemberOut: {
      // The channel's bits are cleared by the query, so errorWord_ keeps the copy that outlives
      // the call. A pending bit makes the answer -1 even when a count was obtained.
      uint32_t errors = 0;
      const int32_t queued =
          VlnCommQueued(ChannelArg(frame), member == kVlnCommMemberIn, errors);
      errorWord_ = static_cast<int32_t>(errors);
      SetIntegerResult(frame, errors != 0 || queued < 0 ? -1 : static_cast<int16_t>(queued));
      return 0;
    }
    case kVlnCommMemberMode: {
      TVlnCommLine line;
      const int32_t baud = Int16Arg(frame, 1);
      line.Baud = baud > 0 ? baud : 9600;
      const int64_t bits = IntegerArg(frame, 2);
      // Only the low byte counts: 0x108 gives 8. Zero, negative or omitted becomes 10, a size no
      // line has, so VlnCommSetLine refuses the call.
      line.DataBits = bits > 0 ? static_cast<int32_t>(bits & 0xFF) : 10;
      const int64_t parity = IntegerArg(frame, 3);
      line.Parity = parity == 1 || parity == 2 ? static_cast<int32_t>(parity) : 0;
      const int64_t stop = IntegerArg(frame, 4);
      // Programs count stop bits from 1, the line record from 0: 1 gives 0 (one), 2 gives 1 (one
      // and a half), 3 gives 2 (two). Other values, such as 7, mean one.
      line.StopBits = stop == 2 ? 1 : stop == 3 ? 2 : 0;
      const int32_t flags = Int16Arg(frame, 6);
      // A zero flag word, which is also what an omitted argument yields, leaves the port's flags
      // as they are.
      line.HasFlags = flags != 0;
      line.Flags = static_cast<uint32_t>(flags);
      SetIntegerResult(frame, VlnCommSetLine(ChannelArg(frame), line));
      return 0;
    }
    case kVlnCommMemberOpen: {
      // Queue sizes have no counterpart on a terminal: the kernel's queues
      // serve whatever the program asks for.
      std::u16string device = TextArg(frame, 0);
      if (device.size() > 255) device.resize(255);
      const int32_t channel = VlnCommOpen(hvWideToUtf8(device));
      // A failed open leaves the earlier error word in place.
      if (channel > 0) errorWord_ = 0;
      SetIntegerResult(frame, channel);
      return 0;
    }
    case kVlnCommMemberRead: {
      TUserStackEntry* r = frame.Entry(0);
      const int32_t count = std::max<int32_t>(Int16Arg(frame, 1), 0);
      std::string bytes;
      // Room is secured before the read, so bytes are not taken from the queue without a place to
      // put them. It holds one character per byte plus the terminator, which relies on
      // hvAnsiToWide producing no more characters than bytes.
      if (!r || !VlnFrameEnsureTextRoom(*r, static_cast<size_t>(count))) return 0;
      if (count > 0) {
        if (!VlnCommRead(ChannelArg(frame), static_cast<size_t>(count), bytes))
          errorWord_ = -1;
      }
      const std::u16string text = hvAnsiToWide(bytes);
      std::copy(text.begin(), text.end(), r->Text);
      // Also reached for a count of 0 or a failed read, so the slot does not keep its previous
      // text.
      r->Text[text.size()] = 0;
      r->Flags |= kUserStackHasValue;
      return 0;
    }
    case kVlnCommMemberState: {
      uint32_t errors = 0;
      const int32_t state = VlnCommStatus(ChannelArg(frame), errors);
      errorWord_ = static_cast<int32_t>(errors);
      SetIntegerResult(frame, state < 0 ? -1 : (state & 0xFF));
      return static_cast<int16_t>(errors);
    }
    case kVlnCommMemberWrite: {
      const std::string bytes = hvWideToAnsi(TextArg(frame, 1));
      size_t written = 0;
      const bool ok = VlnCommWrite(ChannelArg(frame), bytes, written);
      const int16_t count = static_cast<int16_t>(written);
      // A failure after 3 bytes answers -3; a failure before the first byte answers 0, the same as
      // writing empty text.
      SetIntegerResult(frame, ok ? count : -count);
      return 0;
    }
    default:
      return 0;
  }
}

TCommEasyObjectClass::TCommEasyObjectClass(const TMemberAttributesList& members)
    : TVlnLibraryClass<TCommEasyObject>(":Comm", members) {}

std::unique_ptr<TCommEasyObjectClass> VlnMakeCommClass() {
  TMemberAttributesList members;
  // A null class is passed on to VlnRegisterLibrary, which answers 0 for it.
  if (!VlnLibraryMembers(kCommMembers, std::size(kCommMembers), members)) return nullptr;
  return std::make_unique<TCommEasyObjectClass>(members);
}

int VlnRegisterCommLibrary() { return VlnRegisterLibrary(VlnMakeCommClass()); }
