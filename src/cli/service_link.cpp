/*
 * Wraps the service settings loader so a ConfigError surfaces as a usage error, and flattens
 * client error texts onto a single line.
 */
#include "cli/service_link.h"

#include "cli/exit_status.h"
#include "service/service_settings.h"

namespace pixhoard::cli {

ServiceConfig read_service_config() {
  try {
    return load_service_config();
  } catch (const ConfigError& e) {
    throw usage_error(e.what());
  }
}

std::string one_line(const std::string& text) {
  std::string line = text;
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return line;
}

}  // namespace pixhoard::cli
