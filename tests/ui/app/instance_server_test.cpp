#include "ui/app/instance_server.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include "app/launch/instance_handover.h"
#include "platform/foundation/folders.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWaitMilliseconds = 20000;

// A preferences folder and runtime folder of the test's own, so that no other program's
// server answers.
class InstanceServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(scratch_ / "runtime");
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
  QProcess second;
  second.setWorkingDirectory(QString::fromStdString(scratch_.path().string()));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("ASAN_OPTIONS", "detect_leaks=0");
  second.setProcessEnvironment(environment);
  second.start(QUILLMARK_PATH, {"shot.dng"});
  ASSERT_TRUE(second.waitForStarted());
  QElapsedTimer clock;
  clock.start();
  while ((second.state() != QProcess::NotRunning || opened.empty()) &&
         clock.elapsed() < kWaitMilliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    second.waitForFinished(10);
  }
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  ASSERT_EQ(opened.size(), 1u);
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
  std::ofstream(name) << "";
  std::vector<std::string> received;
  InstanceServer server([&](const std::vector<std::string>& paths) { received = paths; });
  EXPECT_TRUE(server.isListening());
  EXPECT_TRUE(handOverToRunningInstance({"/b.dng"}));
  QElapsedTimer clock;
  clock.start();
  while (received.empty() && clock.elapsed() < kWaitMilliseconds)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(received, std::vector<std::string>{"/b.dng"});
}

}  // namespace
