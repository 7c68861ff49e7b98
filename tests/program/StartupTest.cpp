// The start without the window system: switches, start-up checks, the hand-off and the language
// module.
#include "program/Startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "program/AppProfile.h"
#include "program/ShellCalls.h"
#include "document/BlendMode.h"
#include "platform/Confirm.h"
#include "platform/ResourceText.h"
#include "platform/Screen.h"
#include "platform/Shell.h"
#include "platform/Warning.h"
#include "support/TempFolder.h"
#include "support/TextModuleImage.h"

namespace tf {
namespace {

// Installs recording warning, scripted confirm and headless screen hosts; resets the switches.
class StartupTest : public ::testing::Test {
 protected:
  // Each test starts with no switches scanned and with recording warning, scripted confirm and
  // headless screen hosts installed. The hosts they replace are kept so TearDown can put them
  // back.
  void SetUp() override {
    ResetStartupValues();
    warnings_before_ = SetWarningHost(&warnings_);
    confirm_before_ = SetConfirmHost(&confirm_);
    screen_before_ = SetScreenHost(&screen_);
  }
  // Hosts are restored in the same order they were swapped in. The text module and blend-mode
  // names are reloaded after the switches are reset, because a language-module test can rename
  // texts such as BlendScreen. Without that, a later test that expects the built-in "スクリーン" would
  // see the renamed text instead.
  void TearDown() override {
    SetWarningHost(warnings_before_);
    SetConfirmHost(confirm_before_);
    SetScreenHost(screen_before_);
    ResetStartupValues();
    ResetTextModule();
    LoadBlendModeNames();
  }

  // Tests read warnings_ for texts, owners and captions. They script confirm_ with the answers to
  // give, and set screen_.bitsPerPixel to steer the palette check.
  RecordingWarningHost warnings_;
  ScriptedConfirmHost confirm_;
  HeadlessScreenHost screen_;

