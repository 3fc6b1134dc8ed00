/*
 * Checks a reply text as XML and rewrites it in a reduced form, or rejects it. Repairer walks the
 * input once, alternating between character data and markup. It writes element tags, attributes
 * that have values, and text into out_, while a stack of open element names tracks nesting.
 * Comments and CDATA sections become empty comments, processing instructions and DOCTYPEs are
 * dropped, and an unknown reference, a NUL, a second root, an unmatched end tag or text outside
 * the root makes the result nullopt. A text that stops inside a construct is truncated to the last
 * complete one, and the elements still open are then closed, so a reply cut off in transfer still
 * yields nested XML.
 */
#include "service/rest/xml_repair.h"

#include <cstring>
#include <vector>

#include "service/rest/xml_references.h"

namespace pixhoard {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_name_start(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || u >= 0x80;
}

bool is_name_char(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// What became of one construct of the text.
enum class Step { Done, Error, CutOff };

class Repairer {
 public:
  // The extra 64 bytes leave room for the closing tags that run() appends at the end.
  explicit Repairer(std::string_view in) : in_(in) { out_.reserve(in.size() + 64); }

  std::optional<std::string> run() {
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    // A UTF-8 byte order mark is skipped and never copied to the output.
    if (in_.substr(0, kBom.size()) == kBom) pos_ = kBom.size();
    while (pos_ < in_.size()) {
      // Records out_'s length so that a construct cut off by the end of the text can be removed
      // from the output.
      const std::size_t mark = out_.size();
      const Step step = in_[pos_] == '<' ? markup() : text();
      if (step == Step::Error) return std::nullopt;
      if (step == Step::CutOff) {
        // A cut-off construct reaches the end of the input, so nothing after it is left to read.
        out_.resize(mark);
        break;
      }
    }
    // Closes the open elements innermost first: with {rsp, Albums} open, this appends
    // "</Albums></rsp>".
    close_down_to(0);
    return std::move(out_);
  }

 private:
  enum class Match { Yes, No, CutOff };

  // Does the text at pos_ start with `marker`? CutOff when the text ends inside it.
  Match starts_with(std::string_view marker, bool ignore_case = false) const {
    const std::string_view rest = in_.substr(pos_, marker.size());
    // Only the part that is present gets compared: near the end, "<!-" against "<!--" gives
    // CutOff, while "<!x" gives No.
    const bool same = ignore_case ? equals_ignoring_case(rest, marker.substr(0, rest.size()))
                                  : rest == marker.substr(0, rest.size());
    if (!same) return Match::No;
    return rest.size() == marker.size() ? Match::Yes : Match::CutOff;
  }

  // Checks the references of in_[from, to); CutOff when a reference runs into the end.
  Step check_references(std::size_t from, std::size_t to) const {
    for (std::size_t i = from; i < to; ++i) {
      const char c = in_[i];
      if (c == '\0') return Step::Error;
      if (c != '&') continue;
      const Reference ref = read_reference(in_, i);
      if (ref.kind == Reference::Invalid) return Step::Error;
      if (ref.kind == Reference::CutOff) return Step::CutOff;
      // Jumps to the reference's ';'; the loop's ++i then moves past it.
      i = ref.end;
    }
    return Step::Done;
  }

  Step text() {
    std::size_t end = in_.find('<', pos_);
    if (end == std::string_view::npos) end = in_.size();
    std::size_t keep = end;
    for (std::size_t i = pos_; i < end; ++i) {
      const char c = in_[i];
      if (open_.empty() && !is_space(c)) return Step::Error;  // text outside the root
      if (c == '\0') return Step::Error;
      if (c != '&') continue;
      const Reference ref = read_reference(in_, i);
      if (ref.kind == Reference::Invalid) return Step::Error;
      // read_reference reports CutOff only when no ';' follows, which can happen only in the last
      // text run; the bytes from the '&' on are dropped.
      if (ref.kind == Reference::CutOff) {  // only at the very end: keep what came before
        keep = i;
        break;
      }
      i = ref.end;
    }
    // Text is copied with its references still encoded; decode_references is left to whoever reads
    // the result.
    if (!open_.empty()) out_.append(in_.substr(pos_, keep - pos_));
    pos_ = end;
    return Step::Done;
  }

  Step markup() {
    // A lone '<' at the very end is cut off.
    if (pos_ + 1 == in_.size()) return Step::CutOff;
    const char next = in_[pos_ + 1];
    if (next == '/') return end_tag();
    // "<?...?>" is dropped whole, and since separator is false nothing is left in its place.
    if (next == '?') return skip_past("?>", /*separator=*/false);
    if (next == '!') return declaration();
    return start_tag();
  }

  // Skips to the end of a construct closed by `terminator`; a comment or CDATA
  // section leaves an empty comment behind so that it still splits the text.
  Step skip_past(std::string_view terminator, bool separator) {
    // The search starts past "<!" or "<?".
    const std::size_t end = in_.find(terminator, pos_ + 2);
    if (end == std::string_view::npos) return Step::CutOff;
    if (separator && !open_.empty()) out_.append("<!---->");
    pos_ = end + terminator.size();
    return Step::Done;
  }

  Step declaration() {
    bool cut = false;
    switch (starts_with("<!--")) {
      case Match::Yes:
        return skip_past("-->", true);
      case Match::CutOff:
        cut = true;
        break;
      case Match::No:
        break;
    }
    switch (starts_with("<![CDATA[")) {
      case Match::Yes:
        // Character data may not appear outside the root; inside it, the CDATA content itself is
        // dropped and only the separator remains.
        if (open_.empty()) return Step::Error;
        return skip_past("]]>", true);
      case Match::CutOff:
        cut = true;
        break;
      case Match::No:
        break;
    }
    switch (starts_with("<!DOCTYPE", true)) {
      case Match::Yes:
        return skip_doctype();
      case Match::CutOff:
        cut = true;
        break;
      case Match::No:
        break;
    }
    return cut ? Step::CutOff : Step::Error;
  }

  // A DOCTYPE ends at the first ">" outside quotes and its internal subset.
  Step skip_doctype() {
    int depth = 0;
    char quote = 0;
    // pos_ + 9 is just past "<!DOCTYPE".
    for (std::size_t i = pos_ + 9; i < in_.size(); ++i) {
      const char c = in_[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']') {
        // A stray ']' at depth 0 is ignored instead of making the depth negative.
        if (depth > 0) --depth;
      } else if (c == '>' && depth == 0) {
        pos_ = i + 1;
        return Step::Done;
      }
    }
    return Step::CutOff;
  }

  std::string_view read_name(std::size_t& i) const {
    const std::size_t from = i;
    // A name that does not begin with a name-start character reads as empty. Bytes of 0x80 and
    // above are accepted, so names in UTF-8 pass.
    if (i < in_.size() && is_name_start(in_[i])) {
      ++i;
      while (i < in_.size() && is_name_char(in_[i])) ++i;
    }
    return in_.substr(from, i - from);
  }

  void skip_spaces(std::size_t& i) const {
    while (i < in_.size() && is_space(in_[i])) ++i;
  }

  void close_down_to(std::size_t depth) {
    while (open_.size() > depth) {
      out_.append("</").append(open_.back()).append(">");
      open_.pop_back();
    }
  }

  Step end_tag() {
    std::size_t i = pos_ + 2;
    const std::string_view name = read_name(i);
    skip_spaces(i);
    // "</rsp" at the end of the text is cut off, not an error.
    if (i == in_.size()) return Step::CutOff;
    if (name.empty() || in_[i] != '>') return Step::Error;
    // Searches from the innermost element outwards, ignoring case. With {rsp, a, b} open, "</a>"
    // writes "</b></a>", closing b implicitly.
    for (std::size_t depth = open_.size(); depth > 0; --depth) {
      if (equals_ignoring_case(open_[depth - 1], name)) {
        close_down_to(depth - 1);
        pos_ = i + 1;
        return Step::Done;
      }
    }
    return Step::Error;  // matches no open element
  }

  Step start_tag() {
    std::size_t i = pos_ + 1;
    const std::string_view name = read_name(i);
    // "<rsp" at the very end is cut off.
    if (i == in_.size()) return Step::CutOff;
    if (name.empty()) return Step::Error;
    if (open_.empty() && root_seen_) return Step::Error;  // a second root
    // The tag is written before its attributes are read; if one is cut off, run() removes the
    // partial tag through mark.
    out_.append("<").append(name);
    for (;;) {
      skip_spaces(i);
      if (i == in_.size()) return Step::CutOff;
      const char c = in_[i];
      if (c == '>' || c == '/') {
        const bool empty_element = c == '/';
        if (empty_element) {
          if (i + 1 == in_.size()) return Step::CutOff;
          if (in_[i + 1] != '>') return Step::Error;
          ++i;
        }
        out_.append(empty_element ? "/>" : ">");
        // Self-closing elements never enter open_. The stored names are views into in_, which
        // stays valid while run() lasts.
        if (!empty_element) open_.push_back(name);
        root_seen_ = true;
        pos_ = i + 1;
        return Step::Done;
      }
      const Step step = attribute(i);
      if (step != Step::Done) return step;
    }
  }

  // One attribute at in_[i]; written out unless it has no value.
  Step attribute(std::size_t& i) {
    const std::string_view name = read_name(i);
    if (name.empty()) return Step::Error;
    std::size_t j = i;
    skip_spaces(j);
    if (j == in_.size()) return Step::CutOff;
    // A bare attribute name such as "checked" is dropped; i stays just past the name, so the tag
    // loop carries on from there.
    if (in_[j] != '=') return Step::Done;  // no value: nothing to keep
    ++j;
    skip_spaces(j);
    if (j == in_.size()) return Step::CutOff;
    const char quote = in_[j];
    // A value without quotes is an error.
    if (quote != '"' && quote != '\'') return Step::Error;
    const std::size_t close = in_.find(quote, j + 1);
    if (close == std::string_view::npos) return Step::CutOff;
    const Step refs = check_references(j + 1, close);
    if (refs != Step::Done) return Step::Error;  // the quote ends the value, so never CutOff
    // Written with one leading space, with no spaces around '=' and with its own quotes: ` id =
    // "5"` becomes ` id="5"`.
    out_.append(" ").append(name).append("=").append(in_.substr(j, close + 1 - j));
    i = close + 1;
    return Step::Done;
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::string out_;
  std::vector<std::string_view>
      open_;  // names of the open elements, as written in their start tags
  bool root_seen_ = false;
};

}  // namespace

// One Repairer per call; run() moves its output out.
std::optional<std::string> repair_reply_text(std::string_view text) { return Repairer(text).run(); }

}  // namespace pixhoard
