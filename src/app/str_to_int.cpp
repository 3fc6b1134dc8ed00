/*
 * Parses a signed 32-bit integer by hand: optional leading spaces and sign, then decimal or
 * "$"/"0x" hexadecimal digits, checking the range after every digit; str_to_int turns any refusal
 * into ConversionError.
 */
#include "app/str_to_int.h"

#include <optional>

namespace {

// -1 for a character that is no digit, or one too big for the base, such as 'a' in base 10.
int digit_value(QChar c, int base) {
  int value = -1;
  if (c >= u'0' && c <= u'9') value = c.unicode() - u'0';
  else if (c >= u'a' && c <= u'f') value = c.unicode() - u'a' + 10;
  else if (c >= u'A' && c <= u'F') value = c.unicode() - u'A' + 10;
  return value < base ? value : -1;
}

std::optional<std::int32_t> parse(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == u'$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  // An empty text, a lone sign or a bare "$" or "0x" has no digits and is refused.
  if (i == text.size()) return std::nullopt;
  // Decimal must fit the signed range; hexadecimal may use all 32 bits.
  const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = digit_value(text[i], base);
    if (digit < 0) return std::nullopt;
    value = value * base + static_cast<std::uint64_t>(digit);
    // Checking after each digit keeps value within 16 times the limit, far from 64-bit overflow.
    if (value > limit) return std::nullopt;
  }
  const auto bits = static_cast<std::uint32_t>(value);
  // Negation runs on the unsigned bits, so "-$1" gives -1 and "-$FFFFFFFF" gives 1.
  const auto result = static_cast<std::int32_t>(negative ? 0u - bits : bits);
  return result;
}

}  // namespace

std::int32_t str_to_int(const QString& text) {
  if (const auto value = parse(text)) return *value;
  throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
}
