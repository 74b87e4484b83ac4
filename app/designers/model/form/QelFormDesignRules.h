// The geometry rules of the form designer, free of Qt: snapping to the grid
// step, the align and size commands, keyboard steps, the parking rule that
// keeps deleted and grid-column controls out of selections, where pasted
// controls land and the names they get.
//
// Every rectangle is in the pixels of its parent's client area; the rules
// never change a parent.  Integer halves truncate toward zero, as the
// designer's align commands always did.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TQelDesignRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
  bool operator==(const TQelDesignRect&) const = default;
};

// The grid step a designer accepts (the grid options' number field).
constexpr int kQelMinGridStep = 2;
constexpr int kQelMaxGridStep = 100;
int QelClampGridStep(int step);

// The nearest multiple of the step (halves away from zero); a step below 2
// leaves the value alone.
int QelSnapToGrid(int value, int step);

// The ten align and size commands, in the order of the designer's tool bar.
enum class TQelAlignCommand {
  Left,
  Right,
  Top,
  Bottom,
  HorCenter,
  VerCenter,
  MaxWidth,
  MinWidth,
  MaxHeight,
  MinHeight,
};

// Applies the command to the selection's rectangles; fewer than two change
// nothing.
void QelAlignRects(TQelAlignCommand command, std::vector<TQelDesignRect>& rects);

// The step of a keyboard move or resize: the grid step while snapping,
// else one pixel.
int QelKeyStep(bool snapToGrid, int gridStep);

enum class TQelKeyDirection { Left, Right, Up, Down };
// Ctrl with an arrow: the rectangle moves by the step.
TQelDesignRect QelKeyMove(const TQelDesignRect& rect, TQelKeyDirection direction, int step);
// Shift with an arrow: left and up make it smaller, right and down larger;
// a side never drops below one pixel.
TQelDesignRect QelKeyResize(const TQelDesignRect& rect, TQelKeyDirection direction, int step);

// The eight grab handles, clockwise from the top-left corner.
enum class TQelGrabHandle { LeftTop, Top, RightTop, Right, RightBottom, Bottom, LeftBottom, Left };
constexpr int kQelGrabHandleCount = 8;

// A drag of the whole rectangle by (dx, dy): the new top-left corner snaps
// (a step below 2 does not snap).
TQelDesignRect QelDragMove(const TQelDesignRect& rect, int dx, int dy, int step);
// A drag of one handle by (dx, dy): only the edges the handle holds move,
// each snapped; an edge never crosses its opposite (one pixel remains).
TQelDesignRect QelDragResize(const TQelDesignRect& rect, TQelGrabHandle handle, int dx, int dy, int step);

// Controls parked off the form (deleted ones at -10000, a grid's column
// controls at -1000 and -2000) take no part in selections, aligning, moves
// or the tab order.
constexpr int kQelLowestDesignTop = -999;
inline bool QelIsDesignableTop(int top) { return top >= kQelLowestDesignTop; }

// Stacking: the tab position a windowed control gets when brought to the
// front (the last of its parent's) or sent to the back.
inline int QelFrontTabPosition(int parentControlCount) { return parentControlCount > 0 ? parentControlCount - 1 : 0; }
constexpr int kQelBackTabPosition = 0;

// Where a pasted control lands: 20 pixels right and 10 down of where it
// was copied from; a top beyond the parent's client height, or a left
// beyond its width, becomes 10.
constexpr int kQelPasteOffsetX = 20;
constexpr int kQelPasteOffsetY = 10;
TQelDesignRect QelPastePlacement(const TQelDesignRect& stored, int clientWidth, int clientHeight);

// The name itself when it is free, else the name followed by the first
// number from 1 that is.
std::string QelMakeUniqueName(const std::string& name, const std::function<bool(const std::string&)>& isUsed);
