/*
 * Tests QVProfilesList against real ICC files written into a scratch folder. The fixture's
 * constructor fills the resource folders, locations() points a list at them and at the installed
 * folders, and the tests add installed files as they need them. Order matters: the installed
 * folders are read only when first needed, so writing a file before or after that moment decides
 * what a test proves. Change notifications are delivered through the main queue, so a test that
 * waits for one has to pump it.
 */
#include "color/profiles_list.h"

#include <atomic>
#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/dispatch/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

void write_profile(const fs::path& file, cmsProfileClassSignature device_class,
                   cmsColorSpaceSignature space, cmsColorSpaceSignature pcs,
                   const char* description) {
  fs::create_directories(file.parent_path());
  LcmsProfileHandle profile(cmsCreateProfilePlaceholder(nullptr));
  cmsSetProfileVersion(profile.get(), 4.3);
  cmsSetDeviceClass(profile.get(), device_class);
  cmsSetColorSpace(profile.get(), space);
  cmsSetPCS(profile.get(), pcs);
  // A null description leaves the tag out altogether, which gives the tests a profile without a
  // name of its own.
  if (description != nullptr) {
    LcmsMluHandle mlu(cmsMLUalloc(nullptr, 1));
    cmsMLUsetASCII(mlu.get(), "en", "US", description);
    cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, mlu.get());
  }
  // ASSERT_TRUE needs a function returning void, and on failure it leaves this helper only; the
  // calling test records the failure and runs on.
  ASSERT_TRUE(cmsSaveProfileToFile(profile.get(), file.c_str()));
}

void write_rgb(const fs::path& file, cmsProfileClassSignature device_class,
               const char* description) {
  write_profile(file, device_class, cmsSigRgbData, cmsSigXYZData, description);
}

// Google Test builds a new fixture for each test, so the four resource profiles are written before
// every test body: one input, two display-class outputs of which one is nameless, and one
// obsolete.
class ProfilesList : public ::testing::Test {
 protected:
  ProfilesList() {
    write_rgb(dir_ / "res/InputProfiles/in.icc", cmsSigInputClass, "Res In");
    write_rgb(dir_ / "res/OutputProfiles/out.icc", cmsSigDisplayClass, "Res Out");
    write_rgb(dir_ / "res/OutputProfiles/nameless.icc", cmsSigDisplayClass, nullptr);
    write_rgb(dir_ / "res/ObsoleteProfiles/old.icc", cmsSigDisplayClass, "Old");
  }

  // No test creates the folder "missing", so lists made from these locations also meet an
  // installed folder that does not exist. The notification test passes 150 ms instead of the
  // default, so that its 600 ms waits span four latencies.
  QVProfilesList::Locations locations(std::chrono::milliseconds latency = std::chrono::seconds(3)) {
    QVProfilesList::Locations where;
    where.resources = dir_ / "res";
    where.installed = {dir_ / "user", dir_ / "missing", dir_ / "system"};
    where.latency = latency;
    where.deliver = [](std::function<void()> task) {
      dispatch::MainQueue::shared().async(std::move(task));
    };
    return where;
  }

  static std::vector<std::string> keys(const QVProfilesList::ProfileMap& map) {
    std::vector<std::string> out;
    for (const auto& entry : map) out.push_back(entry.first);
    return out;
  }

  test_support::ScratchDir dir_;
};

