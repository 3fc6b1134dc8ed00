#pragma once
// Just enough JSON writing for the fake's replies.

#include <functional>
#include <string>
#include <utility>

namespace pixhoard::fake_v2 {

std::string json_string(const std::string& text);

// Members in the order added; values are JSON text already. With `keep`, a
// member whose name it refuses is left out (a reply cut by _filter).
class JsonObject {
 public:
  JsonObject() = default;
  explicit JsonObject(std::function<bool(const std::string&)> keep) : keep_(std::move(keep)) {}
  void add(const std::string& name, const std::string& value_json) {
    if (keep_ && !keep_(name)) return;
    text_ += (text_.empty() ? "" : ",") + json_string(name) + ":" + value_json;
  }
  std::string text() const { return "{" + text_ + "}"; }

 private:
  std::function<bool(const std::string&)> keep_;
  std::string text_;
};

}  // namespace pixhoard::fake_v2