 private:
  // These are the hosts that were in place before SetUp. They are private so that subclasses only
  // ever touch the installed recording hosts.
  WarningHost* warnings_before_ = nullptr;
  ConfirmHost* confirm_before_ = nullptr;
  ScreenHost* screen_before_ = nullptr;
};

// ScanSwitches is driven through a table, and the globals it sets are compared. Switch names match
// in any case. The last of -render and -viewer decides ViewerMode: -viewer then -render leaves it
// false. A bare -t gives 10 seconds, and "$" marks hex, so -t:$10 is 16. A later -t replaces an
// earlier one, so 7 then 9 gives 9. A value one past INT32_MAX is warned and leaves 0, while
// INT32_MIN is taken. -w:$FFFFFFFF becomes a window handle of -1.
TEST_F(StartupTest, SwitchScanTable) {
  struct Case {
    std::vector<std::string> args;
    bool renderOrViewer, viewer;
    std::string folder;
    int32_t seconds;
    WindowHandle window;
    // An empty list means the case must warn nothing, for example "-o" with no folder or an empty
    // argument.
    std::vector<std::string> warned;  // arguments named by an "unknown switch" warning
  };
  const Case cases[] = {
      {{}, false, false, "", 0, 0, {}},
      {{"-RENDER"}, true, false, "", 0, 0, {}},
      {{"/render"}, true, false, "", 0, 0, {}},
      {{"-renderx"}, false, false, "", 0, 0, {"-renderx"}},
      {{"-viewer", "-render"}, true, false, "", 0, 0, {}},
      {{"-render", "-Viewer"}, true, true, "", 0, 0, {}},
      {{"-t"}, false, false, "", 10, 0, {}},
      {{"-t:"}, false, false, "", 10, 0, {}},
      {{"-t:5"}, false, false, "", 5, 0, {}},
      {{"-t5"}, false, false, "", 5, 0, {}},
      {{"-t:$10"}, false, false, "", 16, 0, {}},
      {{"-t:7", "-t:9"}, false, false, "", 9, 0, {}},
      {{"-t:x5"}, false, false, "", 0, 0, {"-t:x5"}},
      {{"-t:$"}, false, false, "", 0, 0, {"-t:$"}},
      {{"-t:2147483648"}, false, false, "", 0, 0, {"-t:2147483648"}},
      {{"-t:-2147483648"}, false, false, "", INT32_MIN, 0, {}},
      {{"-w:99999999999"}, false, false, "", 0, 0, {"-w:99999999999"}},
      {{"-w"}, false, false, "", 0, 0, {"-w"}},
      {{"-w:$FFFFFFFF"}, false, false, "", 0, -1, {}},
      {{"-w:$100000000"}, false, false, "", 0, 0, {"-w:$100000000"}},
      {{"-w1234"}, false, false, "", 0, 1234, {}},
      {{"-o:C:\\out"}, false, false, "C:\\out", 0, 0, {}},
      {{"-o"}, false, false, "", 0, 0, {}},
      {{"/o:/home/out"}, false, false, "/home/out", 0, 0, {}},
      {{"/t5"}, false, false, "", 5, 0, {}},
      {{"/tmp/x.tfi"}, false, false, "", 0, 0, {}},  // a path, not a switch
      {{"picture.tfi", "", "-"}, false, false, "", 0, 0, {"-"}},
      {{"-foo", "-bar"}, false, false, "", 0, 0, {"-foo", "-bar"}},
  };
  // Globals and recorded warnings are cleared per case, so each row is checked alone rather than
  // added to the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
    ResetStartupValues();
    warnings_.Clear();
    ScanSwitches(c.args);
    EXPECT_EQ(RenderOrViewerMode, c.renderOrViewer);
    EXPECT_EQ(ViewerMode, c.viewer);
    EXPECT_EQ(OutputFolder, c.folder);
    EXPECT_EQ(ViewerWaitSeconds, c.seconds);
    EXPECT_EQ(ResultWindow, c.window);
    // ASSERT rather than EXPECT keeps the indexed reads below in range when the counts differ.
    ASSERT_EQ(warnings_.Texts().size(), c.warned.size());
    for (size_t i = 0; i < c.warned.size(); ++i) {
      // Each unknown argument gets its own warning in argument order: the fixed text, a carriage
      // return, then "arg = " and the argument as given. The warning has no owner window and an
      // empty caption.
      EXPECT_EQ(warnings_.Texts()[i], "unknown command line switch!\r    arg = " + c.warned[i]);
      EXPECT_EQ(warnings_.Owners()[i], 0);
      EXPECT_EQ(warnings_.Captions()[i], "");  // the standard caption
    }
  }
}

// IsSwitchArg gives back in rest the text after the leading "-" or "/". A lone "-" is a switch
// with an empty rest. An empty argument, a plain name and some slash-led paths are not switches.
TEST_F(StartupTest, SlashBeginsASwitchOnlyWhenNoPathIsMeant) {
  test::ScopedTempFolder folder("tf-switch");
  std::string rest;
  EXPECT_TRUE(IsSwitchArg("/render", rest));
  EXPECT_EQ(rest, "render");
  EXPECT_TRUE(IsSwitchArg("/o:/home/out", rest));
  EXPECT_EQ(rest, "o:/home/out");
  EXPECT_FALSE(IsSwitchArg("/tmp/x.tfi", rest));
  EXPECT_FALSE(IsSwitchArg("", rest));
  EXPECT_FALSE(IsSwitchArg("x.tfi", rest));
  EXPECT_TRUE(IsSwitchArg("-", rest));
  EXPECT_EQ(rest, "");
  // A file at the root named like a switch would be taken as the file; "/" itself exists.
  EXPECT_FALSE(IsSwitchArg("/", rest));
}

// On an 8-bit screen the start asks a yes/no question whose text begins with the palette-mode
// line. No ends the start as kStartupDeclined, which maps to exit status 1, before the lock is
// tried. Yes goes on to return 0.
TEST_F(StartupTest, PaletteScreensAskAndOnlyYesGoesOn) {
  ScriptedInstanceHost instance;
  std::vector<std::string> args;
  screen_.bitsPerPixel = 8;
  confirm_.Script({kResultNo});
  EXPECT_EQ(StartupChecks(args, instance), kStartupDeclined);
  EXPECT_EQ(StartupEndStatus(kStartupDeclined), 1);
  ASSERT_EQ(confirm_.Questions().size(), 1u);
  EXPECT_EQ(confirm_.Questions()[0].buttons, kButtonsYesNo);
  // rfind with position 0 only matches at the start, so this checks that the question text begins
  // with this line.
  EXPECT_EQ(confirm_.Questions()[0].text.rfind("Tintaframe はパレットモードでの動作には対応していません!\r", 0), 0u);
  EXPECT_EQ(instance.lockCalls, 0);  // declined before anything else

  // The confirm host is cleared between starts, so the question count reflects this start alone.
  confirm_.Clear();
  confirm_.Script({kResultYes});
  EXPECT_EQ(StartupChecks(args, instance), 0);
  EXPECT_EQ(confirm_.Questions().size(), 1u);

  // At 16 bits per pixel the check passes without asking anything.
  confirm_.Clear();
  screen_.bitsPerPixel = 16;
  EXPECT_EQ(StartupChecks(args, instance), 0);
  EXPECT_TRUE(confirm_.Questions().empty());
}

// Render and viewer starts never take the instance lock, query a running instance or send it
// files. That is why two render starts can run at once even while an instance holds the lock.
TEST_F(StartupTest, RenderAndViewerStartsNeitherLockNorAsk) {
  // Two render starts side by side: neither touches the lock, so both run.
  for (int start = 0; start < 2; ++start) {
    ResetStartupValues();
    ScriptedInstanceHost instance;
    instance.lockResult = 0;  // even with an instance running
    instance.reply = kInstanceReplyNormal;
    std::vector<std::string> args = {"-render", "a.te4"};
    EXPECT_EQ(StartupChecks(args, instance), 0);
    EXPECT_EQ(instance.lockCalls, 0);
    EXPECT_EQ(instance.queries, 0);
    EXPECT_TRUE(instance.sent.empty());
    // QueryReply is what this start would answer if asked: the render reply here, the viewer reply
    // after -viewer, and the normal reply with no switch.
    EXPECT_EQ(QueryReply(), kInstanceReplyRender);
  }
  ResetStartupValues();
  ScanSwitches({"-viewer"});
  EXPECT_EQ(QueryReply(), kInstanceReplyViewer);
  ResetStartupValues();
  EXPECT_EQ(QueryReply(), kInstanceReplyNormal);
}

// Lock result -1 is passed straight through. A free lock, the default host, gives 0 without
// querying anyone. A held lock whose holder answers 0, viewer or render gives -2, sends nothing
// and leaves the arguments as they were.
TEST_F(StartupTest, LockResults) {
  std::vector<std::string> args = {"a.tfi"};
  ScriptedInstanceHost none;
  none.lockResult = -1;
  EXPECT_EQ(StartupChecks(args, none), -1);
  ScriptedInstanceHost first;
  EXPECT_EQ(StartupChecks(args, first), 0);
  EXPECT_EQ(first.queries, 0);
  // Held, but nobody (or a viewer) answers: start normally and keep the files.
  for (uint32_t reply : {0u, kInstanceReplyViewer, kInstanceReplyRender}) {
    ScriptedInstanceHost held;
    held.lockResult = 0;
    held.reply = reply;
    EXPECT_EQ(StartupChecks(args, held), -2);
    EXPECT_TRUE(held.sent.empty());
    EXPECT_EQ(args, std::vector<std::string>{"a.tfi"});
  }
}

// Paths go over absolute: the running instance has another working folder.
TEST_F(StartupTest, HandOffSendsEveryFileAbsoluteInOrderThenRaises) {
  // The working folder is read here to build the absolute path the hand-off is expected to send.
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ScriptedInstanceHost running;
  running.lockResult = 0;
  running.reply = kInstanceReplyNormal;
  // "-t5" is scanned as a switch and stays out of the sent list, yet still sets ViewerWaitSeconds
  // to 5. "./one.tfi" goes over as cwd + "/one.tfi", with the "./" dropped.
  std::vector<std::string> args = {"./one.tfi", "-t5", "/tmp/two.tfi"};
  // A hand-off did what the start was for: the start ends with success.
  EXPECT_EQ(StartupChecks(args, running), kStartupHandedOver);
  EXPECT_EQ(StartupEndStatus(kStartupHandedOver), 0);
  // Only file arguments are sent, in command-line order, followed by exactly one raise of the
  // running instance.
  EXPECT_EQ(running.sent, (std::vector<std::string>{std::string(cwd) + "/one.tfi", "/tmp/two.tfi"}));
  EXPECT_EQ(running.raises, 1);
  EXPECT_EQ(ViewerWaitSeconds, 5);
}

// Paths the instance did not acknowledge (it closed meanwhile) are opened here, not lost.
TEST_F(StartupTest, PathsNotAcknowledgedStayWithThisStart) {
  // With acknowledged = 1, only the first path is taken before the instance stops answering. The
  // result is then -2 with no raise, as in a start that runs on its own.
  ScriptedInstanceHost closing;
  closing.lockResult = 0;
  closing.reply = kInstanceReplyNormal;
  closing.acknowledged = 1;
  std::vector<std::string> args = {"/tmp/a.tfi", "-t", "/tmp/b.tfi", "/tmp/c.tfi"};
  EXPECT_EQ(StartupChecks(args, closing), -2);
  EXPECT_EQ(closing.sent, std::vector<std::string>{"/tmp/a.tfi"});
  EXPECT_EQ(closing.raises, 0);
  // Switches stay in the argument list alongside the files that were not handed over, so this
  // start can still scan and open them.
  EXPECT_EQ(args, (std::vector<std::string>{"-t", "/tmp/b.tfi", "/tmp/c.tfi"}));
}

// LanguageModulePath replaces the last extension of the program name with ".enu", so "a.b.c"
// becomes "a.b.enu". It adds a missing slash after the folder. A name whose only dot leads it
// keeps the whole name. AbsolutePath leaves absolute paths alone and puts the working folder in
// front of relative ones.
TEST(StartupPaths, LanguageModulePathAndAbsolutePaths) {
  EXPECT_EQ(LanguageModulePath("/opt/tf/", "tintaframe4"), "/opt/tf/tintaframe4.enu");
  EXPECT_EQ(LanguageModulePath("/opt/tf/", "x.exe"), "/opt/tf/x.enu");
  EXPECT_EQ(LanguageModulePath("/opt/tf", "a.b.c"), "/opt/tf/a.b.enu");
  EXPECT_EQ(LanguageModulePath("/opt/tf/", ".hidden"), "/opt/tf/.hidden.enu");
  EXPECT_EQ(AbsolutePath("/a/b"), "/a/b");
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(AbsolutePath("b/c.tfi"), std::string(cwd) + "/b/c.tfi");
}

// ---- The language module ---------------------------------------------------------------------

using test::BuiltinTextList;
using test::TextModuleImage;

// The program folder and name are pointed at a temporary folder, so the module is looked for at
// path_ and each test controls that file's bytes.
class LanguageModuleTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    profile_.programFolder = folder_.Path() + "/";
    profile_.programFileName = "tintaframe4";
    path_ = folder_.Path() + "/tintaframe4.enu";
  }
  // Opening with trunc replaces any earlier case's file, so a shorter image leaves no stale tail
  // behind.
  void Write(const std::vector<uint8_t>& bytes) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  test::ScopedTempFolder folder_{"tf-module"};
  CAppProfile profile_;
  std::string path_;
};

