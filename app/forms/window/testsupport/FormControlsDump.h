// A data window's form controls as text, read from the live widgets the
// same way in the form designer and in a running program:
//
//   form 413x307 tab order: Schalter1 Eingabefeld1
//     Beschriftung1 42,24 65x17 "Kunde:"
//     Register1 20,60 200x150
//       page 0 "Adresse" tab order: Eingabefeld2
//         Eingabefeld2 10,10 121x21
//
// Each container (the window, each page of a page control) names the
// controls its tab key reaches, in order; its controls follow by name
// (case aside), each with its place and size in its parent and its caption
// when it has one.  Deleted controls, parked above the form, are left out.
#pragma once

#include <string>

class QWidget;

std::string DumpFormControls(QWidget& window);
