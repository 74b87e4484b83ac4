// The member records through which the application describes its classes
// and libraries to the language: the 642-byte member descriptors of
// language/declarations/VlnMemberDescriptor.h, written by a checked writer.
//
// The shared descriptor writer cuts a text that is too long for its field;
// a cut name would register a member under a name nobody wrote, so every
// record of the application goes through QelMemberRecord, which refuses
// such a text instead.  Texts are Windows-1252 inside the record; the
// constant tables are written in UTF-8 and converted by QelMemberText.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/hvObject.h"
#include "language/declarations/VlnMemberDescriptor.h"

class TVlnEasyScripting;

// The longest text each field holds (its width less the terminator).
constexpr size_t kQelMemberNameMax = 40;
constexpr size_t kQelMemberParametersMax = 255;
constexpr size_t kQelMemberDescriptionMax = 255;

// A record refused by the checked writer: the field and the text.
class EQelMemberRecord : public Exception {
 public:
  using Exception::Exception;
};

// One row of a member table as the application's tables write it (UTF-8).
struct TQelMemberRow {
  int16_t Number;
  const char* EnglishName;
  const char* GermanName;
  const char* Parameters;
  int16_t Required;
  const char* ResultType;
  const char* Description;
  uint16_t Flags = 0;
};

using TQelMemberTable = std::vector<TVlnMemberDescriptorBytes>;

// The record of the descriptor (texts in Windows-1252); raises
// EQelMemberRecord when a text is longer than its field holds.
TVlnMemberDescriptorBytes QelMemberRecord(const TVlnMemberDescriptor& descriptor);
// The record of a table row (texts in UTF-8).
TVlnMemberDescriptorBytes QelMemberRecord(const TQelMemberRow& row);
// A property of the type: number, name and result type only (Windows-1252).
TVlnMemberDescriptorBytes QelPropertyRecord(int16_t number, const std::string& name, const std::string& type);

// The records laid end to end, as the scripting session reads them.
std::vector<uint8_t> QelMemberBlock(const TQelMemberTable& table);
// Registers the class with these members; the class id.  The session's
// errors pass on.
int32_t QelRegisterMemberClass(TVlnEasyScripting& scripting, const std::string& className,
                               const std::string& ancestorName, const TQelMemberTable& table);