// Every damaged image must be refused as a whole. The load returns false, UiLanguage is set to 2
// from 0, and exactly one warning names the path. No text of the image is taken, so BlendScreen
// keeps its built-in name.
TEST_F(LanguageModuleTest, ADamagedModuleIsRefusedAsAWhole) {
  const std::vector<uint8_t> good = TextModuleImage(BuiltinTextList());
  auto with = [&](auto change) {
    std::vector<uint8_t> bytes = good;
    change(bytes);
    return bytes;
  };
  std::vector<std::string> converted = BuiltinTextList();
  converted[static_cast<int>(TextId::LanguageModuleFailed)] = "Failed to load %d!";
  std::vector<std::string> badUtf8 = BuiltinTextList();
  badUtf8[static_cast<int>(TextId::BlendScreen)] = "\xC3\x28";
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 3)},
      {"wrong magic", with([](std::vector<uint8_t>& b) { b[0] = 'X'; })},
      {"offset past the end", with([](std::vector<uint8_t>& b) { b[12] = 0xFF, b[13] = 0xFF, b[14] = 0xFF; })},
      {"bad UTF-8", TextModuleImage(badUtf8)},
      {"changed conversion", TextModuleImage(converted)},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    warnings_.Clear();
    Write(c.bytes);
    profile_.UiLanguage = 0;
    EXPECT_FALSE(LoadLanguageModule(profile_));
    EXPECT_EQ(profile_.UiLanguage, 2);
    ASSERT_EQ(warnings_.Texts().size(), 1u);
    EXPECT_EQ(warnings_.Texts()[0], "Failed to load \"" + path_ + "\"!");
    EXPECT_STREQ(Tx(TextId::BlendScreen), "スクリーン");  // nothing of it was taken
  }
  // No file at all.
  warnings_.Clear();
  // With the file removed, InitApplication also fails and warns exactly once.
  std::remove(path_.c_str());
  EXPECT_FALSE(InitApplication(profile_));
  EXPECT_EQ(warnings_.Texts().size(), 1u);
}

