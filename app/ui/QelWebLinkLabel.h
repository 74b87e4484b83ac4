// A label that shows a web address and opens it when clicked (the about
// box's link to the maker's home page).  Only http and https addresses
// are handed to the desktop; a text without a scheme is read as a web
// address, any other scheme (file, mailto, a program's own) is not opened.
#pragma once

#include <QLabel>

class TQelWebLinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TQelWebLinkLabel(const QString& address = QString(), QWidget* parent = nullptr);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// Opens the text as a web address; false when it is none or nothing could
// open it.
bool QelOpenWebLink(const QString& text);
