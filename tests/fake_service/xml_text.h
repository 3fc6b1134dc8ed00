#pragma once
#include <string>

namespace pixhoard::fake {

// Escapes &, <, >, " and ' so that any text fits in element content or an
// attribute value.
std::string xml_escape(const std::string& text);

}  // namespace pixhoard::fake
