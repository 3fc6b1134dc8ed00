#pragma once
// A file's first bytes held to what the service says it is, before the file
// gets its name: a web page served as a photo, a still where the service says
// video, or a video where it says photo is refused. Types the platform's
// reader (content_type.h) does not know pass.

#include <stdexcept>
#include <string>

#include "download/content_type.h"
#include "service/image_source.h"

namespace pixhoard {

// The bytes are a still image where the service said video.
class StillForVideo : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Why the file at `path`, to be stored as `file_name`, is not what `kind`
// claims: "" when it is, or when nothing is claimed. StillForVideo is not
// thrown here; see check_content.
std::string content_problem(const std::string& path, const std::string& file_name,
                            MediaKind kind);

// Throws StillForVideo for a still where a video was claimed, std::runtime_error
// for any other mismatch; returns when the bytes fit the claim.
void check_content(const std::string& path, const std::string& file_name, MediaKind kind);

}  // namespace pixhoard