// Covers how device classes are sorted into lists: input and link profiles count as input, display
// and colour-space ones as display, output ones as output. The CMYK, abstract, undescribed, junk
// and .txt files must appear nowhere, although a resource without a description is listed as "No
// Description".
TEST_F(ProfilesList, ListsResourceAndInstalledRgbProfilesWithUniqueNames) {
  write_rgb(dir_ / "user/a.icc", cmsSigInputClass, "D");
  write_rgb(dir_ / "user/b.icc", cmsSigInputClass, "D");
  write_rgb(dir_ / "user/sub/c.icm", cmsSigInputClass, "D");
  write_rgb(dir_ / "user/in.icc", cmsSigInputClass, "Res In");
  write_rgb(dir_ / "user/display.icc", cmsSigDisplayClass, "Res Out");
  write_rgb(dir_ / "system/space.icc", cmsSigColorSpaceClass, "beta space");
  write_rgb(dir_ / "system/mon.icc", cmsSigDisplayClass, "Alpha monitor");
  write_rgb(dir_ / "system/printer.icc", cmsSigOutputClass, "RGB printer");
  write_profile(dir_ / "system/cmyk.icc", cmsSigOutputClass, cmsSigCmykData, cmsSigLabData,
                "CMYK printer");
  write_profile(dir_ / "system/link1.icc", cmsSigLinkClass, cmsSigRgbData, cmsSigRgbData, "Link");
  write_profile(dir_ / "system/link2.icc", cmsSigLinkClass, cmsSigRgbData, cmsSigRgbData, "Link");
  write_profile(dir_ / "system/abstract.icc", cmsSigAbstractClass, cmsSigLabData, cmsSigLabData,
                "Abstract");
  write_rgb(dir_ / "system/undescribed.icc", cmsSigDisplayClass, nullptr);
  std::ofstream(dir_ / "system/junk.icc") << "not a profile";
  write_rgb(dir_ / "system/readme.txt", cmsSigDisplayClass, "Not a profile file name");

  QVProfilesList list(locations());
  EXPECT_EQ(keys(list.defaultInputProfiles()), (std::vector<std::string>{"Res In"}));
  EXPECT_EQ(keys(list.defaultOutputProfiles()),
            (std::vector<std::string>{"No Description", "Res Out"}));
  // Numbers are added when a name is already taken, also by a resource: three files called "D"
  // give D, D-01 and D-02, and the installed "Res In" becomes Res In-01. The two link profiles
  // share one name, yet a single unnumbered "Link" is expected.
  EXPECT_EQ(keys(list.inputProfiles()),
            (std::vector<std::string>{"D", "D-01", "D-02", "Link", "Res In-01"}));
  // Shows that sub-folders are searched and that .icm files count as well as .icc.
  EXPECT_EQ(list.inputProfiles().at("D-02"), dir_ / "user/sub/c.icm");
  // The expected order ignores case: plain byte order would put "Res Out-01" before "beta space".
  EXPECT_EQ(list.displayProfilesNameList(),
            (std::vector<std::string>{"Alpha monitor", "beta space", "Res Out-01"}));
  EXPECT_EQ(list.outputProfilesNameList(), (std::vector<std::string>{"RGB printer"}));
  EXPECT_EQ(list.defaultOutputProfilesNameList(),
            (std::vector<std::string>{"No Description", "Res Out"}));
}

TEST_F(ProfilesList, DescriptionOfNoProfileAndOfAProfileWithoutOne) {
  EXPECT_EQ(QVProfilesList::getProfileDescription(nullptr), "None");
  IccProfileHandle nameless =
      icc_profile_create_from_file(dir_ / "res/OutputProfiles/nameless.icc");
  ASSERT_NE(nameless, nullptr);
  EXPECT_EQ(QVProfilesList::getProfileDescription(nameless.get()), "No Description");
}

TEST_F(ProfilesList, LoadsByNameWithTrimmedRetryAndOneCachedProfilePerKind) {
  write_rgb(dir_ / "user/in2.icc", cmsSigInputClass, "Camera");
  QVProfilesList list(locations());

  // The trimmed pass finds the profile; the cache keeps the name as asked.
  IccProfileHandle padded = list.loadOutputProfile("Res Out\n");
  ASSERT_NE(padded, nullptr);
  EXPECT_EQ(icc_profile_description(padded.get()), "Res Out");
  // Tab, zero-width space and delete character are all trimmed from the ends, while a name that is
  // merely cut short finds nothing.
  EXPECT_NE(list.loadWorkingProfile("\t\u200BRes Out\x7f"), nullptr);
  EXPECT_EQ(list.loadWorkingProfile("Res Ou"), nullptr);
  // With the file gone, the same pointer can only come from the cache. The failed working load
  // just above must not have emptied the output slot, since each kind keeps its own.
  fs::remove(dir_ / "res/OutputProfiles/out.icc");
  IccProfileHandle again = list.loadOutputProfile("Res Out\n");
  EXPECT_EQ(again.get(), padded.get());

  // Input loads: the second asks no file.
  IccProfileHandle camera = list.loadInputProfile("Camera");
  ASSERT_NE(camera, nullptr);
  fs::remove(dir_ / "user/in2.icc");
  EXPECT_EQ(list.loadInputProfile("Camera").get(), camera.get());
  // A failed load empties the cache, so the removed file is asked for and missed.
  EXPECT_EQ(list.loadInputProfile("Unknown"), nullptr);
  EXPECT_EQ(list.loadInputProfile("Camera"), nullptr);

  // Obsolete profiles answer the exact name only.
  EXPECT_NE(list.loadWorkingProfile("Old"), nullptr);
  EXPECT_EQ(list.loadWorkingProfile(" Old\n"), nullptr);
  // The exact name answers a working load but not an input load, so obsolete profiles stay out of
  // the input kind.
  EXPECT_EQ(list.loadInputProfile("Old"), nullptr);
}

