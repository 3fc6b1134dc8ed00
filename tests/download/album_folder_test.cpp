// Where an album's files go: the owner's folder tree on the current API, the
// album list entry on the old one, and albums that would share a folder.

#include <gtest/gtest.h>

#include "download/album_folder.h"

namespace {

using pixhoard::album_folder;
using pixhoard::AlbumRef;
using pixhoard::place_albums;

AlbumRef current(const std::string& key, const std::string& name, std::vector<std::string> folders) {
  AlbumRef album{key, "(x) " + name + " -" + key};
  album.name = name;
  album.folders = std::move(folders);
  return album;
}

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
      {AlbumRef{"1", "(A/B) ../x\n -1"}, "(A_B) .._x\n -1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(album_folder(c.album), c.folder) << c.album.entry;
  }
}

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
    EXPECT_EQ(again[i].local_folder, expected[albums.size() - 1 - i]) << again[i].id;
  }
}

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

}  // namespace
