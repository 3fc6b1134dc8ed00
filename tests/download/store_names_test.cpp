// Names that become one path component: album folders and image files.

#include <gtest/gtest.h>

#include "download/store_names.h"

namespace {

using pixhoard::ComponentKind;
using pixhoard::confined_name;
using pixhoard::kMaxComponentBytes;
using pixhoard::safe_component;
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


TEST(StoreNames, SafeComponentAddsControlsAndTrailingDots) {
  const struct {
    std::string name;
    std::string safe;
  } cases[] = {
      {"Paris 2019", "Paris 2019"},
      {"Line\nbreak\ttab", "Line_break_tab"},
      {std::string("nul\0x", 5), "nul_x"},
      {"bell\x07\x7f", "bell__"},
      {"a/b\\c", "a_b_c"},
      {"Misc...", "Misc"},
      {"trailing space ", "trailing space"},
      {"both . . ", "both"},
      {"...", "_"},
      {".", "_"},
      {"..", "_"},
      {"", "_"},
      {" ", "_"},
      {".hidden", ".hidden"},
      {" leading", " leading"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"IMG_0001.JPG", "IMG_0001.JPG"},
  };
  for (const auto& c : cases) {
    for (const ComponentKind kind : {ComponentKind::File, ComponentKind::Folder}) {
      EXPECT_EQ(safe_component(c.name, "K3y", kind), c.safe) << c.name;
    }
  }
}

bool is_utf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

TEST(StoreNames, LongNameIsCutAtACharacterKeepingItsExtensionAndGainingTheKey) {
  const std::string euro = "\xe2\x82\xac";  // three bytes
  std::string euros;
  for (int i = 0; i < 100; ++i) euros += euro;
  const struct {
    std::string name;
    ComponentKind kind;
    std::string ends_with;
  } cases[] = {
      {std::string(300, 'a') + ".jpg", ComponentKind::File, " (K3y).jpg"},
      {euros + ".JPEG", ComponentKind::File, euro + " (K3y).JPEG"},
      {"x" + euros + ".mp4", ComponentKind::File, " (K3y).mp4"},
      {std::string(300, 'b'), ComponentKind::File, "b (K3y)"},
      {std::string(250, 'c') + ".a-very-long-extension-indeed", ComponentKind::File, "c (K3y)"},
      {std::string(300, 'd') + ".jpg", ComponentKind::Folder, "d (K3y)"},
      {std::string(250, 'e') + "      .jpg", ComponentKind::File, "e (K3y).jpg"},
      {std::string(256, 'f'), ComponentKind::Folder, "f (K3y)"},
  };
  for (const auto& c : cases) {
    const std::string safe = safe_component(c.name, "K3y", c.kind);
    SCOPED_TRACE(c.name);
    EXPECT_LE(safe.size(), kMaxComponentBytes);
    EXPECT_GE(safe.size(), kMaxComponentBytes - 3) << "cut no more than one character short";
    EXPECT_TRUE(is_utf8(safe));
    ASSERT_GE(safe.size(), c.ends_with.size());
    EXPECT_EQ(safe.substr(safe.size() - c.ends_with.size()), c.ends_with);
  }
  EXPECT_EQ(safe_component(std::string(255, 'g'), "K3y", ComponentKind::File), std::string(255, 'g'))
      << "a name that fits is kept whole";
}

TEST(StoreNames, LongNamesThatAgreeInTheirFirstBytesStayApart) {
  const std::string stem(300, 'p');
  EXPECT_NE(safe_component(stem + "1.jpg", "KeyOne", ComponentKind::File),
            safe_component(stem + "2.jpg", "KeyTwo", ComponentKind::File));
}

TEST(StoreNames, HostileKeyStaysInsideTheComponent) {
  const std::string safe =
      safe_component(std::string(300, 'h') + ".jpg", "../..\n/" + std::string(200, 'k'), ComponentKind::File);
  EXPECT_LE(safe.size(), kMaxComponentBytes);
  EXPECT_EQ(safe.find('/'), std::string::npos);
  EXPECT_EQ(safe.find('\n'), std::string::npos);
  EXPECT_EQ(safe.substr(safe.size() - 5), ").jpg");
}

}  // namespace
