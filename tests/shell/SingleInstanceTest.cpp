// The single instance with real processes and sockets: the program's own server in this test, the
// program itself as a later start, and listeners that misbehave.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "program/Startup.h"
#include "platform/ByteOrder.h"
#include "platform/Screen.h"
#include "platform/Warning.h"
#include "platform/qt/SingleInstanceQt.h"
#include "support/RawInstanceSocket.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

// A private runtime folder for the test, so that the lock and socket are the test's own.
class SingleInstanceShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(runtime_.Path().empty());
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old != nullptr) oldRuntime_ = old;
    hadRuntime_ = old != nullptr;
    ::setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    ASSERT_TRUE(InstanceRunFolder(folder_));
    stem_ = folder_ + "/" + InstanceDisplayName();
    ResetStartupValues();
  }
  void TearDown() override {
    if (hadRuntime_) {
      ::setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    ResetStartupValues();
  }

  test::ScopedTempFolder runtime_{"tf-runtime"};
  std::string folder_, stem_;

 private:
  std::string oldRuntime_;
  bool hadRuntime_ = false;
};

TEST_F(SingleInstanceShellTest, ASecondStartHandsItsFilesOverAbsoluteAndInOrder) {
  QtInstanceHost instance;
  ASSERT_EQ(instance.TakeInstanceLock(), 1);
  InstanceServer* server = instance.Server();
  ASSERT_NE(server, nullptr);
  std::vector<std::string> opened;
  int raises = 0;
  server->SetReceiver([&](const std::string& path) { opened.push_back(path); }, [&] { ++raises; });

  test::ScopedTempFolder work("tf-work");
  QProcess program;
  program.setWorkingDirectory(QString::fromStdString(work.Path()));
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QEventLoop loop;
  QObject::connect(&program, &QProcess::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  program.start(QStringLiteral(TF_PROGRAM_PATH), {"one.tfi", "-t5", "/tmp/two files.tfi"});
  ASSERT_TRUE(program.waitForStarted(10000));
  loop.exec();
  ASSERT_EQ(program.state(), QProcess::NotRunning);
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);  // the start ends with success: its files went over
  EXPECT_EQ(opened, (std::vector<std::string>{work.Path() + "/one.tfi", "/tmp/two files.tfi"}));
  EXPECT_EQ(raises, 1);
  EXPECT_EQ(server->BadFrames(), 0);
}

TEST_F(SingleInstanceShellTest, BadFramesDropTheConnection) {
  QtInstanceHost instance;
  ASSERT_EQ(instance.TakeInstanceLock(), 1);
  std::vector<std::string> opened;
  instance.Server()->SetReceiver([&](const std::string& path) { opened.push_back(path); }, [] {});
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(instance.SocketPath()));
  ASSERT_TRUE(socket.waitForConnected(2000));
  // A path without its zero, longer than it says.
  const char bad[] = {5, 0, 0, 0, '/', 'a', 'b', 'c', 'd'};
  socket.write(bad, sizeof bad);
  socket.flush();
  QElapsedTimer clock;
  clock.start();
  while (socket.state() == QLocalSocket::ConnectedState && clock.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (socket.state() == QLocalSocket::ConnectedState) socket.waitForDisconnected(10);
  }
  EXPECT_NE(socket.state(), QLocalSocket::ConnectedState);
  EXPECT_EQ(instance.Server()->BadFrames(), 1);
  EXPECT_TRUE(opened.empty());
}

