// What the data grid asks of the data controller that works on its data
// set: the pop-up's record commands and the script members 1201 to 1221.
// The data window's controller implements it; the grid owns the one it is
// given and never reaches the window past it.
#pragma once

#include <cstdint>

class TUserStackBuilder;

// The places Navigate goes to.
enum TQelNavigation : int32_t {
  qnFirst = -1,
  qnPrior = -2,
  qnNext = -3,
  qnLast = -4,
  qnPriorMarked = -5,
  qnNextMarked = -6,
};

constexpr int16_t kQelFirstGridCommand = 1201;
constexpr int16_t kQelLastGridCommand = 1221;

class IQelDataGridController {
 public:
  virtual ~IQelDataGridController() = default;
  // Deletes the current record, asking first when confirm is set.
  virtual void DeleteCurrentRecord(bool confirm) = 0;
  virtual void Navigate(int32_t place) = 0;
  virtual void ToggleMarker() = 0;
  virtual void RemoveAllMarkers(bool confirm) = 0;
  // Whether the window's delete action is enabled: the form's delete right.
  virtual bool DeleteActionEnabled() = 0;
  // A script member from kQelFirstGridCommand to kQelLastGridCommand, with
  // its arguments; sets status.
  virtual void ExecuteCommand(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call) = 0;
};
