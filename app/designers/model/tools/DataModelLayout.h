// Where the data model window places its table frames, and how far one
// wheel event scrolls it.
//
// Frames go in rows from the top left (5, 5), 244 wide inside and 220
// high, 274 apart; a frame placed at left x ends its row when the window is
// narrower than x + 548 (room for the next frame and its margin), and the
// next row starts 225 lower at the left margin.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t kDataModelFrameClientWidth = 244;
constexpr int32_t kDataModelFrameHeight = 220;
constexpr int32_t kDataModelWheelStep = 40;

struct TFramePlace {
  int32_t left = 0;
  int32_t top = 0;
  bool operator==(const TFramePlace&) const = default;
};

std::vector<TFramePlace> DataModelFramePlaces(int32_t windowWidth, int32_t frameCount);

// The change of the vertical scroll position for one wheel event: down
// (positive) for a negative delta, up for a positive one, whatever its size;
// nothing for a delta of 0.
int32_t DataModelWheelScroll(int32_t wheelDelta);
