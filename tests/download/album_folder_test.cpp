// Where an album's files go: the owner's folder tree on the current API, the
// album list entry on the old one, and albums that would share a folder.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "download/album_folder.h"
#include "download/store_names.h"

namespace {

using pixhoard::album_folder;
using pixhoard::AlbumRef;
using pixhoard::place_albums;

// Builds an album as the current API lists it; its entry has the old list's "(x) name -key" shape
// too, so code that placed it by entry would give a wrong "(x) ..." folder.
AlbumRef current(const std::string& key, const std::string& name, std::vector<std::string> folders) {
  AlbumRef album{key, "(x) " + name + " -" + key};
  album.name = name;
  album.folders = std::move(folders);
  return album;
}

// Each part of the path is cleaned on its own. '/' and line breaks become '_', so "a/b" under
// "../.." and "x\ny" gives ".._/x_y/a_b". Trailing dots and spaces go, "." and ".." become "_",
// and CON and aux gain a leading '_'. ':', '?', '<' and '>' become '_'. An album given only a key
// and an entry is placed by its cleaned entry.
TEST(AlbumFolder, FollowsTheOwnersFoldersOnTheCurrentApi) {
  const struct {
    AlbumRef album;
    std::string folder;
  } cases[] = {
      {current("k1", "Paris 2019", {"Travel", "France"}), "Travel/France/Paris 2019"},
      {current("k2", "Top", {}), "Top"},
      {current("k3", "a/b", {"../..", "x\ny"}), ".._/x_y/a_b"},
      {current("k4", "Dots...", {"Trailing. "}), "Trailing/Dots"},
      {current("k5", "..", {"."}), "_/_"},
      {AlbumRef{"Ef34Gh", "(Family_Home) Private Things -Ef34Gh"}, "(Family_Home) Private Things -Ef34Gh"},
      {AlbumRef{"1", "(A/B) ../x\n -1"}, "(A_B) .._x_ -1"},
      {AlbumRef{"2", "(Travel) Paris: day 1? -2"}, "(Travel) Paris_ day 1_ -2"},
      {current("k6", "CON", {"aux", "Trip: <1>"}), "_aux/Trip_ _1_/_CON"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(album_folder(c.album), c.folder) << c.album.entry;
  }
}

// Two 401-character folder names that differ only at the end must still differ once the first part
// is cut to 255, and a 400-character name is cut so that " (Key9)" still fits within 255.
TEST(AlbumFolder, LongFolderNamesAreCutAndStayApart) {
  const std::string long_name(400, 'F');
  const std::string a = album_folder(current("k1", "A", {long_name + "1"}));
  const std::string b = album_folder(current("k2", "A", {long_name + "2"}));
  EXPECT_NE(a, b);
  EXPECT_LE(a.find('/'), 255u);
  const std::string album = album_folder(current("Key9", std::string(400, 'n'), {}));
  EXPECT_LE(album.size(), 255u);
  EXPECT_EQ(album.substr(album.size() - 7), " (Key9)");
}

// Keys, not list order, decide: aa1 keeps "Travel/Paris" though zz9 comes first. "Line\nbreak" and
// "Line\tbreak" both clean to "Line_break", so dd4 gains its key. ee5 gains its key rather than
// share the "Travel" folder.
TEST(AlbumFolder, TheLaterAlbumByKeyGainsItsKey) {
  std::vector<AlbumRef> albums = {
      current("zz9", "Paris", {"Travel"}),
      current("aa1", "Paris", {"Travel"}),
      current("mm5", "Paris", {"Travel"}),
      current("bb2", "Paris", {"Family"}),
      current("cc3", "Line\nbreak", {}),
      current("dd4", "Line\tbreak", {}),
      // An album named as a folder that holds other albums.
      current("ee5", "Travel", {}),
      AlbumRef{"77", "(Travel) Paris -77"},
  };
  place_albums(albums);
  const std::vector<std::string> expected = {
      "Travel/Paris (zz9)", "Travel/Paris",       "Travel/Paris (mm5)", "Family/Paris",
      "Line_break",         "Line_break (dd4)",   "Travel (ee5)",       "(Travel) Paris -77",
  };
  for (std::size_t i = 0; i < albums.size(); ++i) {
    EXPECT_EQ(albums[i].local_folder, expected[i]) << albums[i].id;
    EXPECT_EQ(album_folder(albums[i]), expected[i]) << "the store follows the placement";
  }
  // Listing again in another order places every album where it was.
  std::vector<AlbumRef> again(albums.rbegin(), albums.rend());
  place_albums(again);
  for (std::size_t i = 0; i < again.size(); ++i) {
    // again[i] is albums[size - 1 - i].
    EXPECT_EQ(again[i].local_folder, expected[albums.size() - 1 - i]) << again[i].id;
  }
}

// Keys "0" < "a" < "b": "a" keeps "X", and the "X (b)" that "b" would gain is album "0"'s own
// name, so "b" gets "X (b) 2".
TEST(AlbumFolder, AnAlbumNamedAsAnothersSuffixStillGetsAFolderOfItsOwn) {
  std::vector<AlbumRef> albums = {
      current("b", "X", {}),
      current("0", "X (b)", {}),
      current("a", "X", {}),
  };
  place_albums(albums);
  EXPECT_EQ(albums[1].local_folder, "X (b)");
  EXPECT_EQ(albums[2].local_folder, "X");
  EXPECT_EQ(albums[0].local_folder, "X (b) 2");
}

// On a disk that folds case one folder holds "Paris 2019" and "PARIS 2019":
// the albums, and the owner's folders, keep apart there as everywhere.
TEST(AlbumFolder, NamesThatFoldToOneStayApart) {
  std::vector<AlbumRef> albums = {
      current("k9", "Paris 2019", {"Trips"}),
      current("k1", "PARIS 2019", {"Trips"}),
      current("k5", "paris 2019", {"Trips"}),
      current("k2", "A", {"TRIPS"}),
      current("k3", "B", {"a:b"}),
      current("k4", "C", {"a?b"}),
      current("k7", "what?", {}),
      current("k8", "what_", {}),
  };
  place_albums(albums);
  std::map<std::string, std::string> placed;
  std::set<std::string> folded;
  for (const AlbumRef& album : albums) {
    placed[album.id] = album.local_folder;
    // insert().second is false on a repeat, so no two placed folders may fold to one name.
    EXPECT_TRUE(folded.insert(pixhoard::folded_name(album.local_folder)).second) << album.local_folder;
  }
  // "TRIPS" sorts before "Trips": it keeps the plain name.
  EXPECT_EQ(placed["k2"], "TRIPS/A");
  EXPECT_TRUE(placed["k1"].starts_with("Trips (")) << placed["k1"];
  EXPECT_TRUE(placed["k1"].ends_with("/PARIS 2019")) << "smallest key keeps the plain name";
  EXPECT_TRUE(placed["k5"].ends_with("/paris 2019 (k5)")) << placed["k5"];
  EXPECT_TRUE(placed["k9"].ends_with("/Paris 2019 (k9)")) << placed["k9"];
  // "a:b" and "a?b" both clean to "a_b", just as "what?" cleans to k8's literal "what_".
  EXPECT_EQ(placed["k3"], "a_b/B");
  EXPECT_TRUE(placed["k4"].starts_with("a_b (")) << placed["k4"];
  EXPECT_EQ(placed["k7"], "what_");
  EXPECT_EQ(placed["k8"], "what_ (k8)");

  // Stable: another order, or an album more elsewhere, moves none of them.
  std::vector<AlbumRef> again(albums.rbegin(), albums.rend());
  // k0 sorts before every key here but sits apart under "Home", so none of the others may move.
  again.push_back(current("k0", "Other", {"Home"}));
  place_albums(again);
  for (const AlbumRef& album : again) {
    if (album.id == "k0") continue;
    EXPECT_EQ(album.local_folder, placed[album.id]) << album.id;
  }
}

}  // namespace
