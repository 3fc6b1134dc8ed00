#pragma once
// exiv2's XMP toolkit is global state: it starts once, with a lock that keeps
// namespace registrations from several threads apart. Call this before any
// exiv2 work that reads or writes XMP (a photo's metadata included); it is
// cheap after the first call and safe from any thread.

#include <mutex>

namespace pixhoard {

void start_xmp_toolkit();

// Held while a packet is encoded or decoded: the toolkit's own objects are
// shared between threads.
std::mutex& xmp_packet_mutex();

}  // namespace pixhoard
