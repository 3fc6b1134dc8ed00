#include "download/store_paths.h"

#include "download/store_names.h"

namespace pixhoard {

std::string stored_file_name(const std::string& service_name, const std::string& image_key) {
  return safe_component(service_name, image_key, ComponentKind::File);
}

}  // namespace pixhoard
