// One input of the language scanner's fuzz target, shared by the target and
// the test that replays its corpus in every build.  The input is read as
// 8-bit expression text, declaration text and (when long enough) a member
// descriptor; every reader must end in a result or its error, never read
// out of bounds, loop, or leave its position outside the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/hvCodePage.h"
#include "foundation/hvMemoryStream.h"
#include "language/declarations/EasyPars.h"
#include "language/declarations/VlnMemberDescriptor.h"
#include "language/scanner/VlnScanner.h"
#include "language/scanner/VlnTextReaders.h"
#include "language/scanner/testsupport/ScanTestCoder.h"

inline void LanguageScannerFuzzCheck(bool condition) {
  if (!condition) __builtin_trap();
}

inline void RunLanguageScannerInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::u16string wide = hvAnsiToWide(text);
  const auto end = static_cast<int32_t>(size) + 1;

  // Tokens: each step moves on, and the scan ends within one step a character.
  ScanTestCoder coder;
  int status = VlnStartScan(coder, 1, 1, wide);
  size_t steps = 0;
  while (status == 0 && coder.Token != tkEnd) {
    LanguageScannerFuzzCheck(++steps <= size);
    LanguageScannerFuzzCheck(coder.Position > coder.TokenStart && coder.Position <= end);
    if (coder.Token == tkNumber) {
      TVlnVariant value;
      VlnParseNumberText(hvWideToAnsi(coder.TokenText), value);
    }
    status = VlnScanToken(coder);
  }
  LanguageScannerFuzzCheck(status == 0 || status == -41 || status == -45);

  // Bracket matching from the first openings.
  int openings = 0;
  for (size_t i = 0; i < size && openings < 32; ++i) {
    if (text[i] != '(' && text[i] != '[' && text[i] != '{' && text[i] != '\'') continue;
    ++openings;
    int32_t position = static_cast<int32_t>(i) + 1;
    const int r = VlnMatchBracket(coder, text, position);
    LanguageScannerFuzzCheck((r == 0 || r == 41 || r == 171) && position >= 1 && position <= end);
    int32_t widePosition = static_cast<int32_t>(i) + 1;
    LanguageScannerFuzzCheck(VlnMatchBracketW(coder, wide, widePosition) == r && widePosition == position);
  }

  // Text readers, each walking the text.
  int32_t position = 1;
  std::string token;
  for (steps = 0; position <= static_cast<int32_t>(size); ++steps) {
    LanguageScannerFuzzCheck(steps <= size);
    const int32_t before = position;
    VlnReadTextToken(text, position, token);
    LanguageScannerFuzzCheck(position > before && position <= end);
  }
  position = 1;
  VlnScanIdentifier(text, position, '.');
  LanguageScannerFuzzCheck(position >= 1 && position <= end);
  position = 1;
  VlnScanQuotedWide(wide, position, u':');
  LanguageScannerFuzzCheck(position >= 1 && position <= end);
  position = 1;
  VlnScanNameW(wide, position, u'.');
  VlnScanPathW(wide, position);
  int32_t number = 0;
  VlnScanNumber32(text, position, number);
  LanguageScannerFuzzCheck(number >= 0 && position >= 1 && position <= end);

  // Declarations.
  std::vector<TEasyDeclaredName> names;
  try {
    EasyParseDeclarations(text, names);
  } catch (const EParser& e) {
    LanguageScannerFuzzCheck(e.ErrorNumber() == 45 || e.ErrorNumber() == 50 || e.ErrorNumber() == 102 ||
                             e.ErrorNumber() == 171);
  }
  {
    ThvMemoryStream stream;
    if (size > 0) stream.Write(data, static_cast<int32_t>(size));
    stream.Seek(0, TSeekOrigin::soBeginning);
    TEasyParser parser(&stream);
    try {
      parser.Start();
      for (steps = 0; parser.NextToken(); ++steps) LanguageScannerFuzzCheck(steps <= size);
      LanguageScannerFuzzCheck(parser.Token() == etEnd);
    } catch (const EParser& e) {
      LanguageScannerFuzzCheck((e.ErrorNumber() == 45 || e.ErrorNumber() == 102) && e.Column() >= 0);
    }
  }
  for (const TEasyDeclaredName& n : names)
    LanguageScannerFuzzCheck(n.Name.size() <= 40 && n.DimensionCount >= 0 && n.DimensionCount <= 10);
  position = 1;
  for (steps = 0; position <= static_cast<int32_t>(size); ++steps) {
    LanguageScannerFuzzCheck(steps <= size);
    const int32_t before = position;
    const int kind = EasyNextDeclToken(text, position, token, 255);
    LanguageScannerFuzzCheck(position > before);
    if (kind == etNumber || kind == etTime || kind == etDate) {
      try {
        EasyDeclTokenValue(token, kind);
      } catch (const EConvertError&) {
      }
    }
  }

  // A member descriptor from the first bytes.
  if (size >= kVlnMemberDescriptorSize) {
    std::vector<TVlnMemberDescriptorBytes> descriptors(1);
    std::copy(data, data + kVlnMemberDescriptorSize, descriptors[0].begin());
    std::vector<TVlnDescribedMember> members;
    VlnMembersFromDescriptors(descriptors, members);
  }
}
