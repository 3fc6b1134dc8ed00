// A sidecar the index has no record of, as a run killed between writing it and
// noting it leaves, or an index lost or not copied with the photos: one that
// Pixhoard wrote is brought up to date with the service, anything else under
// its name is kept and told of once, and the photo is never fetched or changed.

#include <QCryptographicHash>

#include "archive_fixture.h"
#include "metadata/xmp_sidecar.h"

namespace archive_test {
namespace {

using pixhoard::ArchiveIndex;
using pixhoard::fake_v2::Account;
using pixhoard::fake_v2::Album;
using pixhoard::fake_v2::Image;

constexpr char kSidecar[] = "Travel/Paris/one.jpg.xmp";

std::string md5_hex(const std::string& data) {
  return QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

// What the index forgets between the runs.
enum class Lost { SidecarRecord, WholeIndex };

// What lies under the sidecar's name when the next run comes.
enum class Under { AsWritten, PhotoManagers, Garbage, Link };

constexpr char kPhotoManagers[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core 4.4.0-Exiv2">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:darktable="http://darktable.sf.net/"
   xmp:Rating="4"
   darktable:xmp_version="5">
   <dc:description>
    <rdf:Alt>
     <rdf:li xml:lang="x-default">Old caption</rdf:li>
    </rdf:Alt>
   </dc:description>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
)";

constexpr char kGarbage[] = "\x01\x02 not XML at all";

struct UnrecordedCase {
  const char* what;
  Lost lost;
  Under under;
  bool brought_up_to_date;
};

void PrintTo(const UnrecordedCase& c, std::ostream* os) { *os << c.what; }

class UnrecordedSidecarTest : public ArchiveFixture,
                              public ::testing::WithParamInterface<UnrecordedCase> {
 protected:
  void serve(const char* caption, const char* images_last_updated) {
    Image one = image("K1", "one.jpg", "first photo");
    one.caption = caption;
    Album album{"AlA", "Paris", "/Travel/Paris", {one, image("K2", "two.jpg", "second photo")}};
    album.last_updated = images_last_updated;
    album.images_last_updated = images_last_updated;
    fake_.set_account(Account{"nick", {album}});
  }

  std::string path_of(const std::string& local) const { return folder_ + "/" + local; }

  void forget(Lost lost) {
    if (lost == Lost::WholeIndex) {
      fs::remove_all(ArchiveIndex::archive_folder(folder_));
      return;
    }
    ArchiveIndex index(folder_, ArchiveIndex::Access::Write);
    index.remove_sidecar(kSidecar);
  }

  // What the run puts under the sidecar's name, and what is read through it.
  std::string put(Under under) {
    const std::string sidecar = path_of(kSidecar);
    switch (under) {
      case Under::AsWritten: return read_file(sidecar);
      case Under::PhotoManagers: write_file(sidecar, kPhotoManagers); return kPhotoManagers;
      case Under::Garbage: write_file(sidecar, kGarbage); return kGarbage;
      case Under::Link: {
        // A link to a sidecar of ours elsewhere: never read through, never replaced.
        const std::string target = path_of("elsewhere.xmp");
        fs::rename(sidecar, target);
        fs::create_symlink(target, sidecar);
        return read_file(target);
      }
    }
    return {};
  }
};

TEST_P(UnrecordedSidecarTest, OnlyOurOwnIsBroughtUpToDate) {
  const UnrecordedCase& row = GetParam();
  serve("Old caption", "2024-01-01T00:00:00+00:00");
  Reports first;
  run(first);
  const std::string sidecar = path_of(kSidecar);
  ASSERT_NE(read_file(sidecar).find("Old caption"), std::string::npos);
  const std::string photo_md5 = md5_hex(read_file(path_of("Travel/Paris/one.jpg")));
  const std::string before = put(row.under);
  forget(row.lost);
  serve("New caption", "2025-06-01T00:00:00+00:00");

  Reports second;
  const pixhoard::JobSummary summary = run(second);

  EXPECT_EQ(summary.failed, 0u);
  EXPECT_EQ(files(), 0u) << "a photo was fetched again";
  EXPECT_EQ(md5_hex(read_file(path_of("Travel/Paris/one.jpg"))), photo_md5);
  EXPECT_EQ(md5_hex(read_file(path_of("Travel/Paris/one.jpg"))), md5_hex("first photo"));
  const auto tells_of_sidecar = [&](const Reports& reports) {
    return std::count_if(reports.problems.begin(), reports.problems.end(),
                         [&](const std::string& text) {
                           return text.find(sidecar) != std::string::npos;
                         });
  };
  if (row.brought_up_to_date) {
    const std::string now = read_file(sidecar);
    EXPECT_NE(now.find("New caption"), std::string::npos) << now;
    EXPECT_EQ(now.find("Old caption"), std::string::npos) << now;
    EXPECT_EQ(tells_of_sidecar(second), 0) << testing::PrintToString(second.problems);
    ArchiveIndex index(folder_, ArchiveIndex::Access::Read);
    const auto record = index.sidecar(kSidecar);
    ASSERT_TRUE(record) << "verify would not know it";
    EXPECT_EQ(record->md5, md5_hex(now));
  } else {
    EXPECT_EQ(fs::is_symlink(sidecar), row.under == Under::Link);
    EXPECT_EQ(read_file(sidecar), before);
    EXPECT_EQ(tells_of_sidecar(second), 1) << testing::PrintToString(second.problems);
    if (row.under == Under::Link) {
      EXPECT_EQ(read_file(path_of("elsewhere.xmp")), before);
    }
  }

  // Told once: the next run with nothing changed says nothing more.
  Reports third;
  run(third, /*full=*/true);
  EXPECT_EQ(tells_of_sidecar(third), 0) << testing::PrintToString(third.problems);
  EXPECT_EQ(files(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Sidecars, UnrecordedSidecarTest,
    ::testing::Values(
        UnrecordedCase{"ours, its record never written", Lost::SidecarRecord, Under::AsWritten,
                       true},
        UnrecordedCase{"ours, the index lost", Lost::WholeIndex, Under::AsWritten, true},
        UnrecordedCase{"a photo manager's, no record", Lost::SidecarRecord, Under::PhotoManagers,
                       false},
        UnrecordedCase{"a photo manager's, the index lost", Lost::WholeIndex, Under::PhotoManagers,
                       false},
        UnrecordedCase{"garbage, no record", Lost::SidecarRecord, Under::Garbage, false},
        UnrecordedCase{"a link to ours, no record", Lost::SidecarRecord, Under::Link, false}));

}  // namespace
}  // namespace archive_test
