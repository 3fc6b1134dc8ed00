// The sidecar's packet read back: every property Pixhoard writes comes back as
// it was given, so that writing it again gives the same bytes.

#include <gtest/gtest.h>

#include "metadata/xmp_reader.h"
#include "metadata/xmp_sidecar.h"

namespace archive_test {
namespace {

using pixhoard::ImageMetadata;

struct ReadCase {
  const char* what;
  ImageMetadata metadata;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

// Fixed key and address, so every case also checks that these two come back.
ImageMetadata with_texts(std::string title, std::string caption,
                         std::vector<std::string> keywords = {}) {
  ImageMetadata metadata;
  metadata.image_key = "Kx7Q2";
  metadata.web_uri = "https://nick.example.com/Travel/n-abc/i-Kx7Q2";
  metadata.title = std::move(title);
  metadata.caption = std::move(caption);
  metadata.keywords = std::move(keywords);
  return metadata;
}

// Empty title and caption, so only the place varies; an empty optional checks that absence comes
// back as absence.
ImageMetadata with_place(std::optional<double> latitude, std::optional<double> longitude,
                         std::optional<double> altitude) {
  ImageMetadata metadata = with_texts("", "");
  metadata.latitude = latitude;
  metadata.longitude = longitude;
  metadata.altitude = altitude;
  return metadata;
}

class XmpReaderTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(XmpReaderTest, WhatWasWrittenComesBack) {
  const ImageMetadata& written = GetParam().metadata;
  const std::string packet = pixhoard::xmp_packet(written);

  const std::optional<ImageMetadata> read = pixhoard::read_xmp_packet(packet);

  ASSERT_TRUE(read) << packet;
  EXPECT_EQ(read->image_key, written.image_key);
  EXPECT_EQ(read->web_uri, written.web_uri);
  EXPECT_EQ(read->title, written.title);
  EXPECT_EQ(read->caption, written.caption);
  EXPECT_EQ(read->keywords, written.keywords);
  // Two absent values match; one absent and one present never do; two present ones must lie within
  // `within`.
  const auto near = [](std::optional<double> got, std::optional<double> want, double within) {
    if (!got || !want) return got.has_value() == want.has_value();
    return std::abs(*got - *want) <= within;
  };
  // Millionths of a minute and centimetres: what the sidecar keeps of a place.
  EXPECT_TRUE(near(read->latitude, written.latitude, 1e-7));
  EXPECT_TRUE(near(read->longitude, written.longitude, 1e-7));
  EXPECT_TRUE(near(read->altitude, written.altitude, 0.005));
  // Writing what was read must repeat the packet byte for byte, so a coordinate read back within
  // tolerance but rendered differently still fails.
  EXPECT_EQ(pixhoard::xmp_packet(*read), packet);
}

// The instruction-like texts carry lang= and type= strings of the kind XMP uses for qualifiers and
// containers; the last case holds nothing but key and address.
INSTANTIATE_TEST_SUITE_P(
    Packets, XmpReaderTest,
    ::testing::Values(
        ReadCase{"title and caption", with_texts("Sunset", "Over the bay")},
        ReadCase{"commas, quotes and markup", with_texts("Paris, \"at night\", 'late'",
                                                          "a < b > c & d; <b>bold</b>")},
        ReadCase{"line breaks and tabs", with_texts("Title", "First line\nSecond\tline\n")},
        ReadCase{"non-Latin", with_texts("東京の夜", "Ελληνικά κείμενα — עברית ✓ 😀")},
        ReadCase{"what the toolkit could take as an instruction",
                 with_texts("lang=\"de-DE\" Titel", "type=\"Bag\" caption",
                            {"type=\"Seq\" one", "lang=\"fr\" deux"})},
        ReadCase{"several keywords", with_texts("", "", {"Paris, France", "night", "東京", "\"q\""})},
        ReadCase{"south and west, below the sea", with_place(-22.951916, -43.210487, -12.5)},
        ReadCase{"north and east, on a mountain", with_place(46.5577, 7.9726, 3454.0)},
        ReadCase{"near the date line", with_place(64.8378, -179.999999, 1.0)},
        ReadCase{"an altitude alone", with_place({}, {}, 12.34)},
        ReadCase{"the key and address alone", with_texts("", "")}));

struct ForeignCase {
  const char* what;
  // Raw text handed to the reader, not built by xmp_packet.
  const char* packet;
};

void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.what; }

class XmpReaderForeignTest : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(XmpReaderForeignTest, WhatIsNotXmpGivesNothing) {
  // No result at all, rather than partial metadata, for text that is empty, unbalanced or cut off
  // inside a value.
  EXPECT_FALSE(pixhoard::read_xmp_packet(GetParam().packet));
}

INSTANTIATE_TEST_SUITE_P(
    NotXmp, XmpReaderForeignTest,
    ::testing::Values(
        ForeignCase{"empty", ""},
        ForeignCase{"broken XML", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF"},
        ForeignCase{"a packet cut short",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<x:xmpmeta "
                    "xmlns:x=\"adobe:ns:meta/\">\n <rdf:RDF "
                    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n  "
                    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                    "\n   <dc:title>\n    <rdf:Alt>\n     <rdf:li xml:lang=\"x-default\">T"}));

// Another writer's forms for the same properties are passed over, not guessed at.
TEST(XmpReader, PropertiesInAnotherFormArePassedOver) {
  // Well-formed XMP whose properties differ from the writer's forms: latitude in signed decimal
  // degrees, longitude with one decimal of minutes instead of six, and a title only in lang de,
  // with no x-default.
  const std::string packet =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" "
      "exif:GPSLatitude=\"-22.95\" exif:GPSLongitude=\"43,12.5W\" exif:GPSAltitude=\"12.5\">"
      "<dc:title><rdf:Alt><rdf:li xml:lang=\"de\">Titel</rdf:li></rdf:Alt></dc:title>"
      "</rdf:Description></rdf:RDF></x:xmpmeta>";
  const std::optional<ImageMetadata> read = pixhoard::read_xmp_packet(packet);
  // The packet itself is accepted; only its values in other forms are left empty.
  ASSERT_TRUE(read);
  EXPECT_EQ(read->title, "");
  EXPECT_FALSE(read->latitude);
  EXPECT_FALSE(read->longitude);
  EXPECT_FALSE(read->altitude);
}

}  // namespace
}  // namespace archive_test
