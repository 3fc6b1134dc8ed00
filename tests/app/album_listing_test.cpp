// Login on a thread of its own: the window keeps turning while a long album
// list is read and shows how far it got; Cancel and a close end the listing
// at once; the filter keeps the lines that hold its text; the entries name the
// owner's folders as the folders on disk are named.

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>
#include <set>

#include "current_api_fixture.h"

namespace app_test {
namespace {

using namespace std::chrono_literals;

// Far longer than a stop may take: a held page that is not given up shows.
constexpr auto kHold = 60s;
const QString kCancelled = QStringLiteral("Listing albums cancelled by user.");

class AlbumListingTest : public CurrentApiTest {
 protected:
  // A kept sign-in, so Login goes straight to the list.
  void keep_sign_in() {
    const fake_v2::FakeServiceV2::Token token = fake_.grant_access();
    pixhoard::v2::FileTokenStore(token_file().string()).save(kAppKey, {token.token, token.secret});
  }

  // `count` albums in ten folders, each folder named otherwise than its slug.
  void many_albums(int count) {
    fake_v2::Account account{"nick"};
    for (int f = 0; f < 10; ++f) {
      account.folders.push_back({"/Folder-" + std::to_string(f), "Folder " + std::to_string(f)});
    }
    for (int i = 0; i < count; ++i) {
      account.albums.push_back({"K" + std::to_string(i), "Album " + std::to_string(i),
                                "/Folder-" + std::to_string(i % 10) + "/Album-" + std::to_string(i)});
    }
    fake_.set_account(account);
  }

  bool idle() const {
    return ui().btn_login->isEnabled() && ui().lst_albums->isEnabled() &&
           ui().btn_fetch->isEnabled() && !ui().btn_cancel->isEnabled();
  }
  bool busy() const {
    return !ui().btn_login->isEnabled() && !ui().lst_albums->isEnabled() &&
           !ui().btn_fetch->isEnabled() &&
           !ui().btn_directory->isEnabled() && ui().btn_cancel->isEnabled();
  }
};

TEST_F(AlbumListingTest, TheWindowKeepsTurningAndShowsProgressWhileFifteenThousandAlbumsAreListed) {
  many_albums(15'000);
  fake_.set_page_size(250);
  fake_.set_reply_delay(20ms);
  keep_sign_in();
  open_window();

  // A timer far quicker than the list: it fires throughout, unless the
  // window's thread is held.
  int ticks = 0;
  std::set<QString> shown;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    shown.insert(ui().lbl_album->text());
  });
  timer.start();
  QElapsedTimer elapsed;
  elapsed.start();
  ui().btn_login->click();
  // Login has returned long before the list is read.
  EXPECT_EQ(ui().lst_albums->count(), 0);
  EXPECT_TRUE(busy());
  finish_login();
  const qint64 took = elapsed.elapsed();
  timer.stop();

