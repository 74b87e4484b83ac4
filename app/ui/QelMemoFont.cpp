/*
 * Defines the memo font's starting values, Arial at size 10.
 */
#include "app/ui/QelMemoFont.h"

std::string QelMemoFontName = "Arial";
int QelMemoFontSize = 10;
