// The owner's folder tree read from the node tree: names as the owner gives
// them at any depth, only folders that hold something read, and replies that
// leave an album out, loop, or fail.

#include <gtest/gtest.h>

#include <map>

#include "service/service_refusal.h"
#include "service/v2/v2_albums.h"
#include "service/v2/v2_folders.h"
#include "v2_fixture.h"

namespace pixhoard::v2 {
namespace {

using Folders = std::vector<std::string>;

fake_v2::Account nested_account() {
  return {"nick",
          {{"K1", "Paris", "/Travel/2019/Paris-2019", {}},
           {"K2", "Beach", "/Beach", {}},
           {"K3", "Alps\n", "/Travel/alpine", {}},
           {"K4", "Rome", "/Travel/2019/Rome", {}},
           {"K5", "Deep", "/a/b/c/d/deep", {}}},
          {{"/Travel", "Travel & Trips"},
           {"/Travel/2019", "../2019\tsummer"},
           {"/Empty", "Nothing here yet"}}};
}

class V2FoldersTest : public V2Fixture {
 protected:
  std::map<std::string, std::pair<std::string, Folders>> placed() {
    V2Api api = signed_in_api();
    std::map<std::string, std::pair<std::string, Folders>> by_key;
    for (const AlbumInfo& album : list_albums(api)) by_key[album.id] = {album.name, album.folders};
    return by_key;
  }

  std::size_t node_requests() const {
    std::size_t count = 0;
    for (const auto& request : fake_.requests()) count += request.path.rfind("/api/v2/node/", 0) == 0;
    return count;
  }
};

TEST_F(V2FoldersTest, AlbumsGetTheFolderNamesTheOwnerSees) {
  fake_.set_account(nested_account());
  fake_.set_page_size(2);
  fake_.set_page_overlap(true);
  const auto albums = placed();
  const std::map<std::string, std::pair<std::string, Folders>> expected = {
      {"K1", {"Paris", {"Travel & Trips", "../2019\tsummer"}}},
      {"K2", {"Beach", {}}},
      {"K3", {"Alps\n", {"Travel & Trips"}}},
      {"K4", {"Rome", {"Travel & Trips", "../2019\tsummer"}}},
      {"K5", {"Deep", {"a", "b", "c", "d"}}},
  };
  EXPECT_EQ(albums, expected);
  // The root's 4 children in 2 pages (3 with the overlap), Travel's 2 in 1, 2019's 2 in
  // 1, a b c d one each; the empty folder is never asked for.
  EXPECT_EQ(node_requests(), 3u + 1u + 1u + 4u);
  EXPECT_EQ(fake_.refused_signatures(), 0);
}

TEST_F(V2FoldersTest, AnAlbumTheTreeLeavesOutFallsBackToItsUrlPath) {
  fake_.set_account(nested_account());
  fake_.set_page_size(100);
  // Travel (f1 among the sorted folder paths) answers as if it held nothing.
  fake_.fail_next("/api/v2/node/f1!children",
                  {200, "application/json", R"({"Response":{"Pages":{"Total":0}}})"});
  const auto albums = placed();
  EXPECT_EQ(albums.at("K1").second, (Folders{"Travel", "2019"}));
  EXPECT_EQ(albums.at("K3").second, (Folders{"Travel"}));
  EXPECT_EQ(albums.at("K5").second, (Folders{"a", "b", "c", "d"}));
}

TEST_F(V2FoldersTest, ATreeThatLoopsEnds) {
  fake_.set_account({"nick", {{"K1", "One", "/One", {}}}});
  // The root lists a folder whose children are the root's again, and itself.
  fake_.fail_next("/api/v2/node/rootnick!children",
                  {200, "application/json",
                   R"({"Response":{"Node":[)"
                   R"({"NodeID":"x","Type":"Folder","Name":"Loop","HasChildren":true,)"
                   R"("Uris":{"ChildNodes":"/api/v2/node/rootnick!children?count=5"}},)"
                   R"({"NodeID":"y","Type":"Folder","Name":"Self","HasChildren":true},)"
                   R"({"NodeID":"nK1","Type":"Album","Name":"One","Uris":{"Album":"/api/v2/album/K1"}}]}})"});
  fake_.fail_next("/api/v2/node/y!children",
                  {200, "application/json",
                   R"({"Response":{"Node":[{"NodeID":"y","Type":"Folder","Name":"Self",)"
                   R"("Uris":{"ChildNodes":{"Uri":"/api/v2/node/y!children"}}}]}})"});
  const auto albums = placed();
  EXPECT_EQ(albums.at("K1").second, Folders{});
  EXPECT_EQ(node_requests(), 2u);
}

TEST_F(V2FoldersTest, AFailedFolderFailsTheListRatherThanFlattenIt) {
  fake_.set_account(nested_account());
  fake_.fail_next("/api/v2/node/", {404, "application/json", R"({"Code":404,"Message":"Not Found"})"});
  V2Api api = signed_in_api();
  EXPECT_THROW(list_albums(api), ServiceRefusal);
}

TEST(V2Folders, AlbumKeyFromItsLink) {
  const struct {
    const char* uri;
    const char* key;
  } cases[] = {
      {"/api/v2/album/Ab12", "Ab12"},
      {"https://host/api/v2/album/Ab12?_shorturis=", "Ab12"},
      {"/api/v2/album/Ab12!images", ""},
      {"/api/v2/album/Ab12/image/x", ""},
      {"/api/v2/node/Ab12", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(album_key_of(c.uri), c.key) << c.uri;
}

}  // namespace
}  // namespace pixhoard::v2
