// The token-level coder: recursive descent over the scanner's tokens,
// appending to the coder's WorkCode.
#include "language/coder/VlnCoreCoder.h"

int TVlnCoreCoder::CodeExpression() { return -45; }
int TVlnCoreCoder::CodeSimpleExpression() { return -45; }
int TVlnCoreCoder::CodeVariable() { return -89; }
