// The transfer progress bar: its formula, and on_transfer_progress on both threads.

#include <QSignalSpy>
#include <atomic>
#include <thread>

#include "app/progress_position.h"
#include "window_fixture.h"

namespace app_test {
namespace {

using pixhoard::fake::Behaviour;

TEST(ProgressPositionTest, TruncatesTowardZeroAndStaysInRange) {
  struct Case {
    std::int64_t count, length;
    int position;
  };
  const Case cases[] = {{250, 1000, 25},  {999, 1000, 99},  {1000, 1000, 100}, {0, 1000, 0},
                        {1, 3, 33},       {2, 3, 66},       {5, -1, 0},        {5, 0, 0},
                        {2000, 1000, 100}, {INT64_MAX, 1, 100},
                        {3'000'000'000LL, 4'000'000'000LL, 75}};
  for (const Case& c : cases) {
    EXPECT_EQ(progress_position(c.count, c.length), c.position) << c.count << "/" << c.length;
  }
}

// Counts the calls that cross into the window's thread.
class MetaCallCounter : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MetaCall) ++count;
    return false;
  }
};

class ProgressTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    service.add_account({"someone@example.org", "pw", kApiKey, {}});
    make_window(config_for(service));
  }

  // Runs a login whose reply is `behaviour`; during its first progress event,
  // calls on_transfer_progress with each of `counts` and notes the bar's position.
  std::vector<int> probe_during_login(const Behaviour& behaviour, const std::vector<std::int64_t>& counts) {
    service.clear_behaviours();
    service.on_method("smugmug.login.withPassword", behaviour);
    std::vector<int> seen;
    auto original = probe().http_client().on_body_progress;
    probe().http_client().on_body_progress = [&, original](std::int64_t count) {
      if (seen.empty()) {
        for (const std::int64_t count_now : counts) {
          probe().on_transfer_progress(count_now);
          seen.push_back(ui().pb_transfer->value());
        }
      }
      original(count);
    };
    modal.calls.clear();
    probe().on_login_clicked();
    finish_login();
    // The hook refers to this call's locals: it must not outlive them.
    probe().http_client().on_body_progress = original;
    return seen;
  }

  pixhoard::fake::FakeService service;
};

TEST_F(ProgressTest, ContentLengthOf1000) {
  Behaviour reply;
  reply.body = std::string(1000, 'x');
  EXPECT_EQ(probe_during_login(reply, {250, 999, 1000}), (std::vector<int>{25, 99, 100}));
  // The last event of the transfer counted the whole body.
  EXPECT_EQ(ui().pb_transfer->value(), 100);
}

TEST_F(ProgressTest, NoContentLengthKeepsTheBarAtZero) {
  Behaviour sized;
  sized.body = std::string(1000, 'x');
  probe_during_login(sized, {});
  EXPECT_EQ(ui().pb_transfer->value(), 100);
  Behaviour chunked;
  chunked.kind = Behaviour::Kind::Chunked;
  chunked.body = std::string(5000, 'y');
  const QSignalSpy changes(ui().pb_transfer, &QProgressBar::valueChanged);
  EXPECT_EQ(probe_during_login(chunked, {250, 1000, 5000}), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(ui().pb_transfer->value(), 0);
  // The bar left 100 at the first event and never moved again.
  EXPECT_EQ(changes.count(), 1);
}

TEST_F(ProgressTest, TheBarKeepsItsPositionBetweenTransfers) {
  Behaviour reply;
  reply.body = std::string(1000, 'x');
  probe_during_login(reply, {});
  EXPECT_EQ(ui().pb_transfer->value(), 100);
  // A reply without a body raises no event: the bar stays where it was.
  Behaviour empty;
  probe_during_login(empty, {});
  EXPECT_EQ(ui().pb_transfer->value(), 100);
}

TEST_F(ProgressTest, AWorkerThreadCrossesOverOnlyWhenTheBarMoves) {
  const pixhoard::fake::Image image{"1", "big.jpg", std::string(8 * 1024 * 1024, 'z')};
  service.add_account({"big@example.org", "pw", kApiKey, {{"5", "Big", std::nullopt, {image}}}});
  const std::string url = service.original_url("5", image);

  // The client reports once per read from the socket, which on loopback may be
  // once for the whole body: replay every 4 KiB step up to each reported count,
  // as a slow network would deliver them, still on the transferring thread.
  std::atomic<int> events{0};
  std::int64_t replayed = 0;
  auto original = probe().http_client().on_body_progress;
  probe().http_client().on_body_progress = [&, original](std::int64_t count) {
    for (replayed = std::min(replayed + 4096, count); replayed < count; replayed += 4096) {
      ++events;
      original(replayed);
    }
    ++events;
    original(count);
  };
  std::vector<int> positions;
  QObject::connect(ui().pb_transfer, &QProgressBar::valueChanged,
                   [&](int value) { positions.push_back(value); });
  MetaCallCounter calls;
  window->installEventFilter(&calls);

  std::atomic<bool> done{false};
  std::string body;
  std::string failure;
  std::thread worker([&] {
    try {
      body = probe().http_client().fetch_text(url);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    probe().http_client().release_calling_thread();
    done = true;
  });
  const bool finished = wait_until([&] { return done.load(); }, std::chrono::seconds(90));
  worker.join();
  window->removeEventFilter(&calls);

  ASSERT_TRUE(finished);
  ASSERT_EQ(failure, "");
  EXPECT_EQ(body.size(), image.data.size());
  EXPECT_GT(events.load(), 101);
  EXPECT_LE(calls.count, 101);
  EXPECT_GT(calls.count, 1);
  EXPECT_EQ(ui().pb_transfer->value(), 100);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

}  // namespace
}  // namespace app_test
