#pragma once
// Text to a signed 32-bit integer with the platform's standard conversion rules:
// leading blanks skipped, an optional sign, decimal digits or hexadecimal after
// "$" or "0x"; nothing may follow the number.

#include <QString>
#include <cstdint>
#include <stdexcept>

class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws ConversionError "'<text>' is not a valid integer value".
std::int32_t str_to_int(const QString& text);
