#pragma once
// Drawn pictures for the demo's albums: no photo files ship with the program.

#include <cstdint>
#include <string>

namespace pixhoard::demo {

// A 1024x768 JPEG that differs per seed: a sky gradient, a sun, hills, some
// shapes and the caption. Needs a QGuiApplication (painting text); throws
// std::runtime_error when Qt cannot write JPEG.
std::string draw_jpeg(const std::string& caption, std::uint32_t seed);

}  // namespace pixhoard::demo
