/*
 * Checks that a launch hands its file paths to an instance already listening, which gets them
 * through the callback given to InstanceServer. One test starts the real program as a second
 * process; the other calls handOverToRunningInstance from the test itself. The server's name
 * depends on the preferences and runtime folders, so the fixture sets their environment variables
 * before a server is created, and the child process inherits them. Paths are awaited by processing
 * Qt events on the test's thread, up to a time limit.
 */
#include "ui/app/instance_server.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "app/launch/instance_handover.h"
#include "platform/foundation/folders.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWaitMilliseconds = 20000;

// The program started in `folder` with `argument`, its error output into `errors`; 0 when it
// cannot start. Through posix_spawn rather than QProcess: QProcess starts a program from a
// clone that shares this process's memory, where ThreadSanitizer's fork handling then marks
// this process as a forked copy and stops following the locks of every thread it starts later.
pid_t startProgram(const fs::path& folder, const std::string& argument, const fs::path& errors) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    // rfind from position 0 matches only a prefix. Inherited values of the two variables are
    // dropped so that those added below are the only ones the child sees.
    if (variable.rfind("QT_QPA_PLATFORM=", 0) != 0 && variable.rfind("ASAN_OPTIONS=", 0) != 0)
      environment.push_back(variable);
  }
  environment.push_back("QT_QPA_PLATFORM=offscreen");
  // A leak report at exit would change the child's exit code, which the test expects to be 0.
  environment.push_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<char*> envp;
  // These pointers lead into the strings of environment, which must not change or go away before
  // posix_spawn has returned.
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string program = QUILLMARK_PATH;
  std::string first = argument;
  char* argv[] = {program.data(), first.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child starts in this folder, so a relative argument such as "shot.dng" is resolved there
  // and not in the test's own folder.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int status = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return status == 0 ? pid : 0;
}

// A preferences folder and runtime folder of the test's own, so that no other program's
// server answers.
class InstanceServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(scratch_ / "runtime");
    // Copied before setenv replaces the value, and left empty if the variable was unset, so that
    // TearDown can tell the two cases apart.
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) previousConfig_ = config;
    ::setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (scratch_ / "runtime").c_str(), 1);
  }
  void TearDown() override {
    if (previousConfig_)
      ::setenv("XDG_CONFIG_HOME", previousConfig_->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_RUNTIME_DIR");
  }

  test_support::ScratchDir scratch_;
  std::optional<std::string> previousConfig_;
};

TEST_F(InstanceServerTest, ASecondLaunchHandsItsFilesToTheFirst) {
  std::vector<std::vector<std::string>> opened;
  InstanceServer server([&](const std::vector<std::string>& paths) { opened.push_back(paths); });
  ASSERT_TRUE(server.isListening());

  const fs::path image = scratch_ / "shot.dng";
  std::ofstream(image, std::ios::binary) << "raw bytes";
  const fs::path errors = scratch_ / "second.err";
  const pid_t second = startProgram(scratch_.path(), "shot.dng", errors);
  ASSERT_NE(second, 0);
  int status = 0;
  bool ended = false;
  QElapsedTimer clock;
  clock.start();
  // The child may end before or after its paths arrive, so the loop waits for both. WNOHANG keeps
  // waitpid from blocking, as the server needs the event loop to run while the child is still
  // talking to it. Once the child is reaped, waitpid is not called for it again.
  while ((!ended || opened.empty()) && clock.elapsed() < kWaitMilliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!ended) ended = ::waitpid(second, &status, WNOHANG) == second;
  }
  // A child that outlives the limit is killed and reaped so that none is left behind; ended stays
  // false, which fails the test below.
  if (!ended) {
    ::kill(second, SIGKILL);
    ::waitpid(second, &status, 0);
  }
  std::ifstream err(errors);
  const std::string errorText{std::istreambuf_iterator<char>(err), {}};
  EXPECT_TRUE(ended && WIFEXITED(status)) << errorText;
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << errorText;
  ASSERT_EQ(opened.size(), 1u);
  // The child was given just "shot.dng", yet the full path must arrive, since the receiver may run
  // in another folder.
  EXPECT_EQ(opened[0], std::vector<std::string>{image.string()});
  std::ifstream in(image, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "raw bytes");
}

TEST_F(InstanceServerTest, NothingListeningAndLeftoverSockets) {
  EXPECT_FALSE(handOverToRunningInstance({"/a.dng"}));
  // A socket file left by a program that ended is taken over.
  const std::string name = handoverServerName(foundation::preferences_folder(), ::getuid(),
                                              (scratch_ / "runtime").c_str());
  {
    InstanceServer first([](const std::vector<std::string>&) {});
    ASSERT_TRUE(first.isListening());
  }
  // The block above has destroyed the first server, so this file occupies the name with nothing
  // listening behind it.
  std::ofstream(name) << "";
  std::vector<std::string> received;
  InstanceServer server([&](const std::vector<std::string>& paths) { received = paths; });
  EXPECT_TRUE(server.isListening());
  EXPECT_TRUE(handOverToRunningInstance({"/b.dng"}));
  QElapsedTimer clock;
  clock.start();
  // A true return does not show that the callback has run, so events are processed until the path
  // is there or time runs out.
  while (received.empty() && clock.elapsed() < kWaitMilliseconds)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(received, std::vector<std::string>{"/b.dng"});
}

}  // namespace
