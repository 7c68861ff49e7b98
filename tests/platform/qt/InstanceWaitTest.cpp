// A later start waiting on a running instance that is busy opening its file (a box stands that
// nobody answers): the start waits as long as the instance lives and holds the connection, and
// starts on its own only when the instance went away. Every wait is measured by a scripted clock
// that moves on when the test says, never by the machine's time.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "program/Startup.h"
#include "platform/qt/SingleInstanceQt.h"
#include "support/RawInstanceSocket.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

// The old limit of a path's wait (two minutes) and a time well past it.
constexpr int64_t kOldLimit = 120000;
constexpr int64_t kLongPast = 10 * 60 * 1000;

// A private runtime folder for the test, and the running instance's lock held in it.
class InstanceWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(runtime_.Path().empty());
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    hadRuntime_ = old != nullptr;
    if (hadRuntime_) oldRuntime_ = old;
    ::setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    std::string folder;
    ASSERT_TRUE(InstanceRunFolder(folder));
    stem_ = folder + "/" + InstanceDisplayName();
    ASSERT_EQ(running_.Take(stem_ + ".lock"), 1);
    ResetStartupValues();
  }
  void TearDown() override {
    running_.Release();
    if (hadRuntime_) {
      ::setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    ResetStartupValues();
  }
  // A later start whose clock stands still until the instance is at work on a path, then moves
  // on by step at every reading; onReading runs at each reading after the move.
  void ScriptClock(QtInstanceHost& start, const std::atomic<bool>& atWork, int64_t step,
                   std::function<void(int64_t now)> onReading) {
    start.SetSliceMilliseconds(10);
    start.SetClock([this, &atWork, step, onReading = std::move(onReading)] {
      if (atWork) {
        now_ += step;
        onReading(now_);
      }
      return now_;
    });
  }

  test::ScopedTempFolder runtime_{"tf-wait"};
  std::string stem_;
  InstanceLock running_;
  int64_t now_ = 0;

 private:
  std::string oldRuntime_;
  bool hadRuntime_ = false;
};

