#pragma once
// One side of the fake (HTTPS or plain HTTP): a cpp-httplib server on 127.0.0.1
// with its own listening thread, counting the connections it accepts.

#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace pixhoard::fake {

class ServerSide {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // Binds at once (port 0: any free port); throws when the port cannot be had.
  ServerSide(std::unique_ptr<httplib::Server> server, const std::string& scheme, int port);
  ~ServerSide();
  ServerSide(const ServerSide&) = delete;
  ServerSide& operator=(const ServerSide&) = delete;

  // Starts serving every request with `handler` and returns once it listens.
  void start(Handler handler);
  // Stops listening, ends open connections (idle keep-alive ones included) and
  // waits for the server threads. Requests blocked in the handler must have been
  // let go first.
  void stop();

  int port() const { return port_; }
  int connections_accepted() const;

  // Accepted and open connections, shared with the server's task queue.
  struct Connections {
    std::mutex mutex;
    std::condition_variable closed;
    int accepted = 0;
    int open = 0;
  };

 private:
  void close_open_connections() const;
  void lengthen_accept_queue() const;
  // Each socket of this process on our port, listening or connected.
  void for_each_socket(const std::function<void(int)>& call) const;

  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::shared_ptr<Connections> connections_ = std::make_shared<Connections>();
  std::thread thread_;
};

}  // namespace pixhoard::fake
