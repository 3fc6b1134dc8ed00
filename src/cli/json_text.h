#pragma once
// JSON texts for the --json lines, built by hand: a few flat objects.

#include <cstdint>
#include <string>

namespace pixhoard::cli {

// A JSON string with its quotes. Names come from the service and the file
// system and may be any bytes: a byte that is not part of valid UTF-8 becomes
// U+FFFD, so every line is valid JSON.
std::string json_string(const std::string& text);

// One object, field by field, in the order added.
class JsonObject {
 public:
  JsonObject& add(const char* name, const std::string& value);
  JsonObject& add(const char* name, const char* value);
  JsonObject& add(const char* name, std::int64_t value);
  JsonObject& add(const char* name, std::size_t value);
  JsonObject& add(const char* name, double value);
  JsonObject& add(const char* name, bool value);
  // "{...}" without a line end.
  std::string text() const { return body_ + "}"; }

 private:
  JsonObject& raw(const char* name, const std::string& json);
  std::string body_ = "{";
};

}  // namespace pixhoard::cli
