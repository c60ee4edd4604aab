#pragma once

#include <string_view>

namespace app {

// Every fixed text the window layer shows, in one place. The window's title
// and its controls' captions are the form's stored properties (unit1.cpp,
// unit1.ui); the messages of the core and of the network layer are in
// rates/errors.h and net/net_errors.h.
namespace messages {

// Caption of the box that reports an error during start-up, before the
// window exists; the program ends once it is closed.
inline constexpr std::string_view kStartupErrorCaption = "Application Error";

// The text of that box: the error's class name, the executable's file name,
// the code address (hexadecimal, every digit of a pointer), the error's
// message, and a full stop when the message is not empty and does not end
// in one. Each field is taken in turn.
inline constexpr std::string_view kStartupError = "Exception %s in module %s at %p.\r\n%s%s\r\n";

// The one line on stderr, after the program's name and ": ", of a start-up
// that reaches no display: there is no screen to show a box on, and the
// program ends with exit code 1.
inline constexpr std::string_view kNoDisplay =
    "cannot open the window: no display could be reached (is DISPLAY or WAYLAND_DISPLAY set?)";

// Error box text of an exception of no standard class that escapes a
// handler, followed by its C++ type ("Exception int").
inline constexpr std::string_view kExceptionOfType = "Exception ";

// That type, and the class name of the start-up error, when the runtime
// cannot tell it (an exception thrown by another language).
inline constexpr std::string_view kUnknownType = "unknown";

// Stands in an error box for what is left out of a text too long to show
// whole: the middle of a long message, the middle lines of a tall one.
inline constexpr std::string_view kEllipsis = "\u2026";

}  // namespace messages
}  // namespace app
