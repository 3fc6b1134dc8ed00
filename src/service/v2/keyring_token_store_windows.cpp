/*
 * Implements the keyring store's probe and its raw entry calls against the Credential Manager. It
 * uses generic credentials named "service/key", runs on the caller's thread and does not wait.
 * Failures other than a missing entry become a TokenStoreError carrying the system's message and
 * code, turned into text by error_text.
 */
#include <windows.h>
#include <wincred.h>

#include <vector>

#include "platform/wide_path.h"
#include "service/v2/keyring_token_store.h"

namespace pixhoard::v2 {
namespace {

constexpr const char* kProbeKey = "keyring-probe";

// An entry's name in the Credential Manager: "Pixhoard/access-token/<key>".
std::wstring target_of(const std::string& service, const std::string& key) {
  return wide_text(service + "/" + key);
}

std::string error_text(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD size = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // The system allocates the message, so it is freed once copied; size is its length without the
  // terminator.
  std::wstring message = size > 0 && text != nullptr ? std::wstring(text, size) : std::wstring();
  ::LocalFree(text);
  // The trailing period and line break are dropped so the code can follow the text, as "<message>
  // (Windows error N)".
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L'.')) {
    message.pop_back();
  }
  const std::string number = "Windows error " + std::to_string(error);
  return message.empty() ? number : utf8_text(message) + " (" + number + ")";
}

}  // namespace

bool KeyringTokenStore::available(std::string* why) {
  CREDENTIALW* credential = nullptr;
  // The probe reads an entry that normally does not exist. Whether it is found or not, the
  // Credential Manager has answered; only another error reports false.
  if (::CredReadW(target_of(service_, kProbeKey).c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
    ::CredFree(credential);
    return true;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_NOT_FOUND) return true;
  if (why) *why = error_text(error);
  return false;
}

std::optional<std::string> KeyringTokenStore::read_entry(const std::string& key) {
  CREDENTIALW* credential = nullptr;
  if (!::CredReadW(target_of(service_, key).c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_NOT_FOUND) return std::nullopt;
    throw TokenStoreError("Cannot read the sign-in from the Windows Credential Manager: " +
                          error_text(error));
  }
  // The data is copied out before the system's blob is zeroed and freed.
  std::string data(reinterpret_cast<const char*>(credential->CredentialBlob),
                   credential->CredentialBlobSize);
  ::SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
  ::CredFree(credential);
  return data;
}

void KeyringTokenStore::write_entry(const std::string& key, const std::string& data) {
  std::wstring target = target_of(service_, key);
  std::wstring user = wide_text(service_);
  // Mutable copies are needed because the credential takes non-const pointers; the blob copy is
  // zeroed after the write, whether or not it succeeded.
  std::vector<BYTE> blob(data.begin(), data.end());
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.UserName = user.data();
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
  credential.CredentialBlob = blob.data();
  // This computer's user only: a sign-in does not roam with the profile.
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  const BOOL written = ::CredWriteW(&credential, 0);
  // The error is read right after CredWriteW, before anything else runs.
  const DWORD error = ::GetLastError();
  ::SecureZeroMemory(blob.data(), blob.size());
  if (!written) {
    throw TokenStoreError("Cannot store the sign-in in the Windows Credential Manager: " +
                          error_text(error));
  }
}

void KeyringTokenStore::delete_entry(const std::string& key) {
  if (::CredDeleteW(target_of(service_, key).c_str(), CRED_TYPE_GENERIC, 0)) return;
  const DWORD error = ::GetLastError();
  // A missing entry counts as deleted, so erasing twice is not an error.
  if (error == ERROR_NOT_FOUND) return;
  throw TokenStoreError("Cannot delete the sign-in from the Windows Credential Manager: " +
                        error_text(error));
}

}  // namespace pixhoard::v2
