#pragma once
// The position of the transfer progress bar for a body of `content_length`
// bytes (-1 or 0 when unknown) after `count` bytes: count / length * 100 in
// floating point, truncated toward zero, kept within the bar's range 0..100.

#include <cstdint>

int progress_position(std::int64_t count, std::int64_t content_length);
