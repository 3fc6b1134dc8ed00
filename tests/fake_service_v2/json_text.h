#pragma once
// Just enough JSON writing for the fake's replies.

#include <string>

namespace pixhoard::fake_v2 {

std::string json_string(const std::string& text);

// Members in the order added; values are JSON text already.
class JsonObject {
 public:
  void add(const std::string& name, const std::string& value_json) {
    text_ += (text_.empty() ? "" : ",") + json_string(name) + ":" + value_json;
  }
  std::string text() const { return "{" + text_ + "}"; }

 private:
  std::string text_;
};

}  // namespace pixhoard::fake_v2
