#include "service/rest/xml_reply.h"

#include <atomic>
#include <cstdint>
#include <pugixml.hpp>

#include "service/rest/xml_references.h"
#include "service/rest/xml_repair.h"

namespace pixhoard {

// The repaired text is parsed in place, so the tree points into `text`; both
// live and die together.
struct XMLNode::Document {
  std::string text;
  pugi::xml_document doc;
  std::uint64_t serial = 0;  // unique for the life of the process, never reused
};

namespace {

std::atomic<std::uint64_t> next_serial{1};

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Names are matched without regard to ASCII letter case.
bool name_is(const char* n, std::string_view name) {
  std::size_t i = 0;
  for (; i < name.size(); ++i) {
    if (n[i] == '\0' || ascii_lower(n[i]) != ascii_lower(name[i])) return false;
  }
  return n[i] == '\0';
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

pugi::xml_node as_pugi(const void* element) {
  return pugi::xml_node(static_cast<pugi::xml_node_struct*>(const_cast<void*>(element)));
}

// Where the last nth_child_named of this thread stopped, so that a loop over
// the index runs in linear time on replies with thousands of children. The
// serial tells whether the cached node belongs to the caller's document, which
// the caller's handle keeps alive.
struct NthChildCache {
  std::uint64_t serial = 0;
  const void* parent = nullptr;
  std::string name;
  int index = 0;
  pugi::xml_node child;
};
thread_local NthChildCache nth_cache;

}  // namespace

bool XMLNode::isEmpty() const { return element_ == nullptr; }

XMLNode parse_reply(std::string_view reply, std::string_view root_name) {
  std::optional<std::string> repaired = repair_reply_text(reply);
  if (!repaired || repaired->empty()) return {};
  auto document = std::make_shared<XMLNode::Document>();
  document->text = std::move(*repaired);
  document->serial = next_serial.fetch_add(1, std::memory_order_relaxed);
  // No escapes (references are decoded on reading), no end-of-line or
  // whitespace conversion: reply texts stay the bytes received.
  const unsigned options = pugi::parse_minimal | pugi::parse_comments;
  const pugi::xml_parse_result result = document->doc.load_buffer_inplace(
      document->text.data(), document->text.size(), options, pugi::encoding_utf8);
  if (!result) return {};
  const pugi::xml_node root = document->doc.document_element();
  if (!root || !name_is(root.name(), root_name)) return {};
  XMLNode node;
  node.element_ = root.internal_object();
  node.doc_ = std::move(document);
  return node;
}

XMLNode child_named(const XMLNode& node, std::string_view name) {
  return nth_child_named(node, name, 0);
}

XMLNode nth_child_named(const XMLNode& node, std::string_view name, int index) {
  if (node.isEmpty() || index < 0) return {};
  int at = 0;
  pugi::xml_node child = as_pugi(node.element_).first_child();
  NthChildCache& cache = nth_cache;
  // Index 0 (every child_named) neither reads nor writes the cache, so that a
  // loop over the index may look into each child on the way.
  const bool cached = index > 0;
  if (cached && cache.serial == node.doc_->serial && cache.parent == node.element_ &&
      cache.index <= index && cache.name == name) {
    at = cache.index;
    child = cache.child;
  }
  for (; child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element || !name_is(child.name(), name)) continue;
    if (at == index) {
      if (cached) {
        cache.serial = node.doc_->serial;
        cache.parent = node.element_;
        cache.name.assign(name);
        cache.index = index;
        cache.child = child;
      }
      XMLNode found;
      found.doc_ = node.doc_;
      found.element_ = child.internal_object();
      return found;
    }
    ++at;
  }
  return {};
}

int count_children_named(const XMLNode& node, std::string_view name) {
  if (node.isEmpty()) return 0;
  int count = 0;
  for (const pugi::xml_node child : as_pugi(node.element_).children()) {
    if (child.type() == pugi::node_element && name_is(child.name(), name)) ++count;
  }
  return count;
}

std::optional<std::string> attribute_value(const XMLNode& node, std::string_view name) {
  if (node.isEmpty()) return std::nullopt;
  for (const pugi::xml_attribute attr : as_pugi(node.element_).attributes()) {
    if (name_is(attr.name(), name)) return decode_references(attr.value());
  }
  return std::nullopt;
}

std::optional<std::string> node_text(const XMLNode& node) {
  if (node.isEmpty()) return std::nullopt;
  // Whitespace-only runs are not kept by the parser, so the first character
  // data child is the first text run; comments and CDATA belong to none.
  for (const pugi::xml_node child : as_pugi(node.element_).children()) {
    if (child.type() == pugi::node_pcdata) {
      const std::string_view run = trimmed(child.value());
      if (!run.empty()) return decode_references(run);
    }
  }
  return std::nullopt;
}

}  // namespace pixhoard
