// Telling a sidecar Pixhoard wrote, with no record of it in the index, from
// one another program wrote or changed: only our writer's exact bytes for what
// the file says, for this image, are ours.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <atomic>
#include <functional>
#include <thread>

#include "archive/archive_files.h"
#include "metadata/sidecar_origin.h"
#include "metadata/xmp_sidecar.h"

namespace archive_test {
namespace {

// The same key is spelled out in described()'s address and in the single-quote case's replacement,
// so changing it here makes that replacement miss.
constexpr char kKey[] = "Kx7Q2";

// Texts and a place that are hard to write: quotes, a comma inside a keyword, a line break,
// non-Latin text and a negative latitude, longitude and altitude. The replacements below match how
// xmp_packet renders them: latitude -22.951916 gives 0.951916 × 60 = 57.11496 minutes,
// "22,57.114960S".
pixhoard::ImageMetadata described() {
  pixhoard::ImageMetadata metadata;
  metadata.image_key = kKey;
  metadata.web_uri = "https://nick.example.com/Travel/n-abc/i-Kx7Q2";
  metadata.title = "Paris, \"at night\"";
  metadata.caption = "Over the bay\nsecond line — 東京";
  metadata.keywords = {"Paris, France", "night"};
  metadata.latitude = -22.951916;
  metadata.longitude = -43.210487;
  metadata.altitude = -12.5;
  return metadata;
}

// Built afresh on each call; the threaded test relies on every call giving the same bytes.
std::string ours() { return pixhoard::xmp_packet(described()); }

// `text` with its one `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  // A `from` the packet no longer contains fails here, so a change in xmp_packet's format is
  // reported at the substring that moved.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A photo manager's sidecar for the same photo, as darktable writes them.
constexpr char kDarktable[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core 4.4.0-Exiv2">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:darktable="http://darktable.sf.net/"
   xmp:Rating="3"
   darktable:xmp_version="5"
   darktable:raw_params="0"
   darktable:auto_presets_applied="1"
   darktable:history_end="1">
   <dc:title>
    <rdf:Alt>
     <rdf:li xml:lang="x-default">Paris, "at night"</rdf:li>
    </rdf:Alt>
   </dc:title>
   <darktable:history>
    <rdf:Seq>
     <rdf:li darktable:num="0" darktable:operation="exposure" darktable:enabled="1"/>
    </rdf:Seq>
   </darktable:history>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
)";

// How the sidecar path is filled: with the row's bytes, a symbolic link to a file holding them, a
// directory, a named pipe, or nothing.
enum class Put { Content, Link, Folder, Fifo, Nothing };

// content is called only when the case runs, and never for Folder, Fifo or Nothing; ours is the
// answer written_by_pixhoard must give.
struct OriginCase {
  const char* what;
  std::function<std::string()> content;
  bool ours;
  Put put = Put::Content;
};

// Lets googletest name each parameter by `what` in its output instead of printing its bytes.
void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.what; }

class SidecarOriginTest : public ::testing::TestWithParam<OriginCase> {};

TEST_P(SidecarOriginTest, OnlyOurOwnBytesForThisImageAreOurs) {
  const OriginCase& row = GetParam();
  TempFolder folder;
  const std::string sidecar = folder.file("IMG_0001.JPG.xmp");
  switch (row.put) {
    case Put::Content: write_file(sidecar, row.content()); break;
    case Put::Link:
      write_file(folder.file("elsewhere.xmp"), row.content());
      // The link's target holds our exact bytes, yet the row expects false: a link at the sidecar
      // path is not taken as ours.
      fs::create_symlink(folder.file("elsewhere.xmp"), sidecar);
      break;
    case Put::Folder: fs::create_directory(sidecar); break;
    // No process ever opens this pipe for writing, so a blocking open for reading would never
    // return; the check must answer false without waiting.
    case Put::Fifo: ASSERT_EQ(::mkfifo(sidecar.c_str(), 0600), 0); break;
    case Put::Nothing: break;
  }
  // Of all the rows, only the three plain files made by xmp_packet for kKey expect true.
  EXPECT_EQ(pixhoard::written_by_pixhoard(sidecar, kKey), row.ours);
}

INSTANTIATE_TEST_SUITE_P(
    Sidecars, SidecarOriginTest,
    ::testing::Values(
        OriginCase{"as Pixhoard writes it", ours, true},
        OriginCase{"only a title", [] {
                     pixhoard::ImageMetadata metadata;
                     metadata.image_key = kKey;
                     metadata.title = "T";
                     return pixhoard::xmp_packet(metadata);
                   },
                   true},
        // Nothing tells this from our own: which is why a record, where there
        // is one, decides alone.
        OriginCase{"a value changed in our exact form", [] {
                     return replaced(ours(), "Over the bay", "Under the bay");
                   },
                   true},
        OriginCase{"another image's",
                   [] {
                     pixhoard::ImageMetadata metadata = described();
                     metadata.image_key = "Other";
                     // The same texts and place under another key: the key is part of what has to
                     // match.
                     return pixhoard::xmp_packet(metadata);
                   },
                   false},
        OriginCase{"a photo manager's", [] { return std::string(kDarktable); }, false},
        OriginCase{"ours with a photo manager's property added",
                   [] {
                     // Relies on our packet putting each attribute on its own line, indented by
                     // three spaces.
                     return replaced(ours(), "   pixhoard:ImageKey=",
                                     "   xmp:Rating=\"3\"\n   pixhoard:ImageKey=");
                   },
                   false},
        OriginCase{"one value written as a character reference",
                   [] { return replaced(ours(), ">night<", ">&#110;ight<"); }, false},
        OriginCase{"one attribute in single quotes",
                   [] { return replaced(ours(), "pixhoard:ImageKey=\"Kx7Q2\"",
                                        "pixhoard:ImageKey='Kx7Q2'"); },
                   false},
        OriginCase{"the keywords in order, not a bag",
                   [] {
                     // Both tags are changed so the XML stays well formed; only the container kind
                     // differs.
                     return replaced(replaced(ours(), "<rdf:Bag>", "<rdf:Seq>"), "</rdf:Bag>",
                                     "</rdf:Seq>");
                   },
                   false},
        OriginCase{"the longitude taken out",
                   [] { return replaced(ours(), "   exif:GPSLongitude=\"43,12.629220W\"\n", ""); },
                   false},
        OriginCase{"the coordinate in decimal degrees",
                   [] { return replaced(ours(), "22,57.114960S", "-22.951916"); }, false},
        OriginCase{"a line break at the end taken off",
                   [] { std::string text = ours(); text.pop_back(); return text; }, false},
        OriginCase{"with a carriage return before each line feed",
                   [] {
                     std::string text;
                     // Every line feed becomes CR LF; an XML parser reads the same text, but the
                     // bytes are no longer ours.
                     for (char c : ours()) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
                     return text;
                   },
                   false},
        OriginCase{"cut short", [] { return ours().substr(0, ours().size() / 2); }, false},
        OriginCase{"garbage", [] { return std::string("\x89PNG\r\n\x1a\n\0\0garbage", 17); }, false},
        OriginCase{"empty", [] { return std::string(); }, false},
        OriginCase{"ours, but longer than the service's texts make one",
                   [] {
                     pixhoard::ImageMetadata metadata = described();
                     // A caption of 1 << 20 = 1,048,576 bytes; made by our own writer, it must
                     // still be refused.
                     metadata.caption = std::string(1 << 20, 'x');
                     return pixhoard::xmp_packet(metadata);
                   },
                   false},
        OriginCase{"a link to ours", ours, false, Put::Link},
        OriginCase{"a folder", ours, false, Put::Folder},
        OriginCase{"a pipe, which is never waited on", ours, false, Put::Fifo},
        OriginCase{"nothing there", ours, false, Put::Nothing}));

// Another program that edits one value writes the whole packet its own way.
TEST(SidecarOrigin, OursWithOneValueEditedByExiftoolIsNotOurs) {
  TempFolder folder;
  const std::string sidecar = folder.file("IMG_0001.JPG.xmp");
  write_file(sidecar, ours());
  // Establishes that the untouched file counts as ours, so the false below comes from exiftool's
  // rewrite.
  ASSERT_TRUE(pixhoard::written_by_pixhoard(sidecar, kKey));
  QProcess exiftool;
  // -overwrite_original rewrites the sidecar in place without leaving a copy beside it; -charset
  // utf8 names the encoding of the value given.
  exiftool.start(QStringLiteral("exiftool"),
                 {QStringLiteral("-overwrite_original"), QStringLiteral("-charset"),
                  QStringLiteral("utf8"), QStringLiteral("-XMP-dc:Description=Edited elsewhere"),
                  QString::fromStdString(sidecar)});
  // Up to 10 s to start and 60 s to finish; the message names the package that supplies exiftool.
  ASSERT_TRUE(exiftool.waitForStarted(10'000) && exiftool.waitForFinished(60'000))
      << "exiftool did not run (libimage-exiftool-perl, tools/install-deps.sh)";
  ASSERT_EQ(exiftool.exitCode(), 0) << exiftool.readAllStandardError().toStdString();
  // Confirms the edit landed in this very file.
  ASSERT_NE(read_file(sidecar).find("Edited elsewhere"), std::string::npos);

  EXPECT_FALSE(pixhoard::written_by_pixhoard(sidecar, kKey)) << read_file(sidecar);
}

// Transfers recognise and write sidecars side by side: each answer stays right.
TEST(SidecarOrigin, SeveralThreadsAtOnceGetTheSameAnswers) {
  TempFolder folder;
  write_file(folder.file("ours.xmp"), ours());
  write_file(folder.file("theirs.xmp"), kDarktable);
  // Two threads each run 40 rounds of three checks, 240 checks in all; the counter is atomic
  // because both increment it.
  constexpr int kRounds = 40;
  std::atomic<int> wrong{0};
  const auto work = [&] {
    for (int i = 0; i < kRounds; ++i) {
      if (!pixhoard::written_by_pixhoard(folder.file("ours.xmp"), kKey)) ++wrong;
      if (pixhoard::written_by_pixhoard(folder.file("theirs.xmp"), kKey)) ++wrong;
      if (pixhoard::xmp_packet(described()) != ours()) ++wrong;
    }
  };
  // The calling thread runs the same work while `other` does, so the calls overlap.
  std::thread other(work);
  work();
  other.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(SidecarOrigin, NoImageKeyRecognisesNothing) {
  TempFolder folder;
  pixhoard::ImageMetadata keyless = described();
  keyless.image_key.clear();
  write_file(folder.file("a.xmp"), pixhoard::xmp_packet(keyless));
  // A packet written with an empty key and checked against an empty key must not match.
  EXPECT_FALSE(pixhoard::written_by_pixhoard(folder.file("a.xmp"), ""));
}

}  // namespace
}  // namespace archive_test
