/*
 * Runs project-style filter texts through the converter and compares the Qt filters it returns.
 */
#include "app/ui/QelFileFilter.h"

#include <gtest/gtest.h>

TEST(QelFileFilter, PairsBecomeQtFiltersWithTheirPatternsLast) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {
           // The description already ends with its pattern list, so none is added. Further down,
           // "Leer" is dropped for its empty patterns, and "Nur Text" has no second half to pair
           // with.
           Case{"VorlaneDB Studio Projekt (*.vln)|*.vln", "VorlaneDB Studio Projekt (*.vln)"},
           Case{"Text|*.txt|", "Text (*.txt)"},
           Case{"Text|*.txt|Alle Dateien|*.*|", "Text (*.txt);;Alle Dateien (*.*)"},
           Case{"Bilder|*.bmp;*.jpg; *.gif|", "Bilder (*.bmp *.jpg *.gif)"},
           // Parentheses that are no pattern list stay in the text, ours follow.
           Case{"Tabellen (alt)|*.dbf|", "Tabellen (alt) (*.dbf)"},
           Case{"Leer||Text|*.txt", "Text (*.txt)"},
           Case{"", ""},
           Case{"Nur Text", ""},
       })
    EXPECT_EQ(QelQtFileFilter(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
}
