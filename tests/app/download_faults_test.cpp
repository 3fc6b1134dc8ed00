// Faults during a download job, as one table: each ends the job cleanly, tells
// the user, leaves no broken file and no hidden part file, keeps a file that was
// being overwritten, returns the window to idle, and lets the next job succeed.

#include <QSettings>
#include <sys/stat.h>

#include <functional>
#include <set>

#include "../download/lowered_rights.h"
#include "download_fixture.h"

namespace app_test {
namespace {

using pixhoard::fake::Behaviour;

Behaviour refusal(int code, const std::string& message) {
  Behaviour behaviour;
  behaviour.body = pixhoard::fake::fail_reply(code, message);
  return behaviour;
}

Behaviour fault(Behaviour::Kind kind, int status, std::string body, std::size_t cut = 0,
                std::chrono::milliseconds stall = {}) {
  Behaviour behaviour;
  behaviour.kind = kind;
  behaviour.status = status;
  behaviour.body = std::move(body);
  behaviour.cut_after = cut;
  behaviour.stall = stall;
  behaviour.headers = {{"Content-Type", "image/jpeg"}};
  return behaviour;
}

class DownloadFaultTest : public DownloadTest {
 protected:
  fs::path album() const { return out / kParis; }

  // What the job may leave in the album folder: whole files as served, or the
  // old file where one was kept; never anything else.
  void expect_only_whole_files(const std::string& kept_old, const std::set<std::string>& extra = {}) {
    if (!fs::is_directory(album())) return;
    for (const std::string& name : names_in(album())) {
      bool known = extra.count(name) > 0;
      for (const auto& served : account.albums[0].images) {
        if (served.file_name != name) continue;
        known = true;
        const std::string content = file_text(album() / name);
        if (name == kept_old) {
          EXPECT_EQ(content, "old") << name;
        } else {
          EXPECT_EQ(content, served.data) << name;
        }
      }
      EXPECT_TRUE(known) << "a stray file: " << name;
    }
  }
};

TEST_F(DownloadFaultTest, EachFaultEndsTheJobCleanly) {
  using Kind = Behaviour::Kind;
  const std::string second = test_bytes(90'000, 2);  // the served bytes of 102-O.jpg
  const std::string second_path = "/photos/1234567/102-O.jpg";
  enum class Folder { Normal, IsAFile, ReadOnlyOutput, ReadOnlyAlbum };
  const struct Row {
    const char* name;
    std::function<void(pixhoard::fake::FakeService&)> arrange;
    Folder folder;
    bool old_file;       // 102-O.jpg exists with "old" and overwrite is ticked
    std::string failed;  // "(image ... of album ...)" of the stop message; empty: the job completes
    int folder_messages;
    std::string says = {};              // what the stop message names before `failed`
    QString last_image = {};            // a job that completes: lbl_downloading at its end
    std::set<std::string> planted = {};  // hidden files in the album folder before the job
    std::set<std::string> kept = {};     // those of them that must be left alone
    bool taken_during = false;          // 102-O.jpg appears while it is transferred
  } rows[] = {
      {"connection dropped mid-body",
       [&](auto& s) { s.on_path(second_path, fault(Kind::DropMidBody, 200, second, 40'000)); }, Folder::Normal,
       true, "(image 102 of album (Travel) Paris 2006 -1234567)", 0},
      {"body short of its Content-Length",
       [&](auto& s) { s.on_path(second_path, fault(Kind::ShortBody, 200, second, 40'000)); }, Folder::Normal, true,
       "(image 102 of album (Travel) Paris 2006 -1234567)", 0},
      {"404 for an image", [&](auto& s) { s.on_path(second_path, fault(Kind::Reply, 404, "Not Found")); },
       Folder::Normal, true, "(image 102 of album (Travel) Paris 2006 -1234567)", 0},
      {"500 for an image", [&](auto& s) { s.on_path(second_path, fault(Kind::Reply, 500, "Oops")); },
       Folder::Normal, true, "(image 102 of album (Travel) Paris 2006 -1234567)", 0},
      {"stalled image server",
       [&](auto& s) {
         s.on_path(second_path, fault(Kind::Stall, 200, second, 10'000, std::chrono::milliseconds(8'000)));
       },
       Folder::Normal, true, "(image 102 of album (Travel) Paris 2006 -1234567)", 0},
      {"malformed image list reply",
       [&](auto& s) {
         Behaviour page;
         page.body = "<html><body>Bad gateway</body></html>";
         page.headers = {{"Content-Type", "text/html"}};
         s.on_method("smugmug.images.get", page);
       },
       Folder::Normal, true, "(image list of album (Travel) Paris 2006 -1234567)", 0},
      {"image list refused", [](auto& s) { s.on_method("smugmug.images.get", refusal(3, "invalid session")); },
       Folder::Normal, true, "(image list of album (Travel) Paris 2006 -1234567)", 0,
       "the service refused the image list: invalid session (code 3)"},
      {"image URLs refused", [](auto& s) { s.on_method("smugmug.images.getURLs", refusal(3, "invalid session")); },
       Folder::Normal, true, "(image 101 of album (Travel) Paris 2006 -1234567)", 0,
       "the service refused the image's URLs: invalid session (code 3)"},
      {"image URLs answered with the empty-set code",
       [](auto& s) { s.on_method("smugmug.images.getURLs", refusal(15, "empty set")); }, Folder::Normal, true,
       "(image 101 of album (Travel) Paris 2006 -1234567)", 0,
       "the service refused the image's URLs: empty set (code 15)"},
      {"image list answered with the empty-set code",
       [](auto& s) { s.on_method("smugmug.images.get", refusal(15, "empty set")); }, Folder::Normal, false, "", 0,
       "", QStringLiteral("Downloaded ")},
      {"the name taken while the file arrives",
       [&](auto& s) { s.hold_path(second_path, std::chrono::milliseconds(20'000)); }, Folder::Normal, false, "", 0,
       "", QStringLiteral("Downloaded ...\\(Travel) Paris 2006 -1234567\\103-O.jpg"), {}, {}, true},
      {"part files left by a run that was killed", [](auto&) {}, Folder::Normal, false, "", 0, "",
       QStringLiteral("Downloaded ...\\(Travel) Paris 2006 -1234567\\103-O.jpg"),
       {".102-O.jpg.pixhoard-part-k3j9x0a1", ".101-O.jpg.pixhoard-part-00000000", ".102-O.jpg.pixhoard-part-K3J9X0A1",
        ".102-O.jpg.pixhoard-part-k3j9x0a", ".102-O.jpg.pixhoard-part-k3j9x0a12", ".102-O.jpg.other-k3j9x0a1",
        ".104-O.jpg.pixhoard-part-k3j9x0a1"},
       {".102-O.jpg.pixhoard-part-K3J9X0A1", ".102-O.jpg.pixhoard-part-k3j9x0a", ".102-O.jpg.pixhoard-part-k3j9x0a12",
        ".102-O.jpg.other-k3j9x0a1", ".104-O.jpg.pixhoard-part-k3j9x0a1"}},
      {"album folder that cannot be created", [](auto&) {}, Folder::IsAFile, false, "", 3, "",
       QStringLiteral("Downloaded Error creating directory.")},
      {"read-only output folder", [](auto&) {}, Folder::ReadOnlyOutput, false, "", 3, "",
       QStringLiteral("Downloaded Error creating directory.")},
      {"read-only album folder", [](auto&) {}, Folder::ReadOnlyAlbum, true,
       "(image 101 of album (Travel) Paris 2006 -1234567)", 0},
  };

  open_window(std::chrono::milliseconds(1'000));
  select({kParis});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const auto& entry : fs::directory_iterator(out)) fs::remove_all(entry.path());
    // Each row starts a new archive on purpose: the folder's last one is forgotten.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Pixhoard"),
              QStringLiteral("Settings"))
        .remove(QStringLiteral("archives"));
    modal.calls.clear();
    service.clear_behaviours();
    service.clear_requests();
    row.arrange(service);
    if (row.folder == Folder::Normal || row.folder == Folder::ReadOnlyAlbum) fs::create_directory(album());
    if (row.old_file) put_file(album() / "102-O.jpg", "old");
    for (const std::string& name : row.planted) put_file(album() / name, "left behind");
    if (row.folder == Folder::IsAFile) put_file(album(), "a file");
    if (row.folder == Folder::ReadOnlyOutput) fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec);
    if (row.folder == Folder::ReadOnlyAlbum) fs::permissions(album(), fs::perms::owner_read | fs::perms::owner_exec);
    ui().check_overwrite->setChecked(row.old_file);
    {
      // The worker starts inside the click and keeps the rights it started with.
      download_test::LoweredRights lowered;
      if (row.folder == Folder::ReadOnlyOutput || row.folder == Folder::ReadOnlyAlbum) {
        ASSERT_TRUE(download_test::refuses_new_entries((row.folder == Folder::ReadOnlyOutput ? out : album()).string()));
      }
      ui().btn_fetch->click();
    }
    if (row.taken_during) {
      // Someone else stores the file while ours is on its way.
      ASSERT_TRUE(QTest::qWaitFor([&] { return !service.requests_for(second_path).empty(); }, 10'000));
      put_file(album() / "102-O.jpg", "old");
      service.release();
    }
    ASSERT_TRUE(wait_for_end());

    const std::vector<QString> messages = modal.texts("message");
    if (row.folder == Folder::ReadOnlyOutput) {
      // The archive's index cannot be made there: the window says so and
      // fetches nothing, rather than a run that records nothing.
      const std::vector<QString> errors = modal.texts("error");
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_TRUE(errors[0].contains(QStringLiteral("archive"))) << errors[0].toStdString();
      EXPECT_TRUE(messages.empty());
      EXPECT_TRUE(service.requests_for("/photos/1234567/101-O.jpg").empty());
      EXPECT_EQ(modal.calls.size(), 1u);
    } else if (row.failed.empty()) {
      const QString folder_message =
          QStringLiteral("Cannot create non-existent directory ") + QString::fromStdString(album().string());
      EXPECT_EQ(messages, std::vector<QString>(static_cast<std::size_t>(row.folder_messages), folder_message));
      EXPECT_EQ(ui().lbl_downloading->text(), row.last_image);
      EXPECT_EQ(ui().lbl_album->text(), QStringLiteral("All Albums downloaded"));
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Download stopped: "))) << messages[0].toStdString();
      EXPECT_TRUE(messages[0].endsWith(QString::fromStdString(" " + row.failed))) << messages[0].toStdString();
      if (!row.says.empty()) {
        EXPECT_EQ(messages[0].toStdString(), "Download stopped: " + row.says + " " + row.failed);
      }
      EXPECT_EQ(ui().lbl_album->text(), messages[0]);
      // Images after the failed one are not fetched.
      EXPECT_TRUE(service.requests_for("/photos/1234567/103-O.jpg").empty());
    }
    // A job that failed is told on the desktop too, once.
    const std::size_t notices = modal.texts("desktop_notice").size();
    if (!row.failed.empty()) {
      EXPECT_EQ(notices, 1u);
    }
    if (row.folder != Folder::ReadOnlyOutput) {
      EXPECT_EQ(modal.calls.size(), messages.size() + notices) << "nothing but the expected messages";
    }
    const bool kept_old = row.old_file || row.taken_during;
    expect_only_whole_files(kept_old ? "102-O.jpg" : "", row.kept);
    if (kept_old) {
      EXPECT_EQ(file_text(album() / "102-O.jpg"), "old");
    }
    for (const std::string& name : row.planted) {
      EXPECT_EQ(fs::exists(album() / name), row.kept.count(name) > 0) << name;
    }
    for (const std::string& name : row.kept) fs::remove(album() / name);
    EXPECT_TRUE(idle());
    EXPECT_FALSE(window->download_worker() && !window->download_worker()->isFinished());

    // Once the fault is gone, the next job succeeds.
    fs::permissions(out, fs::perms::owner_all);
    if (fs::exists(album()) && !fs::is_directory(album())) fs::remove(album());
    if (fs::is_directory(album())) fs::permissions(album(), fs::perms::owner_all);
    service.clear_behaviours();
    service.clear_requests();
    modal.calls.clear();
    ui().check_overwrite->setChecked(true);
    ASSERT_TRUE(run_job());
    EXPECT_EQ(ui().lbl_album->text(), QStringLiteral("All Albums downloaded"));
    EXPECT_TRUE(modal.calls.empty());
    EXPECT_EQ(names_in(album()), (std::set<std::string>{"101-O.jpg", "102-O.jpg", "103-O.jpg"}));
    expect_only_whole_files("");
    EXPECT_TRUE(idle());
  }
}

}  // namespace
}  // namespace app_test
