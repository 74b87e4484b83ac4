// Key lengths in the texts that name key fields (an AutoNummer column's
// display information, an index's field list): the component counts a
// text field's key length in characters, as a user gives it, and the
// engine's definition reads bytes (a text's length byte; two bytes to a
// wide character and two for the count).  Lengths of other fields, and of
// fields not found, pass unchanged.
#pragma once

#include <string>

#include "components/dataset/VlnDataSetFieldDefs.h"

// The engine's length (":" and the bytes) of the key length (":" and the
// characters; empty for none) given for the named field; a name none of
// the definitions bears is looked up among the stored ones, which a
// restructure may rename.
std::string VlnEngineKeyLength(TVlnFieldDefs* fieldDefs, TVlnFieldDefs* stored, const std::string& name,
                               const std::string& keyLength);
// "Name;Ort:10" gives "${Name},${Ort}:11" for a string field Ort; items
// beginning with "$" keep their form, a text beginning with "(" stays as
// it is.
std::string VlnFieldListToEngineDefinition(const std::string& text, TVlnFieldDefs* fieldDefs, TVlnFieldDefs* stored);
// The AutoNummer columns' display information with the engine's lengths
// turned into characters.
void VlnShowKeyLengthsAsCharacters(TVlnFieldDefs& defs);
