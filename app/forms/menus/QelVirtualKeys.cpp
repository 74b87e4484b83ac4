/*
 * Translates virtual-key codes to Qt keys and back, and builds key sequences from a code and shift
 * bits. Letters, digits and function keys are computed from their ranges; the remaining keys come
 * from one table that both directions search from the top.
 */
#include "app/forms/menus/QelVirtualKeys.h"

#include <utility>

#include "app/forms/model/QelMenuFilters.h"

namespace {

// The order of the rows matters where two codes share a Qt key, because the way back takes the
// first: Key_Plus gives 107 and not 187, Key_Minus 109 and not 189, Key_Comma 110 and not 188,
// Key_Print 42 and not 44.
struct TKeyPair {
  uint16_t virtualKey;
  Qt::Key key;
};

// Letters, digits and the function keys follow their ranges below.
constexpr TKeyPair kKeys[] = {
    {8, Qt::Key_Backspace},   {9, Qt::Key_Tab},          {12, Qt::Key_Clear},      {13, Qt::Key_Return},
    {19, Qt::Key_Pause},      {20, Qt::Key_CapsLock},    {27, Qt::Key_Escape},     {32, Qt::Key_Space},
    {33, Qt::Key_PageUp},     {34, Qt::Key_PageDown},    {35, Qt::Key_End},        {36, Qt::Key_Home},
    {37, Qt::Key_Left},       {38, Qt::Key_Up},          {39, Qt::Key_Right},      {40, Qt::Key_Down},
    {41, Qt::Key_Select},     {42, Qt::Key_Print},       {43, Qt::Key_Execute},    {44, Qt::Key_Print},
    {45, Qt::Key_Insert},     {46, Qt::Key_Delete},      {47, Qt::Key_Help},       {93, Qt::Key_Menu},
    {106, Qt::Key_Asterisk},  {107, Qt::Key_Plus},       {109, Qt::Key_Minus},     {110, Qt::Key_Comma},
    {111, Qt::Key_Slash},     {144, Qt::Key_NumLock},    {145, Qt::Key_ScrollLock},
    // German layout
    {186, Qt::Key_Udiaeresis}, {187, Qt::Key_Plus},      {188, Qt::Key_Comma},     {189, Qt::Key_Minus},
    {190, Qt::Key_Period},    {191, Qt::Key_NumberSign}, {192, Qt::Key_Odiaeresis}, {219, Qt::Key_ssharp},
    {220, Qt::Key_AsciiCircum}, {221, Qt::Key_acute},    {222, Qt::Key_Adiaeresis}, {226, Qt::Key_Less},
};

}  // namespace

Qt::Key QelVirtualKeyToQt(uint16_t vk) {
  // Letter codes equal the capital letters' character codes: 70 is 'F', 5 after 'A', and gives
  // Key_F. Small letters do not work as codes; 97 lies in the number pad's range and gives Key_1.
  if (vk >= 'A' && vk <= 'Z') return static_cast<Qt::Key>(Qt::Key_A + (vk - 'A'));
  if (vk >= '0' && vk <= '9') return static_cast<Qt::Key>(Qt::Key_0 + (vk - '0'));
  // The number pad's digits are the digits (Qt tells them apart by a
  // modifier that shortcuts do not carry).
  if (vk >= 96 && vk <= 105) return static_cast<Qt::Key>(Qt::Key_0 + (vk - 96));
  // F1 to F24 are 112 to 135, so 116 gives F5.
  if (vk >= 112 && vk <= 135) return static_cast<Qt::Key>(Qt::Key_F1 + (vk - 112));
  for (const TKeyPair& pair : kKeys)
    if (pair.virtualKey == vk) return pair.key;
  return Qt::Key_unknown;
}

// Not an exact inverse: the number pad's 3 (99) becomes Key_3, which comes back as 51, the code of
// the digit '3'.
uint16_t QelQtKeyToVirtualKey(Qt::Key key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint16_t>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint16_t>('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<uint16_t>(112 + (key - Qt::Key_F1));
  for (const TKeyPair& pair : kKeys)
    if (pair.key == key) return pair.virtualKey;
  return 0;
}

QKeySequence QelShortcut(uint16_t virtualKey, uint8_t shiftState) {
  const Qt::Key key = QelVirtualKeyToQt(virtualKey);
  // Without a key the modifiers are dropped too, so no sequence made of an unknown key arises.
  if (key == Qt::Key_unknown) return {};
  Qt::KeyboardModifiers modifiers;
  // Each bit adds its modifier independently, and other bits are ignored. Code 70 with ssCtrl
  // makes Ctrl+F.
  if (shiftState & ssShift) modifiers |= Qt::ShiftModifier;
  if (shiftState & ssCtrl) modifiers |= Qt::ControlModifier;
  if (shiftState & ssAlt) modifiers |= Qt::AltModifier;
  return QKeySequence(QKeyCombination(modifiers, key));
}
