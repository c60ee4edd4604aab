// The error boxes the README's troubleshooting table explains against the
// messages the layers' tables make: a box text there that the program cannot
// show (a changed wording, a mistyped code) fails here.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_messages.h"
#include "doc_tables.h"
#include "net/net_errors.h"
#include "rates/errors.h"

namespace {

// A message as its box shows it: a full stop where its last byte sorts above
// ".", and no empty last line (a socket error of no text ends in CR LF).
std::string Shown(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  while (message.ends_with("\r\n")) message.resize(message.size() - 2);
  return message;
}

// Every fixed message of the network layer and the core, each socket code
// the client names.
std::set<std::string> FixedMessages() {
  std::set<std::string> shown;
  for (const std::string_view message :
       {net::messages::kConnClosedGracefully, net::messages::kMaxLineLength,
        net::messages::kReadTimeout, net::messages::kUndefinedSituation,
        net::messages::kHeaderTooLarge, net::messages::kInvalidUrl, rates::messages::kInvalidOp,
        rates::messages::kOverflow, rates::messages::kZeroDivide, rates::messages::kMemoCapacity}) {
    shown.insert(Shown(std::string(message)));
  }
  for (const net::SocketText& socket : net::kSocketTexts) {
    shown.insert(Shown(net::SocketErrorMessage(socket.code)));
  }
  for (const int code : {net::kWsaTryAgain, net::kWsaNoRecovery}) {
    shown.insert(Shown(net::SocketErrorMessage(code)));
  }
  return shown;
}

// The box text a README cell gives: its `...` spans, one line each.
std::string BoxText(const std::string& cell) {
  std::string text;
  for (const std::string& line : doc_tables::Quoted(cell))
    text += (text.empty() ? "" : "\r\n") + line;
  return text;
}

bool ProgramShows(const std::string& text, const std::set<std::string>& fixed) {
  if (fixed.contains(text)) return true;
  // A number text refused, with the text it quotes.
  static const std::regex quoted("^'(.*)' is not .*$");
  std::smatch match;
  if (std::regex_match(text, match, quoted)) {
    return text == Shown(rates::InvalidFloatMessage(match[1].str()));
  }
  // An error answer or a redirect: the server's own status line.
  static const std::regex status_line("^HTTP/1\\.[01] [1-5][0-9][0-9] [^\r\n]*$");
  return std::regex_match(text, status_line) && text == Shown(text.substr(0, text.size() - 1));
}

TEST(ReadmeTroubleshooting, EachBoxTextIsOneTheProgramShows) {
  const std::string text = doc_tables::ReadFile(RATES_SOURCE_DIR "/README.md");
  const std::vector<doc_tables::TableRow> rows = doc_tables::TableUnder(text, "## Troubleshooting");
  ASSERT_FALSE(rows.empty()) << "no table under \"## Troubleshooting\" in README.md";
  const std::set<std::string> fixed = FixedMessages();
  for (const doc_tables::TableRow& row : rows) {
    SCOPED_TRACE(row.line);
    ASSERT_FALSE(row.cells.empty());
    const std::string box = BoxText(row.cells[0]);
    ASSERT_FALSE(box.empty()) << "the first cell must quote the box's text, a `...` per line";
    EXPECT_TRUE(ProgramShows(box, fixed)) << "no message of the program shows as \"" << box << "\"";
  }
}

TEST(ReadmeTroubleshooting, TheNoDisplayLineIsTheProgramsOwn) {
  const std::string text = doc_tables::ReadFile(RATES_SOURCE_DIR "/README.md");
  EXPECT_NE(text.find("`rates: " + std::string(app::messages::kNoDisplay) + "`"),
            std::string::npos);
}

}  // namespace
