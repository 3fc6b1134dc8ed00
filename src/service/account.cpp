/*
 * Zeroes passwords through a volatile pointer, so the writes are kept, before Credentials replaces
 * or destroys them.
 */
#include "service/account.h"

namespace pixhoard {

void wipe(std::string& secret) {
  volatile char* bytes = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = '\0';
  secret.clear();
}

Credentials& Credentials::operator=(Credentials&& other) noexcept {
  // The old password is wiped before the moved-in one takes its place.
  wipe(password);
  user = std::move(other.user);
  password = std::move(other.password);
  return *this;
}

Credentials::~Credentials() { wipe(password); }

}  // namespace pixhoard
