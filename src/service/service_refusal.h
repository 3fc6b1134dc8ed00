#pragma once
// The service answered, but said no: a failure reply with the service's own code
// and message. Apart from HttpError, which says the answer never came whole.

#include <stdexcept>
#include <string>

namespace pixhoard {

class ServiceRefusal : public std::runtime_error {
 public:
  // `text` is what the user reads; `code` and `message` are the service's own
  // (either may be empty when the reply named none).
  ServiceRefusal(const std::string& text, std::string code, std::string message)
      : std::runtime_error(text), code_(std::move(code)), message_(std::move(message)) {}
  const std::string& code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  std::string code_;
  std::string message_;
};

}  // namespace pixhoard
