#pragma once
// verify's lines for each file and sidecar it finds, as text or JSON, on
// standard output.

#include "archive/archive_verify.h"

namespace pixhoard::cli {

// "<result>: <path> (<detail>)", or one JSON object with "path".
void print_file_check(const FileCheck& check, bool json, const char* result);
// "sidecar <result>: <path> (<detail>)", or one JSON object with "sidecar".
void print_sidecar_finding(const SidecarFinding& finding, bool json, const char* result);

}  // namespace pixhoard::cli
