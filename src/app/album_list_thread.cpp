#include "app/album_list_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <exception>

#include "app/error_report.h"
#include "app/modal.h"
#include "app/status_log.h"
#include "app/window_thread_call.h"
#include "app/window_sign_in.h"
#include "net/http_client.h"
#include "service/service_refusal.h"

namespace pixhoard {
namespace {

QString text_of(const std::exception& error) { return QString::fromUtf8(error.what()); }

// On the current API a failed connection is told in words, and with what to
// do about it; the old API keeps its classic texts alone.
QString listing_error_text(std::exception_ptr error, bool current_api) {
  const QString text = error_text(error);
  if (!current_api) return text;
  try {
    std::rethrow_exception(error);
  } catch (const HttpError&) {
    return text + QStringLiteral("\n\n") +
           QCoreApplication::translate("AlbumListThread",
                                       "Pixhoard could not reach SmugMug. Check the network "
                                       "connection (and the proxy, if one is set), then press "
                                       "Login again.");
  } catch (...) {
  }
  return text;
}

}  // namespace

AlbumListThread::AlbumListThread(Account& account, HttpClient& httpc,
                                 std::unique_ptr<AlbumListHost> host, QString user,
                                 QString password)
    : account_(account),
      httpc_(httpc),
      host_(std::move(host)),
      user_(std::move(user)),
      password_(std::move(password)) {
  // Queued to the thread that made the worker, which outlives its routine.
  connect(this, &QThread::finished, this, &QObject::deleteLater);
}

AlbumListThread::~AlbumListThread() = default;

void AlbumListThread::request_stop() {
  requestInterruption();
  stop_ = true;
}

void AlbumListThread::run() {
  std::exception_ptr error;
  {
    // Every request of this thread, the protocol's own included, hears the stop.
    const StopScope stop_scope(stop_);
    try {
      sign_in_and_list();
    } catch (...) {
      error = std::current_exception();
    }
  }
  // The client belongs to the window, which may close as soon as the last
  // routine has run: let go of it first.
  httpc_.release_calling_thread();
  try {
    on_ui([&] {
      const bool stopped = stop_.load();
      // A stop ends the request in flight with an error of its own: no news.
      if (error && !stopped) {
        host_->modal().error(host_->ui_context(),
                             listing_error_text(error, !account_.uses_password()));
      }
      host_->listing_ended(stopped);
    });
  } catch (...) {
    // The window has gone; there is no one left to tell.
  }
}

void AlbumListThread::sign_in_and_list() {
  if (!sign_in() || stop_) return;
  on_ui([this] { host_->clear_albums(); });

  const AlbumListProgress progress = [this](std::size_t listed, std::optional<std::size_t> total) {
    post_progress(listed, total);
  };
  std::vector<AlbumInfo> albums;
  try {
    try {
      albums = account_.albums(progress);
    } catch (const SignInNeeded& e) {
      if (stop_) return;
      // The kept sign-in is gone: sign in afresh at once, when the user agrees.
      bool again = false;
      on_ui([&] {
        again = host_->modal().confirm(host_->ui_context(),
                                       text_of(e) + QStringLiteral(" Sign in now?"));
      });
      if (!again || !sign_in() || stop_) return;
      albums = account_.albums(progress);
    }
  } catch (const SignInNeeded& e) {
    if (!stop_) tell(sign_in_again_text(e));
    return;
  } catch (const ServiceRefusal& e) {
    if (stop_) return;
    tell(account_.uses_password()
             ? QStringLiteral("Failure response from smugmug fetching albumlist.")
             : QStringLiteral("Could not list the albums: ") + text_of(e));
    return;
  }
  if (stop_) return;
  // Known from the album list as a rule; else asked of the service here, off
  // the window's thread.
  const std::string user = account_.uses_password() ? std::string() : account_.user_name();
  on_ui([&] { host_->show_albums(albums, user); });
}

bool AlbumListThread::sign_in() {
  WindowSignIn prompt(host_->modal(), host_->ui_context(), user_, password_,
                      [this](const std::function<void()>& routine) { on_ui(routine); });
  try {
    if (!account_.sign_in(prompt)) return false;
  } catch (const ServiceRefusal& e) {
    // The earlier session and its album list stay as they were.
    if (!stop_) tell(prompt.refusal_text(e));
    return false;
  }
  if (prompt.approved()) {
    // Said once, when the sign-in is first kept outside a keyring.
    const std::string warning = account_.sign_in_warning();
    if (!warning.empty()) tell(QString::fromStdString(warning));
    qCInfo(lcStatus, "Signed in to the service");
  }
  return true;
}

void AlbumListThread::tell(const QString& text) {
  on_ui([&] { host_->modal().message(host_->ui_context(), text); });
}

void AlbumListThread::post_progress(std::size_t listed, std::optional<std::size_t> total) {
  // Not waited for: the list goes on while the window shows how far it got.
  // The worker may be gone when the call runs, the window never is.
  const QPointer<AlbumListThread> self(this);
  QMetaObject::invokeMethod(
      host_->ui_context(),
      [self, listed, total] {
        if (self && !self->stop_requested()) self->host_->show_list_progress(listed, total);
      },
      Qt::QueuedConnection);
}

void AlbumListThread::on_ui(const std::function<void()>& routine) {
  run_on_ui(host_->ui_context(), routine);
}

}  // namespace pixhoard
