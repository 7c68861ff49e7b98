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

TEST_F(StartupHandOffTest, AStartOfItsOwnSaysWhyAndAHandOffSaysNothing) {
  struct SCase {
    const char* what;
    uint32_t reply;
    int32_t acknowledged;
    int32_t result;
    const char* said;  // nullptr: nothing
  } const cases[] = {
      {"silent", 0, -1, -2, "tintaframe4: the running instance does not answer; this start runs on its own\n"},
      {"viewer", kInstanceReplyViewer, -1, -2,
       "tintaframe4: the running instance takes no files; this start runs on its own\n"},
      {"gone at the second file", kInstanceReplyNormal, 1, -2,
       "tintaframe4: the running instance went away before it opened /tmp/b.png; this start runs on its own and "
       "opens the files not handed over\n"},
      {"handed over", kInstanceReplyNormal, -1, kStartupHandedOver, nullptr},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResetStartupValues();
    ScriptedInstanceHost instance;
    instance.lockResult = 0;
    instance.reply = c.reply;
    instance.acknowledged = c.acknowledged;
    std::vector<std::string> args = {"/tmp/a.png", "/tmp/b.png", "/tmp/c.png"};
    int32_t result = 0;
    const std::string said = Run(instance, args, result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(said, c.said != nullptr ? c.said : "");
  }
}

}  // namespace
}  // namespace tf
