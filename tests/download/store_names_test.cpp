// Names that become one path component: album folders and image files.

#include <gtest/gtest.h>

#include <QString>
#include <vector>

#include "download/store_names.h"

namespace {

using pixhoard::ComponentKind;
using pixhoard::confined_name;
using pixhoard::kMaxComponentBytes;
using pixhoard::safe_component;
using pixhoard::file_name_from_url;
using pixhoard::folded_name;
using pixhoard::is_safe_component;
using pixhoard::usable_file_name;

// Slashes, backslashes and NUL become "_", and an empty name becomes "_". A name that is exactly
// "." or ".." gains a leading "_", while "...", dot-led names and multibyte UTF-8 pass unchanged.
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

// The name is everything after the last '/', query included, or the whole string when there is
// none. The cases show usable_file_name refusing empty, "." and "..".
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


// Control characters, including 0x7f, become "_" as slashes and NUL do. Trailing dots and spaces
// are dropped, and a name left empty becomes "_". Leading spaces and dots stay.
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
    // No case is long enough to be cut, so files and folders must get the same name.
    for (const ComponentKind kind : {ComponentKind::File, ComponentKind::Folder}) {
      EXPECT_EQ(safe_component(c.name, "K3y", kind), c.safe) << c.name;
    }
  }
}

// Checks the byte pattern only. The lead byte gives a length of 1 to 4, and each following byte
// must match 10xxxxxx, so a name cut inside a multibyte character fails.
bool is_utf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // A lead byte from 0x80 to 0xbf is a continuation byte out of place and gets length 0.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
    // Also fails when a sequence runs past the end, as a cut in mid-character would leave.
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// Each cut name fits kMaxComponentBytes, is valid UTF-8 and ends with " (K3y)" before the kept
// extension. An overlong extension is not kept, nor is a folder's "extension", and spaces before
// the extension are dropped.
TEST(StoreNames, LongNameIsCutAtACharacterKeepingItsExtensionAndGainingTheKey) {
  const std::string euro = "\xe2\x82\xac";  // three bytes
  std::string euros;
  // 100 three-byte characters make 300 bytes, so with ".JPEG" the cut must fall between
  // characters.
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
    // Stopping at a character boundary loses at most three bytes, the tail of one four-byte
    // character.
    EXPECT_GE(safe.size(), kMaxComponentBytes - 3) << "cut no more than one character short";
    EXPECT_TRUE(is_utf8(safe));
    ASSERT_GE(safe.size(), c.ends_with.size());
    EXPECT_EQ(safe.substr(safe.size() - c.ends_with.size()), c.ends_with);
  }
  // With 255 bytes kept here and 256 refused by is_safe_component below, a name of exactly 255
  // bytes is the longest that fits.
  EXPECT_EQ(safe_component(std::string(255, 'g'), "K3y", ComponentKind::File), std::string(255, 'g'))
      << "a name that fits is kept whole";
}

// Both names share their first 300 bytes, so the cut alone would make them equal. Only the
// appended key keeps them apart.
TEST(StoreNames, LongNamesThatAgreeInTheirFirstBytesStayApart) {
  const std::string stem(300, 'p');
  EXPECT_NE(safe_component(stem + "1.jpg", "KeyOne", ComponentKind::File),
            safe_component(stem + "2.jpg", "KeyTwo", ComponentKind::File));
}

// The key's slashes and newline are replaced and the key is shortened too, so the name still fits
// and ends with the extension.
TEST(StoreNames, HostileKeyStaysInsideTheComponent) {
  const std::string safe =
      safe_component(std::string(300, 'h') + ".jpg", "../..\n/" + std::string(200, 'k'), ComponentKind::File);
  EXPECT_LE(safe.size(), kMaxComponentBytes);
  EXPECT_EQ(safe.find('/'), std::string::npos);
  EXPECT_EQ(safe.find('\n'), std::string::npos);
  EXPECT_EQ(safe.substr(safe.size() - 5), ").jpg");
}

