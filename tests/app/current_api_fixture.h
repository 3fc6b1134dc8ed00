#pragma once
// The window on the service's current API against its local fake: a window of
// its own run with the token kept in the test's file, the user's answers on
// the sign-in page, and the album list and a job driven as a user would.

#include <sys/stat.h>

#include <QPointer>
#include <QUrlQuery>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include "fake_service_v2/approval_code.h"
#include "fake_service_v2/fake_service_v2.h"
#include "fake_service_v2/image_kinds.h"
#include "service/v2/token_store.h"
#include "window_fixture.h"

namespace app_test {

namespace fs = std::filesystem;
namespace fake_v2 = pixhoard::fake_v2;

inline constexpr const char* kAppKey = "window-app-key";
inline constexpr const char* kAppSecret = "window app secret";
inline const QString kStoreWarning = QStringLiteral("The sign-in is kept in a file only you may read.");

using fake_v2::image;

inline std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CurrentApiTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "pixhoard-window-v2-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "out");
    fake_v2::Image taken = image("Kt", "taken.jpg", "taken bytes");
    taken.date_time_original = "2019-05-03T14:22:10+02:00";
    taken.caption = "Taken on the quay";
    const fake_v2::Image hidden = fake_v2::private_image("Kp", "a(1) b.jpg", "private bytes");
    const fake_v2::Image no_original = fake_v2::unarchived_image("Kn", "hidden.jpg");
    fake_.set_account(
        {"nick",
         {{"Al1", "Paris", "/Travel/2019/Paris",
           {image("Kb", "twin.jpg", "second twin"), taken, hidden, image("Ka", "twin.jpg", "first twin")}},
          {"Al2", "Attic", "/Attic", {no_original}},
          {"Al3", "beach", "/beach", {}}}});
  }
  void TearDown() override {
    WindowTest::TearDown();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  pixhoard::ServiceConfig config() const {
    pixhoard::ServiceConfig config;
    config.api = pixhoard::ApiVersion::V2;
    const QUrl base(QString::fromStdString(fake_.base()));
    config.api_host = base.host().toStdString();
    config.https_port = base.port();
    config.ca_file = fake_.ca_file();
    config.api_key = kAppKey;
    config.api_secret = kAppSecret;
    config.limits.connect = std::chrono::milliseconds(5'000);
    config.limits.stall = std::chrono::milliseconds(10'000);
    return config;
  }

  // A window of its own run, as a later start of the program: its token store
  // is the test's file.
  void open_window() {
    window.reset();
    make_window(config());
    const std::string path = token_file().string();
    probe().choose_token_store([path] {
      return pixhoard::v2::ChosenTokenStore{std::make_unique<pixhoard::v2::FileTokenStore>(path),
                                            kStoreWarning.toStdString()};
    });
    ui().edt_directory->setText(QString::fromStdString((root_ / "out").string()));
  }

  fs::path token_file() const { return root_ / "config" / "access-token"; }

  // What the user reads on the service's page: the code, fetched as a browser would.
  std::optional<QString> code_on(const QUrl& page) const {
    return QString::fromStdString(
        fake_v2::code_on_approval_page(page.toString().toStdString(), fake_.ca_file()));
  }
  // The browser opens the page, and the user types what `answer` makes of it.
  void answer_sign_in(std::function<std::optional<QString>(const QUrl&)> answer) {
    modal.open_url_answers.push_back(true);
    modal.sign_in_answers.push_back(std::move(answer));
  }
  // The user types the code the page shows.
  void answer_with_the_code() {
    answer_sign_in([this](const QUrl& page) { return code_on(page); });
  }

  std::vector<std::string> listed() const {
    std::vector<std::string> lines;
    for (int row = 0; row < ui().lst_albums->count(); ++row) {
      lines.push_back(ui().lst_albums->item(row)->text().toStdString());
    }
    return lines;
  }

  void select(const QString& entry) {
    for (int row = 0; row < ui().lst_albums->count(); ++row) {
      ui().lst_albums->item(row)->setSelected(ui().lst_albums->item(row)->text() == entry);
    }
  }
  bool run_job() {
    ui().btn_fetch->click();
    return QTest::qWaitFor(
        [&] {
          const QPointer<DownloadThread> worker = window->download_worker();
          return !probe().downloading() && (!worker || worker->isFinished());
        },
        30'000);
  }

  fake_v2::FakeServiceV2 fake_{kAppKey, kAppSecret};
  fs::path root_;
};

// Sorted as the list sorts; an album at the account's top has an empty folder.
inline const std::vector<std::string> kEntries = {"() Attic -Al2", "() beach -Al3",
                                           "(Travel/2019) Paris -Al1"};

}  // namespace app_test
