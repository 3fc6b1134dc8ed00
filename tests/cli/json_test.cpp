// --json: every line of standard output is one JSON object, and the image and
// album lines add up to the summary.

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "cli_fixture.h"

namespace pixhoard::cli_test {
namespace {

// Parses each line of standard output as its own JSON document; a line that fails to parse or is
// not an object records a failure and still adds an empty object, so later checks see it as a line
// with no fields.
std::vector<QJsonObject> json_lines(const std::string& text) {
  std::vector<QJsonObject> objects;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    EXPECT_TRUE(document.isObject()) << line;
    objects.push_back(document.object());
  }
  return objects;
}

std::int64_t number(const QJsonObject& object, const char* name) {
  // toInteger(-1) gives -1 for a missing or non-numeric field, so an absent count shows up as a
  // mismatch in the sums below.
  return object.value(QString::fromUtf8(name)).toInteger(-1);
}

std::string text(const QJsonObject& object, const char* name) {
  return object.value(QString::fromUtf8(name)).toString().toStdString();
}

TEST_F(CliTest, JsonLinesParseAndAddUpToTheSummary) {
  fake::Behaviour refused;
  refused.status = 404;
  refused.body = "gone";
  // A 404 for the original of image 901 makes exactly that photo fail, which is why the run exits
  // with status 1 and the summary expects one failure.
  service_.on_path("/photos/9/901-O.jpg", refused);

  const CliResult result = fetch({"--all", "--json"});
  EXPECT_EQ(result.status, 1) << result.err;
  const std::vector<QJsonObject> lines = json_lines(result.out);
  ASSERT_FALSE(lines.empty());

  std::map<std::string, std::int64_t> outcomes;
  std::int64_t image_bytes = 0;
  std::int64_t album_stored = 0, album_failed = 0, album_bytes = 0, albums = 0;
  // The bound i + 1 < size leaves out the last line, the summary, which is checked on its own
  // after the loop.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const QJsonObject& line = lines[i];
    const std::string type = text(line, "type");
    if (type == "image") {
      ++outcomes[text(line, "outcome")];
      image_bytes += number(line, "bytes");
      if (text(line, "outcome") == "stored") {
        // A stored line must name a file on disk whose size equals its reported bytes.
        EXPECT_EQ(fs::file_size(text(line, "path")), static_cast<std::uintmax_t>(number(line, "bytes")));
      }
      if (text(line, "outcome") == "failed") {
        EXPECT_EQ(text(line, "image_id"), "901");
        EXPECT_NE(text(line, "reason"), "");
      }
    } else {
      // Any line before the summary that is not an image must be an album line.
      ASSERT_EQ(type, "album") << i;
      ++albums;
      album_stored += number(line, "stored");
      album_failed += number(line, "failed");
      album_bytes += number(line, "bytes");
    }
  }
  const QJsonObject& summary = lines.back();
  ASSERT_EQ(text(summary, "type"), "summary");
  EXPECT_EQ(text(summary, "end"), "finished");
  EXPECT_EQ(number(summary, "stored"), 5);
  EXPECT_EQ(number(summary, "failed"), 1);
  EXPECT_EQ(number(summary, "stored"), outcomes["stored"]);
  // operator[] yields 0 for an outcome that never appeared, so a run with no skips expects a
  // skipped count of 0.
  EXPECT_EQ(number(summary, "skipped"), outcomes["skipped"]);
  EXPECT_EQ(number(summary, "failed"), outcomes["failed"]);
  EXPECT_EQ(number(summary, "stored"), album_stored);
  EXPECT_EQ(number(summary, "failed"), album_failed);
  EXPECT_EQ(number(summary, "bytes"), image_bytes);
  EXPECT_EQ(number(summary, "bytes"), album_bytes);
  EXPECT_EQ(number(summary, "albums"), albums);
  EXPECT_EQ(albums, 4);
}

}  // namespace
}  // namespace pixhoard::cli_test
