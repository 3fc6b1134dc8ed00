// The sidecars as photo managers read them: every tag read back by exiftool,
// an independent reader, for texts and places that are easy to get wrong.

#include <gtest/gtest.h>

#include <cmath>

#include "archive/archive_files.h"
#include "download/sidecar_update.h"
#include "metadata/sidecar_check.h"
#include "metadata/xmp_sidecar.h"
#include "support/exiftool_reader.h"

namespace archive_test {
namespace {

using test_support::exiftool_tags;
using test_support::tag_list;

using pixhoard::ImageMetadata;

// Fixed key and address; TheImageKeyAndItsAddressTraceTheFileBack checks both as exiftool reads
// them.
ImageMetadata metadata_with(std::string title, std::string caption,
                            std::vector<std::string> keywords = {}) {
  ImageMetadata metadata;
  metadata.image_key = "Kx7Q2";
  metadata.web_uri = "https://nick.example.com/Travel/n-abc/i-Kx7Q2";
  metadata.title = std::move(title);
  metadata.caption = std::move(caption);
  metadata.keywords = std::move(keywords);
  return metadata;
}

// Writes the sidecar of `metadata` beside a photo and reads it back.
QJsonObject written_and_read(const TempFolder& folder, const ImageMetadata& metadata) {
  const std::string photo = folder.file("IMG_0001.JPG");
  // The sidecar is expected at the photo's path plus ".xmp", where exiftool reads it next.
  const pixhoard::SidecarUpdate update = pixhoard::update_sidecar(photo, metadata, {}, true);
  EXPECT_EQ(update.action, pixhoard::SidecarUpdate::Action::Written);
  std::string error;
  const QJsonObject tags = exiftool_tags(photo + ".xmp", &error);
  // An empty tag object means exiftool gave nothing back; its error text is printed.
  EXPECT_FALSE(tags.isEmpty()) << error;
  return tags;
}

// title_read and caption_read are what exiftool must return, which differ from the input where XML
// cannot carry a character as given.
struct TextCase {
  const char* what;
  const char* title;
  const char* caption;
  const char* title_read;  // as it comes back
  const char* caption_read;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

class SidecarTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SidecarTextTest, TitleAndCaptionComeBackAsWritten) {
  TempFolder folder;
  const TextCase& row = GetParam();
  const QJsonObject tags = written_and_read(folder, metadata_with(row.title, row.caption));
  EXPECT_EQ(tags.value(QStringLiteral("XMP-dc:Title")).toString().toStdString(), row.title_read);
  EXPECT_EQ(tags.value(QStringLiteral("XMP-dc:Description")).toString().toStdString(),
            row.caption_read);
}

// CR LF and a lone CR both come back as LF; BEL, ESC, 0x01 and 0x02 are dropped; in broken UTF-8
// the dangling 0xC3 and the bytes 0xFF 0xFE are dropped, leaving two spaces in "ok  end".
INSTANTIATE_TEST_SUITE_P(
    Texts, SidecarTextTest,
    ::testing::Values(
        TextCase{"plain", "Sunset", "Over the bay", "Sunset", "Over the bay"},
        TextCase{"commas and quotes", "Paris, \"at night\", 'late'", "One, two; three",
                 "Paris, \"at night\", 'late'", "One, two; three"},
        TextCase{"markup characters", "<b>bold</b> & <i>", "a < b > c & d", "<b>bold</b> & <i>",
                 "a < b > c & d"},
        TextCase{"line breaks", "Title", "First line\nSecond line\r\nThird line\rFourth", "Title",
                 "First line\nSecond line\nThird line\nFourth"},
        TextCase{"non-Latin", "東京の夜", "Ελληνικά κείμενα — עברית ✓ 😀", "東京の夜",
                 "Ελληνικά κείμενα — עברית ✓ 😀"},
        TextCase{"what the toolkit could take as an instruction", "lang=\"de-DE\" Titel",
                 "type=\"Bag\" caption", "lang=\"de-DE\" Titel", "type=\"Bag\" caption"},
        TextCase{"control characters XML cannot carry", "Bell\a and escape\x1b", "nul-free\x01\x02",
                 "Bell and escape", "nul-free"},
        TextCase{"broken UTF-8", "caf\xc3", "ok \xff\xfe end", "caf", "ok  end"}));

TEST(SidecarTags, EachKeywordIsOneEntry) {
  TempFolder folder;
  const QJsonObject tags = written_and_read(
      folder, metadata_with("", "", {"Paris, France", "night", "東京", "\"quoted\""}));
  // Commas and quotes stay inside one entry, and the list keeps its order.
  EXPECT_EQ(tag_list(tags, "XMP-dc:Subject"),
            (QStringList{QStringLiteral("Paris, France"), QStringLiteral("night"),
                         QStringLiteral("東京"), QStringLiteral("\"quoted\"")}));
  // An empty title and caption write no tag at all, not an empty one.
  EXPECT_FALSE(tags.contains(QStringLiteral("XMP-dc:Title")));
  EXPECT_FALSE(tags.contains(QStringLiteral("XMP-dc:Description")));
}

TEST(SidecarTags, TheImageKeyAndItsAddressTraceTheFileBack) {
  TempFolder folder;
  const QJsonObject tags = written_and_read(folder, metadata_with("Title", ""));
  // The key and address sit in Pixhoard's own namespace, which exiftool lists as XMP-pixhoard.
  EXPECT_EQ(tags.value(QStringLiteral("XMP-pixhoard:ImageKey")).toString(), QStringLiteral("Kx7Q2"));
  EXPECT_EQ(tags.value(QStringLiteral("XMP-pixhoard:WebUri")).toString(),
            QStringLiteral("https://nick.example.com/Travel/n-abc/i-Kx7Q2"));
}

struct PlaceCase {
  const char* what;
  double latitude, longitude;
  // Empty when the place has no altitude.
  std::optional<double> altitude;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.what; }

class SidecarPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(SidecarPlaceTest, ThePlaceComesBackWithItsHemisphere) {
  TempFolder folder;
  const PlaceCase& row = GetParam();
  ImageMetadata metadata = metadata_with("", "");
  metadata.latitude = row.latitude;
  metadata.longitude = row.longitude;
  metadata.altitude = row.altitude;
  const QJsonObject tags = written_and_read(folder, metadata);
  // exiftool -n gives signed decimal degrees: south and west are negative.
  EXPECT_NEAR(tags.value(QStringLiteral("XMP-exif:GPSLatitude")).toDouble(), row.latitude, 1e-6);
  EXPECT_NEAR(tags.value(QStringLiteral("XMP-exif:GPSLongitude")).toDouble(), row.longitude, 1e-6);
  if (row.altitude) {
    // exiftool reports altitude as a magnitude, with GPSAltitudeRef 1 below sea level and 0 above:
    // -12.5 reads as 12.5 with ref 1. toInt(-1) makes a missing ref fail rather than pass as 0.
    EXPECT_NEAR(tags.value(QStringLiteral("XMP-exif:GPSAltitude")).toDouble(),
                std::fabs(*row.altitude), 0.005);
    EXPECT_EQ(tags.value(QStringLiteral("XMP-exif:GPSAltitudeRef")).toInt(-1),
              *row.altitude < 0 ? 1 : 0);
  } else {
    // No altitude, no altitude tag.
    EXPECT_FALSE(tags.contains(QStringLiteral("XMP-exif:GPSAltitude")));
  }
}

// Covers all four hemisphere pairs, a longitude a millionth of a degree short of 180, and a
// latitude whose minutes lie just below 60.
INSTANTIATE_TEST_SUITE_P(
    Places, SidecarPlaceTest,
    ::testing::Values(PlaceCase{"south and west, below the sea", -22.951916, -43.210487, -12.5},
                      PlaceCase{"north and east, on a mountain", 46.5577, 7.9726, 3454.0},
                      PlaceCase{"south and east, no altitude", -33.856784, 151.215297, {}},
                      PlaceCase{"north and west, near the date line", 64.8378, -179.999999, 1.0},
                      PlaceCase{"minutes that round up to a whole degree", 10.99999999, -20.0, {}}));

TEST(XmpCoordinate, WholeDegreesMinutesAndHemisphere) {
  // For -33.8568 the sign picks S, and 0.8568 × 60 = 51.408 minutes, written with six decimals.
  EXPECT_EQ(pixhoard::xmp_coordinate(-33.8568, 'N', 'S'), "33,51.408000S");
  EXPECT_EQ(pixhoard::xmp_coordinate(151.2153, 'E', 'W'), "151,12.918000E");
  // 0.99999999999 × 60 = 59.9999999994 minutes, which rounds to 60.000000 and carries into the
  // degree: 11,0.000000N.
  EXPECT_EQ(pixhoard::xmp_coordinate(10.99999999999, 'N', 'S'), "11,0.000000N");
  // A degree of 0 still takes its hemisphere from the sign: -0.5 is 0 degrees 30 minutes W.
  EXPECT_EQ(pixhoard::xmp_coordinate(-0.5, 'E', 'W'), "0,30.000000W");
}

struct WorthCase {
  const char* what;
  ImageMetadata metadata;
  // Whether a sidecar is written for this metadata.
  bool worth;
};

void PrintTo(const WorthCase& c, std::ostream* os) { *os << c.what; }

ImageMetadata only_place(std::optional<double> latitude, std::optional<double> longitude,
                         std::optional<double> altitude) {
  ImageMetadata metadata = metadata_with("", "");
  metadata.latitude = latitude;
  metadata.longitude = longitude;
  metadata.altitude = altitude;
  return metadata;
}

class SidecarWorthTest : public ::testing::TestWithParam<WorthCase> {};

TEST_P(SidecarWorthTest, OnlyWhatTheOwnerWroteMakesASidecar) {
  TempFolder folder;
  const std::string photo = folder.file("IMG_0002.JPG");
  const pixhoard::SidecarUpdate update =
      pixhoard::update_sidecar(photo, GetParam().metadata, {}, true);
  // The file on disk, the update's record of a written packet and worth_a_sidecar must agree in
  // every case.
  EXPECT_EQ(fs::exists(photo + ".xmp"), GetParam().worth);
  EXPECT_EQ(update.memory.written.has_value(), GetParam().worth);
  EXPECT_EQ(pixhoard::worth_a_sidecar(GetParam().metadata), GetParam().worth);
}

// Key and address alone are not enough; empty keywords and texts of only control characters count
// as nothing; a latitude without a longitude makes no place, yet an altitude alone is worth a
// sidecar.
INSTANTIATE_TEST_SUITE_P(
    Worth, SidecarWorthTest,
    ::testing::Values(WorthCase{"key and address only", metadata_with("", ""), false},
                      WorthCase{"a title", metadata_with("T", ""), true},
                      WorthCase{"a caption", metadata_with("", "C"), true},
                      WorthCase{"a keyword", metadata_with("", "", {"k"}), true},
                      WorthCase{"only empty keywords", metadata_with("", "", {"", ""}), false},
                      WorthCase{"only control characters", metadata_with("\x01", "\x1f"), false},
                      WorthCase{"a place", only_place(1.5, 2.5, {}), true},
                      WorthCase{"a latitude alone", only_place(1.5, {}, {}), false},
                      WorthCase{"an altitude alone", only_place({}, {}, 12.0), true}));

TEST(SidecarPacket, TheSameMetadataGivesTheSameBytes) {
  const ImageMetadata metadata = metadata_with("Title", "Caption", {"a", "b"});
  // Two calls give equal bytes, which recognising our own sidecars by their exact bytes depends
  // on.
  EXPECT_EQ(pixhoard::xmp_packet(metadata), pixhoard::xmp_packet(metadata));
  // A changed caption must change the bytes.
  EXPECT_NE(pixhoard::xmp_packet(metadata), pixhoard::xmp_packet(metadata_with("Title", "Other")));
}

}  // namespace
}  // namespace archive_test
