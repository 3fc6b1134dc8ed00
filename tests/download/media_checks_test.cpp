// What a file's bytes are held to before it gets its name, when a photo was
// taken by its own EXIF, and how a failure is named for its owner.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "download/content_check.h"
#include "download/owner_names.h"
#include "download/unsigned_retry.h"
#include "fake_service_v2/media_bytes.h"
#include "metadata/camera_time.h"

namespace pixhoard {
namespace {

namespace fs = std::filesystem;
using fake_v2::exif_jpeg;
using fake_v2::jpeg_bytes;
using fake_v2::mov_bytes;
using fake_v2::mp4_bytes;

// Files go in a folder named by the process id, removed after each test; file_with names them f0,
// f1 and so on, so no file in a test replaces another.
class MediaFiles : public testing::Test {
 protected:
  MediaFiles() {
    folder_ = fs::temp_directory_path() / ("pixhoard-media-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  ~MediaFiles() override { fs::remove_all(folder_); }

  std::string file_with(const std::string& bytes) {
    const fs::path path = folder_ / ("f" + std::to_string(next_++));
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  fs::path folder_;
  int next_ = 0;
};

// content_problem gives "" for acceptable bytes, otherwise a text; cases with a problem only check
// that it contains the expected words.
TEST_F(MediaFiles, ContentHeldToItsClaim) {
  const struct {
    std::string bytes;
    MediaKind kind;
    const char* problem;  // "" for none
  } cases[] = {
      {jpeg_bytes("a"), MediaKind::Photo, ""},
      {mov_bytes("a"), MediaKind::Video, ""},
      {mp4_bytes("a"), MediaKind::Video, ""},
      {"<!DOCTYPE html><html><body>Sign in</body></html>", MediaKind::Photo,
       "the service sent a web page instead of IMG_0001.JPG"},
      {"{\"Code\":404,\"Message\":\"Not Found\"}\n", MediaKind::Video,
       "the service sent a web page instead of IMG_0001.JPG"},
      {mov_bytes("a"), MediaKind::Photo, "video"},
      {jpeg_bytes("a"), MediaKind::Video, "still image"},
      // Types libmagic does not know pass, as does anything when nothing is claimed.
      {"plain bytes of some raw format", MediaKind::Photo, ""},
      {std::string("\x01\x02\x03\x04\x05", 5), MediaKind::Video, ""},
      {"<!DOCTYPE html><html></html>", MediaKind::Unknown, ""},
      {"", MediaKind::Photo, ""},
  };
  for (const auto& c : cases) {
    const std::string problem = content_problem(file_with(c.bytes), "IMG_0001.JPG", c.kind);
    if (std::string(c.problem).empty()) {
      EXPECT_EQ(problem, "") << c.bytes.substr(0, 20);
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.bytes.substr(0, 20) << ": " << problem;
    }
  }
}

// Only a still image offered for a video throws StillForVideo; a page under the same claim must
// throw another runtime_error that names a web page.
TEST_F(MediaFiles, AStillForAVideoIsToldApartFromOtherMismatches) {
  EXPECT_THROW(check_content(file_with(jpeg_bytes("s")), "MVI_1.MOV", MediaKind::Video),
               StillForVideo);
  try {
    check_content(file_with("<html><body>x</body></html>"), "MVI_1.MOV", MediaKind::Video);
    ADD_FAILURE() << "no error";
  } catch (const StillForVideo&) {
    ADD_FAILURE() << "a page read as a still";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("web page"), std::string::npos);
  }
  EXPECT_NO_THROW(check_content(file_with(mov_bytes("m")), "MVI_1.MOV", MediaKind::Video));
}

// Time zones written out, so that no zone database is needed.
class LocalZone {
 public:
  // tzset is needed so that local-time functions read the new TZ.
  explicit LocalZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    // Kept apart from old_, so that an unset TZ is unset again rather than set to empty.
    had_ = std::getenv("TZ") != nullptr;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~LocalZone() {
    if (had_) {
      ::setenv("TZ", old_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST_F(MediaFiles, ExifTimes) {
  // 1556886130 is 2019-05-03 12:22:10 UTC, the first case's 14:22:10 at +02:00.
  const LocalZone zone("XYZ-3");  // three hours east of UTC, no summer time
  const struct {
    const char* date_time;
    const char* offset;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"2019:05:03 14:22:10", "+02:00", 1556886130},
      {"2019:05:03 14:22:10", "-05:30", 1556886130 + 7 * 3600 + 1800},
      {"2019:05:03 14:22:10", "", 1556886130 - 3600},  // the camera's wall clock, here
      {"2019:05:03 14:22:10", "garbage", 1556886130 - 3600},
      {"0000:00:00 00:00:00", "", std::nullopt},
      {"    :  :     :  :  ", "", std::nullopt},
      {"2019-05-03T14:22:10", "", std::nullopt},
      {"", "+02:00", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exif_time(c.date_time, c.offset), c.expected) << c.date_time << " " << c.offset;
  }
}

TEST_F(MediaFiles, CameraTimeFromTheFileItself) {
  const LocalZone zone("XYZ-3");
  // camera_time reads the same EXIF fields from the file; a JPEG without EXIF, bytes that are no
  // image, and a missing path give no time.
  EXPECT_EQ(camera_time(file_with(exif_jpeg("2019:05:03 14:22:10", "+02:00"))), 1556886130);
  EXPECT_EQ(camera_time(file_with(exif_jpeg("2019:05:03 14:22:10", ""))), 1556886130 - 3600);
  EXPECT_EQ(camera_time(file_with(jpeg_bytes("no exif"))), std::nullopt);
  EXPECT_EQ(camera_time(file_with("not an image at all")), std::nullopt);
  EXPECT_EQ(camera_time((folder_ / "missing").string()), std::nullopt);

  // A photo is dated by its own time; a video, or a photo without one, by the service's.
  RemoteFile remote;
  // The service's time, kept distinct from the EXIF time so the result shows which was used.
  remote.modified_time = 1000;
  remote.kind = MediaKind::Photo;
  const std::string with_exif = file_with(exif_jpeg("2019:05:03 14:22:10", "+02:00"));
  EXPECT_EQ(stored_file_time(with_exif, remote), 1556886130);
  EXPECT_EQ(stored_file_time(file_with(jpeg_bytes("x")), remote), 1000);
  remote.kind = MediaKind::Video;
  EXPECT_EQ(stored_file_time(with_exif, remote), 1000);
  remote.kind = MediaKind::Unknown;  // the old API: as the service says
  EXPECT_EQ(stored_file_time(with_exif, remote), 1000);
}

// Only a 401 or 403 of a request that carried an Authorization header, found whatever its case,
// returns true and loses that header; other statuses or headers are left untouched.
TEST(UnsignedRetry, OnlyARefusedSignedRequestGoesAgainUnsigned) {
  const struct {
    int status;
    std::vector<std::string> headers;
    bool dropped;
  } cases[] = {
      {401, {"Authorization: OAuth a=1", "User-Agent: x"}, true},
      {403, {"authorization: OAuth a=1"}, true},
      {403, {"User-Agent: x"}, false},
      {404, {"Authorization: OAuth a=1"}, false},
      {429, {"Authorization: OAuth a=1"}, false},
  };
  for (const auto& c : cases) {
    RequestOptions options;
    options.headers = c.headers;
    EXPECT_EQ(drop_refused_signature(HttpError("HTTP/1.1", c.status), options), c.dropped)
        << c.status;
    const std::size_t expected = c.dropped ? c.headers.size() - 1 : c.headers.size();
    EXPECT_EQ(options.headers.size(), expected) << c.status;
    for (const std::string& line : options.headers) {
      // "uthorization" matches the header name in either case of its first letter.
      EXPECT_FALSE(c.dropped && line.find("uthorization") != std::string::npos) << line;
    }
  }
  // A JSON body's Message is given with the status; any other body leaves the status line as the
  // text.
  EXPECT_EQ(refused_file_text(HttpError("HTTP/1.1 403 Forbidden", 403,
                                        R"({"Code":403,"Message":"Private file"})")),
            "The service refused the file (403): Private file");
  EXPECT_EQ(refused_file_text(HttpError("HTTP/1.1 403 Forbidden", 403, "<html>no</html>")),
            "HTTP/1.1 403 Forbidden");
}

TEST(OwnerNames, FoldersAlbumAndFile) {
  // An AlbumRef built from id and entry alone has no name.
  AlbumRef album("A1", "(Travel) Paris -A1");
  EXPECT_EQ(owner_path(album, "IMG_1.JPG"), "") << "the old API's albums have no owner's name";
  album.name = "Paris";
  EXPECT_EQ(owner_path(album, "IMG_1.JPG"), "Paris/IMG_1.JPG");
  // Empty folder names are skipped when the path is joined.
  album.folders = {"Travel", "", "2019"};
  EXPECT_EQ(owner_path(album, "IMG_1.JPG"), "Travel/2019/Paris/IMG_1.JPG");
  // An empty file name gives the album's own path.
  EXPECT_EQ(owner_path(album, ""), "Travel/2019/Paris");
}

}  // namespace
}  // namespace pixhoard
