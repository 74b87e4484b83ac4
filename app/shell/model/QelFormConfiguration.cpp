/*
 * Reads and writes the placement record of a window field by field; both methods must keep the
 * same order and widths, since nothing in the record marks where a field begins.
 */
#include "app/shell/model/QelFormConfiguration.h"

#include "app/shell/model/QelStreamHelpers.h"
#include "foundation/hvStreamStrings.h"

void TQelFormConfiguration::ReadFromStream(ThvStream& s, int /*version*/) {
  Name = QelReadStreamString(s);
  Kind = hvReadI32(s);
  OpenFlag = hvReadU8(s);
  EditorFlag = hvReadU8(s);
  Left = hvReadI32(s);
  Top = hvReadI32(s);
  Width = hvReadI32(s);
  Height = hvReadI32(s);
}

void TQelFormConfiguration::WriteToStream(ThvStream& s) const {
  QelWriteStreamString(s, Name);
  hvWriteI32(s, Kind);
  hvWriteU8(s, OpenFlag);
  hvWriteU8(s, EditorFlag);
  hvWriteI32(s, Left);
  hvWriteI32(s, Top);
  hvWriteI32(s, Width);
  hvWriteI32(s, Height);
}
