// The process-wide font of the memo editors of form controls; the frame
// reads and writes it with its INI file.
#pragma once

#include <string>

extern std::string QelMemoFontName;  // Windows-1252
extern int QelMemoFontSize;
