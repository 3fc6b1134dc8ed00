// The album list's pages and the folder tree's listings are read several at
// once (held in the fake until that many wait together, so no timing is
// involved), and the result is the one page-after-page reading gives.

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "service/v2/page_reader.h"
#include "service/v2/v2_albums.h"
#include "v2_fixture.h"

namespace pixhoard::v2 {
namespace {

constexpr std::chrono::seconds kMaxHold{60};

// 12 albums in 6 folders below the root ("/F0" ... "/F5"), two in each.
fake_v2::Account wide_account() {
  fake_v2::Account account{"nick", {}, {}};
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string(i);
    account.albums.push_back({"K" + n, "Album " + n, "/F" + std::to_string(i % 6) + "/a" + n, {}});
  }
  return account;
}

struct SideBySideCase {
  const char* name;
  const char* held;  // path prefix whose requests are held
  bool first_pages;  // hold first pages too (each folder's listing is one)
};

class V2ListsSideBySideTest : public V2Fixture, public ::testing::WithParamInterface<SideBySideCase> {
 protected:
  V2ListsSideBySideTest() {
    fake_.set_account(wide_account());
    fake_.set_page_size(2);
  }

  std::vector<std::string> entries(int at_once) {
    V2Api api = signed_in_api();
    PageThreads threads(at_once);
    std::vector<IncompleteList> incomplete;
    std::vector<std::string> lines;
    for (const AlbumInfo& album :
         list_albums(api, nullptr, &incomplete, PageReading{at_once, &client_, &threads})) {
      std::string folders;
      for (const std::string& folder : album.folders) folders += folder + "/";
      lines.push_back(album.id + " " + folders + album.name);
    }
    EXPECT_TRUE(incomplete.empty());
    return lines;
  }
};

TEST_P(V2ListsSideBySideTest, ReadsThatManyAtOnceAndTheSameAsOneByOne) {
  const std::vector<std::string> one_by_one = entries(1);
  ASSERT_EQ(one_by_one.size(), 12u);
  if (GetParam().first_pages) {
    fake_.hold_lists(GetParam().held, kMaxHold);
  } else {
    fake_.hold_later_pages(GetParam().held, kMaxHold);
  }
  std::vector<std::string> side_by_side;
  std::exception_ptr error;
  std::thread reader([&] {
    try {
      side_by_side = entries(4);
    } catch (...) {
      error = std::current_exception();
    }
  });
  // Read one after another, never more than one request would be held at once.
  const bool together = fake_.wait_until_held(4, kMaxHold);
  fake_.release();
  reader.join();
  EXPECT_TRUE(together);
  ASSERT_FALSE(error);
  EXPECT_EQ(side_by_side, one_by_one);
}

const SideBySideCase kSideBySide[] = {
    {"AlbumListPages", "/api/v2/user/nick!albums", false},
    {"FolderListings", "/api/v2/node/f", true},
};

INSTANTIATE_TEST_SUITE_P(Lists, V2ListsSideBySideTest, ::testing::ValuesIn(kSideBySide),
                         [](const ::testing::TestParamInfo<SideBySideCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ReadSideBySideTest, TheFirstFailureInOrderIsThrownAndLaterOnesNeverStart) {
  std::vector<int> done(20, 0);
  PageThreads threads(3);
  try {
    read_side_by_side(
        done.size(),
        [&](std::size_t i) {
          if (i == 5) throw std::runtime_error("five");
          done[i] = 1;
        },
        PageReading{3, nullptr, &threads});
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "five");
  }
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(done[i], 1) << i;
  // Every thread went back to the budget.
  EXPECT_EQ(threads.take(10), 3);
}

}  // namespace
}  // namespace pixhoard::v2
