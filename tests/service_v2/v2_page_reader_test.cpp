// A long image list read several pages at once from the fake service: items
// in page order and each once, the pages really asked for side by side, and
// every way the pattern breaks (a failed page, a page that starts elsewhere,
// overlapping pages, a stop) ending as the page-by-page reading would.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "net/http_client.h"
#include "service/service_refusal.h"
#include "service/service_config.h"
#include "service/v2/page_reader.h"
#include "service/v2/token_store.h"
#include "service/v2/v2_account.h"
#include "service/v2/v2_image_source.h"
#include "v2_fixture.h"

namespace pixhoard::v2 {
namespace {

using fake_v2::Album;
using fake_v2::Fault;

constexpr const char* kImages = "/api/v2/album/Al1!images";
constexpr int kAlbumSize = 25;
constexpr int kPageSize = 3;  // pages start at 1, 4, 7, ..., 25
constexpr std::chrono::seconds kMaxHold{60};

std::string key_of(int index) {
  char key[8];
  std::snprintf(key, sizeof key, "K%02d", index);
  return key;
}

std::vector<std::string> all_keys() {
  std::vector<std::string> keys;
  for (int i = 1; i <= kAlbumSize; ++i) keys.push_back(key_of(i));
  return keys;
}

class V2PageReaderTest : public V2Fixture {
 protected:
  V2PageReaderTest() {
    Album album{"Al1", "Long", "/Long", {}};
    for (int i = 1; i <= kAlbumSize; ++i) {
      album.images.push_back(image(key_of(i), key_of(i) + ".jpg", "bytes " + std::to_string(i)));
    }
    fake_.set_account({"nick", {album}});
    fake_.set_page_size(kPageSize);
  }

  // The ImageKeys `read_pages` hands out, in the order it hands them out.
  std::vector<std::string> read_keys(V2Api& api, int pages_at_once) {
    std::vector<std::string> keys;
    read_pages(api, kImages, QStringLiteral("AlbumImage"),
               [&](const QJsonObject& item) {
                 keys.push_back(item.value(QStringLiteral("ImageKey")).toString().toStdString());
               },
               album_image_fields(), PageReading{pages_at_once, &client_});
    return keys;
  }

  std::vector<std::string> image_list_targets() const {
    std::vector<std::string> targets;
    for (const fake_v2::Request& request : fake_.requests()) {
      if (request.path == kImages) targets.push_back(request.target);
    }
    return targets;
  }

