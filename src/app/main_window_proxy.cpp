// Set Proxy, Cancel Proxy (also Escape) and the SSL check box. The client reads
// its settings under its own lock when a request starts, so a change made while
// a job runs applies from the worker's next request on.

#include "app/main_window.h"
#include "app/modal.h"
#include "app/str_to_int.h"
#include "ui_main_window.h"

void Tsmugmug_main::btn_setproxyClick() {
  pixhoard::ProxyParams params = httpc.proxyParams();
  params.ProxyServer = ui->edt_pserver->text().toStdString();
  httpc.setProxyParams(params);
  // A port that is no integer ends the handler with the host already changed.
  params.ProxyPort = str_to_int(ui->edt_pport->text());
  params.ProxyUsername = ui->edt_pusername->text().toStdString();
  params.ProxyPassword = ui->edt_ppassword->text().toStdString();
  httpc.setProxyParams(params);
}

void Tsmugmug_main::BitBtn1Click() { httpc.clearProxyParams(); }

void Tsmugmug_main::check_sslClick() {
  if (ui->check_ssl->isChecked()) {
    session_.use_secure_endpoint();
    return;
  }
  session_.use_plain_endpoint();
  modal_.message(this, QStringLiteral("SSL security will not be used. Beware that your password "
                                      "will be transmitted without encryption."));
}
