#pragma once
// What the download job tests share: an account whose albums list in another
// order than the window sorts them, a fresh output folder, and a logged-in
// window to press Fetch and Cancel on.

#include <QListWidget>
#include <QProgressBar>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "app/download_thread.h"
#include "window_fixture.h"

namespace app_test {

namespace fs = std::filesystem;

inline std::string test_bytes(std::size_t size, unsigned seed) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 31 + seed * 101 + i / 253) & 0xff);
  return data;
}

inline std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void put_file(const fs::path& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// Every name in a folder, hidden ones included, but the archive index's
// folder, which every job that writes keeps in the output folder.
inline std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename() != ".pixhoard") names.insert(entry.path().filename().string());
  }
  return names;
}

class DownloadTest : public WindowTest {
 protected:
  // Listed by the service in this order; the window shows beach, empty, paris.
  static constexpr const char* kParis = "(Travel) Paris 2006 -1234567";
  static constexpr const char* kBeach = "(Family) Beach - Day 2 -42";
  static constexpr const char* kEmpty = "(Travel) Empty -5";

  void SetUp() override {
    WindowTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "pixhoard-download-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    out = pattern;
    account.albums = {
        {"1234567", "Paris 2006", std::string("Travel"),
         {{"101", "101-O.jpg", test_bytes(120'000, 1)},
          {"102", "102-O.jpg", test_bytes(90'000, 2)},
          {"103", "103-O.jpg", test_bytes(70'001, 3)}}},
        {"5", "Empty", std::string("Travel"), {}},
        {"42", "Beach - Day 2", std::string("Family"),
         {{"201", "201-O.jpg", test_bytes(50'000, 4)}, {"202", "202-O.png", test_bytes(3, 5)}}},
    };
    service.add_account(account);
  }

  void TearDown() override {
    if (window) window->wait_for_download_to_end();
    // A finished worker deletes itself through the event loop: let it go now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WindowTest::TearDown();
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
      if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    }
    fs::remove_all(out);
  }

  // A window logged in to the fake, with the output folder set.
  void open_window(std::chrono::milliseconds stall_limit = std::chrono::milliseconds(10'000)) {
    pixhoard::ServiceConfig config = config_for(service);
    config.limits.stall = stall_limit;
    make_window(config);
    ui().edt_directory->setText(QString::fromStdString(out.string()));
    ui().edit_username->setText(QString::fromStdString(account.email));
    ui().edit_password->setText(QString::fromStdString(account.password));
    click_login();
    ASSERT_EQ(ui().lst_albums->count(), 3);
    service.clear_requests();
  }

  void select(std::initializer_list<const char*> entries) {
    ui().lst_albums->clearSelection();
    for (const char* entry : entries) {
      const auto found = ui().lst_albums->findItems(QString::fromUtf8(entry), Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1) << entry;
      found.front()->setSelected(true);
    }
  }

  // Presses Fetch and waits for the job to end: downloading cleared by the
  // worker's last routine and the worker's thread finished.
  bool run_job(std::chrono::milliseconds timeout = std::chrono::milliseconds(30'000)) {
    ui().btn_fetch->click();
    return wait_for_end(timeout);
  }

  bool wait_for_end(std::chrono::milliseconds timeout = std::chrono::milliseconds(30'000)) {
    return QTest::qWaitFor(
        [&] {
          const QPointer<DownloadThread> worker = window->download_worker();
          return !probe().downloading() && (!worker || worker->isFinished());
        },
        static_cast<int>(timeout.count()));
  }

  bool idle() {
    return !ui().btn_cancel->isEnabled() && ui().lst_albums->isEnabled() && ui().btn_login->isEnabled() &&
           ui().btn_fetch->isEnabled() && ui().btn_directory->isEnabled() && ui().check_ssl->isEnabled() &&
           ui().check_overwrite->isEnabled() && !probe().downloading();
  }

  const pixhoard::fake::Image& image(std::size_t album, std::size_t index) const {
    return account.albums[album].images[index];
  }
  fs::path stored(const char* entry, std::size_t album, std::size_t index) const {
    return out / entry / image(album, index).file_name;
  }

  // Paths on the fake's plain side, as the store requests them.
  std::string photo_path(std::size_t album, std::size_t index) const {
    return "/photos/" + account.albums[album].id + "/" + image(album, index).file_name;
  }

  pixhoard::fake::Account account{"downloader@example.org", "pw", kApiKey, {}};
  pixhoard::fake::FakeService service;
  fs::path out;
};

}  // namespace app_test
