#include "net/http_client.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "net/ascii.h"
#include "net/cookie_store.h"
#include "net/deadline.h"
#include "net/http_answer.h"
#include "net/net_errors.h"
#include "net/socket_library.h"
#include "net/socket_stream.h"
#include "net/url.h"

namespace net {
namespace {

// The fixed request head, byte for byte: no Connection,
// Accept-Encoding or Content-Length line, and Content-Type although a GET
// has no body.
std::string RequestHead(const Url& url, const std::string& cookies) {
  std::string head = "GET " + url.path + " HTTP/1.1\r\n";
  head += "Content-Type: text/html\r\n";
  head += "Host: " + url.host + "\r\n";
  head += "Accept: text/html, */*\r\n";
  head += "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
  if (!cookies.empty()) head += "Cookie: " + cookies + "\r\n";
  head += "\r\n";
  return head;
}

Seconds Now() { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); }

// Reads go in blocks of at most this (the body arrives in such blocks).
constexpr std::size_t kReceiveBlock = 32768;

// Bytes received and not yet taken by an answer: [start, end) of `bytes`.
// One per client, made with its first connection and kept for the next ones.
struct ReceiveBuffer {
  std::string bytes;
  std::size_t start = 0;
  std::size_t end = 0;
  bool Empty() const { return start == end; }
};

// One answer off the connection: what arrives goes to the parser, each wait
// with the limit of what is being read, within the Get's deadline.
Answer Receive(Stream& stream, ReceiveBuffer& in, const HttpSettings& settings, const Deadline& get,
               std::uint64_t max_body_bytes, const SetCookieSink& on_set_cookie) {
  AnswerParser parser(settings.answer, max_body_bytes, on_set_cookie);
  while (!parser.Done()) {
    if (!in.Empty()) {
      in.start += parser.Feed(std::string_view(in.bytes).substr(in.start, in.end - in.start));
      continue;
    }
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kReceiveBlock, parser.Wants()));
    // A failure inside an error body (time-out, reset) takes the place of
    // the status-line error, as it would anywhere else.
    const std::size_t got = stream.Read(
        std::span<char>(in.bytes.data(), want),
        get.Next(Wait::kReceive,
                 parser.DrainingErrorBody() ? settings.error_body_timeout : settings.read_timeout));
    in.start = 0;
    in.end = got;
    if (got == 0) parser.Close();
  }
  return parser.Take();
}

}  // namespace

class HttpClientImpl {
 public:
  explicit HttpClientImpl(HttpSettings settings)
      : sockets_(settings.socket_library),
        settings_(std::move(settings)),
        cookies_(settings_.max_cookies),
        resolver_(settings_.resolver) {}

  std::optional<std::string> Get(const std::string& text, std::uint64_t max_body_bytes) {
    const Url url = ParseUrl(text);
    cookies_.DropExpired(Now());
    const std::string head = RequestHead(url, cookies_.CookieHeader(url.host, url.path));
    const SetCookieSink store = [&](const Header& set_cookie) {
      cookies_.Add(set_cookie.value, EqualsNoCase(set_cookie.name, "Set-cookie2"), url.host, Now());
    };
    // From the connection attempt to the last body byte.
    const Deadline get = Deadline::OfGet(settings_.total_timeout);
    Answer answer;
    try {
      Stream& stream = Connect(url, get);
      // A request that meets a dead connection is not sent again: the error
      // is the answer, and the next Get connects anew.
      stream.Write(head, get.Next(Wait::kSend, settings_.read_timeout));
      answer = Receive(stream, received_, settings_, get, max_body_bytes, store);
    } catch (...) {
      connection_.reset();  // whatever broke the answer left the connection unusable
      throw;
    }
    if (!answer.reusable) connection_.reset();
    if (!answer.success) throw EIdHTTPProtocolException(answer.status, answer.status_line);
    if (answer.body_too_large) return std::nullopt;
    return std::move(answer.body);
  }

 private:
  struct Connection {
    std::string host;
    std::uint16_t port;
    std::unique_ptr<Stream> stream;
  };

  Stream& Connect(const Url& url, const Deadline& get) {
    if (connection_) {
      // Kept only if it leads to the same server, the last answer left
      // nothing unread and, looked at for 1 ms, the server has not closed it
      // meanwhile; otherwise a new connection, without a word.
      const bool keep = connection_->host == url.host && connection_->port == url.port &&
                        received_.Empty() &&
                        connection_->stream->Quiet(std::chrono::milliseconds(1));
      if (!keep) connection_.reset();
    }
    if (!connection_) {
      // The lookup and the attempt share one limit.
      const Deadline connecting = get.Next(Wait::kConnect, settings_.connect_timeout);
      std::unique_ptr<Stream> stream = settings_.connector
                                           ? settings_.connector(url.host, url.port, connecting)
                                           : ConnectTcp(url.host, url.port, resolver_, connecting);
      if (!stream) throw EIdSocketError::FromCode(kWsaConnectionRefused);
      connection_ = std::make_unique<Connection>(Connection{url.host, url.port, std::move(stream)});
      // Whatever the last connection left unread is not this one's.
      received_.bytes.resize(kReceiveBlock);
      received_.start = received_.end = 0;
    }
    return *connection_->stream;
  }

  // First in, last out: started before any socket and stopped after the last.
  SocketLibrary sockets_;
  HttpSettings settings_;
  CookieStore cookies_;
  BoundedResolver resolver_;
  std::unique_ptr<Connection> connection_;
  ReceiveBuffer received_;  // the bytes of connection_
};

TIdHTTP::TIdHTTP(HttpSettings settings)
    : impl_(std::make_unique<HttpClientImpl>(std::move(settings))) {}

TIdHTTP::~TIdHTTP() = default;

std::optional<std::string> TIdHTTP::Get(const std::string& url, std::size_t max_body_bytes) {
  return impl_->Get(url, max_body_bytes);
}

}  // namespace net
