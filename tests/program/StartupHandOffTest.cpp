// What a later start says when it runs on its own beside a running instance: only an instance that
// does not answer, takes no files, or went away before opening one lets it start, and it says which
// on standard error; a hand-off says nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/Startup.h"
#include "platform/Screen.h"

namespace tf {
namespace {

class StartupHandOffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetStartupValues();
    screenBefore_ = SetScreenHost(&screen_);
  }
  void TearDown() override {
    SetScreenHost(screenBefore_);
    ResetStartupValues();
  }
  // The start's result and what it said on standard error.
  std::string Run(ScriptedInstanceHost& instance, std::vector<std::string>& args, int32_t& result) {
    testing::internal::CaptureStderr();
    result = StartupChecks(args, instance);
    return testing::internal::GetCapturedStderr();
  }

  HeadlessScreenHost screen_;
  ScreenHost* screenBefore_ = nullptr;
};

// An instance that ended leaves its lock: the start that runs on its own takes it (0) and is the
// instance for the starts after it; only a newer holder of the lock keeps it beside (-2).
TEST_F(StartupHandOffTest, AStartOfItsOwnSaysWhyAndAHandOffSaysNothing) {
  const char* const ended = "tintaframe4: the running instance ended before it answered; this start runs on its own\n";
  const char* const gone =
      "tintaframe4: the running instance went away before it opened /tmp/b.png; this start runs on its own and "
      "opens the files not handed over\n";
  struct SCase {
    const char* what;
    uint32_t reply;
    int32_t acknowledged;
    int32_t laterLock;  // the lock's answer once the instance ended
    int32_t result;
    const char* said;  // nullptr: nothing
    std::vector<std::string> kept;
  } const cases[] = {
      {"ended, lock taken", 0, -1, 1, 0, ended, {"/tmp/a.png", "/tmp/b.png", "/tmp/c.png"}},
      {"ended, a newer holder", 0, -1, 0, -2, ended, {"/tmp/a.png", "/tmp/b.png", "/tmp/c.png"}},
      {"viewer", kInstanceReplyViewer, -1, 1, -2,
       "tintaframe4: the running instance takes no files; this start runs on its own\n",
       {"/tmp/a.png", "/tmp/b.png", "/tmp/c.png"}},
      {"gone at the second file, lock taken", kInstanceReplyNormal, 1, 1, 0, gone, {"/tmp/b.png", "/tmp/c.png"}},
      {"gone at the second file, still held", kInstanceReplyNormal, 1, 0, -2, gone, {"/tmp/b.png", "/tmp/c.png"}},
      {"handed over", kInstanceReplyNormal, -1, 1, kStartupHandedOver, nullptr, {"/tmp/a.png", "/tmp/b.png", "/tmp/c.png"}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResetStartupValues();
    ScriptedInstanceHost instance;
    instance.lockResult = 0;
    instance.laterLockResult = c.laterLock;
    instance.reply = c.reply;
    instance.acknowledged = c.acknowledged;
    std::vector<std::string> args = {"/tmp/a.png", "/tmp/b.png", "/tmp/c.png"};
    int32_t result = 0;
    const std::string said = Run(instance, args, result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(said, c.said != nullptr ? c.said : "");
    EXPECT_EQ(args, c.kept);
  }
}

}  // namespace
}  // namespace tf
