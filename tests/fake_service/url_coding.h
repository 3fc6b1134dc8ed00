#pragma once
// Percent-encoding as the service sees it: RFC 3986, where "+" is a plus sign,
// never a space.

#include <map>
#include <string>

namespace pixhoard::fake {

// Replaces each "%XX" by its byte; anything else, "+" included, stays as it is.
std::string percent_decode(const std::string& text);
// Encodes every byte outside the unreserved set, for one URL path segment.
std::string percent_encode(const std::string& text);
// "a=1&b=x%20y" -> {a: "1", b: "x y"}; names and values decoded.
std::multimap<std::string, std::string> parse_query(const std::string& query);

}  // namespace pixhoard::fake
