// The user's mouse on a header view: a section dragged to another place by
// its caption, a section sized by dragging its right edge.  Both press,
// move in steps and release as a hand does, so the header's own state
// machine moves or sizes the section and tells its listeners so.
#pragma once

class QHeaderView;

// Drags the section shown at `fromVisual` onto the place `toVisual`.
void DragHeaderSection(QHeaderView& header, int fromVisual, int toVisual);
// Drags the right edge of the section shown at `visual` by `delta` pixels.
void DragHeaderEdge(QHeaderView& header, int visual, int delta);
