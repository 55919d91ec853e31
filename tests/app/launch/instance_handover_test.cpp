/*
 * Sends lists of paths through encodeHandover and decodeHandover and checks that they come back
 * absolute and that malformed messages decode to nothing. The message is a version line followed
 * by paths that each end in a NUL byte. Separate checks cover the server name, which must be
 * repeatable for the same inputs.
 */
#include "app/launch/instance_handover.h"

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"

namespace {

using namespace std::string_literals;

TEST(InstanceHandover, PathsArriveAbsoluteAndWhole) {
  const std::vector<std::string> sent = {"a.dng", "/photos/b c.CR3", "../up/new\nline.tif"};
  const auto received = decodeHandover(encodeHandover(sent, "/home/me/shoot"));
  ASSERT_TRUE(received);
  // Relative paths are resolved against the sender's folder: "../up" from /home/me/shoot becomes
  // /home/me/up. The newline inside the name survives.
  EXPECT_EQ(*received, (std::vector<std::string>{"/home/me/shoot/a.dng", "/photos/b c.CR3",
                                                 "/home/me/up/new\nline.tif"}));
  // An empty list is a valid message, distinct from the empty optional that marks a refusal.
  EXPECT_EQ(decodeHandover(encodeHandover({}, "/")), std::vector<std::string>{});
}

TEST(InstanceHandover, AnythingButAWholeMessageIsRefused) {
  const std::string header = "quillmark-open 1\n";
  // The s suffix keeps the NUL bytes, which a plain literal would lose.
  const std::string cases[] = {
      "",
      "quillmark-open 2\n/a\0"s,
      header + "/a",           // cut short inside a path
      header + "relative\0"s,  // a path the receiver would read against its own folder
      header + "\0"s,          // an empty path
      header + std::string(kMaxHandoverBytes, '/') + "\0"s,
  };
  for (const std::string& message : cases)
    EXPECT_FALSE(decodeHandover(message)) << testing::PrintToString(message.substr(0, 40));
}

TEST(InstanceHandover, ServerNamesPerUserAndPreferencesFolder) {
  test_support::ScratchDir runtime;
  const std::string name = handoverServerName("/home/me/.config", 1000, runtime.path().c_str());
  EXPECT_EQ(std::filesystem::path(name).parent_path(), runtime.path());
  EXPECT_EQ(name, handoverServerName("/home/me/.config", 1000, runtime.path().c_str()));
  EXPECT_NE(name, handoverServerName("/home/me/.config", 1001, runtime.path().c_str()));
  EXPECT_NE(name, handoverServerName("/tmp/other", 1000, runtime.path().c_str()));
  // Without a runtime folder the name is one the toolkit places in its private folder.
  const std::string bare = handoverServerName("/home/me/.config", 1000, nullptr);
  EXPECT_EQ(bare.find('/'), std::string::npos);
  // A runtime folder that does not exist counts as none.
  EXPECT_EQ(bare, handoverServerName("/home/me/.config", 1000, "/no/such/folder"));
}

}  // namespace
