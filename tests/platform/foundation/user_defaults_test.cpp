/*
 * Exercises UserDefaults against preference files kept in a scratch directory per test. A lookup
 * has two layers: values written with set, and behind them the fallbacks given to
 * register_defaults. Persistence is checked by opening the same path with a second UserDefaults,
 * or by parsing the file itself, after synchronize or the destructor has written it. The later
 * tests cover a damaged file, a write that fails and is retried, and several threads sharing one
 * object.
 */
#include "platform/foundation/user_defaults.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/foundation/whole_file.h"
#include "tests/platform/foundation/plist_printer.h"
#include "tests/support/scratch_dir.h"

namespace foundation {
namespace {

// One fallback per kind of value the getters read: integer, real, string, boolean and data.
const PlistDictionary kRegistered = {
    {"GridType", 1},
    {"ShadowWarningLevel", 0.2},
    {"lastExportDescription", "TIFF"},
    {"lastExportEmbedProfile", true},
    {"GridColor", PlistData{1, 2, 3}},
};

TEST(UserDefaults, RegisteredValuesAreFallbacks) {
  test_support::ScratchDir dir;
  UserDefaults defaults(dir / "prefs.plist");
  defaults.register_defaults(kRegistered);
  EXPECT_EQ(defaults.integer_for_key("GridType"), 1);
  EXPECT_FLOAT_EQ(defaults.float_for_key("ShadowWarningLevel"), 0.2f);
  EXPECT_EQ(defaults.string_for_key("lastExportDescription"), "TIFF");
  EXPECT_TRUE(defaults.bool_for_key("lastExportEmbedProfile"));
  EXPECT_EQ(defaults.data_for_key("GridColor"), (PlistData{1, 2, 3}));

  defaults.set("GridType", 3);
  EXPECT_EQ(defaults.integer_for_key("GridType"), 3);
  // Removing drops the stored 3, not the registration, so the next read falls back to 1.
  defaults.remove("GridType");
  EXPECT_EQ(defaults.integer_for_key("GridType"), 1);

  // Keys nobody registered read as absent.
  EXPECT_FALSE(defaults.object("SendOpenEventsToBatch"));
  EXPECT_FALSE(defaults.bool_for_key("SendOpenEventsToBatch"));
  // An absent number reads as 0, the same as a stored zero; object() is what tells the two apart.
  EXPECT_EQ(defaults.integer_for_key("ImageSettingsLocationV3"), 0);
  EXPECT_EQ(defaults.double_for_key("WBPreset1Red"), 0.0);
  EXPECT_FALSE(defaults.string_for_key("lastOpenDocDir"));
  EXPECT_FALSE(defaults.array_for_key("tags"));
  EXPECT_FALSE(defaults.dictionary_for_key("bookmarksDictionary"));
}

TEST(UserDefaults, TypedGettersCoerceNumbersAndSkipWrongTypes) {
  test_support::ScratchDir dir;
  UserDefaults defaults(dir / "prefs.plist");
  defaults.register_defaults(kRegistered);
  defaults.set("GridType", 2.7);
  // The fraction is cut off, not rounded: 2.7 reads as 2, where rounding would give 3.
  EXPECT_EQ(defaults.integer_for_key("GridType"), 2);
  // The registered value is true, so a false result can come only from the stored integer 0.
  defaults.set("lastExportEmbedProfile", 0);
  EXPECT_FALSE(defaults.bool_for_key("lastExportEmbedProfile"));
  // A stored value of the wrong type leaves the registered one in force.
  defaults.set("lastExportDescription", 5);
  EXPECT_EQ(defaults.string_for_key("lastExportDescription"), "TIFF");
  defaults.set("GridType", "three");
  EXPECT_EQ(defaults.integer_for_key("GridType"), 1);
  // object() returns the stored string as it is, although integer_for_key passed over it for the
  // registered 1.
  EXPECT_EQ(defaults.object("GridType"), PlistValue("three"));
}

TEST(UserDefaults, StoredValuesPersistButRegisteredOnesDoNot) {
  test_support::ScratchDir dir;
  // Nothing here creates the config folder, so synchronize has to make it before it can write.
  const auto file = dir / "config" / "Preferences.plist";
  {
    UserDefaults defaults(file);
    defaults.register_defaults(kRegistered);
    defaults.set("lastExportJpegQuality", 85.5);
    defaults.set("bookmarksDictionary", PlistDictionary{{"name", "BM_ROOT"}});
    ASSERT_TRUE(defaults.synchronize());
    defaults.set("histogramIsOpen", false);  // written by the destructor
  }
  const auto stored = read_property_list(file);
  ASSERT_TRUE(stored);
  // GridType was registered but never set, so finding it in the file would mean that fallbacks
  // leak into the user's preferences.
  EXPECT_EQ(stored->find("GridType"), nullptr);

  UserDefaults again(file);
  EXPECT_EQ(again.double_for_key("lastExportJpegQuality"), 85.5);
  EXPECT_EQ(again.dictionary_for_key("bookmarksDictionary"),
            (PlistDictionary{{"name", "BM_ROOT"}}));
  // Presence comes first, because a missing key would also read as false below.
  ASSERT_TRUE(again.object("histogramIsOpen"));
  EXPECT_FALSE(again.bool_for_key("histogramIsOpen"));
}

TEST(UserDefaults, UnreadableFileStartsEmptyAndIsReplaced) {
  test_support::ScratchDir dir;
  const auto file = dir / "prefs.plist";
  ASSERT_TRUE(write_file_atomically(file, "<plist><dict><key>cut"));
  UserDefaults defaults(file);
  EXPECT_FALSE(defaults.object("cut"));
  defaults.set("GridType", 4);
  ASSERT_TRUE(defaults.synchronize());
  // The temporary object reads the file while `defaults` is still alive, so the 4 it finds was
  // written by synchronize and not by a destructor.
  EXPECT_EQ(UserDefaults(file).integer_for_key("GridType"), 4);
}

TEST(UserDefaults, FailedSynchronizeKeepsChangesPending) {
  test_support::ScratchDir dir;
  const auto file = dir / "blocker" / "prefs.plist";
  // A regular file takes the folder's name, so the folder for prefs.plist cannot be made until it
  // is removed.
  ASSERT_TRUE(write_file_atomically(dir / "blocker", "a file where the folder should be"));
  UserDefaults defaults(file);
  defaults.set("GridType", 4);
  EXPECT_FALSE(defaults.synchronize());
  std::filesystem::remove(dir / "blocker");
  // Nothing is set between the two calls, so the 4 reaches the file only if the failed attempt
  // left it marked as unsaved.
  EXPECT_TRUE(defaults.synchronize());
  EXPECT_EQ(UserDefaults(file).integer_for_key("GridType"), 4);
}

TEST(UserDefaults, ManyThreadsReadAndWrite) {
  test_support::ScratchDir dir;
  UserDefaults defaults(dir / "prefs.plist");
  defaults.register_defaults(kRegistered);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The loop counter is captured by value because it changes while the threads run; the
    // references stay valid because the threads are joined before the locals go away.
    threads.emplace_back([&, t] {
      const std::string key = "key" + std::to_string(t);
      for (int i = 0; i < 300; ++i) {
        defaults.set(key, i);
        EXPECT_EQ(defaults.integer_for_key("GridType"), 1);
        // Runs at i = 0, 100 and 200, so files are written while other threads may be setting
        // their keys.
        if (i % 100 == 0) defaults.synchronize();
      }
    });
  }
  for (auto& t : threads) t.join();
  // No two threads share a key, so the last write to each is known: i = 299.
  for (int t = 0; t < 4; ++t) EXPECT_EQ(defaults.integer_for_key("key" + std::to_string(t)), 299);
}

}  // namespace
}  // namespace foundation
