#include "net/net_errors.h"

#include <netdb.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "gtest/gtest.h"

namespace net {
namespace {

struct ErrnoCase {
  int err;
  const char* message;
};

void PrintTo(const ErrnoCase& row, std::ostream* out) { *out << "errno_" << row.err; }

class SocketErrnoTest : public testing::TestWithParam<ErrnoCase> {};

TEST_P(SocketErrnoTest, ShowsTheWindowsNumberAndText) {
  const EIdSocketError error = EIdSocketError::FromErrno(GetParam().err);
  EXPECT_STREQ(error.ClassName(), "EIdSocketError");
  EXPECT_EQ(error.Message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Errno, SocketErrnoTest,
    testing::Values(
        ErrnoCase{ECONNREFUSED, "Socket Error # 10061\r\nConnection refused."},
        ErrnoCase{ETIMEDOUT, "Socket Error # 10060\r\nConnection timed out."},
        ErrnoCase{ENETDOWN, "Socket Error # 10050\r\nNetwork is down."},
        ErrnoCase{ENETUNREACH, "Socket Error # 10051\r\nNetwork is unreachable."},
        ErrnoCase{EHOSTDOWN, "Socket Error # 10064\r\nHost is down."},
        ErrnoCase{EHOSTUNREACH, "Socket Error # 10065\r\nNo route to host."},
        ErrnoCase{ECONNRESET, "Socket Error # 10054\r\nConnection reset by peer."},
        ErrnoCase{ECONNABORTED, "Socket Error # 10053\r\nSoftware caused connection abort."},
        ErrnoCase{EPIPE, "Socket Error # 10053\r\nSoftware caused connection abort."},
        ErrnoCase{EADDRNOTAVAIL, "Socket Error # 10049\r\nCannot assign requested address."},
        // No Windows counterpart: the number and the system's text.
        ErrnoCase{EIO, "Socket Error # 5\r\nInput/output error"}),
    [](const testing::TestParamInfo<ErrnoCase>& row) {
      return "errno_" + std::to_string(row.param.err);
    });

TEST(SocketTextTest, EveryWindowsCodeOfTheRangeHasText) {
  // 10004..10066 as Windows numbers them (the gaps are no socket errors there).
  for (int code : {10004, 10009, 10013, 10014, 10022, 10024}) {
    EXPECT_FALSE(SocketErrorText(code).empty()) << code;
  }
  for (int code = 10035; code <= 10066; ++code) EXPECT_FALSE(SocketErrorText(code).empty()) << code;
  EXPECT_TRUE(SocketErrorText(11002).empty());
}

}  // namespace
}  // namespace net
