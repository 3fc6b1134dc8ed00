// When a run may write, replace or remove a sidecar: only when it is missing
// or still holds what Pixhoard wrote. Someone else's sidecar is never touched,
// and the user hears of it once for each change on the service it keeps out.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive_files.h"
#include "download/sidecar_update.h"
#include "metadata/sidecar_check.h"
#include "metadata/xmp_sidecar.h"

namespace archive_test {
namespace {


using pixhoard::SidecarMemory;
using pixhoard::SidecarUpdate;
using Action = SidecarUpdate::Action;

pixhoard::ImageMetadata captioned(const std::string& caption) {
  pixhoard::ImageMetadata metadata;
  metadata.image_key = "K1";
  metadata.caption = caption;
  return metadata;
}

std::string hash_of(const std::string& caption) {
  return pixhoard::sidecar_hash(pixhoard::xmp_packet(captioned(caption)));
}

constexpr char kUserText[] = "<x:xmpmeta>the user's own</x:xmpmeta>\n";

// What lies under the sidecar's name before the run.
enum class Before {
  Nothing,
  OldCaption,
  NewCaption,
  UserText,
  EditedInOurForm,  // our packet with the caption changed by hand, byte for byte our form
  OtherImage,       // our packet, but for another image
};

struct UpdateCase {
  const char* what;
  Before before;
  bool remembered;        // the index holds the hash of the old caption's sidecar
  const char* caption;    // on the service now; "" keeps nothing
  Action action;
  Before after;
  bool told;              // a notice for the user
  const char* remembered_after;  // the caption whose sidecar the index holds now; "" none
};

// googletest finds this PrintTo beside the type and uses it to name a row, so a failing row shows
// its `what` instead of raw bytes.
void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.what; }

// Gives the exact bytes each state puts on disk, so one function both sets up a row and checks its
// result; for Nothing the empty string is never written, because callers test for Nothing first.
std::string content_of(Before state) {
  switch (state) {
    case Before::Nothing: return {};
    case Before::OldCaption: return pixhoard::xmp_packet(captioned("old"));
    case Before::NewCaption: return pixhoard::xmp_packet(captioned("new"));
    case Before::UserText: return kUserText;
    case Before::EditedInOurForm: return pixhoard::xmp_packet(captioned("mine"));
    case Before::OtherImage: {
      pixhoard::ImageMetadata other = captioned("old");
      other.image_key = "K2";
      return pixhoard::xmp_packet(other);
    }
  }
  // Reached only if `state` holds a value outside the listed enumerators.
  return {};
}

// Each row in INSTANTIATE_TEST_SUITE_P below runs WritesOnlyWhatIsItsOwn once, in a fresh
// temporary folder.
class SidecarUpdateTest : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(SidecarUpdateTest, WritesOnlyWhatIsItsOwn) {
  const UpdateCase& row = GetParam();
  TempFolder folder;
  const std::string photo = folder.file("a.jpg");
  const std::string sidecar = photo + ".xmp";
  if (row.before != Before::Nothing) write_file(sidecar, content_of(row.before));
  SidecarMemory memory;
  // A remembered row records the hash of the "old" packet, so OldCaption on disk matches the
  // record, while UserText and EditedInOurForm differ from it.
  if (row.remembered) memory.written = hash_of("old");

  // Called once per row; the result carries the action taken, any notice, and the memory for the
  // index to keep.
  const SidecarUpdate update = pixhoard::update_sidecar(photo, captioned(row.caption), memory, true);

