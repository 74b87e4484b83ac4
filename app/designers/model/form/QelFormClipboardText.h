// The designer's own clipboard text for copied controls.  Per control:
//
//   object <name>: <class>
//     <the control's form element as the form file stores it (version 59,
//      type code and record), in base64, 64 characters a line>
//   end
//
// Lines end with a line feed; a carriage return before it is accepted.
// Names and classes are the form's 8-bit texts.  Reading stops at the
// first object that is not a valid description: the objects before it
// stay, and the error says what was wrong where.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/model/QelMaskElement.h"

struct TQelClipboardObject {
  std::string Name;
  std::string ClassName;
  std::unique_ptr<TQelMaskElement> Element;
};

struct TQelClipboardRead {
  std::vector<TQelClipboardObject> Objects;
  // Empty when the whole text was read.
  std::string Error;
};

std::string QelBase64Encode(const std::string& bytes);
// False for a character outside the alphabet or a wrong length or padding;
// white space is skipped.
bool QelBase64Decode(const std::string& text, std::string& bytes);

// One object's description.
std::string QelEncodeClipboardObject(const std::string& name, const std::string& className,
                                     const TQelMaskElement& element);
TQelClipboardRead QelDecodeClipboardText(const std::string& text);

// Names for a pasted element and every element on its pages (a page
// control's, at any depth): each keeps its own name when no control of the
// form and no other of them holds it, else gets the first free number
// appended.  Unnamed elements stay unnamed.
void QelNamePastedElement(TQelMaskElement& element, const std::function<bool(const std::string&)>& isUsed);
