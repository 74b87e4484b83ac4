// The language's built-ins on text files and directories: the handle
// functions of group 204, the file and directory functions of group 201 and
// the RAM-text members of group 207 (NHandles, Text2Clip, Clip2Text, Subst).
//
// Only when executing do they open, read, write, delete or change anything;
// otherwise a handle or status is 0 and a read text is empty, except Write
// and Writeln (their text), GetSize and NHandles, which always answer.  The
// engine exceptions of the file operations become the context's error (its
// number and description).  A file name reaches the file system as the name
// of one file or directory and nothing else: no shell sees it.
#pragma once

#include <span>

#include "language/functions/VlnFunctionCall.h"

std::span<const TVlnFunctionEntry> VlnFileFunctionTable();
