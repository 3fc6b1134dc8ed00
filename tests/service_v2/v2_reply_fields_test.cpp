// Fewer, smaller replies: every list the program reads asks for pages of 100
// or more and only the fields and links it reads, on every page (also when the
// service's next page leaves them out); and the fake cuts its replies to them,
// so that a field the program reads but does not ask for fails a test.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "service/v2/reply_fields.h"
#include "service/v2/v2_albums.h"
#include "service/v2/v2_image_source.h"
#include "v2_fixture.h"

namespace pixhoard::v2 {
namespace {

// Splits on commas and keeps empty pieces, so the comparisons see exactly what was sent. Traces:
// "A,B" gives {"A","B"}, "" gives {""}, and "A," gives {"A",""}.
std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> names;
  std::size_t at = 0;
  // The loop runs while at <= size rather than < size, so the empty piece after a trailing comma,
  // or the one in an empty string, is still pushed.
  while (at <= list.size()) {
    const std::size_t end = std::min(list.find(',', at), list.size());
    names.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

// Three albums, one of them with five images, served two items per page. This forces every list
// the program reads to follow next pages.
class V2ReplyFieldsTest : public V2Fixture {
 protected:
  void SetUp() override {
    fake_v2::Album album{"Al1", "Album", "/Travel/Album", {}};
    for (int i = 0; i < 5; ++i) {
      album.images.push_back(image("Im" + std::to_string(i), "IMG_" + std::to_string(i) + ".jpg",
                                   "bytes " + std::to_string(i)));
    }
    // With two items per page, three albums take 2 pages and five images take 3 pages. Those are
    // the page counts expected below.
    fake_.set_account({"nick", {album, {"Al2", "Other", "/Other", {}}, {"Al3", "Third", "/Third", {}}}});
    // Smaller than asked: every list takes several pages.
    fake_.set_page_size(2);
  }
};

TEST_F(V2ReplyFieldsTest, EveryPageOfEveryListAsksForItsFieldsAndLinks) {
  V2Api api = signed_in_api();
  EXPECT_EQ(list_albums(api).size(), 3u);
  V2ImageSource source(api);
  EXPECT_EQ(source.list_images({"Al1", "(Travel) Album -Al1"}).size(), 5u);

  // For each list: its request path, the fields the program declares for it, and how many pages
  // the fake must have served.
  const struct {
    const char* path;
    const ReplyFields& fields;
    std::size_t pages;
  } lists[] = {
      {"/api/v2/user/nick!albums", album_fields(), 2},
      {"/api/v2/album/Al1!images", album_image_fields(), 3},
  };
  for (const auto& list : lists) {
    SCOPED_TRACE(list.path);
    std::size_t pages = 0;
    for (const fake_v2::Request& request : fake_.requests()) {
      // request.path has no query part, so every page of the list matches here, whatever its start
      // parameter. The parameters are read separately.
      if (request.path != list.path) continue;
      ++pages;
      // Each page must ask for 100 or more items even though the fake serves 2, and must carry
      // exactly one count parameter, including pages reached through the service's own next link.
      EXPECT_GE(std::stoi(request.param("count")), 100);
      EXPECT_EQ(request.params.count("count"), 1u) << request.target;
      // _filter and _filteruri must list the declared fields and links in the same order on every
      // page. An empty parameter would split to {""} and fail the check.
      EXPECT_EQ(split(request.param("_filter")), list.fields.fields) << request.target;
      EXPECT_EQ(split(request.param("_filteruri")), list.fields.links) << request.target;
    }
    EXPECT_EQ(pages, list.pages);
  }
  // Adding the parameters to the next page must not break its signature.
  EXPECT_EQ(fake_.refused_signatures(), 0);
}

TEST(ReplyFields, EachListKeepsWhatOtherPartsOfTheProgramRead) {
  // Whether name appears in the list, compared as C strings against std::string.
  const auto has = [](const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  // For each kind of reply, the fields and links that other code reads. Removing one from its
  // ReplyFields makes this fail before a reply comes back without it.
  const struct {
    const ReplyFields& fields;
    std::vector<const char*> fields_read;
    std::vector<const char*> links_read;
  } kinds[] = {
      {album_image_fields(),
       {"ImageKey", "Serial", "FileName", "ArchivedUri", "ArchivedSize", "ArchivedMD5", "IsVideo",
        "Format", "Date", "DateTimeOriginal", "LastUpdated", "Title", "Caption", "Keywords",
        "KeywordArray", "Latitude", "Longitude", "Altitude", "WebUri", "Processing", "Hidden"},
       {"LargestVideo", "Image"}},
      {album_fields(),
       {"AlbumKey", "Name", "Title", "UrlPath", "NodeID", "ImageCount", "LastUpdated",
        "ImagesLastUpdated", "AllowDownloads", "Uri", "WebUri", "Description", "Keywords"},
       {"AlbumImages", "Node"}},
      {node_fields(),
       {"NodeID", "Type", "Name", "UrlName", "HasChildren", "Uri"},
       {"ChildNodes", "Album", "ParentNode"}},
  };
  for (const auto& kind : kinds) {
    for (const char* name : kind.fields_read) EXPECT_TRUE(has(kind.fields.fields, name)) << name;
    for (const char* name : kind.links_read) EXPECT_TRUE(has(kind.fields.links, name)) << name;
    // Each kind must also ask for pages of 100 or more.
    EXPECT_GE(kind.fields.page_size, 100);
  }
}

TEST(ReplyFields, ANextPageGetsTheParametersItLacks) {
  // The parameters every page must carry, in the order they are appended when missing.
  const std::vector<std::pair<std::string, std::string>> parameters{
      {"count", "100"}, {"_filter", "A,B"}, {"_filteruri", "C"}};
  const struct {
    std::string next;
    std::string asked;
  } cases[] = {
      {"/api/v2/album/x!images", "/api/v2/album/x!images?count=100&_filter=A,B&_filteruri=C"},
      {"/api/v2/album/x!images?start=101&count=100",
       "/api/v2/album/x!images?start=101&count=100&_filter=A,B&_filteruri=C"},
      {"/api/v2/album/x!images?start=3&count=50&_filter=A,B&_filteruri=C",
       "/api/v2/album/x!images?start=3&count=50&_filter=A,B&_filteruri=C"},
      // A name that only begins like one of them is another parameter.
      {"/x?counted=1&_filters=Z", "/x?counted=1&_filters=Z&count=100&_filter=A,B&_filteruri=C"},
  };
  // The second case keeps the service's start=101&count=100 and appends only the filters.
  for (const auto& c : cases) EXPECT_EQ(with_missing_parameters(c.next, parameters), c.asked);
}

TEST_F(V2ReplyFieldsTest, TheFakeCutsItsRepliesToTheFieldsAndLinksAskedFor) {
  V2Api api = signed_in_api();
  // The same list is fetched twice: cut to two fields and one link, and in full. A fake that
  // ignored the filters would make both the same.
  const QJsonObject cut = api.get("/api/v2/album/Al1!images?count=2&_filter=ImageKey,FileName&_filteruri=LargestVideo");
  const QJsonObject whole = api.get("/api/v2/album/Al1!images?count=2");
  const QJsonObject first_cut = cut.value(QStringLiteral("AlbumImage")).toArray().at(0).toObject();
  const QJsonObject first_whole = whole.value(QStringLiteral("AlbumImage")).toArray().at(0).toObject();
  QStringList cut_keys = first_cut.keys();
  // QJsonObject returns its keys in sorted order, so the expected list is alphabetical, not the
  // order in the query. Uris is kept because a link was asked for.
  EXPECT_EQ(cut_keys, (QStringList{QStringLiteral("FileName"), QStringLiteral("ImageKey"), QStringLiteral("Uris")}));
  EXPECT_EQ(first_cut.value(QStringLiteral("Uris")).toObject().keys(), QStringList{QStringLiteral("LargestVideo")});
  // The full reply still has fields and links that were not asked for in the cut one. This shows
  // the cut comes from the filters and not from a smaller fake.
  EXPECT_TRUE(first_whole.contains(QStringLiteral("ArchivedMD5")));
  EXPECT_GE(first_whole.value(QStringLiteral("Uris")).toObject().size(), 2);
}

}  // namespace
}  // namespace pixhoard::v2
