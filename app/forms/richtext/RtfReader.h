// Reads rich text (RTF) into a QTextDocument: the documents memos store in
// their fields and files, whether we wrote them or another program did.
//
// What is kept: paragraphs and line breaks, bold, italic, underline, font
// names and sizes, text colours, paragraph alignment and bullets (both the
// older "\pn" form and Word's list numbering shown as bullets).  Everything
// else (pictures, style sheets, document information, unknown "\*" groups) is
// passed over.  Text bytes are Windows-1252; "\uN" gives any UTF-16 unit.
//
// The reader never fails: bytes that are not RTF come out as the text they
// hold, and a document cut short keeps the text read up to the cut.  It works
// from one loop and a group stack of its own, so deep nesting cannot exhaust
// the call stack.
#pragma once

#include <string_view>

class QTextDocument;

// Replaces the content of `document` with the document in `bytes`.  Returns
// True when every group that was opened was closed again.
bool ReadRtf(std::string_view bytes, QTextDocument& document);

// Whether a text is a rich-text document rather than plain text: it begins
// with "{\rtf".
bool LooksLikeRtf(std::string_view text);
bool LooksLikeRtf(const class QString& text);
