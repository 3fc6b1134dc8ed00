/*
 * Answers ask_keyring from the Windows Credential Manager on the caller's own thread. Each request
 * becomes one call on a generic credential named from the service and the key, and each failure's
 * system error code becomes readable text for the log. A read copies the stored bytes out and
 * wipes the system's copy before freeing it, and a write wipes its own copy of the bytes. Deleting
 * an absent entry counts as done.
 */
#include <windows.h>
#include <wincred.h>

#include <vector>

#include "platform/wide_path.h"
#include "service/v2/keyring_thread.h"

// The Credential Manager answers at once from any thread, so no thread of its
// own is needed here and `wait` is never reached.
namespace pixhoard::v2 {
namespace {

// An entry's name in the Credential Manager: "Pixhoard/access-token/<key>".
std::wstring target_of(const QString& service, const QString& key) {
  return wide_text((service + QLatin1Char('/') + key).toStdString());
}

std::string error_text(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD size = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // The system allocates the message buffer, so it is released with LocalFree once copied; size
  // counts characters without the terminator.
  std::wstring message = size > 0 && text != nullptr ? std::wstring(text, size) : std::wstring();
  ::LocalFree(text);
  // System messages end in a period and a line break; stripping them lets the code follow the
  // text, so "Access is denied.\r\n" becomes "Access is denied (Windows error N)".
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L'.')) {
    message.pop_back();
  }
  const std::string number = "Windows error " + std::to_string(error);
  return message.empty() ? number : utf8_text(message) + " (" + number + ")";
}

KeyringAnswer refused(DWORD error) {
  KeyringAnswer answer;
  answer.outcome = KeyringOutcome::Refused;
  answer.detail = error_text(error);
  return answer;
}

KeyringAnswer read_entry(const std::wstring& target) {
  CREDENTIALW* credential = nullptr;
  if (!::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_NOT_FOUND) return {KeyringOutcome::NotFound, {}, {}};
    return refused(error);
  }
  KeyringAnswer answer;
  answer.outcome = KeyringOutcome::Done;
  // The bytes are copied out before the blob is zeroed and freed, so the answer outlives the
  // credential.
  answer.data = QByteArray(reinterpret_cast<const char*>(credential->CredentialBlob),
                           static_cast<qsizetype>(credential->CredentialBlobSize));
  ::SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
  ::CredFree(credential);
  return answer;
}

KeyringAnswer write_entry(std::wstring target, const QString& service, const QByteArray& data) {
  std::wstring user = wide_text(service.toStdString());
  // Mutable copies are needed because the credential's fields take non-const pointers; this is
  // also why the target is taken by value. The vector is zeroed once the call returns, whether or
  // not the write succeeded.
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
  // The error is read straight after the call, before anything else runs.
  const DWORD error = ::GetLastError();
  ::SecureZeroMemory(blob.data(), blob.size());
  if (!written) return refused(error);
  return {KeyringOutcome::Done, {}, {}};
}

KeyringAnswer delete_entry(const std::wstring& target) {
  if (::CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) return {KeyringOutcome::Done, {}, {}};
  const DWORD error = ::GetLastError();
  if (error == ERROR_NOT_FOUND) return {KeyringOutcome::Done, {}, {}};
  return refused(error);
}

}  // namespace

KeyringAnswer ask_keyring(KeyringRequest request, const QString& service, const QString& key,
                          const QByteArray& data, std::chrono::milliseconds) {
  const std::wstring target = target_of(service, key);
  switch (request) {
    case KeyringRequest::Read:
      return read_entry(target);
    case KeyringRequest::Write:
      return write_entry(target, service, data);
    case KeyringRequest::Delete:
      return delete_entry(target);
  }
  // Reached only with a value outside the enum; the default answer's outcome is NoAnswer.
  return {};
}

}  // namespace pixhoard::v2
