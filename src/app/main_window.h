#pragma once
// The main window `smugmug_main`: owner of all the program's state for the
// whole run (HTTP client, service session, album lists, download flag).

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "service/http_client.h"
#include "service/service_config.h"
#include "service/service_session.h"

namespace Ui {
class Tsmugmug_main;
}
class Modal;
class Tfrm_about;
namespace pixhoard {
class DownloadThread;
}
using pixhoard::DownloadThread;

class Tsmugmug_main : public QWidget {
  Q_OBJECT

 public:
  Tsmugmug_main(const pixhoard::ServiceConfig& config, Modal& modal, QWidget* parent = nullptr);
  ~Tsmugmug_main() override;

  // The controls, built from main_window.ui.
  const std::unique_ptr<Ui::Tsmugmug_main> ui;

  Modal& modal() const { return modal_; }
  const pixhoard::ServiceConfig& config() const { return config_; }
  // The about window that btn_aboutClick shows; created after this window.
  void set_about_window(Tfrm_about* about);

  // Control states (main_window.cpp).
  void set_idle_controls();
  void set_busy_controls();

  // Settings (main_window_settings.cpp).
  void save_settings();

  // The endpoint, the session ID and every exchange with the service go
  // through the session; others may read it.
  const pixhoard::ServiceSession& session() const { return session_; }

  // Handlers that serve the window alone (main_window_handlers.cpp,
  // main_window_proxy.cpp, main_window_progress.cpp).
  void btn_directoryClick();
  void btn_setproxyClick();
  void BitBtn1Click();
  void check_sslClick();
  void btn_aboutClick();
  // Runs on the thread that performs the transfer.
  void httpcWork(pixhoard::WorkMode mode, std::int64_t count);

  // Login and album list (main_window_login.cpp).
  void btn_loginClick();
  // The close sequence (main_window_close.cpp): logout, then save_settings;
  // whether the window may close.
  bool FormClose();

  // Download job (main_window_download.cpp)
  void btn_fetchClick();
  void btn_cancelClick();
  // Asks a running job to stop and returns once its worker has ended, serving
  // the worker's calls into this thread meanwhile; returns at once when none runs.
  void wait_for_download_to_end();
  QPointer<DownloadThread> download_thread;
  // The worker's reports, run on this thread while the worker waits.
  void report_progress(const DownloadThread& worker);
  void report_finished();
  void report_cancelled();
  void report_failed(const QString& text);
  // The last worker started, kept also after Cancel has cleared download_thread,
  // so that a close can wait for it; null once it has been deleted.
  QPointer<DownloadThread> download_worker;

  // The HTTP client shared by the user-interface thread and the download worker.
  pixhoard::HttpClient httpc;

  // State shared with the download worker, in this order.
  std::vector<std::string> image_ids;
  std::vector<std::string> album_ids;
  std::vector<std::string> fetch_album_ids;
  std::vector<std::string> fetch_album_titles;
  std::atomic<bool> downloading{false};

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void load_settings();
  void connect_handlers();
  void set_progress(int position);
  // Close steps (main_window_close.cpp).
  enum class CloseStep { Logout, Settings };
  void log_out_at_close();
  bool run_close_step(CloseStep step, void (Tsmugmug_main::*run)(), bool& closing_anyway);

  const pixhoard::ServiceConfig config_;
  Modal& modal_;
  pixhoard::ServiceSession session_;
  // The close steps that failed at the latest close: failing again, each asks
  // whether to close anyway, so the window can always be closed.
  bool logout_failed_before_ = false;
  bool settings_failed_before_ = false;
  QPointer<Tfrm_about> frm_about;
  // The position last given to progress_current, so a transfer on the worker
  // crosses into this thread only when the bar moves.
  std::atomic<int> progress_shown_{0};
};
