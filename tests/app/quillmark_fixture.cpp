/*
 * Runs the quillmark program as a child process in a scratch folder and hands its exit status and
 * output back to the tests. SetUp lays out the folder, commandLine turns environment, launcher and
 * arguments into one shell command under timeout, and resultOf runs it and reads the two output
 * files. The runs of one test share root_ and the same stdout and stderr files, so they have to
 * follow one another. The chart and DNG helpers make input for those runs.
 */
#include "tests/app/quillmark_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "color/application_profiles.h"
#include "settings/standard_image_defaults.h"
#include "tests/support/temp_file.h"

namespace fs = std::filesystem;

namespace app_test {
namespace {

// A run still going after this long hangs (the slowest, a whole raw developed with the
// sanitizers on a loaded machine, takes well under a minute): it is stopped and named, so that
// one hung file does not stop the suite without saying which.
constexpr int kRunGiveUpSeconds = 300;
// The run is asked to stop after 300 seconds and killed if it is still there 10 seconds later.
constexpr int kKillGraceSeconds = 10;
// timeout(1)'s status for a command it stopped, and for one it had to kill.
constexpr int kStoppedStatus = 124;
constexpr int kKilledStatus = 128 + 9;
// A loaded machine may refuse to start the shell for a moment (fork fails for want of memory or
// processes); the run has then not happened at all, and is tried again before it is reported.
constexpr int kStartAttempts = 5;
constexpr std::chrono::milliseconds kStartRetryPause{500};
// std::system returns -1 when it could not create the child process, with the reason in errno.
constexpr int kNotStarted = -1;

// Wraps text as one shell word. A single quote cannot stand inside single quotes, so the word is
// closed, an escaped quote added and the word reopened: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

// A file that cannot be opened reads as an empty string, which is what resultOf gets when a run
// never started.
std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void QuillmarkTest::SetUp() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // The process id keeps test processes running side by side apart; leftovers under a reused id
  // are removed next.
  root_ = fs::temp_directory_path() /
          ("quillmark_" + std::string(test->name()) + "_" + std::to_string(::getpid()));
  fs::remove_all(root_);
  fs::create_directories(root_ / "out");
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without its
  // resources.
  ASSERT_TRUE(writeApplicationProfiles(root_ / "resources" / "icc"));
  ASSERT_TRUE(writeStandardImageCameraDefaults(root_ / "resources" / "CameraDefaults"));
  // The HEIC encoder's library keeps one allocation to the end of the process.
  std::ofstream(root_ / "lsan.supp") << "leak:libx265\n";
}

void QuillmarkTest::TearDown() { fs::remove_all(root_); }

void QuillmarkTest::expectInfoLines(const std::vector<KitRaw>& raws) {
  for (const KitRaw& raw : raws) {
    const fs::path path = root_ / raw.name;
    test_support::write_file_bytes(path, raw.bytes);
    const RunResult info = run({"--info", path.string()});
    // A failed run ends the whole helper, while a missing line is reported and the remaining lines
    // and raws are still checked.
    ASSERT_EQ(info.status, 0) << raw.name << info.err;
    for (const std::string& line : raw.info_lines)
      EXPECT_NE(info.out.find(line), std::string::npos) << raw.name << line << info.out;
  }
}

void QuillmarkTest::expectBatchDevelops(const std::vector<KitRaw>& raws) {
  for (const KitRaw& raw : raws) {
    const fs::path path = root_ / raw.name;
    test_support::write_file_bytes(path, raw.bytes);
    const RunResult batch = run(
        {"--batch", "TIFF 16 bits/channel", path.string(), "--output", (root_ / "out").string()});
    ASSERT_EQ(batch.status, 0) << raw.name << batch.out << batch.err;
    // The output is found by the raw's stem, shot.nef giving shot.tif, so raws in one list need
    // different stems to be told apart.
    EXPECT_TRUE(fs::exists(root_ / "out" / (fs::path(raw.name).stem().string() + ".tif")))
        << batch.out;
  }
}

std::string QuillmarkTest::scratchEnvironment() const {
  return "XDG_DATA_HOME=" + quoted((root_ / "data").string()) +
         " XDG_CONFIG_HOME=" + quoted((root_ / "config").string()) +
         " OR_RESOURCES_DIR=" + quoted((root_ / "resources").string());
}

RunResult QuillmarkTest::run(const std::vector<std::string>& args) {
  return runWithEnvironment(scratchEnvironment(), args);
}

RunResult QuillmarkTest::runMeasuringPeak(const std::vector<std::string>& args) {
  const fs::path report = root_ / "peak";
  // With an earlier report gone, a run that writes none leaves peak_bytes at 0 instead of
  // repeating the last figure.
  fs::remove(report);
  RunResult result =
      resultOf(commandLine(scratchEnvironment(), args,
                           quoted(PEAK_MEMORY_RUN_PATH) + " " + quoted(report.string()) + " "));
  std::ifstream(report) >> result.peak_bytes;
  return result;
}

RunResult QuillmarkTest::runAsUser(const std::vector<std::string>& args) {
  // The -i is an option of env and works because commandLine puts this text straight after the
  // word env. LSAN_OPTIONS is still added behind it.
  return runWithEnvironment("-i HOME=" + quoted(root_.string()) + " PATH=/usr/bin:/bin", args);
}

// Quotes the program and its arguments but inserts environment and launcher as they stand, so
// callers quote the paths in those two themselves.
std::string QuillmarkTest::commandLine(const std::string& environment,
                                       const std::vector<std::string>& args,
                                       const std::string& launcher) const {
  std::string command = "timeout --kill-after=" + std::to_string(kKillGraceSeconds) + " " +
                        std::to_string(kRunGiveUpSeconds) + " env " + environment +
                        " LSAN_OPTIONS=intercept_tls_get_addr=0:suppressions=" +
                        quoted((root_ / "lsan.supp").string()) +
                        " " + launcher + quoted(program_.string());
  for (const std::string& arg : args) command += " " + quoted(arg);
  return command + " >" + quoted((root_ / "stdout").string()) + " 2>" +
         quoted((root_ / "stderr").string());
}

RunResult QuillmarkTest::resultOf(const std::string& command) const {
  // What an earlier run wrote is never taken for this one's.
  fs::remove(root_ / "stdout");
  fs::remove(root_ / "stderr");
  int waitStatus = kNotStarted;
  int startError = 0;
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    waitStatus = std::system(command.c_str());
    if (waitStatus != kNotStarted) break;
    // Taken at once, since the sleep may change errno. The pause follows each failed attempt, so
    // five of them take about 2.5 seconds before the failure is reported.
    startError = errno;
    std::this_thread::sleep_for(kStartRetryPause);
  }
  RunResult result;
  // Without a normal exit there is no exit code, so -1 stands both for a shell ended by a signal
  // and for a run that never started; the text added to err tells them apart.
  result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  result.out = readAll(root_ / "stdout");
  result.err = readAll(root_ / "stderr");
  if (waitStatus == kNotStarted)
    result.err += "[the run could not be started: " + std::string(std::strerror(startError)) +
                  ": " + command + "]\n";
  else if (!WIFEXITED(waitStatus))
    result.err += "[the shell that ran it ended by signal " +
                  std::to_string(WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0) + ": " +
                  command + "]\n";
  if (result.status == kStoppedStatus || result.status == kKilledStatus) {
    // The status stays 124 or 137; the explanation goes into err, which the helpers print when an
    // expectation fails.
    result.err += "[the run did not end within " + std::to_string(kRunGiveUpSeconds) +
                  " s and was stopped: " + command + "]\n";
  }
  return result;
}

