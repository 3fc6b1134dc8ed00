#pragma once
// The reply reader: a parsed service reply, walked by element and attribute
// names matched without regard to ASCII letter case. Nothing here reports an
// error: a missing part is the empty node or an absent value.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pixhoard {

// A cheap, copyable handle on one element of a parsed reply. It keeps the whole
// parsed document alive; the empty node stands for "not found".
class XMLNode {
 public:
  XMLNode() = default;  // the empty node
  bool isEmpty() const;

  struct Document;  // the parsed reply, shared by its handles

 private:
  friend XMLNode parse_reply(std::string_view, std::string_view);
  friend XMLNode child_named(const XMLNode&, std::string_view);
  friend XMLNode nth_child_named(const XMLNode&, std::string_view, int);
  friend int count_children_named(const XMLNode&, std::string_view);
  friend std::optional<std::string> attribute_value(const XMLNode&, std::string_view);
  friend std::optional<std::string> node_text(const XMLNode&);

  std::shared_ptr<const Document> doc_;
  const void* element_ = nullptr;  // the element within doc_
};

// The root element when it is named `root_name` (an XML declaration may come
// first); the empty node for an empty text, another root, or a syntax error.
// A reply cut off at its end keeps everything read up to the cut.
XMLNode parse_reply(std::string_view reply, std::string_view root_name);
XMLNode child_named(const XMLNode& node, std::string_view name);
XMLNode nth_child_named(const XMLNode& node, std::string_view name, int index);
int count_children_named(const XMLNode& node, std::string_view name);
// Absent for no such attribute, one written without a value, or the empty node.
std::optional<std::string> attribute_value(const XMLNode& node, std::string_view name);
// The element's first text run, trimmed; absent when it has none.
std::optional<std::string> node_text(const XMLNode& node);

}  // namespace pixhoard
