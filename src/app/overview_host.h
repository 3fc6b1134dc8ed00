#pragma once
// What the backup overview needs of the main window: the output folder, the
// window's account and its download path. Every call runs on the
// user-interface thread.

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_repair.h"
#include "service/image_source.h"
#include "service/kept_sign_in.h"

// A repair's fetch with the sign-in in force and the job's own image source.
struct RepairSignIn {
  pixhoard::RepairFetch fetch;
  std::unique_ptr<pixhoard::ImageSource> source;
};

class OverviewHost {
 public:
  virtual ~OverviewHost() = default;

  virtual QString output_folder() const = 0;
  // Whether a download job runs in the main window.
  virtual bool download_running() const = 0;
  // Signs in and lists the albums as Login does; nothing when no sign-in is
  // in force (the user gave up, or was told why).
  virtual std::optional<RepairSignIn> sign_in_for_repair() = 0;
  // The albums fetched again through the main window's own download path.
  virtual void fetch_again(const std::vector<std::string>& album_keys) = 0;
  // The sign-in the window's account keeps between runs; null on the old API.
  virtual pixhoard::KeptSignIn* kept_sign_in() = 0;
  // The kept sign-in was forgotten: the window shows nobody signed in.
  virtual void signed_out() = 0;
};
