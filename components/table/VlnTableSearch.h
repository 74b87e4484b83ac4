// The literals of search conditions the table component builds from
// values given at run time (Locate, Lookup, master values).  A value never
// becomes condition text of its own: numbers are converted to the field's
// type and written as numbers, everything else is quoted.
#pragma once

#include <string>

#include "components/dataset/VlnDataSetFieldDefs.h"
#include "foundation/VlnVariant.h"

// The literal of the value for the field; a value a numeric or Boolean
// field cannot take raises EConvertError.  Any Boolean other than 0 is
// "True".
std::u16string VlnValueToLiteral(const TVlnVariant& value, TVlnFieldDef& def);
