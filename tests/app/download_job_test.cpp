// The download job through the real window: Fetch, the worker's reports, skip
// and overwrite, Cancel, and a close during a job.

#include <QTimer>

#include "download_fixture.h"

namespace app_test {
namespace {

// The exact texts the window shows in its message boxes and labels; the tests compare them whole,
// so any change of wording in the window must be matched here.
const QString kNoFolder = QStringLiteral("The specified directory does not exist.");
const QString kStillActive = QStringLiteral("Downloading is still active...");
const QString kNoAlbums = QStringLiteral("No albums to download !");
const QString kTerminated = QStringLiteral("Downloading has been terminated.");
const QString kFinished = QStringLiteral("All Albums downloaded");
const QString kCancelled = QStringLiteral("Downloading cancelled by user.");

QString text(const std::string& s) { return QString::fromStdString(s); }

TEST_F(DownloadTest, TwoAlbumsComplete) {
  open_window();
  // The selection order does not matter: the job follows the list's sorted order, which puts beach
  // first, then empty, then paris.
  select({kParis, kBeach, kEmpty});
  ASSERT_TRUE(run_job());

  // Albums go in the list's sorted order, not the service's.
  std::vector<std::string> album_order;
  // One images.get request is made per album, the empty one included, so its AlbumID params give
  // the order the job took: 42, 5, 1234567.
  for (const auto& request : service.requests_for("smugmug.images.get")) album_order.push_back(request.param("AlbumID"));
  EXPECT_EQ(album_order, (std::vector<std::string>{"42", "5", "1234567"}));
  // What the window recorded for the job must agree with what reached the service.
  EXPECT_EQ(probe().fetch_album_ids(), album_order);
  EXPECT_EQ(probe().fetch_album_titles(), (std::vector<std::string>{kBeach, kEmpty, kParis}));

  // One folder per album with images, named by its entry; the files as served.
  EXPECT_EQ(names_in(out), (std::set<std::string>{kParis, kBeach}));
  // names_in leaves out the archive index's folder, so only album folders and image files are
  // compared.
  EXPECT_EQ(names_in(out / kParis), (std::set<std::string>{"101-O.jpg", "102-O.jpg", "103-O.jpg"}));
  EXPECT_EQ(names_in(out / kBeach), (std::set<std::string>{"201-O.jpg", "202-O.png"}));
  // Album indexes follow the service's order, 0 for Paris and 2 for Beach, not the list's order.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(file_text(stored(kParis, 0, i)), image(0, i).data);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(file_text(stored(kBeach, 2, i)), image(2, i).data);

  EXPECT_EQ(ui().lbl_album->text(), kFinished);
  // The per-album labels and the bar show the last album handled, Paris, with all three of its
  // images.
  EXPECT_EQ(ui().lbl_currentimage->text(), QStringLiteral("Downloaded 3 out of 3 images for current album."));
  // The path label holds "...\", the album's entry, a backslash and the file name.
  EXPECT_EQ(ui().lbl_downloading->text(), QStringLiteral("Downloaded ...\\") + text(kParis) + QStringLiteral("\\103-O.jpg"));
  EXPECT_EQ(ui().pb_album->value(), 100);
  // The last image's path is longer than the label's designed width: shown whole.
  EXPECT_GE(ui().lbl_downloading->width(), ui().lbl_downloading->sizeHint().width());
  EXPECT_TRUE(idle());
  EXPECT_TRUE(modal.calls.empty());
  // Image URLs over the secure endpoint, files over the plain one.
  for (const auto& request : service.requests()) {
    // A target that starts with "/photos/" is a file transfer and must be plain; every other
    // request is an API call and must be secure.
    EXPECT_EQ(request.scheme, request.path.rfind("/photos/", 0) == 0 ? "http" : "https") << request.target;
  }
}

TEST_F(DownloadTest, AlbumWithoutImagesShowsAFullBar) {
  open_window();
  select({kEmpty});
  ASSERT_TRUE(run_job());
  // With no images the count reads 0 of 0, yet the bar is still full, and the path label keeps
  // only its prefix.
  EXPECT_EQ(ui().lbl_currentimage->text(), QStringLiteral("Downloaded 0 out of 0 images for current album."));
  EXPECT_EQ(ui().lbl_album->text(), kFinished);
  EXPECT_EQ(ui().lbl_downloading->text(), QStringLiteral("Downloaded "));
  EXPECT_EQ(ui().pb_album->value(), 100);
  // An album without images gets no folder.
  EXPECT_TRUE(names_in(out).empty());
  EXPECT_TRUE(idle());
}

TEST_F(DownloadTest, RerunSkipsExistingFilesUnlessOverwriting) {
  open_window();
  select({kParis, kBeach});
  ASSERT_TRUE(run_job());
  put_file(stored(kParis, 0, 1), "changed here");
  service.clear_requests();

  ASSERT_TRUE(run_job());
  // Without overwrite, the URLs are still asked for all five images, three in Paris and two in
  // Beach, but no file is transferred.
  EXPECT_EQ(service.requests_for("smugmug.images.getURLs").size(), 5u);
  for (const auto& request : service.requests()) EXPECT_NE(request.scheme, "http") << request.target;
  EXPECT_EQ(file_text(stored(kParis, 0, 1)), "changed here");
  // The last image handled, 103-O.jpg, already exists, so its skip notice is the final text in the
  // label.
  EXPECT_EQ(ui().lbl_downloading->text(), QStringLiteral("Downloaded 103-O.jpg already exists. Skipping this file."));
  EXPECT_EQ(ui().lbl_album->text(), kFinished);

  service.clear_requests();
  ui().check_overwrite->setChecked(true);
  ASSERT_TRUE(run_job());
  EXPECT_EQ(file_text(stored(kParis, 0, 1)), image(0, 1).data);
  std::size_t transfers = 0;
  // With overwrite ticked, every image is transferred again over plain http, and the edited file
  // is replaced.
  for (const auto& request : service.requests()) transfers += request.scheme == "http";
  EXPECT_EQ(transfers, 5u);
  EXPECT_EQ(names_in(out / kParis), (std::set<std::string>{"101-O.jpg", "102-O.jpg", "103-O.jpg"}));
  EXPECT_TRUE(idle());
  EXPECT_TRUE(modal.calls.empty());
}

TEST_F(DownloadTest, FetchRefusesWithoutFolderOrSelection) {
  open_window();
  const struct {
    QString folder;
    bool select_album;
    QString message;
  } cases[] = {
      {QString(), true, kNoFolder},
      {text((out / "missing").string()), true, kNoFolder},
      {text((out / "file").string()), true, kNoFolder},
      {text(out.string()), false, kNoAlbums},
  };
  // The regular file must exist before the loop, or the third case would only test a missing path.
  put_file(out / "file", "not a folder");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.toStdString());
    modal.calls.clear();
    ui().lst_albums->clearSelection();
    if (c.select_album) select({kParis});
    ui().edt_directory->setText(c.folder);
    ui().btn_fetch->click();
    EXPECT_EQ(modal.texts("message"), std::vector<QString>{c.message});
    EXPECT_FALSE(probe().downloading());
    EXPECT_TRUE(idle());
  }
  // No case may start a job, record albums or send anything to the service.
  EXPECT_TRUE(probe().fetch_album_ids().empty());
  EXPECT_TRUE(probe().fetch_album_titles().empty());
  EXPECT_TRUE(service.requests().empty());
}

