#include "net/http_client.h"

#include <cerrno>
#include <cstdint>
#include <utility>

#include "net/ascii.h"
#include "net/cookie_store.h"
#include "net/http_answer.h"
#include "net/line_reader.h"
#include "net/net_errors.h"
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

}  // namespace

class HttpClientImpl {
 public:
  explicit HttpClientImpl(HttpSettings settings)
      : settings_(std::move(settings)), cookies_(settings_.max_cookies) {}

  std::string Get(const std::string& text) {
    const Url url = ParseUrl(text);
    cookies_.DropExpired(Now());
    const std::string head = RequestHead(url, cookies_.CookieHeader(url.host, url.path));
    const SetCookieSink store = [&](const Header& set_cookie) {
      cookies_.Add(set_cookie.value, EqualsNoCase(set_cookie.name, "Set-cookie2"), url.host, Now());
    };
    Answer answer;
    try {
      Connection& connection = Connect(url);
      // A request that meets a dead connection is not sent again: the error
      // is the answer, and the next Get connects anew.
      connection.stream->Write(head, settings_.read_timeout);
      answer = ReadAnswer(connection.reader, settings_, store);
    } catch (...) {
      connection_.reset();  // whatever broke the answer left the connection unusable
      throw;
    }
    if (!answer.reusable) connection_.reset();
    if (!answer.success) throw EIdHTTPProtocolException(answer.status, answer.status_line);
    return std::move(answer.body);
  }

 private:
  struct Connection {
    Connection(std::string host_name, std::uint16_t port_number, std::unique_ptr<Stream> s)
        : host(std::move(host_name)), port(port_number), stream(std::move(s)), reader(*stream) {}
    std::string host;
    std::uint16_t port;
    std::unique_ptr<Stream> stream;
    LineReader reader;
  };

  Connection& Connect(const Url& url) {
    if (connection_) {
      // Kept only if it leads to the same server, the last answer left
      // nothing unread and, looked at for 1 ms, the server has not closed it
      // meanwhile; otherwise a new connection, without a word.
      const bool keep = connection_->host == url.host && connection_->port == url.port &&
                        !connection_->reader.HasBuffered() &&
                        connection_->stream->Quiet(std::chrono::milliseconds(1));
      if (!keep) connection_.reset();
    }
    if (!connection_) {
      std::unique_ptr<Stream> stream =
          settings_.connector
              ? settings_.connector(url.host, url.port)
              : ConnectTcp(url.host, url.port, settings_.resolver, settings_.connect_timeout);
      if (!stream) throw EIdSocketError::FromErrno(ECONNREFUSED);
      connection_ = std::make_unique<Connection>(url.host, url.port, std::move(stream));
    }
    return *connection_;
  }

  HttpSettings settings_;
  CookieStore cookies_;
  std::unique_ptr<Connection> connection_;
};

TIdHTTP::TIdHTTP(HttpSettings settings)
    : impl_(std::make_unique<HttpClientImpl>(std::move(settings))) {}

TIdHTTP::~TIdHTTP() = default;

std::string TIdHTTP::Get(const std::string& url) { return impl_->Get(url); }

}  // namespace net
