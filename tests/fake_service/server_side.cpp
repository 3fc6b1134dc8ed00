#include "server_side.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace pixhoard::fake {
namespace {

// Enough threads for a few clients on keep-alive connections plus held or
// stalled requests: cpp-httplib serves one connection per thread.
constexpr std::size_t server_threads = 32;

// cpp-httplib hands every accepted socket to its task queue as one task that
// serves the connection and closes it, so the tasks count the connections.
class CountingPool : public httplib::ThreadPool {
 public:
  CountingPool(std::size_t threads, std::shared_ptr<ServerSide::Connections> connections)
      : httplib::ThreadPool(threads), connections_(std::move(connections)) {}
  void enqueue(std::function<void()> task) override {
    {
      const std::lock_guard lock(connections_->mutex);
      ++connections_->accepted;
      ++connections_->open;
    }
    httplib::ThreadPool::enqueue([connections = connections_, task = std::move(task)] {
      task();
      {
        const std::lock_guard lock(connections->mutex);
        --connections->open;
      }
      connections->closed.notify_all();
    });
  }

 private:
  std::shared_ptr<ServerSide::Connections> connections_;
};

int port_of(sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<sockaddr_in6&>(address).sin6_port);
  }
  return -1;
}

}  // namespace

ServerSide::ServerSide(std::unique_ptr<httplib::Server> server, const std::string& scheme, int port)
    : server_(std::move(server)) {
  if (!server_->is_valid()) throw std::runtime_error("the " + scheme + " side cannot start");
  // One connection must carry thousands of requests in a row (benchmarks).
  server_->set_keep_alive_max_count(100000);
  server_->set_keep_alive_timeout(10);
  // Headers and body go out in separate writes; without this each reply waits
  // for the client's delayed ACK.
  server_->set_tcp_nodelay(true);
  auto connections = connections_;
  server_->new_task_queue = [connections] { return new CountingPool(server_threads, connections); };
  // cpp-httplib's default also sets SO_REUSEPORT, which lets a second server
  // share a fixed port silently instead of failing.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else if (server_->bind_to_port("127.0.0.1", port)) {
    port_ = port;
  } else {
    port_ = -1;
  }
  if (port_ <= 0) {
    throw std::runtime_error("the " + scheme +
                             " side cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  lengthen_accept_queue();
}

ServerSide::~ServerSide() { stop(); }

void ServerSide::start(Handler handler) {
  server_->set_pre_routing_handler(
      [handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
        handler(request, response);
        return httplib::Server::HandlerResponse::Handled;
      });
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // The socket already listens since bind; this only waits for the accept loop.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int ServerSide::connections_accepted() const {
  const std::lock_guard lock(connections_->mutex);
  return connections_->accepted;
}

void ServerSide::stop() {
  if (!thread_.joinable()) return;
  server_->stop();
  // Connections whose client has just gone end by themselves; only those
  // still open after a moment are cut.
  bool all_closed = false;
  {
    std::unique_lock lock(connections_->mutex);
    all_closed = connections_->closed.wait_for(lock, std::chrono::milliseconds(100),
                                               [&] { return connections_->open == 0; });
  }
  if (!all_closed) close_open_connections();
  thread_.join();
}

// cpp-httplib waits out the keep-alive time of idle connections when it stops
// and does not tell which sockets it holds; shutting them down ends that wait
// at once. They are the sockets whose local port is ours and that have a peer.
// A socket may close while we look: a number reused meanwhile can only be
// another connection of this side, which is to be cut as well.
void ServerSide::close_open_connections() const {
  for_each_socket([](int fd) {
    sockaddr_storage peer{};
    socklen_t peer_size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) == 0) {
      ::shutdown(fd, SHUT_RDWR);
    }
  });
}

// The library as Debian builds it listens with a queue of 5 connections not
// yet accepted. A client that opens eight at once (a run reading lists side by
// side) then has a SYN dropped and waits a second to send it again: whole
// seconds in a benchmark's run that no service would cost. Listening again
// on the same socket only lengthens its queue.
void ServerSide::lengthen_accept_queue() const {
  for_each_socket([](int fd) {
    int listening = 0;
    socklen_t size = sizeof listening;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening) {
      ::listen(fd, SOMAXCONN);
    }
  });
}

void ServerSide::for_each_socket(const std::function<void(int)>& call) const {
  namespace fs = std::filesystem;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (const std::exception&) {
      continue;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    sockaddr_storage local{};
    socklen_t local_size = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0) continue;
    if (port_of(local) == port_) call(fd);
  }
}

}  // namespace pixhoard::fake
