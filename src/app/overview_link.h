#pragma once
// The main window as the backup overview's host: its output folder, its
// account, and its download path for the failed albums.

#include "app/main_window.h"
#include "app/overview_host.h"

class MainWindow::OverviewLink : public OverviewHost {
 public:
  explicit OverviewLink(MainWindow& window) : window_(window) {}

  QString output_folder() const override;
  bool download_running() const override { return window_.downloading_; }
  std::optional<RepairSignIn> sign_in_for_repair() override;
  void fetch_again(const std::vector<std::string>& album_keys) override { window_.fetch_again(album_keys); }
  pixhoard::KeptSignIn* kept_sign_in() override { return window_.account_->kept_sign_in(); }
  void signed_out() override;

 private:
  MainWindow& window_;
};
