// The virtual-key codes of the form files' shortcut definitions as Qt keys,
// by a fixed table: the shortcuts mean the same keys on every machine.  The
// OEM keys are those of the German keyboard (186 Ü, 192 Ö, 222 Ä, 219 ß,
// 187 +, 188 comma, 189 -, 190 period, 191 #, 226 <, 220 ^, 221 ´).
#pragma once

#include <QKeySequence>

#include <cstdint>

// Qt::Key_unknown for a code without a key.
Qt::Key QelVirtualKeyToQt(uint16_t virtualKey);
// 0 for a key without a code.
uint16_t QelQtKeyToVirtualKey(Qt::Key key);
// The shortcut of a virtual key with a shift state (TQelShiftState bits);
// empty for a code without a key.
QKeySequence QelShortcut(uint16_t virtualKey, uint8_t shiftState);
