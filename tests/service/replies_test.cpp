// The reply status convention, the readers of the five replies, and the album
// list entry with its album ID cut.

#include "service/rest/replies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pixhoard {
namespace {

// One reply_is_ok case: a short name used for printing and for the generated test name, the reply
// text, and the expected result.
struct StatusCase {
  const char* name;
  const char* reply;
  bool ok;
};

// Printing only the name keeps failure output and parameter listings short instead of dumping a
// whole reply.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class ReplyStatus : public testing::TestWithParam<StatusCase> {};

// The cases show that a reply counts as a success only when it parses in full, its root is rsp
// (any case) and its stat value is exactly "ok". Case, surrounding spaces and later syntax errors
// all turn it into a failure.
TEST_P(ReplyStatus, IsASuccessOnlyForStatOk) {
  EXPECT_EQ(reply_is_ok(GetParam().reply), GetParam().ok) << GetParam().reply;
}

// The name generator returns each case's name. Google Test needs these names to be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyStatus,
    testing::Values(
        StatusCase{"Ok", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rsp stat=\"ok\"></rsp>",
                   true},
        StatusCase{"OkWithOddElementCase",
                   "<RsP STAT=\"ok\"><LOGIN><sessionid>abc</SESSIONID></login></rSp>", true},
        StatusCase{"OkWithSpaceAround", "<rsp stat=\" ok\"/>", false},
        StatusCase{"UpperCaseOK", "<rsp stat=\"OK\"/>", false},
        StatusCase{"Fail", "<rsp stat=\"fail\"><err code=\"1\" msg=\"invalid login\"/></rsp>",
                   false},
        StatusCase{"MissingStat", "<rsp><Login/></rsp>", false},
        StatusCase{"StatOnAnotherElement", "<reply stat=\"ok\"/>", false},
        StatusCase{"RspBelowAnotherRoot", "<reply><rsp stat=\"ok\"/></reply>", false},
        StatusCase{"Empty", "", false},
        StatusCase{"HtmlPage",
                   "<html><head><title>500 Internal Server Error</title></head>"
                   "<body>stat=\"ok\"</body></html>",
                   false},
        StatusCase{"NotXml", "stat=ok", false},
        StatusCase{"SyntaxErrorAfterOk", "<rsp stat=\"ok\"><a></b></rsp>", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The session id is read from the path rsp/Login/SessionID and trimmed, so " 7f3a " becomes
// "7f3a".
TEST(Replies, ReadTheSessionId) {
  EXPECT_EQ(read_session_id("<rsp stat=\"ok\"><Login><SessionID> 7f3a </SessionID>"
                            "<User id=\"1\"/></Login></rsp>"),
            "7f3a");
  // A SessionID placed directly under rsp is not on the path, so the reader gives the empty
  // string.
  EXPECT_EQ(read_session_id("<rsp stat=\"ok\"><SessionID>x</SessionID></rsp>"), "");
  // A failed reply has no Login element and also gives the empty string.
  EXPECT_EQ(read_session_id("<rsp stat=\"fail\"/>"), "");
}

// read_albums gives one AlbumInfo per Album, in document order.
TEST(Replies, ReadTheAlbumsInDocumentOrder) {
  const std::vector<AlbumInfo> albums = read_albums(
      "<rsp stat=\"ok\"><Albums>"
      "<Album id=\"9\"><Title>Zoo</Title><Category><Title>Other</Title></Category></Album>"
      "<Album id=\"3\"><Title>Fish &amp; Chips</Title></Album>"
      "<Album><Category><Title>Travel</Title></Category></Album>"
      "</Albums></rsp>");
  // ASSERT stops the test here, so the indexing below never goes out of range.
  ASSERT_EQ(albums.size(), 3u);
  EXPECT_EQ(albums[0].id, "9");
  EXPECT_EQ(albums[0].title, "Zoo");
  // The category comes from Category/Title, so the album's own Title "Zoo" and the nested Title
  // "Other" stay apart.
  EXPECT_EQ(albums[0].category, "Other");
  // References in text are decoded: "&amp;" becomes "&".
  EXPECT_EQ(albums[1].title, "Fish & Chips");
  EXPECT_EQ(albums[1].category, "");
  // An Album with no id and no Title is still listed, with empty fields, so later albums keep
  // their positions.
  EXPECT_EQ(albums[2].id, "");
  EXPECT_EQ(albums[2].title, "");
  EXPECT_EQ(albums[2].category, "Travel");
  EXPECT_TRUE(read_albums("<rsp stat=\"ok\"><Albums/></rsp>").empty());
  // A failed reply gives an empty list rather than an error.
  EXPECT_TRUE(read_albums("<rsp stat=\"fail\"/>").empty());
}

// Only elements named Image, in any case, are taken, and their id is matched in any case ("ID").
// The Other element and the Key attribute are ignored.
TEST(Replies, ReadTheImageIdsAndTheOriginalUrl) {
  EXPECT_EQ(read_image_ids("<rsp stat=\"ok\"><Images><Image id=\"11\" Key=\"k\"/>"
                           "<Other id=\"x\"/><image ID=\"12\"/></Images></rsp>"),
            (std::vector<std::string>{"11", "12"}));
  EXPECT_TRUE(read_image_ids("<rsp stat=\"fail\"><err code=\"5\"/></rsp>").empty());
  EXPECT_TRUE(read_image_ids("<html/>").empty());
  // The OriginalURL text is trimmed of its newline and spaces, and "&amp;" inside the query is
  // decoded to "&".
  EXPECT_EQ(read_original_url("<rsp stat=\"ok\"><ImageURLs><Image id=\"11\">"
                              "<OriginalURL>\n http://127.0.0.1:8080/photos/11-O.jpg?a=1&amp;b=2\n"
                              "</OriginalURL></Image></ImageURLs></rsp>"),
            "http://127.0.0.1:8080/photos/11-O.jpg?a=1&b=2");
  // An Image with no OriginalURL gives the empty string.
  EXPECT_EQ(read_original_url("<rsp stat=\"ok\"><ImageURLs><Image/></ImageURLs></rsp>"), "");
  EXPECT_EQ(read_original_url(""), "");
}

// One album and the exact list entry album_entry must build from it.
struct EntryCase {
  AlbumInfo album;
  std::string entry;
};

// The entry is printed quoted, so leading and trailing spaces and UTF-8 bytes stay visible in
// failure output.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << testing::PrintToString(c.entry); }

class AlbumEntry : public testing::TestWithParam<EntryCase> {};

// Round trip: album_entry writes "(category) title -id", and album_id_from_entry takes the text
// after the last dash. A title full of dashes therefore still gives back the id.
TEST_P(AlbumEntry, IsBuiltWholeAndGivesBackItsId) {
  EXPECT_EQ(album_entry(GetParam().album), GetParam().entry);
  EXPECT_EQ(album_id_from_entry(GetParam().entry), GetParam().album.id);
}

// Trace: {"42", "Beach - Day 2", "Family"} gives "(Family) Beach - Day 2 -42", and the cut after
// the last '-' gives "42". Nothing is trimmed or escaped, and the empty id ends the entry with a
// bare "-".
INSTANTIATE_TEST_SUITE_P(
    Cases, AlbumEntry,
    testing::Values(EntryCase{{"1234567", "Summer 2006", "Travel"},
                              "(Travel) Summer 2006 -1234567"},
                    EntryCase{{"1234567", "Summer 2006", ""}, "() Summer 2006 -1234567"},
                    EntryCase{{"1234567", "", "Travel"}, "(Travel)  -1234567"},
                    EntryCase{{"42", "Beach - Day 2", "Family"}, "(Family) Beach - Day 2 -42"},
                    EntryCase{{"987", "Trip - Day 1", "Other"}, "(Other) Trip - Day 1 -987"},
                    EntryCase{{"5", "a/b/../c", "x-y"}, "(x-y) a/b/../c -5"},
                    EntryCase{{"6", "..", "/"}, "(/) .. -6"},
                    EntryCase{{"7", "  spaced  ", " "}, "( )   spaced   -7"},
                    EntryCase{{"8", "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC -", "\xC3\x9C"},
                              "(\xC3\x9C) Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC - -8"},
                    EntryCase{{"", "Title", "Cat"}, "(Cat) Title -"}));

// read_error takes the code and msg attributes of err under an rsp root. Names match in any case,
// msg keeps its spaces and decodes references, and any missing part gives "".
TEST(Replies, ReadTheServicesErrorCodeAndMessage) {
  struct Case {
    const char* reply;
    const char* code;
    const char* message;
  };
  for (const Case& c : {
           Case{"<rsp stat=\"fail\"><err code=\"3\" msg=\"invalid session\"/></rsp>", "3",
                "invalid session"},
           Case{"<RSP stat=\"fail\"><ERR CODE=\"15\" Msg=\"empty set\"/></RSP>", "15", "empty set"},
           Case{"<rsp stat=\"fail\"><err msg=\" Tom &amp; Jerry &lt;3 \"/></rsp>", "", " Tom & Jerry <3 "},
           Case{"<rsp stat=\"fail\"><err code=\"1\"/></rsp>", "1", ""},
           Case{"<rsp stat=\"fail\"/>", "", ""},
           Case{"<html><err code=\"5\" msg=\"x\"/></html>", "", ""},
           Case{"", "", ""},
       }) {
    // The trace names the reply in each failure, since all cases run in one loop.
    SCOPED_TRACE(c.reply);
    const ReplyError error = read_error(c.reply);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.message, c.message);
  }
}

// With no dash the whole text is returned, and a trailing dash gives the empty string.
TEST(AlbumIdCut, TakesTheTextAfterTheLastDash) {
  EXPECT_EQ(album_id_from_entry("(Travel) Paris 2006 -1234567"), "1234567");
  EXPECT_EQ(album_id_from_entry("no dash at all"), "no dash at all");
  EXPECT_EQ(album_id_from_entry(""), "");
  EXPECT_EQ(album_id_from_entry("ends with -"), "");
}

}  // namespace
}  // namespace pixhoard
