#pragma once
// What a file's first bytes are. Linux asks libmagic, the reader every
// distribution keeps current; Windows has no build of it, and asks the shared
// MIME database's magic that Qt Core carries inside it (JPEG, PNG, HEIC, MP4,
// QuickTime, HTML, XML all told apart), so no second library and no database
// file ship with the program.

#include <string>

namespace pixhoard {

// The MIME type read in `bytes` ("image/jpeg"); "" when it cannot tell.
std::string content_type_of(const std::string& bytes);

}  // namespace pixhoard