  // The `start` of each page asked for ("" for the first), in any order.
  std::multiset<std::string> starts_asked() const {
    std::multiset<std::string> starts;
    for (const fake_v2::Request& request : fake_.requests()) {
      if (request.path == kImages) starts.insert(request.param("start"));
    }
    return starts;
  }
};

TEST_F(V2PageReaderTest, EveryItemOnceInPageOrderWithPagesAskedForTogether) {
  V2Api api = signed_in_api();
  fake_.hold_later_pages(kImages, kMaxHold);
  std::vector<std::string> keys;
  std::exception_ptr error;
  std::thread reader([&] {
    try {
      keys = read_keys(api, 8);
    } catch (...) {
      error = std::current_exception();
    }
  });
  // Page after page, never more than one request would be held.
  const bool together = fake_.wait_until_held(3, kMaxHold);
  fake_.release();
  reader.join();
  EXPECT_TRUE(together);
  ASSERT_FALSE(error);
  EXPECT_EQ(keys, all_keys());
  EXPECT_EQ(starts_asked(), (std::multiset<std::string>{"", "4", "7", "10", "13", "16", "19", "22",
                                                        "25"}));
  for (const fake_v2::Request& request : fake_.requests()) {
    if (request.path != kImages || request.param("start").empty()) continue;
    // The page size the service gave, with the same fields as the first page.
    EXPECT_EQ(request.param("count"), "3") << request.target;
    EXPECT_EQ(request.param("_filter"), fake_.requests().front().param("_filter"));
  }
  EXPECT_EQ(fake_.refused_signatures(), 0);
}

TEST_F(V2PageReaderTest, OnePageAtOnceMakesExactlyThePageByPageRequests) {
  V2Api api = signed_in_api();
  std::vector<std::string> serial;
  api.for_each_item(kImages, QStringLiteral("AlbumImage"),
                    [&](const QJsonObject& item) {
                      serial.push_back(item.value(QStringLiteral("ImageKey")).toString().toStdString());
                    },
                    album_image_fields());
  const std::vector<std::string> serial_targets = image_list_targets();
  fake_.clear_requests();
  EXPECT_EQ(read_keys(api, 1), serial);
  EXPECT_EQ(image_list_targets(), serial_targets);
  EXPECT_EQ(serial, all_keys());
}

TEST_F(V2PageReaderTest, AShortListIsOneRequest) {
  fake_.set_page_size(100);
  V2Api api = signed_in_api();
  EXPECT_EQ(read_keys(api, 8), all_keys());
  EXPECT_EQ(starts_asked(), (std::multiset<std::string>{""}));
}

// What each reading throws when pages fail: the type and text of the error.
struct Thrown {
  std::string type;
  std::string text;
  bool operator==(const Thrown&) const = default;
};

struct FailedPagesCase {
  const char* name;
  std::vector<Fault> faults;
};

TEST_F(V2PageReaderTest, AFailedPageThrowsWhatThePageByPageReadingThrows) {
  const std::vector<FailedPagesCase> cases{
      {"an HTML error page", {{503, "text/html", "<html>busy</html>", {}, "10"}}},
      {"a refusal in words",
       {{404, "application/json", R"({"Code":404,"Message":"Not Found"})", {}, "13"}}},
      {"a reply that is not JSON", {{200, "application/json", "{not json", {}, "22"}}},
      {"the last page", {{500, "text/plain", "down", {}, "25"}}},
      // The first failure in page order wins, whichever came back first.
      {"two failed pages",
       {{500, "text/plain", "later", {}, "19"},
        {404, "application/json", R"({"Code":404,"Message":"Earlier"})", {}, "7"}}},
  };
  V2Api api = signed_in_api();
  for (const FailedPagesCase& row : cases) {
    std::map<int, Thrown> thrown;
    for (const int pages_at_once : {1, 8}) {
      for (const Fault& fault : row.faults) fake_.fail_next(kImages, fault);
      try {
        read_keys(api, pages_at_once);
        ADD_FAILURE() << row.name << ": no error with " << pages_at_once;
      } catch (const std::exception& error) {
        thrown[pages_at_once] = {typeid(error).name(), error.what()};
      }
      // A failure the reading never reached must not linger for the next one.
      for (std::size_t i = 0; i < row.faults.size(); ++i) {
        try {
          read_keys(api, 1);
        } catch (const std::exception&) {
        }
      }
    }
    EXPECT_EQ(thrown[8], thrown[1]) << row.name << ": " << thrown[8].text << " / " << thrown[1].text;
  }
  // Type names differ by kind; the refusal is the service's own.
  try {
    fake_.fail_next(kImages, {404, "application/json", R"({"Code":404,"Message":"Gone"})", {}, "16"});
    read_keys(api, 8);
    ADD_FAILURE() << "no error";
  } catch (const ServiceRefusal& refusal) {
    EXPECT_EQ(refusal.code(), "404");
  }
}

TEST_F(V2PageReaderTest, APageThatStartsElsewhereFallsBackToFollowingNextPage) {
  // Start 7 answered as if the list had moved: its item must never be handed out.
  fake_.fail_next(kImages,
                  {200, "application/json",
                   R"({"Response":{"AlbumImage":[{"ImageKey":"Stray"}],"Pages":{"Total":25,)"
                   R"("Start":9,"Count":1,"NextPage":"/api/v2/album/Al1!images?start=10&count=3"}}})",
                   {},
                   "7"});
  V2Api api = signed_in_api();
  EXPECT_EQ(read_keys(api, 8), all_keys());
}

TEST_F(V2PageReaderTest, AnEmptyPageInTheMiddleFallsBackToFollowingNextPage) {
  fake_.fail_next(kImages, {200, "application/json",
                            R"({"Response":{"Pages":{"Total":25,"Start":13,"Count":0}}})", {}, "13"});
  V2Api api = signed_in_api();
  EXPECT_EQ(read_keys(api, 8), all_keys());
}

TEST_F(V2PageReaderTest, ANextPageAfterTheLastCountedPageIsFollowed) {
  // The album grew while it was read: the last counted page says more follow.
  fake_.fail_next(kImages,
                  {200, "application/json",
                   R"({"Response":{"AlbumImage":[{"ImageKey":"K25"}],"Pages":{"Total":26,)"
                   R"("Start":25,"Count":1,"NextPage":"/api/v2/album/Al1!images?start=26&count=3"}}})",
                   {},
                   "25"});
  V2Api api = signed_in_api();
  EXPECT_EQ(read_keys(api, 8), all_keys());
  EXPECT_EQ(starts_asked().count("26"), 1u);
}

TEST_F(V2PageReaderTest, OverlappingPagesStillListEveryImageOnce) {
  fake_.set_page_overlap(true);
  V2Api api = signed_in_api();
  const std::vector<std::string> read = read_keys(api, 8);
  const std::vector<std::string> keys = all_keys();
  EXPECT_EQ(std::set<std::string>(read.begin(), read.end()),
            std::set<std::string>(keys.begin(), keys.end()));
  V2ImageSource source(api, PageReading{8, &client_});
  EXPECT_EQ(source.list_images({"Al1", "Long"}), all_keys());
}

TEST_F(V2PageReaderTest, AStopWhilePagesAreHeldEndsTheListAtOnce) {
  V2Api api = signed_in_api();
  fake_.hold_later_pages(kImages, kMaxHold);
  std::atomic<bool> stop{false};
  std::string error;
  std::thread reader([&] {
    const StopScope scope(stop);
    try {
      read_keys(api, 8);
    } catch (const HttpError& stopped) {
      error = stopped.what();
    }
  });
  const bool held = fake_.wait_until_held(2, kMaxHold);
  stop = true;
  reader.join();
  // Ended while the fake still held its pages: it waited for none of them.
  const int still_held = fake_.held();
  fake_.release();
  EXPECT_TRUE(held);
  EXPECT_GE(still_held, 1);
  EXPECT_EQ(error.rfind(kRequestStopped, 0), 0u) << error;
}

TEST_F(V2PageReaderTest, ListsReadAtOnceShareTheSourcesReadingThreads) {
  Album first{"Al1", "Long", "/Long", {}};
  Album second{"Al2", "Other", "/Other", {}};
  for (int i = 1; i <= kAlbumSize; ++i) {
    first.images.push_back(image(key_of(i), key_of(i) + ".jpg", "one " + std::to_string(i)));
    second.images.push_back(image(key_of(i), key_of(i) + ".jpg", "two " + std::to_string(i)));
  }
  fake_.set_account({"nick", {first, second}});
  const std::string other = "/api/v2/album/Al2!images";
  // How the later pages of Al2 were asked for: by count as the reading
  // threads ask, or by NextPage (count as the first page asked) page after page.
  const auto counts_asked = [&] {
    std::set<std::string> counts;
    for (const fake_v2::Request& request : fake_.requests()) {
      if (request.path == other && !request.param("start").empty()) counts.insert(request.param("count"));
    }
    return counts;
  };
  V2Api api = signed_in_api();
  V2ImageSource source(api, PageReading{2, &client_});

  fake_.hold_later_pages(kImages, kMaxHold);
  std::vector<std::string> listed;
  std::thread reader([&] {
    try {
      listed = source.list_images({"Al1", "Long"});
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
    }
  });
  // Both of the source's reading threads wait on Al1: Al2 is read page after page.
  const bool held = fake_.wait_until_held(2, kMaxHold);
  EXPECT_EQ(source.list_images({"Al2", "Other"}), all_keys());
  const std::set<std::string> while_taken = counts_asked();
  fake_.release();
  reader.join();
  EXPECT_TRUE(held);
  EXPECT_EQ(listed, all_keys());
  EXPECT_EQ(while_taken, (std::set<std::string>{"1000"}));

  // Given back once Al1 is read.
  fake_.clear_requests();
  EXPECT_EQ(source.list_images({"Al2", "Other"}), all_keys());
  EXPECT_EQ(counts_asked(), (std::set<std::string>{"3"}));
}

// The sign-in the fake granted, kept in memory.
class GrantedToken : public TokenStore {
 public:
  explicit GrantedToken(AccessToken token) : token_(std::move(token)) {}
  std::optional<AccessToken> load(const std::string&) override { return token_; }
  void save(const std::string&, const AccessToken& token) override { token_ = token; }
  void erase(const std::string&) override { token_.reset(); }