// A transfer that would take ten seconds: the stop must cut it short.
pixhoard::fake::Behaviour slow_body(const std::string& data) {
  pixhoard::fake::Behaviour behaviour;
  behaviour.kind = pixhoard::fake::Behaviour::Kind::Slow;
  behaviour.body = data;
  // At a tenth of the size per second, the whole body takes about ten seconds; 50,000 bytes go at
  // 5,000 per second.
  behaviour.bytes_per_second = data.size() / 10;
  behaviour.headers = {{"Content-Type", "image/jpeg"}};
  return behaviour;
}

// How long the job may take to end after Cancel or close: well short of the
// slow transfer's ten seconds, with room for a loaded machine.
constexpr auto kEndsSoon = std::chrono::milliseconds(3'000);

TEST_F(DownloadTest, CancelDuringATransferDropsItAndStartsNoOther) {
  open_window();
  select({kParis, kBeach});
  // photo_path(2, 0) is 201-O.jpg in Beach, the first image of the first album in list order.
  service.on_path(photo_path(2, 0), slow_body(image(2, 0).data));
  ui().btn_fetch->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.requests_for(photo_path(2, 0)).size() == 1; }, 10'000));

  ui().btn_cancel->click();
  // Cancel answers at once, but downloading stays set until the worker ends; Fetch is enabled
  // again and the window no longer holds the thread.
  EXPECT_EQ(modal.texts("message"), std::vector<QString>{kTerminated});
  EXPECT_TRUE(probe().downloading());
  EXPECT_TRUE(ui().btn_fetch->isEnabled());
  EXPECT_FALSE(ui().btn_cancel->isEnabled());
  EXPECT_FALSE(probe().download_thread());
  // Until the worker has ended: the folder test first, then the job test.
  const QString folder = ui().edt_directory->text();
  // Pressing Fetch before the worker ends checks the folder first, so a missing folder gives
  // kNoFolder; a valid folder then gives kStillActive.
  ui().edt_directory->setText(text((out / "missing").string()));
  ui().btn_fetch->click();
  ui().edt_directory->setText(folder);
  ui().btn_fetch->click();
  EXPECT_EQ(modal.texts("message"), (std::vector<QString>{kTerminated, kNoFolder, kStillActive}));

  ASSERT_TRUE(wait_for_end(kEndsSoon)) << "the transfer in flight was not dropped";
  // Nothing under the image's name, no part file, no further request.
  EXPECT_EQ(names_in(out), std::set<std::string>{kBeach});
  EXPECT_TRUE(names_in(out / kBeach).empty());
  // Only the image being transferred had its URLs fetched, and its transfer was the last request.
  EXPECT_EQ(service.requests_for("smugmug.images.getURLs").size(), 1u);
  EXPECT_EQ(service.requests().back().path, photo_path(2, 0));
  EXPECT_EQ(ui().lbl_album->text(), kCancelled);
  // The count stays at 0 of 2 because the dropped transfer is not counted.
  EXPECT_EQ(ui().lbl_currentimage->text(), QStringLiteral("Downloaded 0 out of 2 images for current album."));
  EXPECT_TRUE(idle());

  // Once the worker has gone, Fetch starts a new job.
  service.clear_behaviours();
  modal.calls.clear();
  ASSERT_TRUE(run_job());
  EXPECT_EQ(ui().lbl_album->text(), kFinished);
  EXPECT_EQ(names_in(out / kParis).size(), 3u);
  EXPECT_EQ(file_text(stored(kBeach, 2, 0)), image(2, 0).data);
  EXPECT_TRUE(modal.calls.empty());
}

