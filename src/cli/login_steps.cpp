#include "cli/login_steps.h"

#include "cli/exit_status.h"
#include "cli/password_source.h"
#include "cli/saved_settings.h"

namespace pixhoard::cli {

std::string chosen_user(const CliOptions& options) {
  if (options.user) return *options.user;
  std::string saved = read_saved_settings().user;
  if (saved.empty()) throw usage_error("no user name: give -u USER (the window has saved none)");
  return saved;
}

std::string password_for(const CliOptions& options, const std::string& user) {
  return read_password({options.password_file, options.password_command, user});
}

void forget(std::string& secret) {
  volatile char* bytes = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = '\0';
  secret.clear();
}

std::vector<AlbumRef> log_in(ServiceLink& link, const CliOptions& options, const std::string& user) {
  std::string password = password_for(options, user);
  try {
    std::vector<AlbumRef> albums = link.login(user, password);
    forget(password);
    return albums;
  } catch (...) {
    forget(password);
    throw;
  }
}

}  // namespace pixhoard::cli
