#include "app/designers/editor/QelSourceHighlighter.h"

#include <QMetaObject>

TQelSourceHighlighter::TQelSourceHighlighter(TQelSourceStyler::TKind kind, QTextDocument* document)
    : QSyntaxHighlighter(document), styler_(kind) {
  keyword_.setForeground(QColor(Qt::blue));
  string_.setForeground(QColor(0, 128, 0));
  comment_.setForeground(QColor(0, 0, 128));
  comment_.setFontItalic(true);
  // Qt highlights a new document on its next pass through the event loop
  // and ignores every edit until then; highlighting at once makes the
  // editor's state exact from the start, whatever the caller does next.
  if (!QMetaObject::invokeMethod(this, "_q_delayedRehighlight", Qt::DirectConnection)) rehighlight();
}

const QTextCharFormat& TQelSourceHighlighter::Format(TQelStyleKind kind) const {
  switch (kind) {
    case TQelStyleKind::Keyword:
      return keyword_;
    case TQelStyleKind::String:
      return string_;
    case TQelStyleKind::Comment:
      break;
  }
  return comment_;
}

void TQelSourceHighlighter::highlightBlock(const QString& text) {
  bool open = previousBlockState() == 1;
  TQelStyledLine styled =
      styler_.StyleLine(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()), open);
  for (const TQelStyleSpan& span : styled.Spans) setFormat(span.Start, span.Length, Format(span.Kind));
  setCurrentBlockState(styled.CommentOpen ? 1 : 0);
}