TEST_F(DownloadTest, CancelDuringTheImageListFetchesNoImage) {
  open_window();
  select({kParis});
  const QString before = ui().lbl_currentimage->text();
  // The image list reply is held for twenty seconds, far longer than kEndsSoon, so the job can
  // only end in time by giving the request up.
  service.hold_method("smugmug.images.get", std::chrono::milliseconds(20'000));
  ui().btn_fetch->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.requests_for("smugmug.images.get").size() == 1; }, 10'000));
  ui().btn_cancel->click();
  // The request in flight is given up, not waited for.
  ASSERT_TRUE(wait_for_end(kEndsSoon));
  // Releases the held reply so the fake does not keep holding it after the job has ended.
  service.release();

  EXPECT_TRUE(service.requests_for("smugmug.images.getURLs").empty());
  EXPECT_TRUE(names_in(out).empty());
  // No image list arrived, so the image count label never changed.
  EXPECT_EQ(ui().lbl_currentimage->text(), before);
  EXPECT_EQ(ui().lbl_album->text(), kCancelled);
  EXPECT_EQ(modal.texts("message"), std::vector<QString>{kTerminated});
  EXPECT_TRUE(idle());
}

TEST_F(DownloadTest, ClosingDuringAJobDropsTheTransferThenLogsOut) {
  open_window();
  window->show();
  select({kParis});
  service.on_path(photo_path(0, 0), slow_body(image(0, 0).data));
  ui().btn_fetch->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.requests_for(photo_path(0, 0)).size() == 1; }, 10'000));
  const auto start = std::chrono::steady_clock::now();
  // close() must return quickly without waiting out the slow transfer.
  EXPECT_TRUE(window->close());
  EXPECT_LT(std::chrono::steady_clock::now() - start, kEndsSoon) << "the close waited for the transfer";

  EXPECT_FALSE(probe().downloading());
  EXPECT_TRUE(names_in(out / kParis).empty());
  EXPECT_EQ(ui().lbl_album->text(), kCancelled);
  const auto requests = service.requests();
  ASSERT_GE(requests.size(), 2u);
  // The logout comes straight after the dropped transfer; the only message shown is the logout
  // notice, not kTerminated.
  EXPECT_EQ(requests.back().param("method"), "smugmug.logout");
  EXPECT_EQ(requests[requests.size() - 2].path, photo_path(0, 0));
  EXPECT_EQ(modal.texts("message"), std::vector<QString>{QStringLiteral("Logged out of your smugmug account")});
}

