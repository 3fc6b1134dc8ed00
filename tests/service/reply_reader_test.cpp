// The reply reader: names without regard to case, text runs, references,
// replies cut off at their end, and syntax errors.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "service/rest/replies.h"
#include "service/rest/xml_reply.h"

namespace pixhoard {
namespace {

// The shared album reply. CutAlbumList cuts it at marker strings, so every marker must occur in
// this text, and the first occurrence decides the cut.
const std::string kAlbums =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<rsp stat=\"ok\">\n"
    "  <method>smugmug.albums.get</method>\n"
    "  <Albums>\n"
    "    <Album id=\"1234567\" Key=\"xCXXu\"><Title>Summer 2006</Title>"
    "<Category id=\"0\"><Title>Travel</Title></Category></Album>\n"
    "    <Album id=\"42\"><Title>Beach - Day 2</Title>"
    "<Category id=\"1\"><Title>Family</Title></Category></Album>\n"
    "  </Albums>\n"
    "</rsp>\n";

// The first album of a reply, as read through the reply table's paths.
struct FirstAlbum {
  // The number of Album children. The optionals below are nullopt when any step of their path is
  // missing.
  int count;
  std::optional<std::string> id, title, category;
};

// The lookups are chained without checks, because each lookup on a missing node returns the empty
// node.
FirstAlbum first_album(const std::string& reply) {
  // The second argument names the root element the reply must have.
  const XMLNode albums = child_named(parse_reply(reply, "rsp"), "Albums");
  const XMLNode album = nth_child_named(albums, "Album", 0);
  return {count_children_named(albums, "Album"), attribute_value(album, "id"),
          node_text(child_named(album, "Title")),
          node_text(child_named(child_named(album, "Category"), "Title"))};
}

TEST(ReplyReader, ReadsAnAlbumListByItsPaths) {
  const XMLNode albums = child_named(parse_reply(kAlbums, "rsp"), "Albums");
  // ASSERT keeps the second-album checks from running on a list that is too short.
  ASSERT_EQ(count_children_named(albums, "Album"), 2);
  const XMLNode second = nth_child_named(albums, "Album", 1);
  EXPECT_EQ(attribute_value(second, "id"), "42");
  EXPECT_EQ(node_text(child_named(second, "Title")), "Beach - Day 2");
  EXPECT_EQ(node_text(child_named(child_named(second, "Category"), "Title")), "Family");
  // The index equal to the count, and beyond, is the empty node.
  EXPECT_TRUE(nth_child_named(albums, "Album", 2).isEmpty());
  EXPECT_TRUE(nth_child_named(albums, "Album", 99).isEmpty());
  // A negative index is out of range as well and also gives the empty node.
  EXPECT_TRUE(nth_child_named(albums, "Album", -1).isEmpty());
}

// Element and attribute names are compared without case, even where an end tag's case differs from
// its start tag, as in "<tItLe>Snow</TITLE>".
TEST(ReplyReader, MatchesNamesWithoutRegardToCase) {
  const std::string reply =
      "<RSP STAT=\"ok\"><albums><ALBUM ID=\"7\"><tItLe>Snow</TITLE>"
      "<category><title>Winter</title></CATEGORY></album></Albums></rsp>";
  const FirstAlbum a = first_album(reply);
  EXPECT_EQ(a.count, 1);
  EXPECT_EQ(a.id, "7");
  EXPECT_EQ(a.title, "Snow");
  EXPECT_EQ(a.category, "Winter");
  // Only names ignore case: the stat value is compared as written.
  EXPECT_EQ(attribute_value(parse_reply(reply, "rsp"), "stat"), "ok");
}

// The empty node is what the path chains fall back on. Each accessor on it returns the empty node,
// zero or nullopt, and never fails.
TEST(ReplyReader, EveryOperationAcceptsTheEmptyNode) {
  const XMLNode empty;
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_TRUE(child_named(empty, "a").isEmpty());
  EXPECT_TRUE(nth_child_named(empty, "a", 0).isEmpty());
  EXPECT_EQ(count_children_named(empty, "a"), 0);
  EXPECT_EQ(attribute_value(empty, "a"), std::nullopt);
  EXPECT_EQ(node_text(empty), std::nullopt);
}

// root goes out of scope at the closing brace, yet title still reads its text. A node handle
// therefore shares ownership of its parsed document.
TEST(ReplyReader, AHandleKeepsItsDocumentAlive) {
  XMLNode title;
  {
    const XMLNode root = parse_reply(kAlbums, "rsp");
    title = child_named(nth_child_named(child_named(root, "Albums"), "Album", 1), "Title");
  }
  EXPECT_EQ(node_text(title), "Beach - Day 2");
}

// What the text of <Title> reads as, for a Title element written as `inner`.
struct TextCase {
  const char* inner;
  // nullopt when the element has no text run at all.
  std::optional<std::string> text;
};

// The Title content is printed quoted, so whitespace and bytes show in failure output.
void PrintTo(const TextCase& c, std::ostream* os) { *os << testing::PrintToString(c.inner); }

class TitleText : public testing::TestWithParam<TextCase> {};

// node_text returns the first text run that is not all whitespace, trimmed and with references
// decoded. Comments, CDATA sections, processing instructions and child elements end a run and are
// never text themselves. Trace: " <!-- note --> Chips " skips the blank run and gives "Chips",
// while "Fish<!-- note --> Chips" stops at "Fish".
TEST_P(TitleText, ReadsTheFirstTextRun) {
  const std::string reply = std::string("<rsp><Title>") + GetParam().inner + "</Title></rsp>";
  const XMLNode rsp = parse_reply(reply, "rsp");
  // Without this a parse failure would show up as a misleading text mismatch.
  ASSERT_FALSE(rsp.isEmpty()) << reply;
  EXPECT_EQ(node_text(child_named(rsp, "Title")), GetParam().text) << reply;
}

// Entity names match in any case, numeric references become one to four bytes of UTF-8, and only
// literal whitespace is trimmed, so "&#32;x&#32;" keeps its spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, TitleText,
    testing::Values(
        TextCase{"  Fish &amp; Chips  ", "Fish & Chips"}, TextCase{"\t\r\n Fish \r\n", "Fish"},
        TextCase{"Fish &AMP; Chips", "Fish & Chips"}, TextCase{"&lt;&GT;&quot;&Apos;", "<>\"'"},
        TextCase{"Caf&#233;", "Caf\xC3\xA9"},                // above 127: UTF-8
        TextCase{"&#x41;&#X42;&#x20AC;", "AB\xE2\x82\xAC"},  // hex, 3-byte UTF-8
        TextCase{"&#x1F600;", "\xF0\x9F\x98\x80"},
        TextCase{"Caf\xC3\xA9 \xE6\x97\xA5", "Caf\xC3\xA9 \xE6\x97\xA5"},  // bytes unchanged
        TextCase{"&#32;x&#32;", " x "},  // spaces written as references stay
        TextCase{"", std::nullopt}, TextCase{"   \r\n\t ", std::nullopt},
        TextCase{"<![CDATA[Holiday]]>", std::nullopt},
        TextCase{" <![CDATA[Holiday]]> ", std::nullopt},
        TextCase{"<![CDATA[a & b <c>]]>after", "after"}, TextCase{"<!-- note -->", std::nullopt},
        TextCase{"Fish<!-- note --> Chips", "Fish"}, TextCase{" <!-- note --> Chips ", "Chips"},
        TextCase{"<?pi data?>Snow", "Snow"}, TextCase{"<b>bold</b> tail ", "tail"}));

// Attribute values keep their whitespace and decode references. Single or double quotes both work,
// spaces around '=' are allowed, and names match in any case ("B").
TEST(ReplyReader, AttributeValuesKeepTheirWhitespaceAndDecodeReferences) {
  const XMLNode rsp = parse_reply(
      "<rsp a=\"  x &amp; y\t\" b='say \"hi\"' c=\"&#233;&LT;\" d=\"\" e = \"1\" f></rsp>", "rsp");
  ASSERT_FALSE(rsp.isEmpty());
  EXPECT_EQ(attribute_value(rsp, "a"), "  x & y\t");
  EXPECT_EQ(attribute_value(rsp, "B"), "say \"hi\"");
  EXPECT_EQ(attribute_value(rsp, "c"), "\xC3\xA9<");
  EXPECT_EQ(attribute_value(rsp, "d"), "");
  EXPECT_EQ(attribute_value(rsp, "e"), "1");
  // An attribute written without a value is taken as absent.
  EXPECT_EQ(attribute_value(rsp, "f"), std::nullopt);
  EXPECT_EQ(attribute_value(rsp, "g"), std::nullopt);
  // The same rule holds for a valueless attribute in a self-closing tag.
  EXPECT_EQ(attribute_value(parse_reply("<rsp><Image id/></rsp>", "rsp"), "id"), std::nullopt);
  // read_image_ids gives "" for an Image whose id has no value, so the list keeps one entry per
  // Image.
  EXPECT_EQ(read_image_ids("<rsp><Images><Image id><x/></Image><Image id=\"9\"/></Images></rsp>"),
            (std::vector<std::string>{"", "9"}));
}

// Replies that are not one rsp element of well-formed (or repairable) XML.
struct RootCase {
  const char* name;
  const char* reply;
  bool has_rsp;
};

void PrintTo(const RootCase& c, std::ostream* os) { *os << c.name; }

class RootElement : public testing::TestWithParam<RootCase> {};

// parse_reply gives the empty node unless the whole text is well-formed and its only root element
// is named rsp.
TEST_P(RootElement, IsFoundOnlyInAWellFormedReply) {
  EXPECT_EQ(!parse_reply(GetParam().reply, "rsp").isEmpty(), GetParam().has_rsp)
      << GetParam().reply;
}

// A byte order mark, declaration, comments and a DOCTYPE with an internal subset are accepted
// before the root. Any error anywhere rejects the whole reply. Only the predefined entities are
// known, and numeric references must name a legal character: not NUL, not a surrogate, not above
// 0x10FFFF.
INSTANTIATE_TEST_SUITE_P(
    Cases, RootElement,
    testing::Values(
        RootCase{"Plain", "<rsp stat=\"ok\"/>", true},
        RootCase{
            "DeclarationCommentsAndSpaceFirst",
            "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- hi -->\n<!DOCTYPE rsp [<!ENTITY x \"y\">]>"
            "  <rsp></rsp>\n<!-- bye -->\n",
            true},
        RootCase{"Empty", "", false}, RootCase{"OnlySpace", " \r\n", false},
        RootCase{"NotXml", "stat=ok", false}, RootCase{"OtherRoot", "<reply><rsp/></reply>", false},
        RootCase{"HtmlPage",
                 "<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head>"
                 "<body><h1>Bad Gateway</h1></body></html>",
                 false},
        RootCase{"HtmlPageWithEntity", "<html><body>&nbsp;</body></html>", false},
        RootCase{"LooseAmpersand", "<rsp><Title>Fish & Chips</Title></rsp>", false},
        RootCase{"UnknownEntity", "<rsp><Title>&eacute;</Title></rsp>", false},
        RootCase{"BadNumericReference", "<rsp a=\"&#xZZ;\"/>", false},
        RootCase{"ReferenceToNul", "<rsp>&#0;</rsp>", false},
        RootCase{"ReferenceBeyondUnicode", "<rsp>&#x110000;</rsp>", false},
        RootCase{"ReferenceToSurrogate", "<rsp>&#xD800;</rsp>", false},
        RootCase{"LooseAmpersandInAttribute", "<rsp stat=\"a & b\"/>", false},
        RootCase{"StrayEndTag", "<rsp><a></b></a></rsp>", false},
        RootCase{"EndTagBeforeAnyElement", "</rsp><rsp/>", false},
        RootCase{"TagWithoutName", "<rsp>< a/></rsp>", false},
        RootCase{"EmptyTag", "<rsp><></rsp>", false},
        RootCase{"EndTagWithoutName", "<rsp></></rsp>", false},
        RootCase{"UnquotedAttribute", "<rsp stat=ok/>", false},
        RootCase{"AttributeWithoutName", "<rsp =\"ok\"/>", false},
        RootCase{"SlashInsideTag", "<rsp / >", false},
        RootCase{"TextBeforeRoot", "oops<rsp/>", false},
        RootCase{"SecondRoot", "<rsp/><rsp/>", false},
        RootCase{"UnknownMarkup", "<rsp><!ELEMENT x></rsp>", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The lengths are given explicitly so the embedded NUL stays in the string: 14 and 12 are the full
// byte counts of the two literals.
TEST(ReplyReader, RejectsANulByte) {
  EXPECT_TRUE(parse_reply(std::string("<rsp>a\0b</rsp>", 14), "rsp").isEmpty());
  EXPECT_TRUE(parse_reply(std::string("<rsp a=\"\0\"/>", 12), "rsp").isEmpty());
}

// An end tag that matches an open ancestor, in any case, closes every element opened after it as
// well as the ancestor itself.
TEST(ReplyReader, AnEndTagOfAnEnclosingElementClosesTheInnerOnes) {
  const XMLNode a = child_named(parse_reply("<rsp><a><b>x<c>y</A><d>z</d></rsp>", "rsp"), "a");
  ASSERT_FALSE(a.isEmpty());
  EXPECT_EQ(node_text(child_named(a, "b")), "x");
  // c is read through b, so it stayed nested in b until the end tag of a arrived.
  EXPECT_EQ(node_text(child_named(child_named(a, "b"), "c")), "y");
  // d follows a, as a sibling inside rsp, because </A> closed b and c.
  EXPECT_TRUE(child_named(a, "d").isEmpty());
  // Here "</a>" closes b and a, so d becomes a child of rsp.
  EXPECT_EQ(node_text(child_named(parse_reply("<rsp><a><b>x</a><d>z</d></rsp>", "rsp"), "d")), "z");
}

// The album list of kAlbums cut off just before `marker`.
struct CutCase {
  const char* marker;
  // How many Album elements the cut reply should count.
  int albums;
};

void PrintTo(const CutCase& c, std::ostream* os) {
  *os << "cut at " << testing::PrintToString(c.marker);
}

class CutAlbumList : public testing::TestWithParam<CutCase> {};

// A reply cut off at its end is repaired rather than rejected. Elements still open are closed, and
// a tag left unfinished at the cut is dropped, so the first album stays readable and reply_is_ok
// stays true.
TEST_P(CutAlbumList, KeepsEverythingReadBeforeTheCut) {
  // find takes the first occurrence. For "Album>\n" that is inside the first album's end tag,
  // right after "</".
  const std::size_t cut = kAlbums.find(GetParam().marker);
  ASSERT_NE(cut, std::string::npos);
  const std::string reply = kAlbums.substr(0, cut);
  const FirstAlbum a = first_album(reply);
  EXPECT_EQ(a.count, GetParam().albums) << reply;
  EXPECT_EQ(a.id, "1234567");
  EXPECT_EQ(a.title, "Summer 2006");
  // A repaired cut reply still counts as a success.
  EXPECT_TRUE(reply_is_ok(reply));
}

// Each marker is where the text stops: inside the first Album element, in the
// middle of a tag's name, of an attribute, of an end tag, or of the next Album.
INSTANTIATE_TEST_SUITE_P(Cases, CutAlbumList,
                         testing::Values(CutCase{"<Category id", 1}, CutCase{"<Category id=\"0", 1},
                                         CutCase{"ory id=", 1}, CutCase{"<Cat", 1},
                                         CutCase{"</Title></Cat", 1}, CutCase{"Travel", 1},
                                         CutCase{"vel</Title>", 1}, CutCase{"/Album>\n", 1},
                                         CutCase{"Album>\n", 1}, CutCase{"<Album id=\"42\"", 1},
                                         CutCase{"Album id=\"42\"", 1},
                                         CutCase{"\"42\"><Title>B", 1}, CutCase{"Title>Beach", 2}));

// Text read before the cut is kept and a construct left unfinished is dropped, but a syntax error
// earlier in the text still rejects the whole reply.
TEST(ReplyReader, ACutOffTextKeepsWhatWasRead) {
  // Cut inside the text of the first Title: the text read so far is kept.
  EXPECT_EQ(first_album(kAlbums.substr(0, kAlbums.find("mer 2006"))).title, "Sum");
  // A reference, a comment or a CDATA section cut short at the end is dropped.
  EXPECT_EQ(node_text(parse_reply("<rsp>Fish &am", "rsp")), "Fish");
  // A numeric reference cut off is dropped like a named one.
  EXPECT_EQ(node_text(parse_reply("<rsp>Fish &#x4", "rsp")), "Fish");
  EXPECT_EQ(node_text(parse_reply("<rsp>Fish<!-- n", "rsp")), "Fish");
  EXPECT_EQ(node_text(parse_reply("<rsp>Fish<![CDA", "rsp")), "Fish");
  EXPECT_EQ(node_text(parse_reply("<rsp>Fish<![CDATA[x", "rsp")), "Fish");
  EXPECT_EQ(node_text(parse_reply("<rsp>Fish<", "rsp")), "Fish");
  EXPECT_EQ(node_text(parse_reply("<rsp>Fish</r", "rsp")), "Fish");
  // An unfinished start tag with attributes is dropped, and the text before it stays.
  EXPECT_EQ(node_text(parse_reply("<rsp>Fish<a b='x' /", "rsp")), "Fish");
  // A cut start tag of the root leaves nothing.
  EXPECT_TRUE(parse_reply("<?xml version=\"1.0\"?><rsp stat=\"o", "rsp").isEmpty());
  // A cut inside the declaration leaves no root at all.
  EXPECT_TRUE(parse_reply("<?xml version=\"1.", "rsp").isEmpty());
  // An error before the cut still makes the whole reply an error.
  EXPECT_TRUE(parse_reply("<rsp>Fish & Chips<a", "rsp").isEmpty());
}

TEST(ReplyReader, IndexedLookupsAnswerInAnyOrder) {
  // Lookups by index remember where the last one stopped; mixing parents,
  // names, documents and directions must not confuse them.
  const std::string text =
      "<rsp><L><i n='0'/><j n='j0'/><i n='1'/><i n='2'/><j n='j1'/><i n='3'/></L>"
      "<M><i n='m0'/><i n='m1'/></M></rsp>";
  // Each parse makes a separate document, so l, m and l_again do not share a parent even though
  // they come from the same text.
  const XMLNode l = child_named(parse_reply(text, "rsp"), "L");
  const XMLNode m = child_named(parse_reply(text, "rsp"), "M");
  // The lowercase "l" finds the same element as "L", from a third document.
  const XMLNode l_again = child_named(parse_reply(text, "rsp"), "l");
  // Returns attribute n of the indexed child, or "none" when the lookup gives the empty node.
  const auto n = [](const XMLNode& parent, const char* name, int index) {
    return attribute_value(nth_child_named(parent, name, index), "n").value_or("none");
  };
  EXPECT_EQ(n(l, "i", 2), "2");
  EXPECT_EQ(n(l, "i", 3), "3");
  EXPECT_EQ(n(l, "i", 1), "1");
  EXPECT_EQ(n(l, "j", 1), "j1");
  EXPECT_EQ(n(l, "I", 2), "2");
  EXPECT_EQ(n(m, "i", 1), "m1");
  EXPECT_EQ(n(l_again, "i", 3), "3");
  // A lookup past the end must not spoil the next one: asking for index 3 again still gives "3".
  EXPECT_EQ(n(l, "i", 4), "none");
  EXPECT_EQ(n(l, "i", 3), "3");
  // Walking the indexes downward after reading upward.
  for (int i = 3; i >= 0; --i) EXPECT_EQ(n(l, "i", i), std::to_string(i));
  // Lookups alternate between two parents, so each lookup follows one on another parent.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(n(l, "i", i), std::to_string(i));
    EXPECT_EQ(n(m, "i", i % 2), "m" + std::to_string(i % 2));
  }
}

}  // namespace
}  // namespace pixhoard
