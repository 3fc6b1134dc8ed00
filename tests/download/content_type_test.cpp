// What a file's first bytes are, as both platforms' readers must agree on for
// the content check to refuse the same files.
#include "download/content_type.h"

#include <gtest/gtest.h>

#include <string>

namespace pixhoard {
namespace {

TEST(ContentType, TellsPhotosVideosAndPagesApart) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* type;
  };
  const std::string jpeg("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
  const std::string png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x01\x00\x00\x00\x01", 24);
  const std::string mp4("\x00\x00\x00\x18" "ftypmp42\x00\x00\x00\x00mp42isom", 24);
  const std::string html = "<!DOCTYPE html>\n<html><head><title>Sign in</title></head></html>\n";
  const Case cases[] = {
      {"JPEG", jpeg + std::string(64, '\0'), "image/jpeg"},
      {"PNG", png + std::string(64, '\0'), "image/png"},
      {"MP4", mp4 + std::string(64, '\0'), "video/mp4"},
      {"an HTML page", html, "text/html"},
      {"an error reply", R"({"Code": 404, "Message": "Not found"})", "application/json"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(content_type_of(c.bytes), c.type);
  }
}

}  // namespace
}  // namespace pixhoard
