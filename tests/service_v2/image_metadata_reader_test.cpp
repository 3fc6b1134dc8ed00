// What the owner wrote, read from an AlbumImage: keywords in either form, the
// place with 0 as unset, and whatever the service sends malformed left out.

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

#include "service/v2/image_metadata_reader.h"
#include "service/v2/v2_image_source.h"

namespace pixhoard::v2 {
namespace {

// QJsonDocument::fromJson gives a null document for text it cannot parse, and its object() is then
// empty. A mistyped case would therefore read like {} and pass any case that expects nothing.
QJsonObject json(const std::string& text) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// Several rules are checked at once. Keywords is ignored because KeywordArray has entries. Title
// is trimmed, but Caption keeps its inner newline. Latitude is accepted as a numeric string,
// Longitude as a number, and Altitude as an integer.
TEST(ImageMetadataReader, EveryField) {
  const ImageMetadata metadata = read_image_metadata(json(R"({
    "ImageKey": "AbC1", "WebUri": "https://nick.example.com/Travel/n-x/i-AbC1",
    "Title": "  Sunset, \"late\"  ", "Caption": "Line one\nLine two",
    "Keywords": "ignored; when; the array has entries",
    "KeywordArray": ["beach", " Paris, France ", "", "beach", "東京"],
    "Latitude": "-22.951916", "Longitude": -43.210487, "Altitude": 12})"));
  EXPECT_EQ(metadata.image_key, "AbC1");
  EXPECT_EQ(metadata.web_uri, "https://nick.example.com/Travel/n-x/i-AbC1");
  EXPECT_EQ(metadata.title, "Sunset, \"late\"");
  EXPECT_EQ(metadata.caption, "Line one\nLine two");
  // Tracing the array: " Paris, France " is trimmed, "" is dropped, and the second "beach" is
  // dropped. The first-seen order remains, giving three keywords.
  EXPECT_EQ(metadata.keywords, (std::vector<std::string>{"beach", "Paris, France", "東京"}));
  ASSERT_TRUE(metadata.latitude && metadata.longitude && metadata.altitude);
  EXPECT_DOUBLE_EQ(*metadata.latitude, -22.951916);
  EXPECT_DOUBLE_EQ(*metadata.longitude, -43.210487);
  EXPECT_DOUBLE_EQ(*metadata.altitude, 12);
}

TEST(ImageMetadataReader, TheAlbumImageCarriesIt) {
  // read_album_image fills image.metadata from the same object.
  const AlbumImage image = read_album_image(json(R"({"ImageKey": "K9", "Title": "T"})"));
  EXPECT_EQ(image.metadata.image_key, "K9");
  EXPECT_EQ(image.metadata.title, "T");
}

struct KeywordCase {
  const char* item;
  std::vector<std::string> keywords;
};

// The string form is split on ';', each piece is trimmed, and empty or repeated pieces are
// dropped. For example, "one; two;three ;; one" gives one, two, three. An empty or non-array
// KeywordArray falls back to Keywords. Non-string array items are skipped, and a non-string
// Keywords gives nothing.
TEST(ImageMetadataReader, KeywordsFromEitherField) {
  const KeywordCase cases[] = {
      {R"({"Keywords": "one; two;three ;; one"})", {"one", "two", "three"}},
      {R"({"Keywords": "single"})", {"single"}},
      {R"({"Keywords": ""})", {}},
      {R"({"Keywords": "  ;  ; "})", {}},
      {R"({"KeywordArray": [], "Keywords": "from; the string"})", {"from", "the string"}},
      {R"({"KeywordArray": "not an array", "Keywords": "a"})", {"a"}},
      {R"({"KeywordArray": [1, null, {"x": 1}, "kept"]})", {"kept"}},
      {R"({"Keywords": 42})", {}},
      {R"({})", {}},
  };
  for (const KeywordCase& c : cases) {
    // Streaming c.item names the failing case in the message.
    EXPECT_EQ(read_image_metadata(json(c.item)).keywords, c.keywords) << c.item;
  }
}

struct PlaceCase {
  const char* item;
  // An empty brace here means the reader must leave that coordinate unset.
  std::optional<double> latitude, longitude, altitude;
};

// Zero reads as unset, whether it arrives as a number or a string such as "0.00000000". Values
// beyond ±90 or ±180 are left out, as is the 1e9 altitude. Non-numeric text, booleans, null, "nan"
// and "inf" are also left unset. The bounds -90 and 180 themselves are kept.
TEST(ImageMetadataReader, ThePlaceWithZeroAsUnset) {
  const PlaceCase cases[] = {
      {R"({"Latitude": 0, "Longitude": 0, "Altitude": 0})", {}, {}, {}},
      {R"({"Latitude": "0.00000000", "Longitude": "0", "Altitude": "0"})", {}, {}, {}},
      {R"({"Latitude": "51.5", "Longitude": "-0.12", "Altitude": "-3.5"})", 51.5, -0.12, -3.5},
      {R"({"Latitude": 91, "Longitude": -181, "Altitude": 1e9})", {}, {}, {}},
      {R"({"Latitude": "north", "Longitude": true, "Altitude": null})", {}, {}, {}},
      {R"({"Latitude": "nan", "Longitude": "inf"})", {}, {}, {}},
      {R"({"Latitude": -90, "Longitude": 180})", -90.0, 180.0, {}},
      {R"({})", {}, {}, {}},
  };
  for (const PlaceCase& c : cases) {
    const ImageMetadata metadata = read_image_metadata(json(c.item));
    // Comparing optionals checks presence and exact value, so "51.5" must parse to the same double
    // as the literal.
    EXPECT_EQ(metadata.latitude, c.latitude) << c.item;
    EXPECT_EQ(metadata.longitude, c.longitude) << c.item;
    EXPECT_EQ(metadata.altitude, c.altitude) << c.item;
  }
}

// A numeric ImageKey becomes its decimal text. An array, object or null in a text field yields an
// empty string.
TEST(ImageMetadataReader, TextsOfAnotherTypeAreEmpty) {
  const ImageMetadata metadata = read_image_metadata(
      json(R"({"ImageKey": 17, "Title": ["x"], "Caption": {"a": 1}, "WebUri": null})"));
  EXPECT_EQ(metadata.image_key, "17");
  EXPECT_EQ(metadata.title, "");
  EXPECT_EQ(metadata.caption, "");
  EXPECT_EQ(metadata.web_uri, "");
}

}  // namespace
}  // namespace pixhoard::v2