 private:
  std::optional<AccessToken> token_;
};

TEST_F(V2PageReaderTest, AJobsImageSourceReadsAsManyPagesAtOnceAsItHasTransfers) {
  ServiceConfig config;
  config.api = ApiVersion::V2;
  config.api_host = "127.0.0.1";
  config.https_port = fake_.port();
  config.ca_file = fake_.ca_file();
  config.api_key = kAppKey;
  config.api_secret = kAppSecret;
  const fake_v2::FakeServiceV2::Token token = fake_.grant_access();
  GrantedToken store({token.token, token.secret});
  V2Account account(config, client_, store);

  // One transfer: page after page, as NextPage leads.
  EXPECT_EQ(account.image_source({}, 1)->list_images({"Al1", "Long"}), all_keys());
  std::vector<std::string> serial_starts;
  for (const fake_v2::Request& request : fake_.requests()) {
    if (request.path == kImages) serial_starts.push_back(request.param("start"));
  }
  EXPECT_EQ(serial_starts, (std::vector<std::string>{"", "4", "7", "10", "13", "16", "19", "22",
                                                     "25"}));

  fake_.hold_later_pages(kImages, kMaxHold);
  const std::unique_ptr<ImageSource> source = account.image_source({}, 4);
  std::vector<std::string> listed;
  std::thread reader([&] {
    try {
      listed = source->list_images({"Al1", "Long"});
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
    }
  });
  const bool together = fake_.wait_until_held(4, kMaxHold);
  fake_.release();
  reader.join();
  EXPECT_TRUE(together);
  EXPECT_EQ(listed, all_keys());
}

}  // namespace
}  // namespace pixhoard::v2
