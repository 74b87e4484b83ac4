// The statement compiler's ways into the token-level coder: each compiles
// from the coder's current token on (after VlnStartScan) into its WorkCode
// and reports a failure through SetErrorAt with the coder's error text and
// position.  0 or the negated engine error number.
#pragma once

#include "engine/session/VlnCoder.h"

// A condition (CodeExpression).
int VlnCodeCondition(TVlnCoder& coder);
// A simple expression (CodeSimpleExpression).
int VlnCodeSimpleExpression(TVlnCoder& coder);
// A variable, ":=" (written as 253; missing: engine error 56 naming ":=")
// and a simple expression.
int VlnCodeAssignment(TVlnCoder& coder);