// A raw listener at the instance's socket, run on its own thread.
class RawListener {
 public:
  explicit RawListener(const std::string& path) : fd_(test::ListenAtSocketPath(path)) {}
  ~RawListener() {
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  // Accepts one start, answers its query, takes the first path frame's length and hangs up.
  void AnswerThenCloseBeforeAcknowledging() {
    thread_ = std::thread([this] {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      uint8_t query[14];
      if (test::ReadExactly(client, query, sizeof query)) {
        const uint8_t reply[4] = {'T', 'F', '4', '0'};
        (void)!::write(client, reply, 4);
        uint8_t length[4];
        test::ReadExactly(client, length, 4);
      }
      ::close(client);
    });
  }

 private:
  int fd_ = -1;
  std::thread thread_;
};

// A listener that takes the connection at the kernel and never answers stands for an instance whose
// UI thread is stuck: the start waits as long as its lock is held, offering it no path. When the
// holder ends (its listener closed, its lock released) the start runs on its own with its files and
// takes the lock it left. The clock is scripted: the holder ends ten minutes in.
TEST_F(SingleInstanceShellTest, AStartWaitsOnASilentHolderUntilItEndsThenTakesItsPlace) {
  InstanceLock running;
  ASSERT_EQ(running.Take(stem_ + ".lock"), 1);
  auto hung = std::make_unique<RawListener>(stem_ + ".sock");  // accepts at the kernel, never reads
  ASSERT_TRUE(hung->Ok());
  QtInstanceHost start;
  start.SetSliceMilliseconds(10);
  int64_t now = 0;
  start.SetClock([&] {
    now += 30000;
    if (now >= 600000 && hung) {
      hung.reset();
      running.Release();
    }
    return now;
  });
  std::vector<std::string> args = {"/tmp/a.tfi", "b.tfi"};
  testing::internal::CaptureStderr();
  const int32_t checks = StartupChecks(args, start);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(checks, 0);
  EXPECT_EQ(hung, nullptr) << "the start did not wait for the holder's end";
  EXPECT_EQ(start.PathsOffered(), 0);
  EXPECT_EQ(args, (std::vector<std::string>{"/tmp/a.tfi", "b.tfi"}));
  EXPECT_NE(said.find("is busy; this start waits until it answers\n"), std::string::npos) << said;
  EXPECT_NE(said.find("tintaframe4: the running instance ended before it answered; this start runs on its own\n"),
            std::string::npos)
      << said;
  // This start is the instance now: it holds the lock and answers the starts after it.
  ASSERT_NE(start.Server(), nullptr);
  EXPECT_TRUE(InstanceLockHeld(stem_ + ".lock"));
}

TEST_F(SingleInstanceShellTest, AnInstanceClosingBeforeAcknowledgingLeavesTheFilesHere) {
  InstanceLock running;
  ASSERT_EQ(running.Take(stem_ + ".lock"), 1);
  RawListener closing(stem_ + ".sock");
  ASSERT_TRUE(closing.Ok());
  closing.AnswerThenCloseBeforeAcknowledging();
  QtInstanceHost start;
  std::vector<std::string> args = {"/tmp/a.tfi", "-t", "/tmp/b.tfi"};
  EXPECT_EQ(StartupChecks(args, start), -2);
  EXPECT_EQ(args, (std::vector<std::string>{"/tmp/a.tfi", "-t", "/tmp/b.tfi"}));
}

// A holder that never listens (gone wrong after taking the lock) is waited for while it holds the
// lock; its end lets the start run on its own.
TEST_F(SingleInstanceShellTest, AHolderThatNeverListensIsWaitedForUntilItEnds) {
  InstanceLock running;
  ASSERT_EQ(running.Take(stem_ + ".lock"), 1);
  QtInstanceHost start;
  start.SetSliceMilliseconds(10);
  int64_t now = 0;
  start.SetClock([&] {
    now += 30000;
    if (now >= 600000) running.Release();
    return now;
  });
  std::vector<std::string> args = {"/tmp/a.tfi"};
  testing::internal::CaptureStderr();
  EXPECT_EQ(StartupChecks(args, start), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_GE(now, 600000);
  EXPECT_EQ(start.AnswerWaitsNoticed(), 1);
  EXPECT_NE(said.find("ended before it answered"), std::string::npos) << said;
}

// Out of descriptors when a later start connects: the failed accept is logged and listening goes
// on; once descriptors are free again the waiting start is answered, and the socket file is still
// there for the starts after it. The system's answer is injected: running the whole process out of
// descriptors would starve the sanitizers' own runtime as well.
TEST_F(SingleInstanceShellTest, AFailedAcceptKeepsTheInstanceListening) {
  QtInstanceHost instance;
  ASSERT_EQ(instance.TakeInstanceLock(), 1);
  InstanceServer* server = instance.Server();
  ASSERT_NE(server, nullptr);
  server->SetReceiver([](const std::string&) {}, [] {});
  const std::string path = instance.SocketPath();

  // A later start connects and asks; the connection waits in the listener's queue.
  auto connectAndAsk = [&path]() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size() + 1, sizeof address.sun_path - 1));
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return -1;
    const std::vector<uint8_t> query = EncodeQueryFrame();
    if (::write(fd, query.data(), query.size()) != static_cast<ssize_t>(query.size())) return -1;
    return fd;
  };
  // The instance's answer, the event loop running meanwhile; 0 when none came.
  auto answer = [](int fd) {
    uint8_t reply[4] = {};
    size_t got = 0;
    QElapsedTimer clock;
    clock.start();
    while (fd >= 0 && got < 4 && clock.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 10) == 1) {
        const ssize_t n = ::read(fd, reply + got, 4 - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
    }
    if (fd >= 0) ::close(fd);
    return got == 4 ? LoadLE<uint32_t>(reply) : 0u;
  };
  const int client = connectAndAsk();
  ASSERT_GE(client, 0);

  // The next two accepts fail as they do without a free descriptor; the instance rests between.
  RefuseNextAccepts(2, EMFILE);
  QElapsedTimer clock;
  clock.start();
  while (server->FailedAccepts() < 2 && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  RefuseNextAccepts(0, 0);
  EXPECT_GT(server->FailedAccepts(), 0);
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << "the socket file went away";

  // Descriptors are back: the waiting start gets its answer, and so does the next one.
  EXPECT_EQ(answer(client), kInstanceReplyNormal);
  EXPECT_EQ(answer(connectAndAsk()), kInstanceReplyNormal);
}

}  // namespace
}  // namespace tf
