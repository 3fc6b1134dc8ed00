#pragma once
// A long list of the current API read several pages at once: once the first
// page tells the list's size, the later pages are asked for by start and count
// side by side, and their items still come out in page order.
//
// Anything that breaks that pattern (a page that starts elsewhere than asked,
// an empty page, pages still to come after the last one counted) ends the
// side-by-side reading: the rest is read by following NextPage, one page after
// another, from the last page handed out. Items can then repeat; the caller
// de-duplicates them by key.

#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "service/v2/reply_fields.h"
#include "service/v2/v2_api.h"

namespace pixhoard {
class HttpClient;
}

namespace pixhoard::v2 {

// The reading threads of one job's lists: however many lists are read at once,
// no more than `most` later pages are asked for side by side.
class PageThreads {
 public:
  explicit PageThreads(int most) : free_(most) {}
  // Up to `wanted` threads, none when every one is taken.
  int take(int wanted);
  void give_back(int count);

 private:
  std::mutex mutex_;
  int free_;
};

struct PageReading {
  // Requests in flight at once; 1 reads page after page as V2Api does.
  int pages_at_once = 1;
  // The client whose per-thread handle each reading thread releases as it ends.
  HttpClient* client = nullptr;
  // Shared with the job's other lists; nullptr: this list's own.
  PageThreads* threads = nullptr;
  // When set, gets each page's Pages object on the calling thread once its
  // items are told (how far a long list has got).
  std::function<void(const QJsonObject&)> after_page = nullptr;
};

// Calls `each` for every item of Response.<locator>, on the calling thread and
// in page order, and returns the last page's Total, as V2Api::for_each_item
// does (a NextPage that leads back is ListIncomplete there too). The reading
// threads hear the calling thread's StopScope; a stop or a failed page ends
// the list with the error the page-by-page reading would have thrown, once
// every thread has ended. At most twice `pages_at_once` pages wait to be
// handed out.
std::optional<std::int64_t> read_pages(V2Api& api, const std::string& uri, const QString& locator,
                                       const std::function<void(const QJsonObject&)>& each,
                                       const ReplyFields& fields, const PageReading& reading);

// Calls read_one(0) ... read_one(count - 1), up to `reading.pages_at_once` at
// once: the calling thread and threads taken from `reading.threads`, which
// hear its StopScope. Once one throws no later index starts; the error of the
// lowest index that failed is rethrown after every call has ended.
void read_side_by_side(std::size_t count, const std::function<void(std::size_t)>& read_one,
                       const PageReading& reading);

}  // namespace pixhoard::v2
