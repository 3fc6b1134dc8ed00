/*
 * Helps retry a refused signed download: one function strips Authorization headers after a 401 or
 * 403, and the other turns the host's JSON error body into a one-line message.
 */
#include "download/unsigned_retry.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <strings.h>

namespace pixhoard {
namespace {

bool is_authorization(const std::string& line) {
  static constexpr char kName[] = "authorization:";
  // The prefix match ignores case, so "AUTHORIZATION:" is dropped too; sizeof minus one leaves out
  // the terminating NUL.
  return ::strncasecmp(line.c_str(), kName, sizeof(kName) - 1) == 0;
}

}  // namespace

bool drop_refused_signature(const HttpError& error, RequestOptions& options) {
  if (error.status_code() != 401 && error.status_code() != 403) return false;
  auto& headers = options.headers;
  const auto kept = std::remove_if(headers.begin(), headers.end(), is_authorization);
  // With no Authorization header there is nothing to retry without, so false stops a second try.
  if (kept == headers.end()) return false;
  headers.erase(kept, headers.end());
  return true;
}

std::string refused_file_text(const HttpError& error) {
  const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(error.body())).object();
  const std::string message = body.value(QStringLiteral("Message")).toString().toStdString();
  // An absent message, or one with a line break, falls back to the error's own text, which keeps
  // the result on one line.
  if (message.empty() || message.find_first_of("\r\n") != std::string::npos) return error.what();
  return "The service refused the file (" + std::to_string(error.status_code()) + "): " + message;
}

}  // namespace pixhoard
