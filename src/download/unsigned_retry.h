#pragma once
// A signed download the file host refuses (401 or 403) goes once more without
// its signature: a public file needs none, and how the host treats one on a
// public file is not known. A private file then fails with the host's reason.

#include <string>

#include "net/http_client.h"

namespace pixhoard {

// Whether `error` refused a request that carried an Authorization header; if
// so, the header is taken out of `options` for the next try.
bool drop_refused_signature(const HttpError& error, RequestOptions& options);

// A refusal in the host's words: "The service refused the file (403): <its
// message>", or the status line when the body says nothing readable.
std::string refused_file_text(const HttpError& error);

}  // namespace pixhoard
