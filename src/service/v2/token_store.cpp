#include "service/v2/token_store.h"

#include <filesystem>
#include <map>

#include "service/v2/private_file.h"

namespace pixhoard::v2 {
namespace {

// A value may not hold a line break: it would make a line of its own.
void check_value(const std::string& value) {
  if (value.find_first_of("\r\n") != std::string::npos || value.empty()) {
    throw TokenStoreError("The token to store is not usable.");
  }
}

}  // namespace

// The file's lines as name=value; nothing when there is no file.
std::optional<std::map<std::string, std::string>> FileTokenStore::read_values() const {
  const std::optional<std::string> kept = read_private_file(path_);
  if (!kept) return std::nullopt;
  const std::string& text = *kept;
  std::map<std::string, std::string> values;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (const std::size_t equals = line.find('='); equals != std::string::npos) {
      values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    start = end + 1;
  }
  return values;
}

std::optional<AccessToken> FileTokenStore::load(const std::string& consumer_key) {
  std::optional<std::map<std::string, std::string>> read = read_values();
  if (!read) return std::nullopt;
  std::map<std::string, std::string>& values = *read;
  // A token belongs to the application key it was granted to.
  if (values["consumer_key"] != consumer_key) return std::nullopt;
  AccessToken token{values["oauth_token"], values["oauth_token_secret"]};
  if (token.token.empty() || token.secret.empty()) {
    throw TokenStoreError("The stored sign-in " + path_ + " is incomplete. Please sign in again.");
  }
  return token;
}

void FileTokenStore::save(const std::string& consumer_key, const AccessToken& token) {
  check_value(consumer_key);
  check_value(token.token);
  check_value(token.secret);
  const std::filesystem::path target(path_);
  std::error_code ec;
  if (target.has_parent_path()) {
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) {
      throw TokenStoreError("Cannot create the folder for the stored sign-in " +
                            target.parent_path().string() + ": " + ec.message());
    }
  }
  write_private_file(path_, "consumer_key=" + consumer_key + "\noauth_token=" + token.token +
                                "\noauth_token_secret=" + token.secret + "\n");
}

void FileTokenStore::erase(const std::string& consumer_key) {
  try {
    const std::optional<std::map<std::string, std::string>> values = read_values();
    if (!values) return;
    // The one file holds one key's entry: a save for a new key has replaced the old one's.
    const auto kept = values->find("consumer_key");
    if (kept != values->end() && kept->second != consumer_key) return;
  } catch (const TokenStoreError&) {
    // A file that cannot be trusted or read is no use to keep.
  }
  remove_private_file(path_);
}

}  // namespace pixhoard::v2
