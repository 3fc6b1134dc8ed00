#pragma once
// What the program reads of each kind of object the current API lists: the
// fields (_filter) and links (_filteruri) asked for, so that replies carry
// nothing else, and the page size asked for (the service may clamp it). One
// list per kind, in this one place: code that reads a new field adds it here,
// or the field never arrives.

#include <string>
#include <utility>
#include <vector>

namespace pixhoard::v2 {

struct ReplyFields {
  std::vector<std::string> fields;  // empty: every field
  std::vector<std::string> links;   // empty: every link
  int page_size = 100;
};

const ReplyFields& album_image_fields();
const ReplyFields& album_fields();
const ReplyFields& node_fields();

// The query parameters of a list request: count, then _filter and _filteruri
// when they name anything.
std::vector<std::pair<std::string, std::string>> list_parameters(const ReplyFields& fields);

// `url` with each of `parameters` whose name its query lacks added at the end:
// a next page that the service gave without them is asked for as the first was.
std::string with_missing_parameters(const std::string& url,
                                    const std::vector<std::pair<std::string, std::string>>& parameters);

}  // namespace pixhoard::v2
