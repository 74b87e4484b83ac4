/*
 * Stateless arithmetic on integer rectangles: the functions return new values, except
 * QelAlignRects, which edits the vector in place. Both drag functions pass the new edge positions
 * through QelSnapToGrid, while the keyboard functions add the step they are given and leave the
 * result unsnapped. QelKeyStep limits the step first; the drags hand theirs on as it is, so a step
 * of 1 drags freely.
 */
#include "app/designers/model/form/QelFormDesignRules.h"

#include <algorithm>
#include <climits>

int QelClampGridStep(int step) { return std::clamp(step, kQelMinGridStep, kQelMaxGridStep); }

int QelSnapToGrid(int value, int step) {
  // This also keeps a zero step away from the divisions below.
  if (step < kQelMinGridStep) return value;
  // Rounds half away from zero without overflowing near the int limits.
  const long long v = value;
  const long long s = step;
  // Integer division truncates toward zero, so negative values are mirrored to round like positive
  // ones. With step 8, 12 gives 16 / 8 * 8 = 16 and -13 gives -(17 / 8 * 8) = -16.
  const long long snapped = v >= 0 ? (v + s / 2) / s * s : -((-v + s / 2) / s * s);
  // The nearest multiple can lie just outside int: 2147483647 with step 8 rounds to 2147483648 and
  // is cut back to the limit.
  return static_cast<int>(std::clamp<long long>(snapped, INT_MIN, INT_MAX));
}

void QelAlignRects(TQelAlignCommand command, std::vector<TQelDesignRect>& rects) {
  if (rects.size() < 2) return;
  int minLeft = INT_MAX, maxRight = INT_MIN, minTop = INT_MAX, maxBottom = INT_MIN;
  int maxWidth = INT_MIN, minWidth = INT_MAX, maxHeight = INT_MIN, minHeight = INT_MAX;
  // The extremes must be complete before the second loop starts, because that loop overwrites the
  // fields they are taken from.
  for (const TQelDesignRect& r : rects) {
    minLeft = std::min(minLeft, r.Left);
    maxRight = std::max(maxRight, r.Right());
    minTop = std::min(minTop, r.Top);
    maxBottom = std::max(maxBottom, r.Bottom());
    maxWidth = std::max(maxWidth, r.Width);
    minWidth = std::min(minWidth, r.Width);
    maxHeight = std::max(maxHeight, r.Height);
    minHeight = std::min(minHeight, r.Height);
  }
  const int midX = (minLeft + maxRight) / 2;
  const int midY = (minTop + maxBottom) / 2;
  for (TQelDesignRect& r : rects) {
    switch (command) {
      case TQelAlignCommand::Left: r.Left = minLeft; break;
      case TQelAlignCommand::Right: r.Left = maxRight - r.Width; break;
      case TQelAlignCommand::Top: r.Top = minTop; break;
      case TQelAlignCommand::Bottom: r.Top = maxBottom - r.Height; break;
      // The middle and the half width are both truncated: middle 34 and width 31 give 34 - 15 =
      // 19.
      case TQelAlignCommand::HorCenter: r.Left = midX - r.Width / 2; break;
      case TQelAlignCommand::VerCenter: r.Top = midY - r.Height / 2; break;
      case TQelAlignCommand::MaxWidth: r.Width = maxWidth; break;
      case TQelAlignCommand::MinWidth: r.Width = minWidth; break;
      case TQelAlignCommand::MaxHeight: r.Height = maxHeight; break;
      case TQelAlignCommand::MinHeight: r.Height = minHeight; break;
    }
  }
}

int QelKeyStep(bool snapToGrid, int gridStep) { return snapToGrid ? QelClampGridStep(gridStep) : 1; }

TQelDesignRect QelKeyMove(const TQelDesignRect& rect, TQelKeyDirection direction, int step) {
  TQelDesignRect r = rect;
  switch (direction) {
    case TQelKeyDirection::Left: r.Left -= step; break;
    case TQelKeyDirection::Right: r.Left += step; break;
    case TQelKeyDirection::Up: r.Top -= step; break;
    case TQelKeyDirection::Down: r.Top += step; break;
  }
  return r;
}

TQelDesignRect QelKeyResize(const TQelDesignRect& rect, TQelKeyDirection direction, int step) {
  TQelDesignRect r = rect;
  switch (direction) {
    // Left and Top stay fixed, so the left arrow pulls in the right edge.
    case TQelKeyDirection::Left: r.Width = std::max(1, r.Width - step); break;
    case TQelKeyDirection::Right: r.Width += step; break;
    case TQelKeyDirection::Up: r.Height = std::max(1, r.Height - step); break;
    case TQelKeyDirection::Down: r.Height += step; break;
  }
  return r;
}

TQelDesignRect QelDragMove(const TQelDesignRect& rect, int dx, int dy, int step) {
  TQelDesignRect r = rect;
  // The new position is snapped, not the distance, so Left 13 with dx 0 and step 8 still moves to
  // 16.
  r.Left = QelSnapToGrid(rect.Left + dx, step);
  r.Top = QelSnapToGrid(rect.Top + dy, step);
  return r;
}

TQelDesignRect QelDragResize(const TQelDesignRect& rect, TQelGrabHandle handle, int dx, int dy, int step) {
  int left = rect.Left, top = rect.Top, right = rect.Right(), bottom = rect.Bottom();
  const bool movesLeft = handle == TQelGrabHandle::LeftTop || handle == TQelGrabHandle::Left ||
                         handle == TQelGrabHandle::LeftBottom;
  const bool movesRight = handle == TQelGrabHandle::RightTop || handle == TQelGrabHandle::Right ||
                          handle == TQelGrabHandle::RightBottom;
  const bool movesTop = handle == TQelGrabHandle::LeftTop || handle == TQelGrabHandle::Top ||
                        handle == TQelGrabHandle::RightTop;
  const bool movesBottom = handle == TQelGrabHandle::LeftBottom || handle == TQelGrabHandle::Bottom ||
                           handle == TQelGrabHandle::RightBottom;
  // The limit comes after snapping, so the last pixel may lie off the grid: with right at 56, the
  // left edge stops at 55.
  if (movesLeft) left = std::min(QelSnapToGrid(left + dx, step), right - 1);
  if (movesRight) right = std::max(QelSnapToGrid(right + dx, step), left + 1);
  if (movesTop) top = std::min(QelSnapToGrid(top + dy, step), bottom - 1);
  if (movesBottom) bottom = std::max(QelSnapToGrid(bottom + dy, step), top + 1);
  return {left, top, right - left, bottom - top};
}

TQelDesignRect QelPastePlacement(const TQelDesignRect& stored, int clientWidth, int clientHeight) {
  TQelDesignRect r = stored;
  r.Left += kQelPasteOffsetX;
  r.Top += kQelPasteOffsetY;
  // The comparison uses the shifted position, and each axis is decided on its own.
  if (r.Top > clientHeight) r.Top = 10;
  if (r.Left > clientWidth) r.Left = 10;
  return r;
}

std::string QelMakeUniqueName(const std::string& name, const std::function<bool(const std::string&)>& isUsed) {
  if (!isUsed(name)) return name;
  // The loop ends only when isUsed returns false, so some number must be free.
  for (long long n = 1;; ++n) {
    std::string candidate = name + std::to_string(n);
    if (!isUsed(candidate)) return candidate;
  }
}
