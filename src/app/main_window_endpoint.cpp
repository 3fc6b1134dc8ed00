// The endpoint in force (transport, port and prefix switched as one) and the
// one way every request of the window and the download job goes out.

#include "app/main_window.h"

void Tsmugmug_main::use_secure_endpoint() {
  httpc.setIOHandler(pixhoard::Transport::Tls);
  httpc.setPort(config_.https_port);
  base_url = config_.secure_prefix();
}

void Tsmugmug_main::use_plain_endpoint() {
  httpc.setIOHandler(plain_handler);
  httpc.setPort(config_.http_port);
  base_url = config_.plain_prefix();
}

std::string Tsmugmug_main::send_request(const pixhoard::ParamList& params) {
  return pixhoard::send_request(httpc, base_url, params);
}
