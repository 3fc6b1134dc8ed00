#pragma once
// A stand-in for systemctl (PIXHOARD_SYSTEMCTL points at it): a script that
// logs each call to "calls" beside itself and answers as a user manager
// would, unless a file "no-manager" is there. The real user's units are never
// touched.

#include <filesystem>
#include <fstream>

namespace pixhoard::test_support {

inline std::filesystem::path fake_systemctl(const std::filesystem::path& dir) {
  const std::filesystem::path script = dir / "systemctl";
  std::ofstream(script) << "#!/bin/sh\n"
                           "dir=$(dirname \"$0\")\n"
                           "echo \"$*\" >> \"$dir/calls\"\n"
                           "if [ \"$2\" = show-environment ] && [ -e \"$dir/no-manager\" ]; then\n"
                           "  echo 'Failed to connect to bus: No medium found'; exit 1\n"
                           "fi\n"
                           "exit 0\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}

}  // namespace pixhoard::test_support
