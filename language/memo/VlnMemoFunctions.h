// The memo and blob functions of group 207: they move memo and blob contents
// between a field of the current record and files, read memo text and ask
// for sizes.  Their first argument is a field operand that the solver does
// not evaluate: it hands over the field's accessor and column, and the
// remaining arguments evaluated.
//
// A blob value is a 16-bit little-endian format tag and its data: an even
// tag 2 × c holds the bytes of a file of kind c, an odd tag 2 × c − 1 a
// 16-bit name length and the name of a linked file (relative to the table's
// folder).  Kinds come from the file's extension (VlnMediaTypeOfFile).
//
// Memo functions refuse a column that is no memo or wide memo (error 169),
// blob functions one that is no blob (error 168).  Only when executing do
// they read or write files and records; MemoStr, MemoLen and GetLinkedFile
// answer in evaluation mode 3, BlobSize in every mode.  Every call marks its
// expression's value as not constant.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "language/functions/VlnFunctionCall.h"

class TVlnAccessor;

struct TVlnFieldCall {
  TVlnFunctionContext& Ctx;
  // The solver's evaluation mode (3 evaluates with data).
  uint8_t Mode;
  TVlnAccessor& Accessor;
  int Column;
  // The arguments after the field.
  TVlnFunctionArgs Args;
};

bool VlnIsFieldFunction(uint8_t group, uint8_t code);
// The error of a first argument that is no field of the wanted kind: 169 for
// the memo functions, 168 for the blob functions.
int VlnFieldKindError(uint8_t code);
// Whether the function writes records or files or plays sounds, which
// table-level code may not do.
bool VlnFieldFunctionHasOutsideEffects(uint8_t code);
void VlnCallFieldFunction(uint8_t code, TVlnFieldCall& call, TVlnVariant& result);

// Host hooks the desktop program installs; none by default.  The sound
// player plays a wave image from memory (a linked file's name empty) or the
// named file, synchronously; false when it cannot.  The memo-to-HTML hook
// takes slot, column and the texts FileName, "", BackPicture,
// DefaultPicture, FirstPicture, BaseURL; its result is the function's.
using TVlnSoundPlayer = std::function<bool(const std::vector<uint8_t>& wave, const std::string& fileName)>;
using TVlnMemoToHtml = std::function<int64_t(int slot, int column, const std::vector<std::u16string>& texts)>;
void VlnSetSoundPlayer(TVlnSoundPlayer player);
void VlnSetMemoToHtml(TVlnMemoToHtml hook);
