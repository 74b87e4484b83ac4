// What the object inspector does with a control, for the tests: the nine
// questions of IQelInspectable asked for every published property
// (Q_PROPERTY of the control's own classes), one line per property, and a
// value written as the host writes it (the control first, else the
// property from text through QMetaProperty).
#pragma once

#include <string>

class QObject;

// Tab-separated per property: name, display name, editor kind, value,
// list, visible, read-only, dialog; the value being the host's text of the property as the control rewrites it,
// the list joined by ";".
std::string QelInspectorProbe(QObject* control);
// The host's own text of a published property.
std::string QelInspectorHostText(QObject* control, const char* name);
// True when written (by the control or through the property).
bool QelInspectorWrite(QObject* control, const std::string& name, const std::string& text);
// Compares the text with testdata/goldens/<name>.txt of the layer; with
// VLN_UPDATE_GOLDENS=1 the file is written instead.
bool QelMatchesGoldenText(const std::string& text, const std::string& name, std::string& message);
