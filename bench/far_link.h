#pragma once
// A far link between two network namespaces of the benchmark's own, emulated
// in this process: this kernel has no netem. Each namespace gets a TUN device;
// a thread per direction reads the packets one side sends, drops each with the
// given chance, queues the rest behind a bottleneck of the given rate (a queue
// of one bandwidth-delay product, dropping at its tail) and hands each to the
// other side half a round trip after it has passed the bottleneck. Both
// kernels' TCP then meets real delay, pacing and loss.
//
// The near side (the program measured, curl) reaches the far side's
// 127.0.0.1 across the link, so the fakes, their certificate for 127.0.0.1 and
// the URLs they hand out stay as they are. The calling thread, and every
// thread and server it starts afterwards, is on the far side; run_near() runs
// a program on the near side. Needs CAP_NET_ADMIN (root, or a user namespace);
// never touches the namespaces it was started in.

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bench {

struct LinkShape {
  std::chrono::microseconds round_trip{80'000};
  double megabits = 200;  // each way
  double loss = 0;        // the chance that any one packet is dropped, each way
};

class FarLink {
 public:
  using Clock = std::chrono::steady_clock;

  explicit FarLink(const LinkShape& shape) : shape_(shape) {
    const int home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (home < 0 || ::unshare(CLONE_NEWNET) != 0) {
      throw std::runtime_error("cannot make a network namespace (needs CAP_NET_ADMIN)");
    }
    far_ns_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    far_tun_ = open_tun();
    shell("ip link set lo up && ip link set far0 up && ip addr add 10.77.0.1/32 dev far0 && "
          "ip route add 10.77.0.2/32 dev far0 && " + localnet("far0"));
    if (::unshare(CLONE_NEWNET) != 0) throw std::runtime_error("cannot make the near namespace");
    near_ns_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    near_tun_ = open_tun();
    // No loopback here: 127.0.0.1 is the far side's.
    shell("ip link set far0 up && ip addr add 10.77.0.2/32 dev far0 && " + localnet("far0") +
          " && ip route add 127.0.0.1/32 dev far0 src 10.77.0.2");
    if (::setns(far_ns_, CLONE_NEWNET) != 0) throw std::runtime_error("cannot enter the far side");
    ::close(home);
    down_ = std::thread([this] { carry(far_tun_, near_tun_, down_stats_); });
    up_ = std::thread([this] { carry(near_tun_, far_tun_, up_stats_); });
  }

  ~FarLink() {
    stop_ = true;
    down_.join();
    up_.join();
    for (const int fd : {far_tun_, near_tun_, far_ns_, near_ns_}) ::close(fd);
  }
  FarLink(const FarLink&) = delete;
  FarLink& operator=(const FarLink&) = delete;

  // Runs argv (looked up in PATH) on the near side with `env` added to this
  // environment, its output thrown away (not its errors); its exit status (-1:
  // a signal) and time.
  struct Run {
    int status = -1;
    double seconds = 0;
  };
  Run run_near(const std::vector<std::string>& argv,
               const std::map<std::string, std::string>& env = {}) const {
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::setns(near_ns_, CLONE_NEWNET) != 0) ::_exit(126);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> args;
      for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  // Connections the near side opened (SYNs that reached the link), and when
  // the first did: the run's start as the network sees it.
  int connections() const { return up_stats_.syns; }
  Clock::time_point first_connection() const {
    return Clock::time_point(Clock::duration(up_stats_.first_syn.load()));
  }
  void clear_counts() {
    up_stats_.syns = 0;
    up_stats_.first_syn = 0;
    up_stats_.dropped = 0;
    down_stats_.dropped = 0;
    up_stats_.packets = 0;
    down_stats_.packets = 0;
  }
  long dropped() const { return up_stats_.dropped + down_stats_.dropped; }
  long packets() const { return up_stats_.packets + down_stats_.packets; }
  const LinkShape& shape() const { return shape_; }

 private:
  struct Stats {
    std::atomic<int> syns{0};
    std::atomic<Clock::rep> first_syn{0};
    std::atomic<long> dropped{0};
    std::atomic<long> packets{0};
  };
  struct Packet {
    Clock::time_point due;
    std::uint16_t size;
    std::array<char, 2048> bytes;
  };

  static std::string localnet(const std::string& dev) {
    return "sysctl -qw net.ipv4.conf." + dev + ".route_localnet=1 net.ipv4.conf.all.rp_filter=0 "
           "net.ipv4.conf." + dev + ".rp_filter=0";
  }

  // A child inherits the calling thread's namespace.
  static void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  }

  static int open_tun() {
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw std::runtime_error("cannot open /dev/net/tun");
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(request.ifr_name, "far0", IFNAMSIZ - 1);
    if (::ioctl(fd, TUNSETIFF, &request) != 0) throw std::runtime_error("cannot make a TUN device");
    return fd;
  }

  static bool is_syn(const Packet& packet) {
    if (packet.size < sizeof(iphdr)) return false;
    iphdr ip{};
    std::memcpy(&ip, packet.bytes.data(), sizeof ip);
    const std::size_t header = ip.ihl * 4u;
    if (ip.protocol != IPPROTO_TCP || packet.size < header + sizeof(tcphdr)) return false;
    tcphdr tcp{};
    std::memcpy(&tcp, packet.bytes.data() + header, sizeof tcp);
    return tcp.syn && !tcp.ack;
  }

  // One direction: read what `from` sends, pass it through the bottleneck and
  // the delay, write it to `to`.
  void carry(int from, int to, Stats& stats) {
    std::mt19937_64 random{from * 7919u + 17u};
    std::uniform_real_distribution<double> chance(0, 1);
    const auto one_way = shape_.round_trip / 2;
    const double bytes_per_second = shape_.megabits * 1e6 / 8;
    // A queue of one bandwidth-delay product (at least 64 KiB) before the bottleneck.
    const double queue_limit = std::max(
        65536.0, bytes_per_second * std::chrono::duration<double>(shape_.round_trip).count());
    std::deque<Packet> in_flight;
    Clock::time_point link_free = Clock::now();
    Packet incoming;
    while (!stop_) {
      Clock::time_point now = Clock::now();
      auto wait = std::chrono::milliseconds(50);
      if (!in_flight.empty()) {
        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(in_flight.front().due - now));
      }
      pollfd readable{from, POLLIN, 0};
      const timespec timeout{0, std::max<long>(0, static_cast<long>(wait.count())) * 1'000'000L};
      ::ppoll(&readable, 1, &timeout, nullptr);
      for (int burst = 0; burst < 256; ++burst) {
        const ssize_t got = ::read(from, incoming.bytes.data(), incoming.bytes.size());
        if (got <= 0) break;
        now = Clock::now();
        incoming.size = static_cast<std::uint16_t>(got);
        ++stats.packets;
        if (is_syn(incoming) && stats.syns++ == 0) stats.first_syn = now.time_since_epoch().count();
        const double backlog =
            std::max(0.0, std::chrono::duration<double>(link_free - now).count()) * bytes_per_second;
        if (chance(random) < shape_.loss || backlog + got > queue_limit) {
          ++stats.dropped;
          continue;
        }
        link_free = std::max(link_free, now) +
                    std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(static_cast<double>(got) / bytes_per_second));
        incoming.due = link_free + one_way;
        in_flight.push_back(incoming);
      }
      now = Clock::now();
      while (!in_flight.empty() && in_flight.front().due <= now) {
        (void)::write(to, in_flight.front().bytes.data(), in_flight.front().size);
        in_flight.pop_front();
      }
    }
  }

  const LinkShape shape_;
  int far_ns_ = -1;
  int near_ns_ = -1;
  int far_tun_ = -1;
  int near_tun_ = -1;
  std::atomic<bool> stop_{false};
  Stats down_stats_;
  Stats up_stats_;
  std::thread down_;
  std::thread up_;
};

}  // namespace bench
