// Set Proxy, Cancel Proxy (also Escape) and the SSL check box. The client reads
// its settings under its own lock when a request starts, so a change made while
// a job runs applies from the worker's next request on.

#include "app/main_window.h"
#include "app/modal.h"
#include "app/str_to_int.h"
#include "ui_main_window.h"

void MainWindow::set_proxy() {
  pixhoard::ProxySettings params = http_client_.proxy_settings();
  params.host = ui_->edt_proxy_host->text().toStdString();
  http_client_.set_proxy_settings(params);
  // A port that is no integer ends the handler with the host already changed.
  params.port = str_to_int(ui_->edt_proxy_port->text());
  params.user = ui_->edt_proxy_user->text().toStdString();
  params.password = ui_->edt_proxy_password->text().toStdString();
  http_client_.set_proxy_settings(params);
}

void MainWindow::clear_proxy() { http_client_.clear_proxy_settings(); }

void MainWindow::on_ssl_toggled() {
  if (ui_->check_ssl->isChecked()) {
    session_.use_secure_endpoint();
    return;
  }
  session_.use_plain_endpoint();
  modal_.message(this, QStringLiteral("SSL security will not be used. Beware that your password "
                                      "will be transmitted without encryption."));
}
