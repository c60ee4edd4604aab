#pragma once

#include <QMargins>
#include <QPoint>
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

}  // namespace app