// An accepted module replaces only the texts it changes. Blend-mode names are taken from it, so
// Screen is renamed while Normal keeps its built-in name. The unknown-switch warning uses the
// module's format, with %s filled by the argument.
TEST_F(LanguageModuleTest, AModuleRenamesTheBlendModes) {
  std::vector<std::string> texts = BuiltinTextList();
  texts[static_cast<int>(TextId::BlendScreen)] = "Screen";
  texts[static_cast<int>(TextId::UnknownSwitch)] = "Unknown switch: %s";
  Write(TextModuleImage(texts));
  ASSERT_TRUE(LoadLanguageModule(profile_));
  EXPECT_TRUE(warnings_.Texts().empty());
  EXPECT_STREQ(GetBlendModeEntry(kModeScreen)->name, "Screen");
  EXPECT_STREQ(GetBlendModeEntry(kModeNormal)->name, "標準");
  ScanSwitches({"-q"});
  ASSERT_EQ(warnings_.Texts().size(), 1u);
  EXPECT_EQ(warnings_.Texts()[0], "Unknown switch: -q");
}

// ---- Shell calls -------------------------------------------------------------------------------

TEST_F(StartupTest, AHelpFileThatCannotBeOpenedWarnsWithItsPath) {
  // A shell host that fails makes ShowHelp return false. It warns with the help file path, which
  // is built from the folder passed in, and a successful open warns nothing.
  RecordingShellHost shell;
  ShellHost* before = SetShellHost(&shell);
  shell.result = false;
  EXPECT_FALSE(ShowHelp("/opt/tf/"));
  ASSERT_EQ(shell.opened, std::vector<std::string>{"/opt/tf/tF45e.chm"});
  ASSERT_EQ(warnings_.Texts().size(), 1u);
  EXPECT_EQ(warnings_.Texts()[0], "ヘルプファイルの表示に失敗しました!\r   file = /opt/tf/tF45e.chm");
  shell.result = true;
  warnings_.Clear();
  EXPECT_TRUE(ShowHelp("/opt/tf/"));
  EXPECT_TRUE(warnings_.Texts().empty());
  // Web pages of an unset build setting open nothing, silently.
  if (HomePageAddress()[0] == '\0') {
    EXPECT_FALSE(OpenHomePage());
  }
  if (UploadPageAddress()[0] == '\0') {
    EXPECT_FALSE(OpenUploadPage());
  }
  // Something may have been opened only if the build names a home page.
  EXPECT_TRUE(shell.addresses.empty() || HomePageAddress()[0] != '\0');
  EXPECT_TRUE(warnings_.Texts().empty());
  SetShellHost(before);
}

