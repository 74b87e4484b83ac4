// The compiler of index definitions: turns the text of an index definition
// into the 256-entry key descriptor of the index file.  It lives here, below
// the language, so that relations and tables can compile their index and
// sort definitions before a coder exists; the language's coder
// (TVlnCoreCoder.IndexKeyDescriptor and IndexKeyDescriptorChecked) calls
// these functions for field lists.
//
// A definition is either a field list or an expression in "(" ")".  A field
// list is parts separated by ",": an optional "-" (descending) or "+", then
// a column written as its name, "$" and its 1-based number, or "${" name
// "}", then optionally ":" and a width.  A part's length is the column's
// size; for "String" and "WideString" columns a width from 2 to the
// column's size replaces it.  Expression keys are the session coder's work
// (for the relation's session slot); without a coder they are refused with
// the error of an invalid expression.
//
// Every failure is recorded in the relation's services with its argument
// and returned as the negated engine error number; on failure the
// descriptor is cleared.
#pragma once

#include <cstdint>
#include <string>

#include "engine/session/VlnTableSet.h"

class TVlnRelation;

// At most 256 parts, key data at most the relation's largest key.
int16_t VlnIndexKeyDescriptor(TVlnRelation& relation, const std::u16string& definition,
                              TVlnKeyDescriptor& descriptor);
// The same for descriptors that must fit the short form: at most 10 parts.
int16_t VlnIndexKeyDescriptorChecked(TVlnRelation& relation, const std::u16string& definition,
                                     TVlnKeyDescriptor& descriptor);