// The program's own server on a thread of its own, standing for the instance's UI thread: it notes
// each path a start hands over, then runs `open` there. Declared last in its owner, so that it
// goes first, after the owner has let its thread go on.
class InstanceOnThread {
 public:
  InstanceOnThread(const std::string& socketPath, std::function<void()> open) {
    thread_.start();
    anchor_.moveToThread(&thread_);
    QMetaObject::invokeMethod(
        &anchor_,
        [this, socketPath, open = std::move(open)] {
          server_ = new InstanceServer();
          listening_ = server_->Listen(socketPath);
          server_->SetReceiver(
              [this, open](const std::string& path) {
                {
                  std::lock_guard<std::mutex> hold(mutex_);
                  opened_.push_back(path);
                }
                if (open) open();
              },
              [] {});
        },
        Qt::BlockingQueuedConnection);
  }
  ~InstanceOnThread() {
    QMetaObject::invokeMethod(
        &anchor_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }
  bool Listening() const { return listening_; }
  // Runs `work` on the thread, later.
  void Post(std::function<void()> work) { QMetaObject::invokeMethod(&anchor_, std::move(work)); }
  // The paths handed over so far, in order.
  std::vector<std::string> Opened() {
    std::lock_guard<std::mutex> hold(mutex_);
    return opened_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> opened_;
  QThread thread_;
  QObject anchor_;
  InstanceServer* server_ = nullptr;
  bool listening_ = false;
};

// The instance's receiver opens a path as an opening that shows a box does: a nested event loop
// that stands until the test answers the box.
class BusyInstance {
 public:
  explicit BusyInstance(const std::string& socketPath)
      : server_(socketPath, [this] {
          QEventLoop box;
          box_ = &box;
          atWork = true;
          box.exec();
          box_ = nullptr;
          atWork = false;
        }) {}
  ~BusyInstance() {
    // A box still standing (a failed test) is answered first: the server must not go while its
    // receiver runs.
    while (atWork) {
      AnswerTheBox();
      QThread::yieldCurrentThread();
    }
  }
  bool Listening() const { return server_.Listening(); }
  // Somebody answers the box: the opening ends and the path is acknowledged.
  void AnswerTheBox() {
    server_.Post([this] {
      if (box_ != nullptr) box_->quit();
    });
  }
  std::vector<std::string> Opened() { return server_.Opened(); }
  std::atomic<bool> atWork{false};

 private:
  QEventLoop* box_ = nullptr;  // used on the instance's thread only
  InstanceOnThread server_;
};

// The box stands ten minutes by the clock, five times the old limit: the start waits, says once
// that it waits (naming the instance's process), and ends handed over once the box is answered.
TEST_F(InstanceWaitTest, AStartWaitsForABusyInstanceLongPastTheOldLimit) {
  BusyInstance instance(stem_ + ".sock");
  ASSERT_TRUE(instance.Listening());
  QtInstanceHost start;
  bool answered = false;
  ScriptClock(start, instance.atWork, 30000, [&](int64_t now) {
    if (now >= kLongPast && !answered) {
      answered = true;
      instance.AnswerTheBox();
    }
  });
  std::vector<std::string> args = {"/tmp/cut picture.png"};
  testing::internal::CaptureStderr();
  const int32_t checks = StartupChecks(args, start);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(checks, kStartupHandedOver);
  EXPECT_TRUE(answered);
  EXPECT_GE(now_, kLongPast);
  EXPECT_EQ(instance.Opened(), std::vector<std::string>{"/tmp/cut picture.png"});
  EXPECT_EQ(start.WaitsNoticed(), 1);
  const std::string waiting = "tintaframe4: waiting for the running instance (process " + std::to_string(::getpid()) +
                              ") to open /tmp/cut picture.png\n";
  EXPECT_NE(said.find(waiting), std::string::npos) << said;
  EXPECT_EQ(said.find("runs on its own"), std::string::npos) << said;
}

// A raw instance on a thread: accepts one start, answers its query, reads its first path frame,
// then, when the test says, hangs up without acknowledging (as its end closes the connection).
class VanishingInstance {
 public:
  explicit VanishingInstance(const std::string& path) : fd_(test::ListenAtSocketPath(path)) {
    if (fd_ < 0) return;
    thread_ = std::thread([this] {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      uint8_t query[14];
      uint8_t length[4];
      if (test::ReadExactly(client, query, sizeof query) && ::write(client, "TF40", 4) == 4 &&
          test::ReadExactly(client, length, 4)) {
        std::vector<uint8_t> path(length[0] | length[1] << 8);
        if (test::ReadExactly(client, path.data(), path.size())) {
          atWork = true;
          std::unique_lock<std::mutex> hold(mutex_);
          wake_.wait(hold, [this] { return end_; });
        }
      }
      ::close(client);
    });
  }
  ~VanishingInstance() {
    End();
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  void End() {
    std::lock_guard<std::mutex> hold(mutex_);
    end_ = true;
    wake_.notify_all();
  }
  std::atomic<bool> atWork{false};

 private:
  int fd_ = -1;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool end_ = false;
  std::thread thread_;
};

// The instance goes away while it works on the first file, past the old limit by the clock: only
// now does the start run on its own, with the files not handed over, and it says so.
TEST_F(InstanceWaitTest, AnInstanceGoingAwayMidWayLeavesTheFilesHereAndSaysSo) {
  VanishingInstance instance(stem_ + ".sock");
  ASSERT_TRUE(instance.Ok());
  QtInstanceHost start;
  bool ended = false;
  ScriptClock(start, instance.atWork, 30000, [&](int64_t now) {
    if (now >= kOldLimit * 3 && !ended) {
      ended = true;
      instance.End();
    }
  });
  std::vector<std::string> args = {"/tmp/a.png", "-t", "/tmp/b.png"};
  testing::internal::CaptureStderr();
  const int32_t checks = StartupChecks(args, start);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(checks, -2);
  EXPECT_TRUE(ended);
  EXPECT_EQ(args, (std::vector<std::string>{"/tmp/a.png", "-t", "/tmp/b.png"}));
  EXPECT_NE(said.find("tintaframe4: the running instance went away before it opened /tmp/a.png"), std::string::npos)
      << said;
}

// The instance's UI thread, which the test holds (as a save of a large picture holds it) until it
// lets go. Paths are opened at once.
class HeldInstance {
 public:
  explicit HeldInstance(const std::string& socketPath) : server_(socketPath, nullptr) {}
  ~HeldInstance() { LetGo(); }
  bool Listening() const { return server_.Listening(); }
  // The thread is busy from when this returns until LetGo.
  void Hold() {
    server_.Post([this] {
      std::unique_lock<std::mutex> hold(mutex_);
      held_ = true;
      wake_.notify_all();
      wake_.wait(hold, [this] { return !held_; });
    });
    std::unique_lock<std::mutex> hold(mutex_);
    wake_.wait(hold, [this] { return held_; });
  }
  void LetGo() {
    std::lock_guard<std::mutex> hold(mutex_);
    held_ = false;
    wake_.notify_all();
  }
  std::vector<std::string> Opened() { return server_.Opened(); }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool held_ = false;
  InstanceOnThread server_;
};

// The instance's UI thread is busy for ten minutes by the clock when a later start asks it, three
// hundred times the two seconds a start used to give it: the start waits, says once that it waits
// (naming the instance's process), and hands its file over once the instance answers.
TEST_F(InstanceWaitTest, AStartWaitsForAnInstanceWhoseUiThreadIsBusy) {
  HeldInstance instance(stem_ + ".sock");
  ASSERT_TRUE(instance.Listening());
  instance.Hold();
  QtInstanceHost start;
  start.SetSliceMilliseconds(10);
  bool letGo = false;
  start.SetClock([&] {
    now_ += 30000;
    if (now_ >= kLongPast && !letGo) {
      letGo = true;
      instance.LetGo();
    }
    return now_;
  });
  std::vector<std::string> args = {"/tmp/second.png"};
  testing::internal::CaptureStderr();
  const int32_t checks = StartupChecks(args, start);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(checks, kStartupHandedOver);
  EXPECT_TRUE(letGo);
  EXPECT_EQ(instance.Opened(), std::vector<std::string>{"/tmp/second.png"});
  EXPECT_EQ(start.AnswerWaitsNoticed(), 1);
  const std::string waiting = "tintaframe4: the running instance (process " + std::to_string(::getpid()) +
                              ") is busy; this start waits until it answers\n";
  EXPECT_NE(said.find(waiting), std::string::npos) << said;
  EXPECT_EQ(said.find("runs on its own"), std::string::npos) << said;
  EXPECT_EQ(start.Server(), nullptr);
}

// The lock is held from before the holder listens (it has just started): the start keeps asking,
// however long by the clock, and hands its file to the holder once it listens.
TEST_F(InstanceWaitTest, AStartWaitsForAHolderThatDoesNotListenYet) {
  std::unique_ptr<HeldInstance> instance;
  QtInstanceHost start;
  start.SetSliceMilliseconds(10);
  start.SetClock([&] {
    now_ += 30000;
    if (now_ >= kLongPast && !instance) instance = std::make_unique<HeldInstance>(stem_ + ".sock");
    return now_;
  });
  std::vector<std::string> args = {"/tmp/early.png"};
  testing::internal::CaptureStderr();
  const int32_t checks = StartupChecks(args, start);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(checks, kStartupHandedOver);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->Opened(), std::vector<std::string>{"/tmp/early.png"});
  EXPECT_NE(said.find("tintaframe4: the running instance does not listen yet; this start waits until it does\n"),
            std::string::npos)
      << said;
}

// A holder that cannot listen would keep every later start waiting: it gives the lock up and runs
// without the single-instance rule.
TEST_F(InstanceWaitTest, AHolderThatCannotListenGivesTheLockUp) {
  running_.Release();
  QtInstanceHost first;
  first.SetSocketPath("/" + std::string(200, 'x') + "/too long for a socket.sock");
  testing::internal::CaptureStderr();
  EXPECT_EQ(first.TakeInstanceLock(), -1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(first.Server(), nullptr);
  EXPECT_FALSE(InstanceLockHeld(stem_ + ".lock"));
  EXPECT_NE(said.find("the single-instance rule is off"), std::string::npos) << said;
}

}  // namespace
}  // namespace tf
