// An archive copied without its index (.pixhoard/ left behind): the next fetch
// into the copy brings the sidecars Pixhoard wrote up to date with the
// service, keeps the one a photo manager wrote and says so once, and fetches
// and changes no photo.

#include <QCryptographicHash>
#include <fstream>

#include "current_api_fixture.h"
#include "fake_service_v2/image_kinds.h"

namespace pixhoard::cli_test {
namespace {

// Photos are compared by MD5 hex digest, so a mismatch prints two short digests rather than the
// whole image bytes.
std::string md5_hex(const std::string& data) {
  return QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

// An XMP sidecar as another program writes it; its caption equals the one first served for
// two.jpg, and after the fetch the file must still match it byte for byte.
constexpr char kPhotoManagers[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core 4.4.0-Exiv2">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:dc="http://purl.org/dc/elements/1.1/"
   xmp:Rating="5">
   <dc:description>
    <rdf:Alt>
     <rdf:li xml:lang="x-default">Second, before</rdf:li>
    </rdf:Alt>
   </dc:description>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
)";

class CopiedArchiveTest : public CurrentApiTest {
 protected:
  void SetUp() override {
    CurrentApiTest::SetUp();
    sign_in_directly();
  }

  // Replaces the fake's account with one Home album whose image bytes stay the same across calls,
  // so only the captions and the stamp differ; a later stamp marks the album as changed, and the
  // next fetch lists it again.
  void serve(const char* first, const char* second, const char* stamp) {
    fake_v2::Album home{"Home", "home", "/home",
                        {fake_v2::image("H1", "one.jpg", image_bytes(3, 3'000)),
                         fake_v2::image("H2", "two.jpg", image_bytes(4, 2'000))}};
    home.images[0].caption = first;
    home.images[1].caption = second;
    home.last_updated = home.images_last_updated = stamp;
    fake_.set_account({"nick", {home}});
  }
};

TEST_F(CopiedArchiveTest, OurSidecarsAreBroughtUpToDateAndAnotherProgramsAreKept) {
  serve("First, before", "Second, before", "2025-01-01T00:00:00+00:00");
  ASSERT_EQ(fetch({"--album", "Home"}).status, 0);
  const fs::path copy = root_ / "copy";
  fs::copy(output_, copy, fs::copy_options::recursive);
  // Only the index goes: the copy keeps every photo and sidecar of the first run.
  fs::remove_all(copy / ".pixhoard");
  ASSERT_TRUE(fs::exists(copy / "home" / "one.jpg.xmp"));
  std::ofstream(copy / "home" / "two.jpg.xmp", std::ios::binary | std::ios::trunc)
      << kPhotoManagers;
  // Later fetch() calls now write into the copy, not the first output folder.
  output_ = copy;
  serve("First, after", "Second, after", "2025-02-01T00:00:00+00:00");
  // Clears the log so the request counts below cover the second run alone.
  fake_.clear_requests();

  const CliResult result = fetch({"--album", "Home"});

  ASSERT_EQ(result.status, 0) << result.err;
  // No /files/ request means both photos were matched to the files already in the copy.
  EXPECT_EQ(fake_.requests_to("/files/"), 0u) << "a photo was fetched again";
  EXPECT_EQ(md5_hex(read_file(copy / "home" / "one.jpg")), md5_hex(image_bytes(3, 3'000)));
  EXPECT_EQ(md5_hex(read_file(copy / "home" / "two.jpg")), md5_hex(image_bytes(4, 2'000)));
  const std::string ours = read_file(copy / "home" / "one.jpg.xmp");
  EXPECT_NE(ours.find("First, after"), std::string::npos) << ours;
  EXPECT_EQ(result.err.find("one.jpg.xmp"), std::string::npos) << result.err;
  EXPECT_EQ(read_file(copy / "home" / "two.jpg.xmp"), kPhotoManagers);
  // The second search starts one past the first hit, so it finds the path only if it is printed
  // again.
  const std::string told = (copy / "home" / "two.jpg.xmp").string();
  const std::size_t first = result.err.find(told);
  EXPECT_NE(first, std::string::npos) << result.err;
  EXPECT_EQ(result.err.find(told, first + 1), std::string::npos) << "told more than once";

  // The copy's new index knows the rewritten sidecar, and only that one: verify checks it.
  const CliResult verified = run({"verify", "-o", copy.string(), "--json"});
  EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
  // The trailing comma keeps a count such as 10 or 12 from matching.
  EXPECT_NE(verified.out.find(R"("sidecars":1,)"), std::string::npos) << verified.out;
}

}  // namespace
}  // namespace pixhoard::cli_test
