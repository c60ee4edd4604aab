#include "net/net_errors.h"

#include <cerrno>
#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "net/socket_api.h"
#include "tests/row_name.h"

namespace net {
namespace {

using test_support::PrintTo;

// A system error code as a failed socket call leaves it (errno, or
// WSAGetLastError on Windows), and what the user is shown for it.
struct ErrnoCase {
  const char* name;
  int err;
  std::string message;
};

class SocketErrnoTest : public testing::TestWithParam<ErrnoCase> {};

TEST_P(SocketErrnoTest, ShowsTheWindowsNumberAndText) {
  const EIdSocketError error = sys::ErrorOf(GetParam().err);
  EXPECT_STREQ(error.ClassName(), "EIdSocketError");
  EXPECT_EQ(error.Message(), GetParam().message);
}

// The same failure as each system names it: Winsock's codes are the
// table's numbers themselves, errno values are mapped onto them.
#ifdef _WIN32
#define SYSTEM_CODE(posix, winsock) winsock
#else
#define SYSTEM_CODE(posix, winsock) posix
#endif

INSTANTIATE_TEST_SUITE_P(
    System, SocketErrnoTest,
    testing::Values(
        ErrnoCase{"ConnRefused", SYSTEM_CODE(ECONNREFUSED, WSAECONNREFUSED),
                  SocketErrorMessage(10061)},
        ErrnoCase{"TimedOut", SYSTEM_CODE(ETIMEDOUT, WSAETIMEDOUT), SocketErrorMessage(10060)},
        ErrnoCase{"NetDown", SYSTEM_CODE(ENETDOWN, WSAENETDOWN), SocketErrorMessage(10050)},
        ErrnoCase{"NetUnreach", SYSTEM_CODE(ENETUNREACH, WSAENETUNREACH),
                  SocketErrorMessage(10051)},
        ErrnoCase{"HostDown", SYSTEM_CODE(EHOSTDOWN, WSAEHOSTDOWN), SocketErrorMessage(10064)},
        ErrnoCase{"HostUnreach", SYSTEM_CODE(EHOSTUNREACH, WSAEHOSTUNREACH),
                  SocketErrorMessage(10065)},
        ErrnoCase{"ConnReset", SYSTEM_CODE(ECONNRESET, WSAECONNRESET), SocketErrorMessage(10054)},
        ErrnoCase{"ConnAborted", SYSTEM_CODE(ECONNABORTED, WSAECONNABORTED),
                  SocketErrorMessage(10053)},
        ErrnoCase{"AddrNotAvail", SYSTEM_CODE(EADDRNOTAVAIL, WSAEADDRNOTAVAIL),
                  SocketErrorMessage(10049)}),
    test_support::RowName());

#ifdef _WIN32
TEST(SocketErrnoTest, CodeWithoutTextKeepsTheSystemsWording) {
  const std::string message = sys::ErrorOf(WSANOTINITIALISED).Message();
  EXPECT_EQ(message.rfind("Socket Error # 10093\r\n", 0), 0u) << message;
  EXPECT_EQ(message.find_last_of("\r\n"), message.find('\n')) << "a line end left in the text";
}
#else
INSTANTIATE_TEST_SUITE_P(Errno, SocketErrnoTest,
                         testing::Values(
                             // A peer that has gone is an abort on Windows.
                             ErrnoCase{"Pipe", EPIPE, SocketErrorMessage(10053)},
                             // No Windows counterpart: the number and the system's text.
                             ErrnoCase{"NoCounterpart", EIO,
                                       SocketErrorMessage(5, "Input/output error")}),
                         test_support::RowName());
#endif

// The Windows socket texts the users know, written out here on their own so
// that a wrong or shifted entry of the client's table shows.
struct WindowsText {
  int code;
  std::string_view text;
};

constexpr WindowsText kWindowsTexts[] = {
    {10004, "Interrupted system call."},
    {10009, "Bad file number."},
    {10013, "Access denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Operation would block."},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Net dropped connection or reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send or receive after socket is closed."},
    {10059, "Too many references, cannot splice."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "Name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10066, "Directory not empty."},
    {11001, "Host not found."},
};

TEST(SocketTextTest, EveryWindowsCodeOfTheRangeHasItsText) {
  for (const WindowsText& expected : kWindowsTexts) {
    EXPECT_EQ(SocketErrorText(expected.code), expected.text) << expected.code;
    // The socket error's wording, pinned here; other tests compose it.
    EXPECT_EQ(
        EIdSocketError(expected.code, SocketErrorText(expected.code)).Message(),
        "Socket Error # " + std::to_string(expected.code) + "\r\n" + std::string(expected.text));
  }
}

TEST(SocketTextTest, CodesOutsideTheTableHaveNoText) {
  // The gaps of the range are no socket errors on Windows; the other
  // resolver codes show no text.
  for (int code : {10003, 10005, 10023, 10025, 10034, 10067, 11000, 11002, 11003}) {
    EXPECT_TRUE(SocketErrorText(code).empty()) << code;
  }
}

// The one place that pins the network layer's wording (with the socket
// texts above): users know these texts byte for byte. Every other test takes
// them from the table, so a change of wording fails here alone.
struct WordingRow {
  const char* name;
  std::string_view entry;
  std::string_view text;
};

class ExactWording : public testing::TestWithParam<WordingRow> {};

TEST_P(ExactWording, OfEveryTableEntry) { EXPECT_EQ(GetParam().entry, GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Messages, ExactWording,
    testing::Values(
        WordingRow{"ConnClosedGracefully", messages::kConnClosedGracefully,
                   "Connection Closed Gracefully."},
        WordingRow{"MaxLineLength", messages::kMaxLineLength, "Max line length exceeded."},
        WordingRow{"ReadTimeout", messages::kReadTimeout, "Read Timeout"},
        WordingRow{"UndefinedSituation", messages::kUndefinedSituation, "Undefined situation"},
        WordingRow{"HeaderTooLarge", messages::kHeaderTooLarge, "Response header too large."},
        WordingRow{"InvalidUrl", messages::kInvalidUrl, "Invalid URL."},
        WordingRow{"SocketError", messages::kSocketError, "Socket Error # %d\r\n%s"}),
    test_support::RowName());

}  // namespace
}  // namespace net
