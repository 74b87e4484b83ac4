// Highlighting of module and job sources in a text document: the styler's
// spans as formats (keywords blue, strings green, comments navy italic).
// A block's state is 1 while a "{" comment is open past its end, so Qt
// re-highlights the following blocks only as far as that changes.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include "app/designers/model/editor/QelSourceStyler.h"

class TQelSourceHighlighter : public QSyntaxHighlighter {
  Q_OBJECT

 public:
  TQelSourceHighlighter(TQelSourceStyler::TKind kind, QTextDocument* document);

  const TQelSourceStyler& Styler() const { return styler_; }
  // The format a kind of span gets.
  const QTextCharFormat& Format(TQelStyleKind kind) const;

 protected:
  void highlightBlock(const QString& text) override;

 private:
  TQelSourceStyler styler_;
  QTextCharFormat keyword_, string_, comment_;
};
