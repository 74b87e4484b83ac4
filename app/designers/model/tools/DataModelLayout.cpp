/*
 * Places the frames in one pass and turns a wheel delta into one fixed step.
 */
#include "app/designers/model/tools/DataModelLayout.h"

std::vector<TFramePlace> DataModelFramePlaces(int32_t windowWidth, int32_t frameCount) {
  std::vector<TFramePlace> places;
  int32_t left = 5;
  int32_t top = 5;
  for (int32_t i = 0; i < frameCount; ++i) {
    places.push_back({left, top});
    // Checked after placing, so even a window of width 0 gets one frame per row.
    if (windowWidth < left + 548) {
      top += 225;
      left = 5;
    } else {
      left += 274;
    }
  }
  return places;
}

int32_t DataModelWheelScroll(int32_t wheelDelta) {
  if (wheelDelta < 0) return kDataModelWheelStep;
  if (wheelDelta > 0) return -kDataModelWheelStep;
  return 0;
}
