/*
 * Builds the HTML of the approval page and of the page for a stale link. Both go through one page
 * wrapper that adds a fixed head and style; the access and permissions values are escaped before
 * going into the approval page's text, and the code's styling comes from the #code rule.
 */
#include "fake_service_v2/authorize_page.h"

namespace pixhoard::fake_v2 {
namespace {

// The query's values come from whoever made the link.
std::string html_escaped(const std::string& text) {
  // Replaces the five characters that can end text or an attribute with entities; every other
  // byte, non-ASCII included, is copied unchanged.
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string page(const std::string& title, const std::string& body) {
  // Title and body are inserted as given; only authorize_page escapes the values it takes from the
  // query.
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" + title + "</title><style>"
         "body{font-family:sans-serif;max-width:36em;margin:3em auto;padding:0 1em;color:#222}"
         "h1{font-size:1.5em}"
         "#code{display:inline-block;font:bold 3em monospace;letter-spacing:.2em;"
         "padding:.3em .6em;border:2px solid #888;border-radius:.3em;background:#f4f4f4}"
         ".note{color:#555}"
         "</style></head><body>" + body + "</body></html>\n";
}

}  // namespace

std::string authorize_page(const std::string& access, const std::string& permissions,
                           const std::string& code) {
  // The code goes into the span with id "code", the element a test looks for and the #code style
  // makes large.
  return page("Pixhoard demo: approve access",
              "<h1>Pixhoard asks to read your photos</h1>"
              "<p>Access " + html_escaped(access) + ", permissions " + html_escaped(permissions) +
                  ".</p>"
                  "<p>Type this code into Pixhoard to finish signing in:</p>"
                  "<p>Your code: <span id=\"code\">" + code + "</span></p>"
                  "<p class=\"note\">The code works once, within five minutes. This page comes "
                  "from the local demo service on this computer; no real account is involved."
                  "</p>");
}

std::string stale_authorize_page() {
  // Fixed text with no inputs, so nothing needs escaping.
  return page("Pixhoard demo: link no longer valid",
              "<h1>This sign-in link is no longer valid</h1>"
              "<p>It was used already or is unknown here. Start the sign-in again in Pixhoard; "
              "it opens a fresh link.</p>");
}

}  // namespace pixhoard::fake_v2
