#include "app/ui/QelFileFilter.h"

#include <QStringList>

QString QelQtFileFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
      if (!p.trimmed().isEmpty()) patterns << p.trimmed();
    if (patterns.isEmpty()) continue;
    const QString list = QLatin1Char('(') + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    // Qt takes the patterns from the parentheses at the end: a description
    // that ends with other parentheses would filter by them.
    if (description.endsWith(list))
      out << description;
    else
      out << (description.isEmpty() ? list : description + QLatin1Char(' ') + list);
  }
  return out.join(QStringLiteral(";;"));
}
