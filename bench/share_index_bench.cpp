// The archive index on a FUSE share (sshfs over a local sftp-server), kept
// two ways, for the same run's writes (albums of 100 images, a transaction an
// album, as a fetch records them):
// - on the share itself, as Pixhoard keeps it there: a rollback journal, the
//   database held exclusively for the run;
// - live on local disk in WAL mode, then copied whole onto the share at the
//   run's end with SQLite's backup API.
// Arguments: albums (default 200). Prints seconds for each and their ratio,
// the copy's size and time, and what one album's record costs on the share.

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "archive/archive_index.h"
#include "curl_loop.h"
#include "share_mounts.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::seconds_since;

void record_run(const fs::path& out, int albums) {
  fs::create_directories(out);
  pixhoard::ArchiveIndex index(out.string(), pixhoard::ArchiveIndex::Access::Write);
  index.set_account({"v2", "bench"});
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  for (int a = 0; a < albums; ++a) {
    pixhoard::ArchiveIndex::Transaction transaction(index);
    pixhoard::IndexedAlbum album;
    album.key = "A" + std::to_string(a);
    album.name = "Album " + std::to_string(a);
    album.local_path = album.name;
    album.listed_at = now;
    index.put_album(album);
    for (int n = 0; n < 100; ++n) {
      pixhoard::IndexedImage image;
      image.album_key = album.key;
      image.key = album.key + "-" + std::to_string(n);
      image.service_name = "IMG_" + std::to_string(n) + ".jpg";
      image.local_path = album.local_path + "/" + image.service_name;
      image.size = 1'000'000 + n;
      image.md5 = std::string(32, 'a');
      image.first_stored = now;
      image.last_seen = now;
      index.put_image(image);
    }
    transaction.commit();
  }
}

bool copy_database(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  sqlite3* source = nullptr;
  sqlite3* target = nullptr;
  bool copied = false;
  if (sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_open_v2(to.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
          SQLITE_OK) {
    if (sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main")) {
      copied = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
      copied = sqlite3_backup_finish(backup) == SQLITE_OK && copied;
    }
  }
  sqlite3_close(target);
  sqlite3_close(source);
  return copied;
}

}  // namespace

int main(int argc, char** argv) {
  const int albums = argc > 1 ? std::atoi(argv[1]) : 200;
  char pattern[] = "/tmp/pixhoard-share-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;
  int status = 0;
  fs::create_directories(root / "real");
  {
    archive_test::ShareMounts mounts(root / "real", root / "share", root / "second");
    if (!mounts.unavailable().empty()) {
      std::printf("skipped: %s\n", mounts.unavailable().c_str());
      fs::remove_all(root);
      return 0;
    }
    std::printf("the index of %d albums of 100 images, a transaction an album, on an sshfs share\n",
                albums);
    auto start = Clock::now();
    record_run(root / "share" / "on-share", albums);
    const double on_share = seconds_since(start);
    std::printf("  on the share, rollback journal, held exclusively  %7.2f s\n", on_share);
    std::fflush(stdout);

    start = Clock::now();
    record_run(root / "local", albums);
    const double live = seconds_since(start);
    const std::string live_index = pixhoard::ArchiveIndex::database_path((root / "local").string());
    const bool copied = copy_database(
        live_index, pixhoard::ArchiveIndex::database_path((root / "share" / "copied").string()));
    const double local_then_copy = seconds_since(start);
    if (!copied) {
      std::printf("  the copy onto the share failed\n");
      status = 1;
    }
    const double megabytes = static_cast<double>(fs::file_size(live_index)) / 1e6;
    std::printf("  live on local disk (WAL) %.2f s, then copied     %7.2f s in all\n", live,
                local_then_copy);
    std::printf("  the copy: %.1f MB, %.2f s, every run whatever it changed (and once more from the\n"
                "  share at its start); on the share a run pays %.1f ms for each album it records\n",
                megabytes, local_then_copy - live, on_share * 1000 / albums);
    std::printf("  on the share against local and copy: %.2fx the time\n", on_share / local_then_copy);
  }
  fs::remove_all(root);
  return status;
}
