// CGI output: programs write a web page to the process's standard output
// through one process-wide channel that writes each piece at once, without
// buffering, so that partial pages reach the web server without delay.
//
// Texts are written in the 8-bit code page (Windows-1252), at most 255
// characters of each argument, up to its first zero character.  A failed
// write leaves an I/O result pending; the writing routines read and clear it
// into their result: 0 none, 1 access denied, 2 any other failure.
//
// The routines follow the built-in function convention (VlnFunctionCall.h)
// in vocabulary group 201: codes 40 (CgiGetParam), 41 (CgiWrite), 42
// (CgiWriteLn) and 44 (CgiWriteHtm).  They write only while the evaluation
// executes; otherwise their result is 0.
#pragma once

#include <span>
#include <string_view>

#include "language/functions/VlnFunctionCall.h"

// The channel's writer: the zero-terminated text to standard output as a
// whole; 0, or the errno of the failed write (which stays pending).
int VlnCgiConsoleWrite(const char* text);

// The text; then CR LF as a second write; the text one character at a time,
// each as its HTML form.  Each answers and clears the pending I/O result.
int VlnCgiWrite(std::u16string_view text);
int VlnCgiWriteLn(std::u16string_view text);
int VlnCgiWriteHtml(std::u16string_view text);

std::span<const TVlnFunctionEntry> VlnCgiFunctionTable();
