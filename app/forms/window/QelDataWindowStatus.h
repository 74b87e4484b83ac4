// The five panels of a data window's status bar and their hints.
#pragma once

#include <array>
#include <string>

namespace VlnDataSet {
class TVlnTable;
}

using TQelStatusTexts = std::array<std::string, 5>;
using TQelStatusWidths = std::array<int, 5>;

// Marked ("*"), "Sequenznummer %d", "Satznummer %d", "Datensätze %d" and
// "Auswahl" or "Alle" (UTF-8); empty texts for a closed or missing table.
TQelStatusTexts QelStatusBarTexts(VlnDataSet::TVlnTable* table);
// The hint of the panel under the mouse's x position.
std::string QelStatusBarHint(const TQelStatusWidths& widths, int x);
