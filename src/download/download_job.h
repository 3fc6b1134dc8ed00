#pragma once
// What a download job was given when it started. The worker reads these copies
// and nothing of the window, so the window may change its own fields meanwhile.

#include <string>
#include <vector>

namespace pixhoard {

struct DownloadJob {
  std::vector<std::string> album_ids;
  std::vector<std::string> album_titles;  // the whole album list entries, same order
  std::string output_folder;
  bool overwrite = false;
  std::string base_url;  // the endpoint in force when the job started
  std::string session_id;
  std::string api_key;
};

}  // namespace pixhoard