  EXPECT_EQ(ui().lst_albums->count(), 15'000);
  EXPECT_EQ(probe().album_ids().size(), 15'000u);
  EXPECT_TRUE(modal.calls.empty());
  EXPECT_TRUE(idle());
  EXPECT_EQ(ui().lbl_album->text(), QStringLiteral("Albums listed: 15,000"));
  // Loosely: at least one tick in every half second of the listing.
  EXPECT_GE(ticks, 3);
  EXPECT_GE(ticks, took / 500) << took << " ms";
  // The list's progress was shown on the way, in thousands.
  const QRegularExpression partway(QStringLiteral("^Listing albums: ([0-9,]+) of 15,000$"));
  int partway_seen = 0;
  for (const QString& text : shown) {
    const QRegularExpressionMatch match = partway.match(text);
    if (!match.hasMatch()) continue;
    const int listed = QString(match.captured(1)).remove(QLatin1Char(',')).toInt();
    if (listed > 0 && listed < 15'000) ++partway_seen;
  }
  EXPECT_GE(partway_seen, 1) << shown.size() << " texts seen";
  // The entries name the folders as the owner does.
  EXPECT_EQ(ui().lst_albums->item(0)->text(), QStringLiteral("(Folder 0) Album 0 -K0"));
}

// A listing held at its second page: Cancel or a close gives up the request
// in flight, long before the page would come or the transfer would stall.
TEST_F(AlbumListingTest, CancelOrACloseEndsTheListingAtOnce) {
  enum class Stop { Cancel, Close };
  for (const Stop stop : {Stop::Cancel, Stop::Close}) {
    SCOPED_TRACE(stop == Stop::Cancel ? "Cancel" : "close");
    many_albums(1'000);
    fake_.set_page_size(100);
    keep_sign_in();
    open_window();
    window->show();
    fake_.hold_later_pages("/api/v2/user/nick!albums", kHold);
    modal.calls.clear();
    ui().btn_login->click();
    ASSERT_TRUE(wait_until([&] { return fake_.held() >= 1; }, 30s));
    ASSERT_TRUE(wait_until(
        [&] { return ui().lbl_album->text() == QStringLiteral("Listing albums: 100 of 1,000"); }));
    EXPECT_TRUE(busy());

    QElapsedTimer elapsed;
    elapsed.start();
    if (stop == Stop::Cancel) {
      ui().btn_cancel->click();
      EXPECT_FALSE(ui().btn_cancel->isEnabled());
      ASSERT_TRUE(wait_until([&] { return !probe().listing(); }, 5s));
    } else {
      EXPECT_TRUE(window->close());
      EXPECT_FALSE(probe().listing());
    }
    EXPECT_LT(elapsed.elapsed(), 5'000);
    fake_.release();

    // Nothing half read is shown, and nothing is told but what the user did.
    EXPECT_EQ(ui().lst_albums->count(), 0);
    EXPECT_TRUE(probe().album_ids().empty());
    EXPECT_TRUE(modal.calls.empty());
    if (stop == Stop::Close) continue;
    EXPECT_EQ(ui().lbl_album->text(), kCancelled);
    EXPECT_TRUE(idle());
    // The user goes on: the next Login lists the whole account.
    click_login();
    EXPECT_EQ(ui().lst_albums->count(), 1'000);
    EXPECT_TRUE(modal.calls.empty());
  }
}

// The old API's list is one reply: a close while it is awaited still ends
// at once, and the session the login opened is logged out as before.
TEST_F(AlbumListingTest, ACloseDuringTheOldApisListEndsItAndLogsOut) {
  pixhoard::fake::FakeService service;
  pixhoard::fake::Account account{"someone@example.org", "pw", kApiKey, {}};
  service.add_account(account);
  make_window(config_for(service));
  window->show();
  service.hold_method("smugmug.albums.get", kHold);
  ui().edit_username->setText(QString::fromStdString(account.email));
  ui().edit_password->setText(QString::fromStdString(account.password));
  ui().btn_login->click();
  // Polled, so the window serves the worker's calls meanwhile.
  ASSERT_TRUE(wait_until([&] { return service.wait_until_held(1ms); }, 30s));
  EXPECT_TRUE(busy());
  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_TRUE(window->close());
  EXPECT_LT(elapsed.elapsed(), 5'000);
  service.release();
  EXPECT_FALSE(probe().listing());
  EXPECT_EQ(modal.texts("message"),
            std::vector<QString>{QStringLiteral("Logged out of your smugmug account")});
  EXPECT_EQ(service.requests_for("smugmug.logout").size(), 1u);
  EXPECT_EQ(ui().lst_albums->count(), 0);
}

// Typed texts and the lines they keep, in the list's order. The entries show
// the owner's folder names, never the web address's slugs.
TEST_F(AlbumListingTest, TheFilterKeepsTheLinesThatHoldItsTextInAnyCase) {
  fake_.set_account({"nick",
                     {{"Al1", "Paris", "/Folder-0/Folder-150/Paris", {}},
                      {"Al2", "Attic", "/Attic", {}},
                      {"Al3", "beach", "/beach", {}}},
                     {{"/Folder-0", "Folder 0"}, {"/Folder-0/Folder-150", "Folder 150"}}});
  keep_sign_in();
  open_window();
  click_login();
  const std::vector<std::string> all = {"() Attic -Al2", "() beach -Al3",
                                        "(Folder 0/Folder 150) Paris -Al1"};
  ASSERT_EQ(listed(), all);
  const struct {
    const char* typed;
    std::vector<std::string> shown;
  } cases[] = {
      {"", all},
      {"paris", {"(Folder 0/Folder 150) Paris -Al1"}},
      {"PARIS", {"(Folder 0/Folder 150) Paris -Al1"}},
      {"folder 150", {"(Folder 0/Folder 150) Paris -Al1"}},
      {"Folder-150", {}},
      {"al2", {"() Attic -Al2"}},
      {"-al", all},
      {"a", all},
      {"ch -", {"() beach -Al3"}},
      {"zzz", {}},
      {"", all},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ui().edit_filter->setText(QString::fromUtf8(c.typed));
    std::vector<std::string> shown;
    for (int row = 0; row < ui().lst_albums->count(); ++row) {
      const QListWidgetItem* line = ui().lst_albums->item(row);
      if (!line->isHidden()) shown.push_back(line->text().toStdString());
    }
    EXPECT_EQ(shown, c.shown);
  }
  // The list gave up the field's height alone; the window kept its size.
  EXPECT_EQ(ui().edit_filter->geometry(), QRect(173, 24, 281, 21));
  EXPECT_EQ(ui().lst_albums->geometry(), QRect(173, 48, 281, 329));
  EXPECT_EQ(window->size(), QSize(462, 608));
}

// Fetch takes the selected lines the filter shows; hidden ones stay selected
// for when the filter is cleared.
TEST_F(AlbumListingTest, FetchTakesTheSelectedLinesThatAreShown) {
  keep_sign_in();
  open_window();
  click_login();
  ASSERT_EQ(listed(), kEntries);
  for (int row = 0; row < ui().lst_albums->count(); ++row) ui().lst_albums->item(row)->setSelected(true);
  ui().edit_filter->setText(QStringLiteral("PARIS"));
  ASSERT_TRUE(run_job());
  EXPECT_EQ(probe().fetch_album_ids(), std::vector<std::string>{"Al1"});
  EXPECT_TRUE(fs::is_directory(root_ / "out" / "Travel" / "2019" / "Paris"));
  EXPECT_FALSE(fs::exists(root_ / "out" / "Attic"));

  ui().edit_filter->clear();
  ASSERT_TRUE(run_job());
  EXPECT_EQ(probe().fetch_album_ids(), (std::vector<std::string>{"Al2", "Al3", "Al1"}));
}

// A new list keeps to the filter already typed.
TEST_F(AlbumListingTest, ANewListKeepsToTheTypedFilter) {
  keep_sign_in();
  open_window();
  ui().edit_filter->setText(QStringLiteral("beach"));
  click_login();
  ASSERT_EQ(listed(), kEntries);
  std::vector<std::string> shown;
  for (int row = 0; row < ui().lst_albums->count(); ++row) {
    if (!ui().lst_albums->item(row)->isHidden()) shown.push_back(listed()[row]);
  }
  EXPECT_EQ(shown, std::vector<std::string>{"() beach -Al3"});
}

}  // namespace
}  // namespace app_test
