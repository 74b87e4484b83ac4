// The project window's pictures, one list by number: its tree nodes, its
// actions and menus, its tool bar and the frame's window tabs all take
// theirs from here, so an element looks the same wherever it shows.
#pragma once

#include <QIcon>

// The number of pictures; indexes run from 0.
constexpr int kQelProjectImageCount = 21;

// The picture of that index, drawn at 16 and at 20 pixels (the tree and
// menus take the first, the tool bar the second); a null icon for an index
// outside the list.  Each call for an index gives the same icon.
QIcon QelProjectImage(int index);