// Names that a Windows file system, an SMB share or FAT/exFAT on any system
// refuses: each keeps a name of its own that every disk takes.
TEST(StoreNames, EveryDiskTakesTheName) {
  // Each of ?:*"|<> becomes "_". A device name such as CON, nul, aux, Prn, COM1, com9, LPT1 or
  // lPt5 gains a leading "_" when it is the part before the first dot, trailing spaces ignored.
  // COM0, COM10, CONSOLE, and a device name used only as the extension, stay.
  const struct {
    std::string name;
    std::string safe;
  } cases[] = {
      {"what?.jpg", "what_.jpg"},
      {"a:b.jpg", "a_b.jpg"},
      {"star*.jpg", "star_.jpg"},
      {"quote\".jpg", "quote_.jpg"},
      {"pipe|.jpg", "pipe_.jpg"},
      {"lt<gt>.jpg", "lt_gt_.jpg"},
      {"back\\slash.jpg", "back_slash.jpg"},
      {"CON.jpg", "_CON.jpg"},
      {"nul", "_nul"},
      {"aux.txt.jpg", "_aux.txt.jpg"},
      {"Prn", "_Prn"},
      {"COM1", "_COM1"},
      {"com9.MOV", "_com9.MOV"},
      {"LPT1 .jpg", "_LPT1 .jpg"},
      {"lPt5", "_lPt5"},
      {"Con.", "_Con"},
      {"NUL ", "_NUL"},
      {"COM0.jpg", "COM0.jpg"},
      {"COM10.jpg", "COM10.jpg"},
      {"CONSOLE.jpg", "CONSOLE.jpg"},
      {"icon.jpg", "icon.jpg"},
      {"x.CON", "x.CON"},
      {"_CON.jpg", "_CON.jpg"},
      {"photo. .", "photo"},
      {"tab\there.jpg", "tab_here.jpg"},
      {"Caf\xc3\xa9 \xe2\x82\xac.jpg", "Caf\xc3\xa9 \xe2\x82\xac.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string safe = safe_component(c.name, "K3y", ComponentKind::File);
    EXPECT_EQ(safe, c.safe);
    // Running a result through again changes nothing.
    EXPECT_EQ(safe_component(safe, "K3y", ComponentKind::File), safe) << "the rule holds for its own names";
    EXPECT_TRUE(is_safe_component(safe));
    // is_safe_component is true exactly for names that safe_component leaves as they are.
    EXPECT_EQ(is_safe_component(c.name), c.name == c.safe) << "a name kept as it is, and only that";
  }
  // Empty and dot names, 256 bytes, an inner NUL and a slash are refused outright.
  for (const std::string& name : std::vector<std::string>{"", ".", "..", std::string(256, 'a'), std::string("a\0b", 3), "a/b"}) {
    EXPECT_FALSE(is_safe_component(name)) << name;
  }
}

// 255 bytes of UTF-8 stay within 255 UTF-16 units, the bound of exFAT, NTFS
// and FAT's long names, whatever the characters.
TEST(StoreNames, CutNamesFitInUtf16Units) {
  const std::string face = "\xf0\x9f\x98\x80";  // four bytes, two UTF-16 units
  const std::string e_acute = "\xc3\xa9";          // two bytes, one unit
  std::string faces;
  std::string accents;
  for (int i = 0; i < 200; ++i) faces += face;
  for (int i = 0; i < 200; ++i) accents += e_acute;
  // Four bytes give two UTF-16 units, two bytes or three give one, and ASCII gives one per byte.
  // No character takes more units than bytes, so a 255-byte cap keeps the name within 255 units.
  for (const std::string& name : {faces + ".jpg", accents + ".jpg", std::string(300, 'a') + ".jpg"}) {
    const std::string safe = safe_component(name, "K3y", ComponentKind::File);
    // QString::size counts UTF-16 code units, not characters.
    EXPECT_LE(QString::fromStdString(safe).size(), 255);
    EXPECT_LE(safe.size(), kMaxComponentBytes);
  }
}

// folded_name makes names that differ only in letter case equal, accented letters included. Any
// other difference, even "_" against " ", keeps them apart.
TEST(StoreNames, FoldedNamesMatchAsADiskThatFoldsCaseSeesThem) {
  const struct {
    std::string a;
    std::string b;
    bool same;
  } cases[] = {
      {"IMG_1.JPG", "img_1.jpg", true},
      {"Img_1.Jpg", "IMG_1.JPG", true},
      {"Paris 2019", "PARIS 2019", true},
      {"\xc3\x89t\xc3\xa9", "\xc3\xa9T\xc3\x89", true},  // "Été", "éTÉ"
      {"IMG_1.JPG", "IMG_2.JPG", false},
      {"a_b", "a b", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(folded_name(c.a) == folded_name(c.b), c.same) << c.a << " / " << c.b;
  }
}

}  // namespace