  EXPECT_EQ(update.action, row.action);
  // After Nothing means the sidecar must not exist, whether it was removed or never written.
  if (row.after == Before::Nothing) {
    EXPECT_FALSE(fs::exists(sidecar));
  } else {
    EXPECT_EQ(read_file(sidecar), content_of(row.after));
  }
  EXPECT_EQ(!update.notice.empty(), row.told) << update.notice;
  if (row.told) {
    // Every notice must name the sidecar's full path, so the user can find the file.
    EXPECT_NE(update.notice.find(sidecar), std::string::npos) << update.notice;
    // One the index never knew is not said to have been changed.
    EXPECT_EQ(update.notice.find("not one Pixhoard wrote") != std::string::npos, !row.remembered)
        << update.notice;
  }
  // The first character tells "" from a caption. A non-empty caption expects the hash of that
  // caption's packet. For example, "edited by the user" keeps hash_of("old"), since the user's
  // text is not recorded, while the "adopted" row records hash_of("new") without writing anything.
  if (*row.remembered_after) {
    EXPECT_EQ(update.memory.written, hash_of(row.remembered_after));
  } else {
    EXPECT_FALSE(update.memory.written);
  }
  // No part file is left beside it.
  const std::vector<std::string> expected =
      row.after == Before::Nothing ? std::vector<std::string>{} : std::vector<std::string>{"a.jpg.xmp"};
  // The photo path itself is never created, so the only name allowed is the sidecar's; a write
  // that went through a temporary file must have renamed or removed it.
  EXPECT_EQ(names_in(folder.path()), expected);
}

// In every row here, a notice comes only with KeptEdited and a non-empty caption. With nothing
// left to keep, only a packet matching the old caption is removed, remembered or not; the user's
// text and an edit in our form stay, silently.
INSTANTIATE_TEST_SUITE_P(
    States, SidecarUpdateTest,
    ::testing::Values(
        UpdateCase{"none yet", Before::Nothing, false, "new", Action::Written, Before::NewCaption,
                   false, "new"},
        UpdateCase{"ours, deleted by the user: written again", Before::Nothing, true, "new",
                   Action::Written, Before::NewCaption, false, "new"},
        UpdateCase{"ours, changed on the service", Before::OldCaption, true, "new", Action::Written,
                   Before::NewCaption, false, "new"},
        UpdateCase{"ours, unchanged", Before::OldCaption, true, "old", Action::None,
                   Before::OldCaption, false, "old"},
        UpdateCase{"edited by the user, changed on the service", Before::UserText, true, "new",
                   Action::KeptEdited, Before::UserText, true, "old"},
        UpdateCase{"someone else's, never recorded", Before::UserText, false, "new",
                   Action::KeptEdited, Before::UserText, true, ""},
        UpdateCase{"what we would write, not recorded: adopted", Before::NewCaption, false, "new",
                   Action::None, Before::NewCaption, false, "new"},
        UpdateCase{"an old one of ours, not recorded: recognised and replaced", Before::OldCaption,
                   false, "new", Action::Written, Before::NewCaption, false, "new"},
        UpdateCase{"an old one of ours, not recorded, nothing left to keep: removed",
                   Before::OldCaption, false, "", Action::Removed, Before::Nothing, false, ""},
        UpdateCase{"another image's packet, not recorded: kept", Before::OtherImage, false, "new",
                   Action::KeptEdited, Before::OtherImage, true, ""},
        UpdateCase{"someone else's, not recorded, nothing left to keep: kept", Before::UserText,
                   false, "", Action::None, Before::UserText, false, ""},
        UpdateCase{"edited in our form, recorded: the record stands", Before::EditedInOurForm,
                   true, "new", Action::KeptEdited, Before::EditedInOurForm, true, "old"},
        UpdateCase{"edited in our form, recorded, nothing left to keep: kept",
                   Before::EditedInOurForm, true, "", Action::None, Before::EditedInOurForm, false,
                   ""},
        UpdateCase{"ours, nothing left to keep: removed", Before::OldCaption, true, "",
                   Action::Removed, Before::Nothing, false, ""},
        UpdateCase{"edited, nothing left to keep: kept", Before::UserText, true, "", Action::None,
                   Before::UserText, false, ""},
        UpdateCase{"nothing to keep, none there", Before::Nothing, false, "", Action::None,
                   Before::Nothing, false, ""}));

// Both calls start from the same memory. Caption "old" matches the recorded hash, so keeping the
// user's file hides nothing. Caption "new" differs from the record, so the kept file holds back a
// change and is reported.
TEST(SidecarUpdate, AnEditedSidecarIsToldOfOnlyWhenTheServiceChanged) {
  TempFolder folder;
  const std::string photo = folder.file("a.jpg");
  write_file(photo + ".xmp", kUserText);
  // The second member is left empty; only `written` matters for these checks.
  const SidecarMemory memory{hash_of("old"), std::nullopt};

  const SidecarUpdate same = pixhoard::update_sidecar(photo, captioned("old"), memory, true);
  EXPECT_EQ(same.action, Action::KeptEdited);
  EXPECT_TRUE(same.notice.empty()) << same.notice;
  const SidecarUpdate changed = pixhoard::update_sidecar(photo, captioned("new"), memory, true);
  EXPECT_EQ(changed.action, Action::KeptEdited);
  EXPECT_FALSE(changed.notice.empty());
  EXPECT_EQ(read_file(photo + ".xmp"), kUserText);
  EXPECT_EQ(changed.memory.written, hash_of("old"));
}

// Each run starts from the memory the last one left: an edit is told of once,
// and again only when the user's file or the service's metadata changes.
TEST(SidecarUpdate, AnEditedSidecarIsToldOfOncePerEditAndChange) {
  // One sidecar, edited by the user before the first step, goes through eight runs in a row.
  TempFolder folder;
  const std::string photo = folder.file("a.jpg");
  const std::string sidecar = photo + ".xmp";
  write_file(sidecar, kUserText);
  struct Step {
    const char* what;
    const char* caption;     // on the service
    const char* user_text;   // written to the sidecar before the run; nullptr: as it was
    bool told;
  };
  const Step steps[] = {
      {"the service changed", "new", nullptr, true},
      {"nothing changed since", "new", nullptr, false},
      {"nothing changed again", "new", nullptr, false},
      {"the service changed again", "newer", nullptr, true},
      {"the user edited again", "newer", "<x:xmpmeta>edited twice</x:xmpmeta>\n", true},
      {"quiet after that edit", "newer", nullptr, false},
      {"the service went back to what was written", "old", nullptr, false},
      {"and changed once more", "newer", nullptr, true},
  };
  // The loop carries this memory from one step to the next (see the end of the loop). With a fresh
  // memory each time, "nothing changed since" would be told like the first step. Also, "newer" is
  // told a second time only because the service passed through "old" in between.
  SidecarMemory memory{hash_of("old"), std::nullopt};
  std::string expected = kUserText;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.user_text) {
      write_file(sidecar, step.user_text);
      expected = step.user_text;
    }
    const SidecarUpdate update = pixhoard::update_sidecar(photo, captioned(step.caption), memory, true);
    EXPECT_EQ(update.action, Action::KeptEdited);
    EXPECT_EQ(!update.notice.empty(), step.told) << update.notice;
    // The record stays the hash of what Pixhoard last wrote; neither the user's text nor the
    // service's captions replace it.
    EXPECT_EQ(update.memory.written, hash_of("old"));
    EXPECT_EQ(read_file(sidecar), expected);
    // The next step starts from what this run left, as a real run would start from the index.
    memory = update.memory;
  }
}

