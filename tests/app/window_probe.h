#pragma once
// The one way a test reaches the main window's private state: what it holds
// (album lists, the download flag, the worker) and the HTTP client it shares
// with the worker, so a test can watch or drive a transfer.

#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/album_list_thread.h"
#include "app/download_thread.h"
#include "app/main_window.h"
#include "service/v2/keyring_token_store.h"

class WindowProbe {
 public:
  explicit WindowProbe(MainWindow& window) : window_(window) {}

  pixhoard::HttpClient& http_client() const { return window_.http_client_; }
  const std::vector<std::string>& album_ids() const { return window_.album_ids_; }
  const std::vector<std::string>& fetch_album_ids() const { return window_.fetch_album_ids_; }
  const std::vector<std::string>& fetch_album_titles() const { return window_.fetch_album_titles_; }
  bool downloading() const { return window_.downloading_; }
  // The job in progress; null once it ended or Cancel let go of it.
  QPointer<pixhoard::DownloadThread> download_thread() const { return window_.download_thread_; }

  void on_login_clicked() const { window_.on_login_clicked(); }
  // Whether the sign-in and album list worker still runs.
  bool listing() const { return window_.listing(); }
  QPointer<pixhoard::AlbumListThread> listing_worker() const { return window_.listing_worker_; }
  // Where the current API's token is kept, in place of the keyring or the
  // user's own settings folder; before the first Login.
  void choose_token_store(std::function<pixhoard::v2::ChosenTokenStore()> chooser) const {
    window_.choose_token_store_ = std::move(chooser);
  }
  void on_transfer_progress(std::int64_t count) const { window_.on_transfer_progress(count); }

 private:
  MainWindow& window_;
};