RunResult QuillmarkTest::runWithEnvironment(const std::string& environment,
                                            const std::vector<std::string>& args) {
  return resultOf(commandLine(environment, args));
}

test_support::RgbImage kitChart() {
  using Rgb = std::array<uint16_t, 3>;
  static constexpr Rgb kPatches[4][6] = {
      {{0, 0, 0}, {52, 52, 52}, {85, 85, 85}, {122, 122, 122}, {160, 160, 160}, {243, 243, 243}},
      {{115, 82, 68},
       {194, 150, 130},
       {98, 122, 157},
       {87, 108, 67},
       {133, 128, 177},
       {103, 189, 170}},
      {{214, 126, 44}, {80, 91, 166}, {193, 90, 99}, {94, 60, 108}, {157, 188, 64}, {224, 163, 46}},
      {{56, 61, 150}, {70, 148, 73}, {175, 54, 60}, {231, 199, 31}, {187, 86, 149}, {8, 133, 161}},
  };
  // Samples are stored row by row as red, green, blue, for 96 x 64 pixels or 18432 values. Integer
  // division finds the patch: x = 20, y = 40 gives column 1, row 2, which is {80, 91, 166}.
  test_support::RgbImage chart;
  chart.width = 6 * kKitPatch;
  chart.height = 4 * kKitPatch;
  chart.samples.reserve(static_cast<size_t>(chart.width) * chart.height * 3);
  for (int y = 0; y < chart.height; ++y)
    for (int x = 0; x < chart.width; ++x)
      for (uint16_t v : kPatches[y / kKitPatch][x / kKitPatch]) chart.samples.push_back(v);
  return chart;
}

void writeKitDng(const fs::path& path, const test_support::SyntheticDngOptions& options) {
  const std::vector<uint8_t> bytes = test_support::write_synthetic_dng(kitChart(), options);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::optional<test_support::DecodedImage> QuillmarkTest::developWithDefaultRecipe(
    const fs::path& raw) {
  // An earlier image of the same name leaves no output to be read for this one's.
  const fs::path output = root_ / "out" / raw.filename().replace_extension(".tif");
  fs::remove(output);
  const RunResult result =
      run({"--batch", "TIFF 16 bits/channel", "--output", (root_ / "out").string(), raw});
  // A failed run does not end the helper: the read is still tried, and an empty image is returned
  // as well as reported, so callers check it before use.
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  std::string error;
  auto image = test_support::decode_image_file(output, &error);
  EXPECT_TRUE(image) << error;
  return image;
}

}  // namespace app_test
