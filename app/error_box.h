#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <typeinfo>

#include <QString>

class QFont;
class QRect;
class QWidget;

namespace app {

// The message as an error box shows it: a full stop appended when the message
// is not empty and its last byte, as an unsigned byte, sorts above ".".
std::string WithFullStop(std::string_view message);

// The modal error box of a failed handler: the message with the full-stop
// rule as plain text, the application title as caption, the stop icon and one
// OK button. Every window of the program is disabled while it is open.
void ShowErrorBox(QWidget* parent, std::string_view message);

// The one dispatch point of the event handlers: runs the handler and shows
// whatever escapes it, so that no error crosses the event loop. An exception
// of no standard class shows as "Exception <its type>".
void RunHandler(QWidget* owner, const std::function<void()>& handler);

// A C++ type as its source names it ("std::runtime_error", "int").
std::string TypeName(const std::type_info& type);

// The type of the exception being handled; "unknown" where the runtime
// cannot tell (an exception of another language). Only inside a catch.
std::string CaughtTypeName();

// "Exception %s in module %s at %p.\r\n%s%s\r\n" of an error during start-up;
// the full stop is added when the message is not empty and does not end in one.
std::string StartupErrorText(std::string_view class_name, std::string_view module,
                             std::uintptr_t code_address, std::string_view message);

// The task-modal "Application Error" box that reports a start-up error.
void ShowStartupErrorBox(const std::string& text);

// A box shows at most this many bytes of a text: past it, the start and the end.
inline constexpr std::size_t kMaxShownBytes = 4096;

// `text` whole up to kMaxShownBytes, else its first and last half of that with
// "…" between, cut between characters (UTF-8). The text shown keeps its end.
std::string ElideMiddle(std::string_view text);

// Byte text (UTF-8, at most a few thousand bytes: see ElideMiddle) as a box
// on `screen` (its available geometry) shows it in `font`: CR LF and a lone CR
// break lines; a word too wide for the box breaks anywhere (the box itself
// wraps at spaces); and past the lines that half the screen's height holds,
// the first and the last lines with a "…" line between. Plain text.
QString BoxText(std::string_view text, const QFont& font, const QRect& screen);

}  // namespace app
