#pragma once
// A pass over a reply text before the XML parser sees it. Replies may close an
// outer element while inner ones are still open, or stop anywhere; this pass
// turns such a text into well-formed XML and refuses real syntax errors.

#include <optional>
#include <string>
#include <string_view>

namespace pixhoard {

// The text as well-formed XML, or nothing for a syntax error:
// - an end tag naming an enclosing element first closes the elements open inside it;
// - a text that stops early keeps everything complete before the stop: a partial
//   tag, comment or reference at the very end is dropped, open elements are closed;
// - comments and CDATA sections become empty comments (they only separate text
//   runs), processing instructions and DOCTYPE are dropped, attributes written
//   without a value are dropped;
// - a syntax error (a tag without a name, an end tag matching no open element, a
//   malformed attribute, an "&" that starts no valid reference, a NUL byte, text
//   or a second element outside the root) gives nothing.
// Runs in time linear in the text's length.
std::optional<std::string> repair_reply_text(std::string_view text);

}  // namespace pixhoard
