// The service's reply envelope.
#include "fake_service/fake_service.h"
#include "xml_text.h"

namespace pixhoard::fake {

// Replaces the five XML special characters so text can sit inside an attribute value; a<b"c
// becomes a&lt;b&quot;c.
std::string xml_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// inner_xml goes in unescaped, so callers pass ready-made elements.
std::string ok_reply(const std::string& inner_xml) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rsp stat=\"ok\">" + inner_xml + "</rsp>";
}

std::string fail_reply(int code, const std::string& message) {
  // Only the message is escaped; the code is written as a decimal number, so fail_reply(5, "x&y")
  // gives code="5" msg="x&amp;y".
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rsp stat=\"fail\"><err code=\"" +
         std::to_string(code) + "\" msg=\"" + xml_escape(message) + "\"/></rsp>";
}

}  // namespace pixhoard::fake
