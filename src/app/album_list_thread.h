#pragma once
// The sign-in and the album list, read off the window's thread when the user
// presses Login, so the window keeps painting and Cancel or a close can stop
// them. The steps and their messages stay the window's: the sign-in (its
// refusal told, the earlier list kept), the earlier list emptied, the albums
// read (a kept sign-in the service let go of offered afresh), the new list
// shown. Whatever the window shows or asks runs on the window's thread while
// the worker waits; the list's progress goes over without waiting.
//
// Lifetime: the object deletes itself (deleteLater, on the thread that made
// it) once its routine has ended; hold it in a QPointer. request_stop() gives
// up the request in flight within a second; a stopped worker shows nothing
// more and tells no error.

#include <QString>
#include <QThread>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/account.h"
#include "service/album_info.h"

class Modal;
class QWidget;

namespace pixhoard {

class HttpClient;

// What the listing worker needs of the window. Every routine runs on the
// window's thread.
class AlbumListHost {
 public:
  virtual ~AlbumListHost() = default;

  // The window: its thread runs the routines below, and modal boxes sit on it.
  virtual QWidget* ui_context() = 0;
  virtual Modal& modal() = 0;
  // A new sign-in is in force: the earlier list goes before the new one is read.
  virtual void clear_albums() = 0;
  // Albums read so far, and how many there are when the service has said.
  virtual void show_list_progress(std::size_t listed, std::optional<std::size_t> total) = 0;
  // The whole list; `user` names whoever signed in on the service's page
  // (empty on the old API).
  virtual void show_albums(const std::vector<AlbumInfo>& albums, const std::string& user) = 0;
  // The last routine, however the worker ended: the window takes input again.
  virtual void listing_ended(bool stopped) = 0;
};

class AlbumListThread : public QThread {
  Q_OBJECT

 public:
  // Makes the worker without starting it. `account`, `httpc` and the host's
  // window must outlive its routine; `user` and `password` are the fields'
  // texts when Login was pressed.
  AlbumListThread(Account& account, HttpClient& httpc, std::unique_ptr<AlbumListHost> host,
                  QString user, QString password);
  ~AlbumListThread() override;

  // From the window's thread, also once the routine has ended.
  void request_stop();
  bool stop_requested() const { return stop_.load(); }

 protected:
  void run() override;

 private:
  // The steps in the window's order; an error they raise ends them.
  void sign_in_and_list();
  // The account's sign-in, its refusal told; false when none is in force.
  bool sign_in();
  void tell(const QString& text);
  // Runs `routine` on the window's thread and waits for it; an error it
  // raises is raised again here.
  void on_ui(const std::function<void()>& routine);
  void post_progress(std::size_t listed, std::optional<std::size_t> total);

  Account& account_;
  HttpClient& httpc_;
  const std::unique_ptr<AlbumListHost> host_;
  const QString user_;
  QString password_;
  std::atomic<bool> stop_{false};
};

}  // namespace pixhoard
