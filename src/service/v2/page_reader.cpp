#include "service/v2/page_reader.h"

#include <QJsonArray>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "net/http_client.h"
#include "service/v2/json_number.h"

namespace pixhoard::v2 {
namespace {

// A list longer than this many pages is read page after page: its size is
// more likely a hostile number than a real album.
constexpr std::int64_t kMostPages = 1'000'000;

QJsonObject pages_of(const QJsonObject& response) {
  return response.value(QStringLiteral("Pages")).toObject();
}

std::string next_page_of(const QJsonObject& response) {
  return pages_of(response).value(QStringLiteral("NextPage")).toString().toStdString();
}

void hand_out(const QJsonArray& items, const std::function<void(const QJsonObject&)>& each) {
  for (const QJsonValue item : items) {
    if (item.isObject()) each(item.toObject());
  }
}

// The pages after the first: `count` of them, the n-th (from 0) starting at
// first_start + n * size.
struct LaterPages {
  std::int64_t first_start = 0;
  std::int64_t size = 0;
  std::int64_t count = 0;

  std::int64_t start_of(std::int64_t index) const { return first_start + index * size; }
};

// What the first page tells of the pages after it; nullopt when it does not
// tell enough to ask for them by start and count.
std::optional<LaterPages> later_pages(const QJsonObject& first, const QString& locator) {
  const QJsonObject pages = pages_of(first);
  const std::optional<std::int64_t> total = whole_number(pages, "Total");
  const std::optional<std::int64_t> start = whole_number(pages, "Start");
  const auto size = static_cast<std::int64_t>(first.value(locator).toArray().size());
  if (!total || !start || *start < 1 || size == 0 || next_page_of(first).empty()) return std::nullopt;
  LaterPages later{*start + size, size, 0};
  if (later.first_start > *total) return std::nullopt;
  later.count = (*total - later.first_start) / size + 1;
  if (later.count > kMostPages) return std::nullopt;
  return later;
}

// The later pages fetched by threads of their own, taken in order. Each thread
// asks for the next page nobody has asked for yet, while that page is fewer
// than `ahead` pages past the one being taken; no page after a failed one is
// asked for.
class PageFetch {
 public:
  PageFetch(V2Api& api, std::string uri, const ReplyFields& fields, const LaterPages& pages,
            const PageReading& reading)
      : api_(api),
        uri_(std::move(uri)),
        parameters_(list_parameters(fields)),
        pages_(pages),
        ahead_(2 * static_cast<std::int64_t>(reading.pages_at_once)),
        client_(reading.client),
        shared_(reading.threads),
        claim_limit_(pages.count) {
    const std::atomic<bool>* stop = StopScope::current();
    auto wanted = static_cast<int>(std::min<std::int64_t>(reading.pages_at_once, pages.count));
    if (shared_ != nullptr) wanted = shared_->take(wanted);
    for (int t = 0; t < wanted; ++t) {
      try {
        threads_.emplace_back([this, stop] { work(stop); });
      } catch (const std::exception&) {
        break;  // fewer threads (none: page after page) rather than a failed list
      }
    }
    if (shared_ != nullptr) shared_->give_back(wanted - static_cast<int>(threads_.size()));
  }

  ~PageFetch() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    if (shared_ != nullptr) shared_->give_back(static_cast<int>(threads_.size()));
  }

  PageFetch(const PageFetch&) = delete;
  PageFetch& operator=(const PageFetch&) = delete;

  bool running() const { return !threads_.empty(); }

  // The reply of page `index`, once it is in; its error rethrown.
  QJsonObject take(std::int64_t index) {
    std::unique_lock lock(mutex_);
    taking_ = index;
    changed_.notify_all();
    while (fetched_.count(index) == 0) {
      // The threads hear the stop too; this only keeps the wait from outliving it.
      changed_.wait_for(lock, std::chrono::milliseconds(100));
      if (fetched_.count(index) == 0 && StopScope::stop_requested()) throw HttpError(kRequestStopped);
    }
    Page page = std::move(fetched_.at(index));
    fetched_.erase(index);
    changed_.notify_all();
    if (page.error) std::rethrow_exception(page.error);
    return page.response;
  }

 private:
  struct Page {
    QJsonObject response;
    std::exception_ptr error;
  };

  std::string url_of(std::int64_t index) const {
    const std::string query = "?start=" + std::to_string(pages_.start_of(index)) +
                              "&count=" + std::to_string(pages_.size);
    return with_missing_parameters(uri_ + query, parameters_);
  }

