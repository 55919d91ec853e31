/*
 * Checks how a FileReference is made, serialised and resolved after the disk has changed. Each
 * test writes small files in its own scratch folder, takes a reference, alters the folder or the
 * reference, and compares the outcome. Together they fix the rule that a file is recognised by
 * device, inode and size, with the stored path as a fallback, and that a missing file differs from
 * an unreachable folder.
 */
#include "platform/foundation/file_reference.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/keyed_archive.h"
#include "tests/support/scratch_dir.h"

namespace foundation {
namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the full size is visible when a
// reference is made next. An existing file is overwritten.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(FileReference, MakesOnlyFilesAndRoundTripsItsBytes) {
  test_support::ScratchDir dir;
  write(dir / "a.CR2", "raw bytes");
  EXPECT_FALSE(FileReference::make(dir / "missing.CR2"));
  EXPECT_FALSE(FileReference::make(dir.path()));
  const auto reference = FileReference::make(dir / "a.CR2");
  ASSERT_TRUE(reference);
  EXPECT_EQ(reference->size, 9u);
  EXPECT_EQ(FileReference::from_bytes(reference->bytes()), reference);
  // The same file at the same path always gives the same bytes: they key catalog entries.
  EXPECT_EQ(FileReference::make(dir / "a.CR2")->bytes(), reference->bytes());
}

TEST(FileReference, RefusesBytesThatAreNotAReference) {
  using Object = ArchiveValue::Object;
  const Object good{"ORFileReference",
                    {{"path", "/a/b.CR2"}, {"device", 1}, {"inode", 2}, {"size", 3}}};
  // The unchanged archive must be accepted first; otherwise the refusals below could come from
  // something other than the one change in each copy.
  ASSERT_TRUE(FileReference::from_bytes(*encode_keyed_archive(good)));
  // Each copy breaks one thing: the class name, an absolute path, a path that names a file, a
  // required member, and the type of a number.
  std::vector<Object> bad(5, good);
  bad[0].class_name = "ORThing";
  bad[1].members["path"] = "relative/b.CR2";
  bad[2].members["path"] = "/";
  bad[3].members.erase("inode");
  bad[4].members["size"] = "3";
  for (const Object& object : bad)
    EXPECT_FALSE(FileReference::from_bytes(*encode_keyed_archive(object))) << object.class_name;
  // These bytes are not a keyed archive at all, so decoding must fail without a value.
  EXPECT_FALSE(FileReference::from_bytes(std::vector<uint8_t>{1, 2, 3}));
}

struct ResolveCase {
  const char* name;
  // Changes the folder after the reference to <dir>/shoot/a.CR2 was made.
  std::function<void(const fs::path& dir)> change;
  ResolveStatus status;
  const char* found;  // relative to the scratch folder, when found
  // True when the target differs from the stored reference, even at the same path, as after a
  // replacement.
  bool updated;
};

TEST(FileReference, ResolvesByPathThenByIdentity) {
  const std::vector<ResolveCase> cases = {
      {"untouched", [](const fs::path&) {}, ResolveStatus::Found, "shoot/a.CR2", false},
      {"renamed", [](const fs::path& d) { fs::rename(d / "shoot/a.CR2", d / "shoot/b.CR2"); },
       ResolveStatus::Found, "shoot/b.CR2", true},
      {"renamed, another file took its name",
       [](const fs::path& d) {
         // The rename keeps the inode, so the original lives on as b.CR2 while a different file
         // holds the old path. Identity must win over the path here.
         fs::rename(d / "shoot/a.CR2", d / "shoot/b.CR2");
         write(d / "shoot/a.CR2", "other");
       },
       ResolveStatus::Found, "shoot/b.CR2", true},
      {"replaced in place",
       [](const fs::path& d) {
         // Removing first makes a new file instead of rewriting the old one. It has 10 bytes
         // against the original 9, so it cannot match by identity even if the inode is reused; it
         // is accepted for its path.
         fs::remove(d / "shoot/a.CR2");
         write(d / "shoot/a.CR2", "a new file");
       },
       ResolveStatus::Found, "shoot/a.CR2", true},
      {"moved beside the file looked for",
       [](const fs::path& d) { fs::rename(d / "shoot/a.CR2", d / "other/c.CR2"); },
       ResolveStatus::Found, "other/c.CR2", true},
      {"moved elsewhere",
       [](const fs::path& d) {
         // This folder is neither the original one nor that of the file looked for, so the search
         // does not reach it.
         fs::create_directories(d / "far");
         fs::rename(d / "shoot/a.CR2", d / "far/a.CR2");
       },
       ResolveStatus::NotFound, nullptr, false},
      {"deleted", [](const fs::path& d) { fs::remove(d / "shoot/a.CR2"); }, ResolveStatus::NotFound,
       nullptr, false},
      {"folder gone", [](const fs::path& d) { fs::remove_all(d / "shoot"); },
       ResolveStatus::Unavailable, nullptr, false},
  };
  for (const ResolveCase& c : cases) {
    // Every case gets a fresh folder because the changes are destructive.
    test_support::ScratchDir dir;
    write(dir / "shoot/a.CR2", "raw bytes");
    write(dir / "other/near.CR2", "x");
    const auto reference = FileReference::make(dir / "shoot/a.CR2");
    ASSERT_TRUE(reference);
    c.change(dir.path());
    // The second argument widens the search to the folder of near.CR2, which the "moved beside"
    // case depends on.
    const FileResolution result = resolve_file_reference(*reference, dir / "other/near.CR2");
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.updated, c.updated) << c.name;
    if (c.found) {
      EXPECT_EQ(result.target.path, dir / c.found) << c.name;
      // Compares with a reference made now, so device, inode and size must be current as well as
      // the path.
      EXPECT_EQ(result.target, FileReference::make(dir / c.found)) << c.name;
    }
  }
}

// A folder that now belongs to another device is a mount point without its disk: the file
// may come back, so it is not reported missing.
TEST(FileReference, FolderOnAnotherDeviceIsUnavailable) {
  test_support::ScratchDir dir;
  write(dir / "a.CR2", "raw bytes");
  auto reference = FileReference::make(dir / "a.CR2");
  ASSERT_TRUE(reference);
  fs::remove(dir / "a.CR2");
  // With the folder on its own device the deleted file is simply missing, so the change of device
  // below is what turns the answer into Unavailable.
  EXPECT_EQ(resolve_file_reference(*reference).status, ResolveStatus::NotFound);
  reference->device += 1;
  EXPECT_EQ(resolve_file_reference(*reference).status, ResolveStatus::Unavailable);
}

// Inode numbers are reused; a file found by inode must also have the size it had.
TEST(FileReference, SearchMatchesSizeAsWell) {
  test_support::ScratchDir dir;
  write(dir / "a.CR2", "raw bytes");
  auto reference = FileReference::make(dir / "a.CR2");
  ASSERT_TRUE(reference);
  fs::rename(dir / "a.CR2", dir / "b.CR2");
  // The inode still matches at b.CR2, but the size is now 10 instead of 9, so the renamed file
  // must not be taken for the original.
  reference->size += 1;
  EXPECT_EQ(resolve_file_reference(*reference).status, ResolveStatus::NotFound);
}

}  // namespace
}  // namespace foundation
