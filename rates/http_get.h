#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace rates {

// The one network operation the refresh needs: a blocking GET.
class HttpGet {
 public:
  virtual ~HttpGet() = default;

  // The body of a success answer; nullopt once the body has passed
  // `max_body_bytes`, which ends the reading there. Any other failure is an
  // exception derived from rates::Exception whose message is shown to the user.
  virtual std::optional<std::string> Get(const std::string& url, std::size_t max_body_bytes) = 0;
};

}  // namespace rates
