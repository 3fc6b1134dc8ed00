#include "app/main_window.h"

#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QShortcut>
#include <QToolButton>
#include <initializer_list>
#include <utility>

#include "app/error_report.h"
#include "app/fonts.h"
#include "app/icons.h"
#include "app/backup_overview.h"
#include "app/overview_link.h"
#include "ui_main_window.h"

MainWindow::MainWindow(const pixhoard::ServiceConfig& config, Modal& modal, QWidget* parent)
    : QWidget(parent),
      ui_((init_icons(), init_fonts(), std::make_unique<Ui::MainWindow>())),
      http_client_(pixhoard::HttpClient::Options{config.ca_file, config.limits}),
      config_(config),
      modal_(modal),
      session_(config_, http_client_),
      account_(make_account()) {
  // 1. The window and its controls; the session has put the client on the
  // secure endpoint.
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  form_ = new QWidget;
  ui_->setupUi(form_);
  form_->setFixedSize(462, 608);
  scroll_->setWidget(form_);
  setWindowTitle(form_->windowTitle());
  setStyleSheet(form_->styleSheet());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll_);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(462, 608);
  move(432, 82);
  http_client_.on_body_progress = [this](std::int64_t count) { on_transfer_progress(count); };
  // Replies come on the thread that sent the request; the memo is this thread's.
  session_.on_reply = [this](const std::string& reply) {
    QMetaObject::invokeMethod(this, [this, text = QString::fromUtf8(reply)] {
      ui_->memo_output->setPlainText(text);
    });
  };
  connect_handlers();
  // These two show texts of any length (paths, album entries): they reach to the
  // status group's edge, as far as a label that grows with its text is seen,
  // without measuring every text the job shows.
  for (QLabel* label : {ui_->lbl_downloading, ui_->lbl_album}) {
    label->resize(ui_->lbl_currentimage->width(), label->height());
  }

  // 2. The fields start empty (their initialisers); 3. idle controls.
  if (!account_->uses_password()) show_current_api_controls();
  set_idle_controls();
  // 4. and 5. Settings, with the documents folder as the default output folder.
  load_settings();
  if (!key_at_hand()) show_first_start_note();
}

// A worker still running holds references to http_client_ and to this window;
// so does a repair in the overview.
MainWindow::~MainWindow() {
  wait_for_listing_to_end();
  delete overview_;
  wait_for_download_to_end();
}

void MainWindow::connect_handlers() {
  using Handler = void (MainWindow::*)();
  const std::pair<QPushButton*, Handler> buttons[] = {
      {ui_->btn_directory, &MainWindow::choose_directory},
      {ui_->btn_login, &MainWindow::on_login_clicked},
      {ui_->btn_fetch, &MainWindow::on_fetch_clicked},
      {ui_->btn_cancel, &MainWindow::on_cancel_clicked},
      {ui_->btn_about, &MainWindow::show_about},
      {ui_->btn_setproxy, &MainWindow::set_proxy},
      {ui_->btn_clear_proxy, &MainWindow::clear_proxy},
  };
  for (const auto& [button, handler] : buttons) {
    connect(button, &QPushButton::clicked, this, guarded(this, handler));
  }
  connect(ui_->btn_overview, &QToolButton::clicked, this, guarded(this, &MainWindow::show_overview));
  // toggled, unlike clicked, comes from the mouse, the keyboard and the
  // accessibility bus alike; nothing else ticks the box.
  connect(ui_->check_ssl, &QCheckBox::toggled, this,
          guarded(this, &MainWindow::on_ssl_toggled));
  // Enter in the password field logs in, as the Login button would.
  connect(ui_->edit_password, &QLineEdit::returnPressed, this, [this] {
    if (ui_->btn_login->isEnabled()) ui_->btn_login->click();
  });
  connect(ui_->edit_filter, &QLineEdit::textChanged, this, guarded(this, &MainWindow::apply_filter));
  // btn_clear_proxy is the window's cancel button: Escape without modifiers runs it.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, guarded(this, &MainWindow::clear_proxy));
}

void MainWindow::set_idle_controls() { set_job_controls(false); }

void MainWindow::set_busy_controls() { set_job_controls(true); }

// While a job runs, or the album list is read, only Cancel (and the proxy and
// About) may be used. The filter stays open: what is typed there while the
// list is read applies to the list as it comes.
void MainWindow::set_job_controls(bool busy) {
  ui_->btn_cancel->setEnabled(busy);
  const std::initializer_list<QWidget*> others = {ui_->lst_albums, ui_->btn_login,
                                                  ui_->btn_fetch,  ui_->btn_directory,
                                                  ui_->check_ssl,  ui_->check_overwrite,
                                                  ui_->check_sidecars};
  for (QWidget* control : others) {
    control->setEnabled(!busy);
  }
  // The current API is reached over SSL alone.
  if (current_api()) ui_->check_ssl->setEnabled(false);
  // Covered by the first start's note, the list takes no input.
  if (first_start_note_) {
    ui_->lst_albums->setEnabled(false);
    ui_->edit_filter->setEnabled(false);
  }
}
