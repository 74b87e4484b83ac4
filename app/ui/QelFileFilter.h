// File-dialog filters as the project's texts write them ("Text|*.ext|",
// pairs of description and patterns, patterns separated by ";") turned into
// Qt's form ("Text (*.ext);;...").
#pragma once

#include <QString>

QString QelQtFileFilter(const QString& filter);
