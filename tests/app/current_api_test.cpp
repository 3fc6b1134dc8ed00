// The window on the service's current API: no password but the service's own
// sign-in page, the token kept between runs, and a download through it.

#include <sqlite3.h>
#include <sys/stat.h>

#include <QUrlQuery>
#include <tuple>

#include "app/backup_overview.h"
#include "archive/archive_index.h"
#include "archive/archive_verify.h"
#include "fake_service_v2/approval_code.h"
#include "fake_service_v2/fake_service_v2.h"
#include "fake_service_v2/image_kinds.h"
#include "service/v2/token_store.h"
#include "current_api_fixture.h"

namespace app_test {
namespace {

// The password means nothing to the current API: the field says why it is
// off, and SSL cannot be turned off, also after a job.
TEST_F(CurrentApiTest, PasswordFieldAndSslBoxAreOffAndSayWhy) {
  make_window(offline_config());
  EXPECT_TRUE(ui().edit_password->isEnabled());
  EXPECT_TRUE(ui().check_ssl->isEnabled());

  open_window();
  EXPECT_FALSE(ui().edit_password->isEnabled());
  EXPECT_TRUE(ui().edit_password->toolTip().contains(QStringLiteral("No password is needed")))
      << ui().edit_password->toolTip().toStdString();
  EXPECT_FALSE(ui().check_ssl->isEnabled());
  EXPECT_TRUE(ui().edit_username->isEnabled());
  window->set_busy_controls();
  window->set_idle_controls();
  EXPECT_FALSE(ui().check_ssl->isEnabled());
  EXPECT_TRUE(ui().btn_login->isEnabled());
}

TEST_F(CurrentApiTest, FirstLoginSignsInThroughThePageAndALaterRunNeedsNoSignIn) {
  open_window();
  answer_with_the_code();
  click_login();

  ASSERT_EQ(modal.texts("open_url").size(), 1u);
  const QUrl page(modal.texts("open_url")[0]);
  EXPECT_EQ(page.path(), QStringLiteral("/services/oauth/1.0a/authorize"));
  EXPECT_EQ(QUrlQuery(page).queryItemValue(QStringLiteral("Access")), QStringLiteral("Full"));
  EXPECT_EQ(QUrlQuery(page).queryItemValue(QStringLiteral("Permissions")), QStringLiteral("Read"));
  EXPECT_EQ(modal.texts("ask_sign_in_code"), std::vector<QString>{page.toString()});
  // The file in place of a keyring is said once, when the token goes into it.
  EXPECT_EQ(modal.texts("message"), std::vector<QString>{kStoreWarning});
  EXPECT_EQ(listed(), kEntries);
  EXPECT_EQ(probe().album_ids().size(), 3u);

  struct stat status {};
  ASSERT_EQ(::stat(token_file().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600);
  // Never in the plain settings file.
  window->save_settings();
  const std::string settings = file_text(settings_file().toStdString());
  const auto kept = pixhoard::v2::FileTokenStore(token_file().string()).load(kAppKey);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(settings.find(kept->token), std::string::npos);
  EXPECT_EQ(settings.find(kept->secret), std::string::npos);

  // The next start of the program lists the albums with the kept token.
  modal.calls.clear();
  fake_.clear_requests();
  open_window();
  click_login();
  EXPECT_TRUE(modal.calls.empty());
  EXPECT_EQ(fake_.requests_to("/services/oauth"), 0u);
  EXPECT_EQ(listed(), kEntries);
  EXPECT_EQ(fake_.refused_signatures(), 0);
}

// A sign-in that goes wrong keeps nothing, and the next Login starts it again.
TEST_F(CurrentApiTest, WrongCodeOrCancelKeepsNoTokenAndLoginTriesAgain) {
  open_window();
  answer_sign_in([this](const QUrl& page) {
    const int code = code_on(page).value_or(QString()).toInt();
    return QStringLiteral("%1").arg((code + 1) % 1'000'000, 6, 10, QLatin1Char('0'));
  });
  click_login();
  ASSERT_EQ(modal.texts("message").size(), 1u);
  EXPECT_TRUE(modal.texts("message")[0].startsWith(QStringLiteral("Could not sign in: The service did not accept the code")))
      << modal.texts("message")[0].toStdString();
  EXPECT_FALSE(fs::exists(token_file()));
  EXPECT_TRUE(listed().empty());

  modal.calls.clear();
  answer_sign_in([](const QUrl&) { return std::nullopt; });
  click_login();
  EXPECT_TRUE(modal.texts("message").empty());
  EXPECT_FALSE(fs::exists(token_file()));
  EXPECT_EQ(fake_.requests_to("/api/v2"), 0u);

  answer_with_the_code();
  click_login();
  EXPECT_EQ(listed(), kEntries);
}

// A token the service no longer accepts is forgotten, with the reason; the
// user may sign in afresh at once, or later with the next Login.
TEST_F(CurrentApiTest, RefusedTokenIsForgottenAndASignInOffered) {
  pixhoard::v2::FileTokenStore(token_file().string()).save(kAppKey, {"revoked", "old secret"});
  open_window();
  modal.confirm_answers.push_back(false);
  click_login();
  ASSERT_EQ(modal.texts("confirm").size(), 1u);
  const QString asked = modal.texts("confirm")[0];
  EXPECT_TRUE(asked.contains(QStringLiteral("sign in again")) && asked.endsWith(QStringLiteral("Sign in now?")))
      << asked.toStdString();
  EXPECT_TRUE(modal.texts("ask_sign_in_code").empty());
  EXPECT_FALSE(pixhoard::v2::FileTokenStore(token_file().string()).load(kAppKey).has_value());
  EXPECT_TRUE(listed().empty());

  // The next Login signs in without asking.
  answer_with_the_code();
  click_login();
  EXPECT_EQ(listed(), kEntries);
  EXPECT_EQ(modal.texts("confirm").size(), 1u);

  // Refused again, and this time the user signs in at once.
  window.reset();
  pixhoard::v2::FileTokenStore(token_file().string()).save(kAppKey, {"revoked", "old secret"});
  modal.calls.clear();
  open_window();
  modal.confirm_answers.push_back(true);
  answer_with_the_code();
  click_login();
  EXPECT_EQ(modal.texts("confirm").size(), 1u);
  EXPECT_EQ(modal.texts("ask_sign_in_code").size(), 1u);
  EXPECT_EQ(listed(), kEntries);
  const auto kept = pixhoard::v2::FileTokenStore(token_file().string()).load(kAppKey);
  ASSERT_TRUE(kept.has_value());
  EXPECT_NE(kept->token, "revoked");
}

TEST_F(CurrentApiTest, RateLimitWaitIsShownAndTheLoginGoesOn) {
  const fake_v2::FakeServiceV2::Token token = fake_.grant_access();
  pixhoard::v2::FileTokenStore(token_file().string()).save(kAppKey, {token.token, token.secret});
  fake_.fail_next("/api/v2!authuser",
                  {429, "application/json", R"({"Code":429,"Message":"Too Many Requests"})", {{"Retry-After", "1"}}});
  open_window();
  click_login();
  EXPECT_EQ(ui().lbl_downloading->text(),
            QStringLiteral("The service asks to slow down: waiting 1 second before trying again."));
  EXPECT_EQ(listed(), kEntries);
  EXPECT_TRUE(modal.calls.empty());
}

// A job through the window: both same-named images kept, the private file
// fetched signed, the photo's own date on its file; a second run transfers
// nothing. An image without an original is told with its reason at the end.
TEST_F(CurrentApiTest, FetchKeepsEveryFileAndARerunTransfersNothing) {
  open_window();
  answer_with_the_code();
  click_login();
  ASSERT_EQ(listed(), kEntries);
  select(QStringLiteral("(Travel/2019) Paris -Al1"));
  ASSERT_TRUE(run_job());
  EXPECT_EQ(ui().lbl_album->text(), QStringLiteral("All Albums downloaded"));
  const fs::path album = root_ / "out" / "Travel/2019/Paris";
  ASSERT_TRUE(fs::is_directory(album)) << "folders: " << fs::directory_iterator(root_ / "out")->path();
  EXPECT_EQ(file_text(album / "twin.jpg"), "first twin");
  EXPECT_EQ(file_text(album / "twin (Kb).jpg"), "second twin");
  EXPECT_EQ(file_text(album / "a(1) b.jpg"), "private bytes");
  struct stat status {};
  ASSERT_EQ(::stat((album / "taken.jpg").c_str(), &status), 0);
  EXPECT_EQ(status.st_mtime, 1556886130);

  fake_.clear_requests();
  ASSERT_TRUE(run_job());
  EXPECT_EQ(ui().lbl_album->text(), QStringLiteral("All Albums downloaded"));
  EXPECT_EQ(fake_.requests_to("/files/"), 0u);
  // A clean run is quiet on the desktop.
  EXPECT_TRUE(modal.texts("desktop_notice").empty());

  modal.calls.clear();
  select(QStringLiteral("() Attic -Al2"));
  ASSERT_TRUE(run_job());
  EXPECT_TRUE(modal.texts("message").empty());
  // A failed image is told on the desktop once, with its reason and where to look.
  ASSERT_EQ(modal.texts("desktop_notice").size(), 1u);
  const QString notice = modal.texts("desktop_notice")[0];
  EXPECT_TRUE(notice.startsWith(QStringLiteral("Pixhoard: 1 image failed in the backup\n")))
      << notice.toStdString();
  EXPECT_TRUE(notice.contains(QStringLiteral("no original file")) &&
              notice.contains(QStringLiteral("pixhoard-cli status")))
      << notice.toStdString();
  ASSERT_EQ(modal.texts("job_report").size(), 1u);
  EXPECT_TRUE(modal.texts("job_report")[0].contains(QStringLiteral("no original file")))
      << modal.texts("job_report")[0].toStdString();
  EXPECT_FALSE(fs::exists(root_ / "out" / "Attic" / "hidden.jpg"));
  EXPECT_TRUE(ui().btn_fetch->isEnabled() && ui().btn_login->isEnabled() && !ui().btn_cancel->isEnabled());
  EXPECT_EQ(fake_.refused_signatures(), 0);
}

// Failed images in two albums: every other image is still fetched, and the end
// dialog gives the counts and each failure on a line of its own, named by its
// album or its file on the service, with its key and reason.
TEST_F(CurrentApiTest, AJobGoesPastFailedImagesAndTellsThemAtTheEnd) {
  fake_.set_account(
      {"nick",
       {{"Al1", "Paris", "/Travel/2019/Paris",
         {image("Ka", "a.jpg", "a bytes"), fake_v2::wrong_md5_image("Kw", "bad.jpg", "bad bytes"),
          image("Kc", "c.jpg", "c bytes"), image("Kd", "d.jpg", "d bytes"),
          image("Ke", "e.jpg", "e bytes")}},
        {"Al2", "Attic", "/Attic",
         {fake_v2::unarchived_image("Kn", "hidden.jpg"), image("Kf", "f.jpg", "f bytes")}}}});
  open_window();
  answer_with_the_code();
  click_login();
  ASSERT_EQ(listed(), (std::vector<std::string>{"() Attic -Al2", "(Travel/2019) Paris -Al1"}));
  modal.calls.clear();
  for (int row = 0; row < ui().lst_albums->count(); ++row) ui().lst_albums->item(row)->setSelected(true);
  ASSERT_TRUE(run_job());

  const fs::path paris = root_ / "out" / "Travel/2019/Paris";
  const fs::path attic = root_ / "out" / "Attic";
  for (const auto& [folder, name, bytes] :
       {std::tuple{paris, "a.jpg", "a bytes"}, std::tuple{paris, "c.jpg", "c bytes"},
        std::tuple{paris, "d.jpg", "d bytes"}, std::tuple{paris, "e.jpg", "e bytes"},
        std::tuple{attic, "f.jpg", "f bytes"}}) {
    EXPECT_EQ(file_text(folder / name), bytes) << name;
  }
  EXPECT_FALSE(fs::exists(paris / "bad.jpg"));
  EXPECT_FALSE(fs::exists(attic / "hidden.jpg"));

  // No box stopped the job; one dialog ends it, one notice tells the desktop.
  EXPECT_TRUE(modal.texts("message").empty());
  ASSERT_EQ(modal.texts("desktop_notice").size(), 1u);
  EXPECT_TRUE(modal.texts("desktop_notice")[0].startsWith(
      QStringLiteral("Pixhoard: 2 images failed in the backup\n")));
  ASSERT_EQ(modal.texts("job_report").size(), 1u);
  const QStringList report = modal.texts("job_report")[0].split(QLatin1Char('\n'));
  ASSERT_EQ(report.size(), 4) << report.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(report[0], QStringLiteral("Backup finished, 2 images failed"));
  EXPECT_EQ(report[1], QStringLiteral("2 albums of 2 done: 5 stored, 0 already there, 2 failed."));
  // In the job's order, the albums as the list showed them.
  EXPECT_TRUE(report[2].contains(QStringLiteral("Attic")) && report[2].contains(QStringLiteral("Kn")) &&
              report[2].contains(QStringLiteral("no original file")))
      << report[2].toStdString();
  EXPECT_TRUE(report[3].contains(QStringLiteral("Paris")) && report[3].contains(QStringLiteral("Kw")) &&
              report[3].contains(QStringLiteral("MD5")))
      << report[3].toStdString();

  // The album bar as the last album left it (the two albums' transfers run
  // side by side, so either may end last); the label says what failed.
  EXPECT_EQ(ui().lbl_album->text(), QStringLiteral("2 images failed"));
  const QString last_album = ui().lbl_currentimage->text();
  EXPECT_TRUE(last_album == QStringLiteral("Downloaded 5 out of 5 images for current album.") ||
              last_album == QStringLiteral("Downloaded 2 out of 2 images for current album."))
      << last_album.toStdString();
  EXPECT_EQ(ui().pb_album->value(), 100);
  EXPECT_TRUE(ui().btn_fetch->isEnabled() && !ui().btn_cancel->isEnabled());
  EXPECT_EQ(fake_.refused_signatures(), 0);

  // The overview shows the run and its failures from the index; trying them
  // again fetches their two albums in the window's own path.
  window->show_overview();
  const Ui::BackupOverview& overview = window->overview()->form();
  EXPECT_EQ(overview.list_failures->count(), 2);
  EXPECT_TRUE(overview.lbl_run_counts->text().startsWith(QStringLiteral("5 stored, 0 skipped, 2 failed")))
      << overview.lbl_run_counts->text().toStdString();
  EXPECT_TRUE(overview.lbl_run_end->text().startsWith(QStringLiteral("Finished at")));
  modal.calls.clear();
  fake_.clear_requests();
  overview.btn_retry_failed->click();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QPointer<DownloadThread> worker = window->download_worker();
        return !probe().downloading() && (!worker || worker->isFinished());
      },
      30'000));
  EXPECT_EQ(probe().fetch_album_ids(), (std::vector<std::string>{"Al2", "Al1"}));
  EXPECT_EQ(ui().lbl_album->text(), QStringLiteral("2 images failed"));
}

// Check backup reads every file again off the window's thread and finds a
// flipped byte; Repair fetches its album again and the file is whole.
TEST_F(CurrentApiTest, TheOverviewChecksTheBackupAndRepairsAFlippedByte) {
  open_window();
  answer_with_the_code();
  click_login();
  select(QStringLiteral("(Travel/2019) Paris -Al1"));
  ASSERT_TRUE(run_job());
  const fs::path twin = root_ / "out" / "Travel/2019/Paris" / "twin.jpg";
  {
    std::fstream file(twin, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(3);
    file.put('X');
  }
  window->show_overview();
  BackupOverview* overview = window->overview();
  const Ui::BackupOverview& form = overview->form();
  EXPECT_FALSE(form.btn_repair->isEnabled());
  form.btn_check->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !overview->busy(); }, 30'000));
  QCoreApplication::processEvents();
  ASSERT_EQ(form.list_problems->count(), 1) << form.lbl_check_result->text().toStdString();
  EXPECT_TRUE(form.list_problems->item(0)->text().startsWith(
      QStringLiteral("damaged: Travel/2019/Paris/twin.jpg")))
      << form.list_problems->item(0)->text().toStdString();
  EXPECT_TRUE(form.lbl_check_result->text().contains(QStringLiteral("0 missing, 1 damaged")))
      << form.lbl_check_result->text().toStdString();
  EXPECT_EQ(form.progress_check->value(), 100);
  // The index remembers the check, and the overview shows it as the last one.
  EXPECT_TRUE(form.lbl_last_check->text().contains(QStringLiteral("0 missing, 1 damaged")))
      << form.lbl_last_check->text().toStdString();
  ASSERT_TRUE(form.btn_repair->isEnabled());

  form.btn_repair->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !overview->busy(); }, 30'000));
  QCoreApplication::processEvents();
  EXPECT_EQ(file_text(twin), "first twin");
  ASSERT_EQ(form.list_problems->count(), 1);
  EXPECT_TRUE(form.list_problems->item(0)->text().startsWith(
      QStringLiteral("repaired: Travel/2019/Paris/twin.jpg")))
      << form.list_problems->item(0)->text().toStdString();
  // Nothing of the damaged copy is left aside, and the index holds the file whole.
  for (const auto& entry : fs::directory_iterator(root_ / "out" / ".pixhoard")) {
    EXPECT_EQ(entry.path().filename().string().rfind("repair-", 0), std::string::npos)
        << entry.path();
  }
  pixhoard::ArchiveIndex index((root_ / "out").string(), pixhoard::ArchiveIndex::Access::Read);
  EXPECT_TRUE(pixhoard::verify_archive(index).clean());
}

// The user name field shows whose account the sign-in reads, and cannot be
// typed into; the old API's saved user name stays as it was.
TEST_F(CurrentApiTest, TheUserNameFieldShowsTheSignedInAccount) {
  store_setting(QStringLiteral("username"), QStringLiteral("someone@example.org"));
  open_window();
  EXPECT_TRUE(ui().edit_username->isReadOnly());
  EXPECT_EQ(ui().edit_username->text(), QString());
  answer_with_the_code();
  click_login();
  ASSERT_EQ(listed(), kEntries);
  EXPECT_EQ(ui().edit_username->text(), QStringLiteral("nick"));

  ui().edt_directory->setText(QString::fromStdString((root_ / "elsewhere").string()));
  window->save_settings();
  EXPECT_EQ(stored_setting(QStringLiteral("username")).toString(), QStringLiteral("someone@example.org"));
  EXPECT_EQ(stored_setting(QStringLiteral("directory")).toString(),
            QString::fromStdString((root_ / "elsewhere").string()));

  // A sign-in the service no longer accepts names nobody.
  window.reset();
  pixhoard::v2::FileTokenStore(token_file().string()).save(kAppKey, {"revoked", "old secret"});
  open_window();
  modal.confirm_answers.push_back(false);
  click_login();
  EXPECT_EQ(ui().edit_username->text(), QString());
}

// The current API alone gives titles and captions: its check box takes the
// SSL box's place, and the choice outlives the window.
TEST_F(CurrentApiTest, TheSidecarBoxDecidesTheJobsSidecarsAndIsKept) {
  make_window(offline_config());
  EXPECT_TRUE(ui().check_sidecars->isHidden());
  EXPECT_FALSE(ui().check_ssl->isHidden());

  open_window();
  EXPECT_TRUE(ui().check_ssl->isHidden());
  EXPECT_FALSE(ui().check_sidecars->isHidden());
  EXPECT_TRUE(ui().check_sidecars->isChecked());
  window->set_busy_controls();
  EXPECT_FALSE(ui().check_sidecars->isEnabled());
  window->set_idle_controls();
  EXPECT_TRUE(ui().check_sidecars->isEnabled());

  answer_with_the_code();
  click_login();
  select(QStringLiteral("(Travel/2019) Paris -Al1"));
  ui().check_sidecars->click();
  ASSERT_TRUE(run_job());
  const fs::path album = root_ / "out" / "Travel/2019/Paris";
  ASSERT_TRUE(fs::exists(album / "taken.jpg"));
  EXPECT_FALSE(fs::exists(album / "taken.jpg.xmp"));
  EXPECT_EQ(stored_setting(QStringLiteral("sidecars")).toString(), QStringLiteral("off"));

  open_window();
  EXPECT_FALSE(ui().check_sidecars->isChecked());
  ui().check_sidecars->click();
  fs::create_directories(root_ / "other");
  ui().edt_directory->setText(QString::fromStdString((root_ / "other").string()));
  click_login();
  select(QStringLiteral("(Travel/2019) Paris -Al1"));
  ASSERT_TRUE(run_job());
  const fs::path other = root_ / "other" / "Travel/2019/Paris";
  EXPECT_NE(file_text(other / "taken.jpg.xmp").find("Taken on the quay"), std::string::npos);
  EXPECT_FALSE(fs::exists(other / "twin.jpg.xmp"));
  EXPECT_EQ(stored_setting(QStringLiteral("sidecars")).toString(), QStringLiteral("on"));
}

// The window keeps the output folder's archive index as the command line does:
// a rerun asks nothing of an unchanged album, and a folder another run holds
// is refused at Fetch with the reason, before any request.
TEST_F(CurrentApiTest, ARerunListsNoUnchangedAlbumAndAFolderInUseIsRefused) {
  open_window();
  answer_with_the_code();
  click_login();
  ASSERT_EQ(listed(), kEntries);
  select(QStringLiteral("(Travel/2019) Paris -Al1"));
  ASSERT_TRUE(run_job());
  EXPECT_TRUE(pixhoard::ArchiveIndex::exists((root_ / "out").string()));

  fake_.clear_requests();
  ASSERT_TRUE(run_job());
  EXPECT_EQ(ui().lbl_album->text(), QStringLiteral("All Albums downloaded"));
  EXPECT_EQ(fake_.requests_to("/api/v2/album/"), 0u);
  EXPECT_EQ(fake_.requests_to("/files/"), 0u);

  const pixhoard::ArchiveIndex other((root_ / "out").string(),
                                     pixhoard::ArchiveIndex::Access::Write);
  modal.calls.clear();
  fake_.clear_requests();
  ui().btn_fetch->click();
  ASSERT_EQ(modal.texts("message").size(), 1u);
  EXPECT_TRUE(modal.texts("message")[0].contains(
      QStringLiteral("Another Pixhoard run is using the output folder")))
      << modal.texts("message")[0].toStdString();
  EXPECT_FALSE(probe().downloading());
  EXPECT_TRUE(ui().btn_fetch->isEnabled());
  EXPECT_TRUE(fake_.requests().empty());
}

// The window meets the archive's troubles with the command line's words, in
// the window rather than its log: an index it cannot use stops the fetch, a
// damaged one is moved aside and told once, and a folder that held an archive
// and holds none now (a share not mounted) asks before a new one is started.
TEST_F(CurrentApiTest, TheArchivesTroublesAreToldInTheWindow) {
  open_window();
  answer_with_the_code();
  click_login();
  select(QStringLiteral("(Travel/2019) Paris -Al1"));
  ASSERT_TRUE(run_job());
  const fs::path out = root_ / "out";
  const fs::path index_file = out / ".pixhoard" / "index.db";
  const auto told = [this](const std::string& kind, const char* words) {
    std::size_t count = 0;
    for (const QString& text : modal.texts(kind)) count += text.contains(QLatin1String(words)) ? 1 : 0;
    return count;
  };

  std::ofstream(index_file, std::ios::binary | std::ios::trunc) << std::string(8192, 'x');
  modal.calls.clear();
  fake_.clear_requests();
  ASSERT_TRUE(run_job());
  EXPECT_EQ(told("message", "It has been moved aside to"), 1u);
  EXPECT_EQ(fake_.requests_to("/files/"), 0u) << "the stored photos were fetched again";
  EXPECT_FALSE(pixhoard::ArchiveIndex(out.string(), pixhoard::ArchiveIndex::Access::Read).images().empty());
  modal.calls.clear();
  ASSERT_TRUE(run_job());
  EXPECT_EQ(told("message", "moved aside"), 0u) << "told twice";

  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(index_file.c_str(), &db), SQLITE_OK);
    const std::string newer = "PRAGMA user_version=" + std::to_string(pixhoard::ArchiveIndex::kSchemaVersion + 1);
    ASSERT_EQ(sqlite3_exec(db, newer.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  modal.calls.clear();
  fake_.clear_requests();
  ui().btn_fetch->click();
  ASSERT_EQ(modal.texts("error").size(), 1u);
  try {
    pixhoard::ArchiveIndex(out.string(), pixhoard::ArchiveIndex::Access::Write);
    ADD_FAILURE() << "opened an index of a newer version";
  } catch (const pixhoard::ArchiveIndexError& e) {
    EXPECT_EQ(modal.texts("error")[0].toStdString(), e.what()) << "not the command line's words";
  }
  EXPECT_FALSE(probe().downloading());
  EXPECT_TRUE(fake_.requests().empty());

  for (const auto& entry : fs::directory_iterator(out)) fs::remove_all(entry.path());
  modal.calls.clear();
  modal.confirm_answers.push_back(false);
  ui().btn_fetch->click();
  ASSERT_EQ(modal.texts("confirm").size(), 1u);
  const std::string question = modal.texts("confirm")[0].toStdString();
  EXPECT_NE(question.find("\"" + out.string() + "\" held an archive at the last run"), std::string::npos) << question;
  EXPECT_NE(question.find("Start a new archive in this folder?"), std::string::npos) << question;
  EXPECT_TRUE(fs::is_empty(out));
  EXPECT_TRUE(fake_.requests().empty());

  modal.confirm_answers.push_back(true);
  ASSERT_TRUE(run_job());
  EXPECT_TRUE(pixhoard::ArchiveIndex::exists(out.string()));
  EXPECT_EQ(file_text(out / "Travel" / "2019" / "Paris" / "twin.jpg"), "first twin");
}

// A fetch with the box unticked, then one with it ticked into the same folder:
// the album, unchanged on the service, is listed once more for its sidecars,
// and no photo is fetched again; the fetch after that lists nothing.
TEST_F(CurrentApiTest, TickingTheSidecarBoxAgainWritesTheMissingSidecarsOnce) {
  open_window();
  answer_with_the_code();
  click_login();
  select(QStringLiteral("(Travel/2019) Paris -Al1"));
  ui().check_sidecars->click();
  ASSERT_FALSE(ui().check_sidecars->isChecked());
  ASSERT_TRUE(run_job());
  const fs::path album = root_ / "out" / "Travel/2019/Paris";
  ASSERT_TRUE(fs::exists(album / "taken.jpg"));
  EXPECT_FALSE(fs::exists(album / "taken.jpg.xmp"));

  ui().check_sidecars->click();
  fake_.clear_requests();
  ASSERT_TRUE(run_job());
  EXPECT_NE(file_text(album / "taken.jpg.xmp").find("Taken on the quay"), std::string::npos);
  EXPECT_GT(fake_.requests_to("/api/v2/album/Al1"), 0u);
  EXPECT_EQ(fake_.requests_to("/files/"), 0u);
  EXPECT_EQ(file_text(album / "taken.jpg"), "taken bytes");

  fake_.clear_requests();
  ASSERT_TRUE(run_job());
  EXPECT_EQ(fake_.requests_to("/api/v2/album/"), 0u);
  EXPECT_EQ(fake_.requests_to("/files/"), 0u);
}

// Two albums the owner named alike in one folder: the window settles their
// folders over the whole album list as the command line does, the later by
// AlbumKey gaining " (AlbumKey)", whichever of them the user picks.
TEST_F(CurrentApiTest, TwoAlbumsOfOneNameInOneFolderGoToTwoFolders) {
  fake_.set_account({"nick",
                     {{"Al7", "Paris", "/Travel/Paris-2", {image("K7", "late.jpg", "later album")}},
                      {"Al5", "Paris", "/Travel/Paris", {image("K5", "early.jpg", "earlier album")}}}});
  open_window();
  answer_with_the_code();
  click_login();
  const QString earlier = QStringLiteral("(Travel) Paris -Al5");
  const QString later = QStringLiteral("(Travel) Paris -Al7");
  ASSERT_EQ(listed(), (std::vector<std::string>{earlier.toStdString(), later.toStdString()}));
  const fs::path out = root_ / "out";

  // Picked alone, the later one still goes where it goes beside the other.
  select(later);
  ASSERT_TRUE(run_job());
  EXPECT_EQ(file_text(out / "Travel" / "Paris (Al7)" / "late.jpg"), "later album");
  EXPECT_FALSE(fs::exists(out / "Travel" / "Paris"));

  for (int row = 0; row < ui().lst_albums->count(); ++row) {
    ui().lst_albums->item(row)->setSelected(true);
  }
  fake_.clear_requests();
  modal.calls.clear();
  ASSERT_TRUE(run_job());
  EXPECT_EQ(ui().lbl_album->text(), QStringLiteral("All Albums downloaded"));
  ASSERT_EQ(modal.texts("job_report").size(), 1u);
  EXPECT_TRUE(modal.texts("job_report")[0].contains(
      QStringLiteral("2 albums of 2 done: 1 stored, 1 already there, 0 failed.")))
      << modal.texts("job_report")[0].toStdString();
  EXPECT_EQ(file_text(out / "Travel" / "Paris" / "early.jpg"), "earlier album");
  EXPECT_EQ(file_text(out / "Travel" / "Paris (Al7)" / "late.jpg"), "later album");
  EXPECT_FALSE(fs::exists(out / "Travel" / "Paris" / "late.jpg"));
  EXPECT_FALSE(fs::exists(out / "Travel" / "Paris (Al7)" / "early.jpg"));
  EXPECT_EQ(fake_.requests_to("/files/"), 1u) << "the later album's photo was fetched again";
  pixhoard::ArchiveIndex index(out.string(), pixhoard::ArchiveIndex::Access::Read);
  ASSERT_TRUE(index.album("Al5") && index.album("Al7"));
  EXPECT_EQ(index.album("Al5")->local_path, "Travel/Paris");
  EXPECT_EQ(index.album("Al7")->local_path, "Travel/Paris (Al7)");
}

}  // namespace
}  // namespace app_test
