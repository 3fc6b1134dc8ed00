// Names that become one path component: album folders and image files.

#include <gtest/gtest.h>

#include "download/store_names.h"

namespace {

using pixhoard::confined_name;
using pixhoard::file_name_from_url;
using pixhoard::usable_file_name;

TEST(StoreNames, ConfinedNameKeepsOneComponent) {
  const struct {
    std::string name;
    std::string confined;
  } cases[] = {
      {"(Travel) Paris 2006 -1234567", "(Travel) Paris 2006 -1234567"},
      {"(Other) Trip - Day 1 -987", "(Other) Trip - Day 1 -987"},
      {"123456-O.jpg", "123456-O.jpg"},
      {"(A/B) x -1", "(A_B) x -1"},
      {"(A\\B) x -1", "(A_B) x -1"},
      {"../../etc", ".._.._etc"},
      {"..\\..\\x", ".._.._x"},
      {".", "_."},
      {"..", "_.."},
      {"...", "..."},
      {".hidden", ".hidden"},
      {"", "_"},
      {"/", "_"},
      {std::string("..\0x", 4), ".._x"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(confined_name(c.name), c.confined) << c.name;
  }
}

TEST(StoreNames, FileNameIsTheUrlsLastSegment) {
  const struct {
    std::string url;
    std::string name;
    bool usable;
  } cases[] = {
      {"http://host/photos/123456-O.jpg", "123456-O.jpg", true},
      {"http://host/photos/", "", false},
      {"http://host/photos/..", "..", false},
      {"http://host/photos/.", ".", false},
      {"", "", false},
      {"noslash.jpg", "noslash.jpg", true},
      {"http://host/a/b.jpg?size=O", "b.jpg?size=O", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_name_from_url(c.url), c.name) << c.url;
    EXPECT_EQ(usable_file_name(file_name_from_url(c.url)), c.usable) << c.url;
  }
}

}  // namespace