// A symlink or a folder under the sidecar's name is treated like an edited sidecar: kept, and
// nothing is written through it.
TEST(SidecarUpdate, WhatIsNotAPlainFileUnderTheNameIsLeftAlone) {
  TempFolder folder;
  const std::string photo = folder.file("a.jpg");
  const std::string elsewhere = folder.file("elsewhere.txt");
  write_file(elsewhere, "not a sidecar");

  ASSERT_EQ(::symlink(elsewhere.c_str(), (photo + ".xmp").c_str()), 0);
  // Empty memory: no sidecar of this image was ever recorded.
  SidecarUpdate update = pixhoard::update_sidecar(photo, captioned("new"), {}, true);
  EXPECT_EQ(update.action, Action::KeptEdited);
  EXPECT_EQ(read_file(elsewhere), "not a sidecar");
  EXPECT_TRUE(fs::is_symlink(photo + ".xmp"));

  const std::string other = folder.file("b.jpg");
  fs::create_directory(other + ".xmp");
  update = pixhoard::update_sidecar(other, captioned("new"), {}, true);
  EXPECT_EQ(update.action, Action::KeptEdited);
  EXPECT_TRUE(fs::is_directory(other + ".xmp"));
}

TEST(SidecarUpdate, AFolderThatCannotBeWrittenFailsAndLeavesNothing) {
  // Permission bits don't stop root, so the expected failure would not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes any folder";
  TempFolder folder;
  const std::string photo = folder.file("a.jpg");
  // Read and search only, no write, so no file can be created in the folder.
  fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_THROW(pixhoard::update_sidecar(photo, captioned("new"), {}, true), std::runtime_error);
  // Write permission is restored so the folder can be listed here and removed afterwards.
  fs::permissions(folder.path(), fs::perms::owner_all);
  // The failed call left neither a sidecar nor a temporary file.
  EXPECT_TRUE(names_in(folder.path()).empty());
}

struct CheckCase {
  const char* what;
  Before on_disk;
  pixhoard::SidecarState state;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.what; }

class CheckSidecarTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckSidecarTest, TellsWrittenFromMissingAndChanged) {
  TempFolder folder;
  const std::string sidecar = folder.file("a.jpg.xmp");
  if (GetParam().on_disk != Before::Nothing) write_file(sidecar, content_of(GetParam().on_disk));
  // The check compares only against the recorded hash of the "old" packet, so a valid packet of
  // ours with the new caption still counts as Changed.
  EXPECT_EQ(pixhoard::check_sidecar(sidecar, hash_of("old")), GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(
    States, CheckSidecarTest,
    ::testing::Values(CheckCase{"as written", Before::OldCaption, pixhoard::SidecarState::AsWritten},
                      CheckCase{"missing", Before::Nothing, pixhoard::SidecarState::Missing},
                      CheckCase{"rewritten with other metadata", Before::NewCaption,
                                pixhoard::SidecarState::Changed},
                      CheckCase{"the user's text", Before::UserText, pixhoard::SidecarState::Changed}));

// Unreadable covers a folder and a link, even when the link's target holds exactly the recorded
// packet, so matching content doesn't make a link count as written.
TEST(CheckSidecar, AFolderOrALinkUnderTheNameIsUnreadable) {
  TempFolder folder;
  fs::create_directory(folder.file("a.jpg.xmp"));
  EXPECT_EQ(pixhoard::check_sidecar(folder.file("a.jpg.xmp"), hash_of("old")),
            pixhoard::SidecarState::Unreadable);
  write_file(folder.file("real.xmp"), pixhoard::xmp_packet(captioned("old")));
  fs::create_symlink(folder.file("real.xmp"), folder.file("b.jpg.xmp"));
  EXPECT_EQ(pixhoard::check_sidecar(folder.file("b.jpg.xmp"), hash_of("old")),
            pixhoard::SidecarState::Unreadable);
}

}  // namespace
}  // namespace archive_test