TEST_F(ProfilesList, NamesTheResourcesHoldReadNoInstalledProfile) {
  // All three names are found among the resources, so the installed folders must still be unread
  // after these loads. Had one of them caused a reading, the last check would be answered from a
  // scan made before late.icc existed.
  QVProfilesList list(locations());
  ASSERT_NE(list.loadInputProfile("Res In"), nullptr);
  ASSERT_NE(list.loadOutputProfile("Res Out"), nullptr);
  ASSERT_NE(list.loadWorkingProfile("Res Out"), nullptr);
  EXPECT_EQ(keys(list.defaultInputProfiles()), (std::vector<std::string>{"Res In"}));

  // Installed after those: the first listing reads it, with no change to be noticed.
  write_rgb(dir_ / "system/late.icc", cmsSigDisplayClass, "Late display");
  EXPECT_EQ(list.displayProfilesNameList(), (std::vector<std::string>{"Late display"}));
}

TEST_F(ProfilesList, ANameTheResourcesLackReadsTheInstalledProfiles) {
  QVProfilesList list(locations());
  // This load is settled by the resources, so the installed part is still unread when late.icc is
  // written. The next name is not among them, and that is what brings on the reading.
  ASSERT_NE(list.loadOutputProfile("Res Out"), nullptr);
  write_rgb(dir_ / "user/late.icc", cmsSigInputClass, "Late input");
  IccProfileHandle late = list.loadInputProfile("Late input");
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(icc_profile_description(late.get()), "Late input");
}

// Pumps the main queue until `done` or the time is up.
template <typename Done>
bool pump_until(Done done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    dispatch::MainQueue::shared().pump_for(std::chrono::milliseconds(20));
  }
  // Asks once more, so a condition met during the last 20 ms slice still counts. A `done` that
  // stays false turns the call into a plain wait for the whole limit.
  return done();
}

TEST_F(ProfilesList, OneNotificationPerChangeOfTheInstalledSet) {
  // Of the three installed folders only this one exists here, and the changes below all happen
  // inside it.
  fs::create_directories(dir_ / "user");
  QVProfilesList list(locations(std::chrono::milliseconds(150)));
  // The installed part is watched from its first reading on.
  EXPECT_TRUE(list.displayProfilesNameList().empty());
  std::atomic<int> posted{0};
  const auto observer = foundation::NotificationCenter::default_center().add_observer(
      QVProfilesList::kProfilesListModified, &list,
      [&](const foundation::Notification&) { ++posted; });

  write_rgb(dir_ / "user/new.icc", cmsSigDisplayClass, "New display");
  EXPECT_TRUE(pump_until([&] { return posted > 0; }, std::chrono::seconds(5)));
  // Keeps pumping after the first notification, so that a second one for the same change would be
  // counted before the check.
  pump_until([] { return false; }, std::chrono::milliseconds(600));
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(list.displayProfilesNameList(), (std::vector<std::string>{"New display"}));

  // Touching the folder changes no installed profile.
  std::ofstream(dir_ / "user/notes.txt") << "hello";
  fs::last_write_time(dir_ / "user", fs::file_time_type::clock::now());
  pump_until([] { return false; }, std::chrono::milliseconds(600));
  EXPECT_EQ(posted, 1);

  // A new sub-folder is watched too; removing the last profile empties the list.
  write_rgb(dir_ / "user/deep/er/input.icc", cmsSigInputClass, "Deep input");
  EXPECT_TRUE(pump_until([&] { return posted == 2; }, std::chrono::seconds(5)));
  EXPECT_EQ(list.inputProfilesNameList(), (std::vector<std::string>{"Deep input"}));
  // Both removals are done before the queue is pumped again, and the lists are checked once the
  // third notification has come.
  fs::remove_all(dir_ / "user/deep");
  fs::remove(dir_ / "user/new.icc");
  EXPECT_TRUE(pump_until([&] { return posted == 3; }, std::chrono::seconds(5)));
  EXPECT_TRUE(list.inputProfilesNameList().empty());
  EXPECT_TRUE(list.displayProfilesNameList().empty());

  // The handler refers to the local `posted` and the shared center outlives this test, so it must
  // be removed before returning. The checks above are EXPECT rather than ASSERT, so a failed one
  // still lets the test reach this line.
  foundation::NotificationCenter::default_center().remove_observer(observer);
}

TEST_F(ProfilesList, NoFolderToWatchIsNoError) {
  QVProfilesList::Locations where = locations();
  where.installed = {dir_ / "nowhere"};
  // The single installed folder does not exist, so the installed lists come out empty while the
  // resource profiles are still listed.
  QVProfilesList list(where);
  EXPECT_TRUE(list.inputProfilesNameList().empty());
  EXPECT_EQ(keys(list.defaultInputProfiles()), (std::vector<std::string>{"Res In"}));
}

}  // namespace
