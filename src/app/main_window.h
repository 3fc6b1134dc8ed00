#pragma once
// The main window: owner of all the program's state for the whole run (HTTP
// client, service session, album lists, download flag), all of it private.

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_run.h"
#include "net/http_client.h"
#include "service/account.h"
#include "service/account_factory.h"
#include "service/rest/service_session.h"
#include "service/service_config.h"
#include "service/service_settings.h"

namespace Ui {
class MainWindow;
}
class Modal;
class AboutWindow;
class BackupOverview;
class QFrame;
class QScrollArea;
namespace pixhoard {
class AlbumListThread;
class DownloadThread;
}
using pixhoard::DownloadThread;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  MainWindow(const pixhoard::ServiceConfig& config, Modal& modal, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The controls, built from main_window.ui. The pointers are fixed; what the
  // controls show may be driven through them, as a user would.
  const Ui::MainWindow& form() const { return *ui_; }

  Modal& modal() const { return modal_; }
  const pixhoard::ServiceConfig& config() const { return config_; }
  // The about window that show_about shows; created after this window.
  void set_about_window(AboutWindow* about);

  // The window keeps the form's 462x608 where the screen has room for it;
  // on a screen too small (a 1200-pixel-high one at 2x) it is shrunk to the
  // room and the form scrolls inside it (main_window_fit.cpp). Done at every
  // showing; `room` is the screen's free area less the window's frame.
  void fit_into(QSize room);
  QScrollArea* scroll_area() const { return scroll_; }

  // Control states (main_window.cpp).
  void set_idle_controls();
  void set_busy_controls();

  // Settings (main_window_settings.cpp).
  void save_settings();

  // What keeps the service's settings from being used, in words
  // (pixhoard::load_service_setup's `missing`); empty when nothing does. While
  // something is missing, Login offers to mend it instead of signing in
  // (main_window_mend.cpp).
  void set_missing_setting(const QString& missing);
  const QString& missing_setting() const { return missing_setting_; }
  // Says what is missing and offers to open Preferences, where it is mended;
  // false, saying nothing, when nothing is missing.
  bool offer_to_mend();

  // The endpoint, the session ID and every exchange with the service go
  // through the session; others may read it.
  const pixhoard::ServiceSession& session() const { return session_; }

  // Asks a running job to stop and returns once its worker has ended, serving
  // the worker's calls into this thread meanwhile; returns at once when none runs.
  void wait_for_download_to_end();
  // The backup overview (main_window_overview.cpp), made at its first showing.
  void show_overview();
  BackupOverview* overview() const;
  // Selects these albums in the list (signing in first when it is empty) and
  // fetches them as Fetch does.
  void fetch_again(const std::vector<std::string>& album_keys);

  // First start (main_window_first_start.cpp). Whether the service's key is
  // at hand; without it the window says what the service needs and where to
  // get it, and leads to Preferences.
  bool key_at_hand() const { return !config_.api_key.empty(); }
  // Preferences, from the window itself. Saved at a start without a key, the
  // new key is put to use at once: the window closes asking to be opened again
  // with the settings read afresh (reopen_requested).
  void open_preferences();
  bool reopen_requested() const { return reopen_requested_; }
  // Where Preferences keep the application secret (a test's own store).
  void set_secret_store(pixhoard::SecretStoreChooser choose) { choose_secret_store_ = std::move(choose); }

  // The last worker started, kept also after Cancel has let go of it, so that
  // a close can wait for it; null once it has been deleted.
  QPointer<DownloadThread> download_worker() const { return download_worker_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The window as the download worker's host (main_window_download.cpp).
  class WorkerHost;
  // The window as the listing worker's host (main_window_login.cpp).
  class ListHost;
  // The window as the backup overview's host (main_window_overview.cpp).
  class OverviewLink;
  // Tests read the window's state through this one class (tests/app).
  friend class WindowProbe;

  void load_settings();
  void connect_handlers();
  void set_job_controls(bool busy);
  void set_progress(int position);

  // Handlers that serve the window alone (main_window_handlers.cpp,
  // main_window_proxy.cpp, main_window_progress.cpp).
  void choose_directory();
  void set_proxy();
  void clear_proxy();
  void on_ssl_toggled();
  void show_about();
  // Runs on the thread that performs the transfer.
  void on_transfer_progress(std::int64_t count);

  // Login and album list (main_window_login.cpp): a worker signs in and
  // reads the list; the routines below run on this thread.
  void on_login_clicked();
  // Whether a listing worker runs.
  bool listing() const;
  // Asks the listing worker to stop; the window takes input again once it has ended.
  void stop_listing();
  // Asks a listing worker to stop and returns once it has ended, serving its
  // calls into this thread meanwhile; at once when none runs.
  void wait_for_listing_to_end();
  // Serves the window's events until the listing in progress has ended (a
  // repair signs in as Login does and needs its album list).
  void wait_for_listing();
  void listing_ended(bool stopped);
  void show_list_progress(std::size_t listed, std::optional<std::size_t> total);
  // After a listing: tells the lists the service served incomplete, and keeps
  // them for the run's record.
  void note_incomplete_lists();
  void clear_albums();
  // Adds a new list's albums, keeping their IDs in the reply's order.
  void show_albums(const std::vector<pixhoard::AlbumInfo>& albums);
  // Hides the lines that do not hold the filter's text, in any case.
  void apply_filter();
  // The current API's part (main_window_sign_in.cpp).
  bool current_api() const { return config_.api == pixhoard::ApiVersion::V2; }
  void show_current_api_controls();
  // The signed-in account's name in the user name field (current API).
  // Empty until the album list has shown that the sign-in works.
  void show_signed_in_user(const QString& name);
  // The sidecar choice in place of the SSL one, kept in the settings
  // (main_window_sidecars.cpp).
  void show_sidecar_choice();
  bool sidecars_chosen() const;
  // The account for the protocol in force.
  std::unique_ptr<pixhoard::Account> make_account();
  void show_rate_limit_wait(const std::string& text);
  // The note over the empty album list that leads a new user to Preferences.
  void show_first_start_note();
  // Whether the window may be opened again now: nothing runs that needs it.
  bool may_reopen() const;
  // The image source of a new job, for the protocol in force.
  std::unique_ptr<pixhoard::ImageSource> job_image_source();
  // The close sequence (main_window_close.cpp): logout, then save_settings;
  // whether the window may close.
  bool run_close_sequence();
  enum class CloseStep { Logout, Settings };
  void log_out_at_close();
  bool run_close_step(CloseStep step, void (MainWindow::*run)(), bool& closing_anyway);

  // Download job (main_window_download.cpp). The current API's window job
  // runs as many transfers as the command line's does by default.
  static constexpr int kCurrentApiTransfers = 4;
  void on_fetch_clicked();
  // How the job keeps the output folder's archive index.
  pixhoard::ArchiveRunOptions archive_options();
  void on_cancel_clicked();
  // The worker's reports, run on this thread while the worker waits.
  void report_progress(const DownloadThread& worker);
  void report_finished(std::size_t failed);
  void report_cancelled();
  void report_failed(const QString& text);

  const std::unique_ptr<Ui::MainWindow> ui_;
  // The form's controls lie on form_, which scrolls in scroll_ when the
  // screen is too small for it.
  QScrollArea* scroll_ = nullptr;
  QWidget* form_ = nullptr;
  // The HTTP client shared by the user-interface thread and the download worker.
  pixhoard::HttpClient http_client_;
  const pixhoard::ServiceConfig config_;
  Modal& modal_;
  QString missing_setting_;
  // The old API's endpoint and session, which the account logs in through.
  pixhoard::ServiceSession session_;
  // Where the current API keeps its sign-in, chosen at the first Login;
  // empty: the keyring, else the private file.
  pixhoard::SignInStoreChooser choose_token_store_;
  // Every exchange of the sign-in, the album list and the logout.
  const std::unique_ptr<pixhoard::Account> account_;

  // The album IDs in the service's order, as the last album list gave them.
  std::vector<std::string> album_ids_;
  // What the album list said of each album, by ID: the archive index compares it.
  std::map<std::string, pixhoard::AlbumRef> album_refs_;
  // The lists the album list was read from that came incomplete.
  std::vector<pixhoard::IncompleteList> incomplete_lists_;
  // The albums of the latest Fetch, in the list's order.
  std::vector<std::string> fetch_album_ids_;
  std::vector<std::string> fetch_album_titles_;
  // The sign-in and album list in progress; null once it has been deleted.
  QPointer<pixhoard::AlbumListThread> listing_worker_;
  // The job in progress, until it ends or Cancel lets go of it.
  QPointer<DownloadThread> download_thread_;
  QPointer<DownloadThread> download_worker_;
  std::atomic<bool> downloading_{false};

  // The close steps that failed at the latest close: failing again, each asks
  // whether to close anyway, so the window can always be closed.
  bool logout_failed_before_ = false;
  bool settings_failed_before_ = false;
  QPointer<AboutWindow> about_window_;
  std::unique_ptr<OverviewLink> overview_link_;
  QPointer<BackupOverview> overview_;
  // The first start's note; null once a key is at hand.
  QFrame* first_start_note_ = nullptr;
  pixhoard::SecretStoreChooser choose_secret_store_;
  bool reopen_requested_ = false;
  // The position last given to pb_transfer, so a transfer on the worker
  // crosses into this thread only when the bar moves.
  std::atomic<int> progress_shown_{0};
  // Whether the client's transfers on other threads move the bar: a job of
  // one transfer; a job of several moves it through its worker.
  std::atomic<bool> bar_follows_client_{true};
};
