#include "download/sidecar_update.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "download/file_ops.h"
#include "download/part_file.h"
#include "metadata/sidecar_check.h"
#include "metadata/sidecar_origin.h"
#include "metadata/xmp_sidecar.h"

namespace pixhoard {
namespace {

std::pair<std::string, std::string> split_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

// False when `replace` is off and the name was taken meanwhile.
bool write_sidecar(const std::string& path, const std::string& content, bool replace,
                   bool durable, StaleParts* stale_parts) {
  const auto [folder, name] = split_path(path);
  PartFile::remove_stale(folder, name, stale_parts);
  PartFile part(folder, name);
  if (std::fwrite(content.data(), 1, content.size(), part.stream()) != content.size()) {
    throw std::runtime_error("Cannot write file \"" + part.path() + "\": " + std::strerror(errno));
  }
  return part.commit(path, replace, durable);
}

std::string kept_notice(const std::string& path, bool recorded) {
  if (!recorded) {
    return "The sidecar " + path +
           " is not one Pixhoard wrote and is kept as it is; the title, caption, keywords or "
           "place the service gives are not in it.";
  }
  return "The sidecar " + path +
         " was changed outside Pixhoard and is kept as it is; the title, caption, keywords or "
         "place changed on the service are not in it.";
}

}  // namespace

SidecarUpdate update_sidecar(const std::string& photo_path, const ImageMetadata& metadata,
                             const SidecarMemory& memory, bool durable,
                             StaleParts* stale_parts) {
  const std::string path = sidecar_path_for(photo_path);
  SidecarUpdate update;
  update.memory = memory;

  std::optional<std::string> current;
  bool readable = true;
  try {
    current = current_sidecar_hash(path);
  } catch (const std::runtime_error&) {
    // A folder, a link or an unreadable file under the name: someone else's.
    readable = false;
  }
  // With no record of what was written there, what it says decides: a killed
  // run or a lost index leaves sidecars of ours unrecorded. A record, though,
  // stands: an edit that kept our form is still the user's.
  const auto ours = [&] {
    if (!readable || !current) return false;
    if (memory.written) return current == memory.written;
    return written_by_pixhoard(path, metadata.image_key);
  };

  if (!worth_a_sidecar(metadata)) {
    // Nothing to keep any more: only a sidecar of our own goes.
    if (ours()) {
      const int error = file_ops::remove_file(path);
      if (error != 0 && error != ENOENT) {
        throw std::runtime_error("Cannot remove file \"" + path + "\": " + std::strerror(error));
      }
      update.action = SidecarUpdate::Action::Removed;
    }
    update.memory = {};
    return update;
  }

  const std::string content = xmp_packet(metadata);
  const std::string hash = sidecar_hash(content);
  const auto size = static_cast<std::int64_t>(content.size());
  if (readable && current == hash) {
    update.memory = {hash, std::nullopt};
    update.size = size;
    return update;
  }
  const bool replace = ours();
  if (readable && (!current || replace)) {
    if (write_sidecar(path, content, replace, durable, stale_parts)) {
      update.action = SidecarUpdate::Action::Written;
      update.memory = {hash, std::nullopt};
      update.size = size;
      return update;
    }
  }
  update.action = SidecarUpdate::Action::KeptEdited;
  // An edit of what the service still says needs no word; a change on the
  // service that the edited file now lacks does, once.
  if (memory.written == hash) {
    update.memory.told.reset();
    return update;
  }
  const SidecarNotice told{readable ? current.value_or("") : "", hash};
  if (memory.told != told) {
    update.notice = kept_notice(path, memory.written.has_value());
    update.memory.told = told;
  }
  return update;
}

}  // namespace pixhoard
