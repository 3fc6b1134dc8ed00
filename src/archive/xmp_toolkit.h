#pragma once
// exiv2's XMP toolkit is global state: it starts once, with a lock that keeps
// namespace registrations from several threads apart. Call this before any
// exiv2 work that reads or writes XMP (a photo's metadata included); it is
// cheap after the first call and safe from any thread.

namespace pixhoard {

void start_xmp_toolkit();

}  // namespace pixhoard
