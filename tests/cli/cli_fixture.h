#pragma once
// A fake service with one account of four albums, a temporary home with its
// settings folder and an output folder, and the environment that points the
// real pixhoard-cli at all of them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli_process.h"
#include "fake_service/fake_service.h"

namespace pixhoard::cli_test {

namespace fs = std::filesystem;

inline std::string image_bytes(int seed, std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 31 + seed * 7) & 0xff);
  return data;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every part file left anywhere below `root`.
inline std::vector<fs::path> part_files(const fs::path& root) {
  std::vector<fs::path> found;
  if (!fs::exists(root)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().filename().string().find("pixhoard-part") != std::string::npos) {
      found.push_back(entry.path());
    }
  }
  return found;
}

// `base` with each change applied: a value replaces, "" removes the variable.
inline std::map<std::string, std::string> changed_env(
    std::map<std::string, std::string> base, const std::map<std::string, std::string>& changes) {
  for (const auto& [name, value] : changes) {
    if (value.empty()) {
      base.erase(name);
    } else {
      base[name] = value;
    }
  }
  return base;
}

class CliTest : public ::testing::Test {
 protected:
  static constexpr const char* kEmail = "cli@pixhoard.test";
  // Characters with a meaning in a query, so only a whole, encoded password logs in.
  static constexpr const char* kPassword = "pa ss&word=1#x+%";
  static constexpr const char* kApiKey = "CLIKEY0123456789abcdefghijklmnop";

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "pixhoard-cli-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    output_ = root_ / "out";
    fs::create_directories(root_ / "home");
    fs::create_directories(output_);
    service_.add_account(account());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The reply lists them out of the window's order on purpose.
  static fake::Account account() {
    fake::Account account{kEmail, kPassword, kApiKey, {}};
    account.albums.push_back({"42", "Beach - Day 2", std::string("Family"),
                              {{"4201", "4201-O.jpg", image_bytes(1, 250'000)},
                               {"4202", "4202-O.jpg", image_bytes(2, 3'000)}}});
    account.albums.push_back({"7", "Lisbon", std::string("Travel"),
                              {{"701", "701-O.jpg", image_bytes(3, 5'000)},
                               {"702", "702-O.jpg", image_bytes(4, 70'000)},
                               {"703", "703-O.jpg", image_bytes(5, 1)}}});
    account.albums.push_back({"15", "autumn", std::string("Travel"), {}});
    account.albums.push_back({"9", "Misc", std::nullopt, {{"901", "901-O.jpg", image_bytes(6, 900)}}});
    return account;
  }

  // The entries as the window lists them: sorted, upper case before lower.
  static std::vector<std::string> window_entries() {
    return {"() Misc -9", "(Family) Beach - Day 2 -42", "(Travel) Lisbon -7", "(Travel) autumn -15"};
  }

  const fake::Image& image(const std::string& album_id, const std::string& image_id) const {
    for (const fake::Album& album : account_.albums) {
      if (album.id != album_id) continue;
      for (const fake::Image& image : album.images) {
        if (image.id == image_id) return image;
      }
    }
    throw std::logic_error("no such image");
  }

  std::map<std::string, std::string> env() const {
    return {
        {"HOME", (root_ / "home").string()},
        {"XDG_CONFIG_HOME", (root_ / "home" / ".config").string()},
        {"PIXHOARD_API_HOST", service_.host()},
        {"PIXHOARD_HTTPS_PORT", std::to_string(service_.https_port())},
        {"PIXHOARD_HTTP_PORT", std::to_string(service_.http_port())},
        {"PIXHOARD_CA_FILE", service_.ca_file()},
        {"PIXHOARD_API_KEY", kApiKey},
        {"PIXHOARD_PASSWORD", kPassword},
    };
  }

  CliResult run(const std::vector<std::string>& args) const { return run_cli({args, env()}); }

  // "fetch -u <email> -o <output> <args...>"
  CliResult fetch(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"fetch", "-u", kEmail, "-o", output_.string()};
    all.insert(all.end(), args.begin(), args.end());
    return run(all);
  }

  // What the window would have saved.
  void save_settings(const std::string& user, const std::string& directory) const {
    const fs::path folder = root_ / "home" / ".config" / "Pixhoard";
    fs::create_directories(folder);
    std::ofstream(folder / "Settings.conf") << "[General]\nusername=" << user
                                            << "\ndirectory=" << directory << "\n";
  }

  std::size_t count_requests(const std::string& method_or_path) const {
    return service_.requests_for(method_or_path).size();
  }

  std::size_t file_transfers() const {
    std::size_t count = 0;
    for (const fake::RecordedRequest& request : service_.requests()) {
      if (request.path.rfind("/photos/", 0) == 0) ++count;
    }
    return count;
  }

  fs::path album_folder(const std::string& entry) const { return output_ / entry; }

  fake::FakeService service_;
  const fake::Account account_ = account();
  fs::path root_;
  fs::path output_;
};

}  // namespace pixhoard::cli_test
