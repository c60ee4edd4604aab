#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace app {

// The stored window Form1: its frame's top-left corner and its outer size.
inline constexpr QPoint kFormPos(293, 119);
inline constexpr QSize kFormOuterSize(229, 242);

// Until the window manager reports the real frame, assume a classic sizeable
// frame with a title bar.
inline constexpr QMargins kFrameEstimate(4, 23, 4, 4);

// The client area the window opens with (221x215); the start-up floor opens
// a window of the same size.
inline constexpr QSize kFormClientSize = kFormOuterSize.shrunkBy(kFrameEstimate);

// Where a window frame stored at `frame` opens on a screen whose available
// area is `area`: where it is stored when it lies wholly inside, else moved
// just far enough to lie inside; a frame larger than the area keeps its
// top-left corner (title bar, system menu) on it.
inline QPoint FittedFramePos(const QRect& frame, const QRect& area) {
  const auto fitted = [](int start, int length, int area_start, int area_length) {
    const int end = area_start + area_length;
    if (start + length > end) start = end - length;
    return start < area_start ? area_start : start;
  };
  return {fitted(frame.x(), frame.width(), area.x(), area.width()),
          fitted(frame.y(), frame.height(), area.y(), area.height())};
}

}  // namespace app
