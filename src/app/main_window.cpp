#include "app/main_window.h"

#include <QKeySequence>
#include <QLabel>
#include <QShortcut>

#include "app/error_report.h"
#include "app/fonts.h"
#include "app/icons.h"
#include "ui_main_window.h"

Tsmugmug_main::Tsmugmug_main(const pixhoard::ServiceConfig& config, Modal& modal, QWidget* parent)
    : QWidget(parent),
      ui((init_icons(), init_fonts(), std::make_unique<Ui::Tsmugmug_main>())),
      httpc(pixhoard::HttpClient::Options{config.ca_file, config.limits}),
      config_(config),
      modal_(modal),
      session_(config_, httpc) {
  // 1. The window and its controls; the session has put the client on the
  // secure endpoint.
  ui->setupUi(this);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(462, 608);
  move(432, 82);
  httpc.OnWork = [this](pixhoard::WorkMode mode, std::int64_t count) { httpcWork(mode, count); };
  session_.on_reply = [this](const std::string& reply) {
    ui->memo_output->setPlainText(QString::fromUtf8(reply));
  };
  connect_handlers();
  // These two show texts of any length (paths, album entries): they reach to the
  // status group's edge, as far as a label that grows with its text is seen,
  // without measuring every text the job shows.
  for (QLabel* label : {ui->lbl_downloading, ui->lbl_album}) {
    label->resize(ui->lbl_currentimage->width(), label->height());
  }

  // 2. The fields start empty (their initialisers); 3. idle controls.
  set_idle_controls();
  // 4. and 5. Settings, with the documents folder as the default output folder.
  load_settings();
}

// A worker still running holds references to httpc and to this window.
Tsmugmug_main::~Tsmugmug_main() { wait_for_download_to_end(); }

void Tsmugmug_main::connect_handlers() {
  connect(ui->btn_directory, &QPushButton::clicked, this,
          guarded(this, &Tsmugmug_main::btn_directoryClick));
  connect(ui->btn_login, &QPushButton::clicked, this,
          guarded(this, &Tsmugmug_main::btn_loginClick));
  connect(ui->btn_fetch, &QPushButton::clicked, this,
          guarded(this, &Tsmugmug_main::btn_fetchClick));
  connect(ui->btn_cancel, &QPushButton::clicked, this,
          guarded(this, &Tsmugmug_main::btn_cancelClick));
  connect(ui->btn_about, &QPushButton::clicked, this,
          guarded(this, &Tsmugmug_main::btn_aboutClick));
  connect(ui->btn_setproxy, &QPushButton::clicked, this,
          guarded(this, &Tsmugmug_main::btn_setproxyClick));
  connect(ui->BitBtn1, &QPushButton::clicked, this,
          guarded(this, &Tsmugmug_main::BitBtn1Click));
  // clicked, unlike toggled, comes only from the user (mouse or space bar).
  connect(ui->check_ssl, &QCheckBox::clicked, this,
          guarded(this, &Tsmugmug_main::check_sslClick));
  // BitBtn1 is the window's cancel button: Escape without modifiers runs it.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, guarded(this, &Tsmugmug_main::BitBtn1Click));
}

void Tsmugmug_main::set_idle_controls() {
  ui->btn_cancel->setEnabled(false);
  ui->lst_albums->setEnabled(true);
  ui->btn_login->setEnabled(true);
  ui->btn_fetch->setEnabled(true);
  ui->btn_directory->setEnabled(true);
  ui->check_ssl->setEnabled(true);
  ui->check_overwrite->setEnabled(true);
}

void Tsmugmug_main::set_busy_controls() {
  ui->btn_cancel->setEnabled(true);
  ui->lst_albums->setEnabled(false);
  ui->btn_login->setEnabled(false);
  ui->btn_fetch->setEnabled(false);
  ui->btn_directory->setEnabled(false);
  ui->check_ssl->setEnabled(false);
  ui->check_overwrite->setEnabled(false);
}