// Help > online and File > upload events open their pages through the desktop; where nothing
// opens web addresses, a warning says so with the address (no silent nothing).
TEST_F(StartupTest, WebPagesOpenThroughTheDesktopOrWarnWhenNothingOpensThem) {
  // This test needs both addresses to be set in the build. The upload address must contain the
  // registration script name.
  ASSERT_NE(HomePageAddress()[0], '\0') << "the build names the maker's home page";
  ASSERT_NE(UploadPageAddress()[0], '\0') << "the build names the upload page";
  EXPECT_NE(std::string(UploadPageAddress()).find("portraitRegister.cgi"), std::string::npos);
  RecordingShellHost shell;
  ShellHost* before = SetShellHost(&shell);
  EXPECT_TRUE(OpenHomePage());
  EXPECT_TRUE(OpenUploadPage());
  EXPECT_EQ(shell.addresses, (std::vector<std::string>{HomePageAddress(), UploadPageAddress()}));
  EXPECT_TRUE(warnings_.Texts().empty());
  // When the opener cannot start, each call returns false and warns with the address. When it
  // starts but reports opensPages false, the call returns true and still warns with a different
  // second line.
  shell.result = false;
  for (bool home : {true, false}) {
    warnings_.Clear();
    EXPECT_FALSE(home ? OpenHomePage() : OpenUploadPage());
    ASSERT_EQ(warnings_.Texts().size(), 1u) << home;
    const std::string address = home ? HomePageAddress() : UploadPageAddress();
    EXPECT_EQ(warnings_.Texts()[0],
              "Webページを開けませんでした!\r開くためのプログラム (xdg-open など) が見つかりません。\r   url = " + address);
  }
  // The opener starts but then says it opened nothing (no browser it could run): said too.
  shell.result = true;
  shell.opensPages = false;
  for (bool home : {true, false}) {
    warnings_.Clear();
    EXPECT_TRUE(home ? OpenHomePage() : OpenUploadPage());
    ASSERT_EQ(warnings_.Texts().size(), 1u) << home;
    const std::string address = home ? HomePageAddress() : UploadPageAddress();
    EXPECT_EQ(warnings_.Texts()[0],
              "Webページを開けませんでした!\r開くためのプログラム (xdg-open など) がページを開けませんでした。\r   url = " +
                  address);
  }
  SetShellHost(before);
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

// ChoosePlatform returns "offscreen" for a render that is not a viewer run, whatever display is
// set; an empty DISPLAY counts as none. When viewer mode ends up on and a display is set, it
// returns "xcb", and -render /viewer versus -viewer -render follow the same last-wins order as the
// scan. A non-empty QT_QPA_PLATFORM makes it return "", keeping the user's choice. A file named
// "render.te4" is not a switch.
TEST(StartupPlatform, UnattendedRunsWithoutADisplayPaintIntoMemory) {
  using V = std::vector<std::string>;
  struct Case {
    V args;
    const char* qpa;
    const char* display;
    const char* wayland;
    const char* platform;
  } cases[] = {
      {{"-render", "-o:out", "a.te4"}, nullptr, nullptr, nullptr, "offscreen"},
      {{"-VIEWER", "-t:0", "a.wpe"}, nullptr, "", nullptr, "offscreen"},
      // A render paints into memory with a display too; a viewer run shows its window there.
      {{"-render", "a.te4"}, nullptr, ":0", nullptr, "offscreen"},
      {{"-render", "a.te4"}, nullptr, nullptr, "wayland-0", "offscreen"},
      {{"-viewer", "a.te4"}, nullptr, ":0", nullptr, "xcb"},
      {{"-viewer", "-render", "a.te4"}, nullptr, ":0", nullptr, "offscreen"},
      {{"-render", "/viewer", "a.te4"}, nullptr, ":0", nullptr, "xcb"},
      {{"-render", "a.te4"}, "minimal", nullptr, nullptr, ""},  // the person's choice stands
      {{"-render", "a.te4"}, "", nullptr, nullptr, "offscreen"},  // empty: nothing was asked for
      {{"a.te4"}, "", ":0", nullptr, "xcb"},
      {{"a.te4"}, nullptr, nullptr, nullptr, "xcb"},
      {{"render.te4", "-o:render"}, nullptr, nullptr, nullptr, "xcb"},  // no switch asks for it
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChoosePlatform(c.args, c.qpa, c.display, c.wayland), c.platform) << c.args[0];
}

// Regression: a start without a display went on into Qt's X11 platform, which aborted it with an
// English line and a signal (status 134), also for --help.
TEST(StartupPlatform, NoDisplayEndsTheStartBeforeQtUnlessARunCanGoOffscreen) {
  using V = std::vector<std::string>;
  struct Case {
    V args;
    const char* qpa;     // QT_QPA_PLATFORM
    const char* chosen;  // what ChoosePlatform gave
    bool reachable;      // whether an X server answers
    bool asked;          // whether the X server is tried
    bool ends;
    const char* platform;  // afterwards
  } cases[] = {
      {{}, nullptr, "xcb", false, true, true, "xcb"},
      {{"--help"}, nullptr, "xcb", false, true, true, "xcb"},
      {{"a.tfi"}, "", "xcb", false, true, true, "xcb"},
      {{"a.tfi"}, "xcb", "", false, true, true, ""},  // the person asked for X11: nothing to fall back on
      {{"-render", "a.te4"}, "xcb", "", false, true, true, ""},
      {{}, nullptr, "xcb", true, true, false, "xcb"},
      {{}, "xcb", "", true, true, false, ""},
      // A render run whose display named in the environment cannot be reached paints into memory.
      {{"-render", "a.te4"}, nullptr, "xcb", false, true, false, "offscreen"},
      {{"/viewer", "a.te4"}, nullptr, "xcb", false, true, false, "offscreen"},
      // An empty QT_QPA_PLATFORM asks for nothing: the same as none.
      {{"-render", "a.te4"}, "", "xcb", false, true, false, "offscreen"},
      // Other platforms are Qt's business; the X server is not tried.
      {{"-render", "a.te4"}, nullptr, "offscreen", false, false, false, "offscreen"},
      {{}, "offscreen", "", false, false, false, ""},
      {{}, "wayland", "", false, false, false, ""},
      {{}, "xcb;offscreen", "", false, false, false, ""},
  };
  // The probe lambda records whether the X server was tried. The start ends only when X11 is in
  // use and the probe fails, unless a render or viewer run with no explicit choice can switch
  // platform to "offscreen". An explicit non-X11 platform is never probed.
  for (const Case& c : cases) {
    std::string platform = c.chosen;
    bool asked = false;
    const bool ends = StartsWithoutDisplay(c.args, c.qpa, platform, [&] {
      asked = true;
      return c.reachable;
    });
    const std::string what = (c.args.empty() ? std::string("(none)") : c.args[0]) + " qpa=" + (c.qpa ? c.qpa : "unset");
    EXPECT_EQ(ends, c.ends) << what;
    EXPECT_EQ(asked, c.asked) << what;
    EXPECT_EQ(platform, c.platform) << what;
  }
}

// The message names the screen problem and suggests a render command built from the program path
// given. An empty path falls back to the bare program name.
TEST(StartupPlatform, NoDisplayMessageSaysHowToRenderWithoutOne) {
  const std::string message = NoDisplayMessage("build/release/tintaframe4");
  EXPECT_NE(message.find("画面"), std::string::npos) << message;
  EXPECT_NE(message.find("build/release/tintaframe4 -render -o:"), std::string::npos) << message;
  EXPECT_NE(NoDisplayMessage("").find("tintaframe4 -render"), std::string::npos);
}

}  // namespace
}  // namespace tf
