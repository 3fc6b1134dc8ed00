/*
 * Holds one fixed ReplyFields per kind of listed object, each built once as a function-local
 * static, and turns one into query parameters. list_parameters gives count, then _filter and
 * _filteruri as comma-joined names when non-empty; with_missing_parameters appends to a URL each
 * of those whose name its query lacks, found by query_has. Values are appended as given, without
 * percent-encoding.
 */
#include "service/v2/reply_fields.h"

#include <algorithm>

namespace pixhoard::v2 {
namespace {

// Comma between names only: {"A","B"} gives "A,B"; an empty list gives "".
std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
  return text;
}

// Compares the text before '=' of each '&'-separated pair with `name`: in "a?x=1&count=5", "x"
// fails and "count" matches. A pair without '=' is compared whole; `at <= size` also checks the
// empty pair after a trailing '?' or '&'.
bool query_has(const std::string& url, const std::string& name) {
  const std::size_t question = url.find('?');
  if (question == std::string::npos) return false;
  std::size_t at = question + 1;
  while (at <= url.size()) {
    const std::size_t end = std::min(url.find('&', at), url.size());
    const std::string pair = url.substr(at, end - at);
    if (pair.substr(0, pair.find('=')) == name) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

const ReplyFields& album_image_fields() {
  static const ReplyFields fields{
      {"ImageKey", "Serial", "FileName", "ArchivedUri", "ArchivedSize", "ArchivedMD5", "IsVideo",
       "Format", "Date", "DateTimeOriginal", "LastUpdated", "Title", "Caption", "Keywords",
       "KeywordArray", "Latitude", "Longitude", "Altitude", "WebUri", "Processing", "Hidden"},
      {"LargestVideo", "Image"},
      // Large albums are common; the service has served this many images a page.
      1000};
  return fields;
}

const ReplyFields& album_fields() {
  static const ReplyFields fields{
      {"AlbumKey", "Name", "Title", "UrlPath", "NodeID", "ImageCount", "LastUpdated",
       "ImagesLastUpdated", "AllowDownloads", "Uri", "WebUri", "Description", "Keywords"},
      {"AlbumImages", "Node"},
      100};
  return fields;
}

const ReplyFields& node_fields() {
  static const ReplyFields fields{{"NodeID", "Type", "Name", "UrlName", "HasChildren", "Uri"},
                                  {"ChildNodes", "Album", "ParentNode"},
                                  100};
  return fields;
}

// count always comes first, from page_size, whatever the lists hold.
std::vector<std::pair<std::string, std::string>> list_parameters(const ReplyFields& fields) {
  std::vector<std::pair<std::string, std::string>> parameters{
      {"count", std::to_string(fields.page_size)}};
  if (!fields.fields.empty()) parameters.emplace_back("_filter", joined(fields.fields));
  if (!fields.links.empty()) parameters.emplace_back("_filteruri", joined(fields.links));
  return parameters;
}

// The check is against the original url, so a parameter already named there is skipped:
// "x/y?count=5" with count=100 and _filter=A,B becomes "x/y?count=5&_filter=A,B".
std::string with_missing_parameters(
    const std::string& url, const std::vector<std::pair<std::string, std::string>>& parameters) {
  std::string result = url;
  for (const auto& [name, value] : parameters) {
    if (query_has(url, name)) continue;
    // '?' begins a query when there is none yet; later additions use '&'.
    result += (result.find('?') == std::string::npos ? "?" : "&") + name + "=" + value;
  }
  return result;
}

}  // namespace pixhoard::v2