TEST_F(DownloadTest, HostileNamesStayInsideTheOutputFolder) {
  account.albums[0].title = "a/b\\c";
  account.albums[2].title = "..";
  account.albums[2].category = std::string();
  // The changed titles only reach the service once the account is added again.
  service.add_account(account);
  // The list shows each album as "(category) title -id", with the title as served and an empty
  // category left as "()".
  const std::string slash_album = "(Travel) a/b\\c -1234567";
  const std::string dots_album = "() .. -42";
  // Image URLs whose last segment is ".." or empty store nothing.
  const std::string photos = service.http_base() + "/photos/42/";
  // One URL ends in ".." and the other ends in a slash, so neither has a file name to store under.
  service.set_original_url("201", photos + "..");
  service.set_original_url("202", photos);
  open_window();

  select({dots_album.c_str()});
  ASSERT_TRUE(run_job());
  // Neither Beach image can be stored, so not even the album's folder is made.
  EXPECT_TRUE(names_in(out).empty());
  EXPECT_EQ(ui().lbl_downloading->text(), QStringLiteral("Downloaded Image 202 has no usable file name. Skipping this file."));

  select({slash_album.c_str()});
  ASSERT_TRUE(run_job());
  // Each slash and backslash in the title becomes an underscore, keeping the folder directly
  // inside the output folder.
  EXPECT_EQ(names_in(out), std::set<std::string>{"(Travel) a_b_c -1234567"});
  EXPECT_EQ(names_in(out / "(Travel) a_b_c -1234567"), (std::set<std::string>{"101-O.jpg", "102-O.jpg", "103-O.jpg"}));
  EXPECT_EQ(ui().lbl_downloading->text(), QStringLiteral("Downloaded ...\\(Travel) a_b_c -1234567\\103-O.jpg"));
  EXPECT_EQ(ui().lbl_album->text(), kFinished);
  EXPECT_TRUE(modal.calls.empty());
  EXPECT_TRUE(idle());
}

}  // namespace
}  // namespace app_test