  void work(const std::atomic<bool>* stop) {
    std::optional<StopScope> scope;
    if (stop != nullptr) scope.emplace(*stop);
    for (;;) {
      std::int64_t index = 0;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] {
          return closing_ || next_claim_ >= claim_limit_ || next_claim_ < taking_ + ahead_;
        });
        if (closing_ || next_claim_ >= claim_limit_) break;
        index = next_claim_++;
      }
      Page page;
      try {
        page.response = api_.get(url_of(index));
      } catch (...) {
        page.error = std::current_exception();
      }
      {
        const std::lock_guard lock(mutex_);
        if (page.error) claim_limit_ = std::min(claim_limit_, index + 1);
        fetched_.emplace(index, std::move(page));
      }
      changed_.notify_all();
    }
    if (client_ != nullptr) client_->release_calling_thread();
  }

  V2Api& api_;
  const std::string uri_;
  const std::vector<std::pair<std::string, std::string>> parameters_;
  const LaterPages pages_;
  const std::int64_t ahead_;
  HttpClient* const client_;
  PageThreads* const shared_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::int64_t, Page> fetched_;  // not yet taken
  std::int64_t next_claim_ = 0;
  std::int64_t taking_ = 0;
  std::int64_t claim_limit_;
  bool closing_ = false;
  std::vector<std::thread> threads_;  // last: every member above outlives them
};

}  // namespace

int PageThreads::take(int wanted) {
  const std::lock_guard lock(mutex_);
  const int taken = std::clamp(wanted, 0, free_);
  free_ -= taken;
  return taken;
}

void PageThreads::give_back(int count) {
  const std::lock_guard lock(mutex_);
  free_ += count;
}

std::optional<std::int64_t> read_pages(V2Api& api, const std::string& uri, const QString& locator,
                                       const std::function<void(const QJsonObject&)>& each,
                                       const ReplyFields& fields, const PageReading& reading) {
  // A query of its own could already name a start or a count.
  if (reading.pages_at_once <= 1 || uri.find('?') != std::string::npos) {
    return api.for_each_item(uri, locator, each, fields, reading.after_page);
  }
  std::set<std::string> seen{uri};
  const QJsonObject first = api.get(with_missing_parameters(uri, list_parameters(fields)));
  hand_out(first.value(locator).toArray(), each);
  if (reading.after_page) reading.after_page(pages_of(first));
  std::string next = next_page_of(first);
  std::optional<std::int64_t> total = total_of(first);
  if (const std::optional<LaterPages> later = later_pages(first, locator)) {
    PageFetch fetch(api, uri, fields, *later, reading);
    if (fetch.running()) {
      std::int64_t index = 0;
      for (; index < later->count; ++index) {
        const QJsonObject response = fetch.take(index);
        const QJsonArray items = response.value(locator).toArray();
        if (whole_number(pages_of(response), "Start") != later->start_of(index) || items.isEmpty()) {
          break;
        }
        hand_out(items, each);
        if (reading.after_page) reading.after_page(pages_of(response));
        // The service's own link to this page: one leading back to it is a loop.
        seen.insert(next);
        next = next_page_of(response);
        total = total_of(response);
      }
    }
  }
  // Whatever the counted pages did not reach: the album grew, or a page broke
  // the pattern.
  return api.follow_pages(next, seen, locator, each, fields, total, reading.after_page);
}

void read_side_by_side(std::size_t count, const std::function<void(std::size_t)>& read_one,
                       const PageReading& reading) {
  std::atomic<std::size_t> next_claim{0};
  std::atomic<bool> failed{false};
  std::mutex error_mutex;
  std::exception_ptr error;
  std::size_t error_index = count;
  const std::atomic<bool>* stop = StopScope::current();
  const auto work = [&] {
    for (;;) {
      const std::size_t index = next_claim.fetch_add(1);
      if (index >= count || failed.load()) return;
      try {
        read_one(index);
      } catch (...) {
        const std::lock_guard lock(error_mutex);
        // The first in order, as reading one after another would have thrown.
        if (index < error_index) {
          error = std::current_exception();
          error_index = index;
        }
        failed = true;
      }
    }
  };
  // The calling thread reads too, so the budget's last thread is never waited for.
  const auto wanted = static_cast<int>(
      std::min<std::size_t>(static_cast<std::size_t>(std::max(reading.pages_at_once, 1)) - 1,
                            count > 0 ? count - 1 : 0));
  const int taken = reading.threads != nullptr ? reading.threads->take(wanted) : wanted;
  std::vector<std::thread> threads;
  for (int t = 0; t < taken; ++t) {
    try {
      threads.emplace_back([&, stop] {
        std::optional<StopScope> scope;
        if (stop != nullptr) scope.emplace(*stop);
        work();
        if (reading.client != nullptr) reading.client->release_calling_thread();
      });
    } catch (const std::exception&) {
      break;  // fewer threads rather than a failed list
    }
  }
  if (reading.threads != nullptr) reading.threads->give_back(taken - static_cast<int>(threads.size()));
  work();
  for (std::thread& thread : threads) thread.join();
  if (reading.threads != nullptr) reading.threads->give_back(static_cast<int>(threads.size()));
  if (error) std::rethrow_exception(error);
}

}  // namespace pixhoard::v2
