/*
 * Adapts ServiceSession to the Account interface: sign-in runs only the login exchange, albums and
 * the image source come straight from the session, and the user name is kept here.
 */
#include "service/rest/rest_account.h"

#include "service/rest/service_session.h"

namespace pixhoard {

bool RestAccount::sign_in(SignInPrompt& prompt) {
  const Credentials credentials = prompt.credentials();
  session_.authenticate(credentials.user, credentials.password);
  user_ = credentials.user;
  return true;
}

std::vector<AlbumInfo> RestAccount::albums(const AlbumListProgress& progress) {
  std::vector<AlbumInfo> albums = session_.albums();
  if (progress) progress(albums.size(), albums.size());
  return albums;
}

std::unique_ptr<ImageSource> RestAccount::image_source(std::function<void(const std::string&)>,
                                                      int) {
  return session_.image_source();
}

bool RestAccount::logged_in() const { return session_.logged_in(); }

void RestAccount::log_out() {
  session_.logout();
  // Reached only when logout did not throw; the name is cleared only if the session is in fact
  // gone.
  if (!session_.logged_in()) user_.clear();
}

}  // namespace pixhoard
