// The desktop's opener of web pages as the Qt host runs it: the opener's exit status says whether
// the page was opened, and what it writes stays out of the program's output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>

#include <fstream>
#include <string>

#include "platform/qt/QtHosts.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

// A shell script standing in for xdg-open: it notes its argument, writes lines to stderr and
// ends with the given status (as xdg-open does where no browser it tries can run).
std::string WriteOpener(const std::string& folder, const char* name, int status) {
  const std::string path = folder + "/" + name;
  std::ofstream(path) << "#!/bin/sh\n"
                      << "printf '%s' \"$1\" > \"$0.address\"\n"
                      << "i=0; while [ $i -lt 17 ]; do echo \"opener: no browser $i\" >&2; i=$((i+1)); done\n"
                      << "echo 'opener: done'\n"
                      << "exit " << status << "\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(QtShellHost, AnOpenerThatOpensNothingIsReportedAndKeepsItsOutputToItself) {
  test::ScopedTempFolder folder("opener");
  ASSERT_FALSE(folder.Path().empty());
  struct Case {
    const char* name;
    int status;  // -1: no such program
    bool started;
    bool reported;
  };
  const Case cases[] = {
      {"opens", 0, true, false},
      {"fails", 3, true, true},
      {"missing", -1, false, false},
  };
  const std::string address = "https://example.org/tf/portraitRegister.cgi?a=1&b=%E3%81%82";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QtShellHost host;
    const std::string opener =
        c.status >= 0 ? WriteOpener(folder.Path(), c.name, c.status) : folder.Path() + "/" + c.name;
    host.SetWebOpener(opener);
    int reports = 0;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const bool started = host.OpenURL(address, [&reports] { ++reports; });
    host.WaitForOpeners();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(started, c.started);
    EXPECT_EQ(reports, c.reported ? 1 : 0);
    EXPECT_EQ(out.find("opener:"), std::string::npos) << out;
    EXPECT_EQ(err.find("opener:"), std::string::npos) << err;
    if (c.started) {
      std::ifstream noted(opener + ".address");
      std::string given;
      std::getline(noted, given);
      EXPECT_EQ(given, address);
    }
  }
}

// The host goes (or the application quits) while an opener still runs: it is ended unheard.
TEST(QtShellHost, AnOpenerStillRunningWhenTheHostGoesIsEndedUnheard) {
  test::ScopedTempFolder folder("opener");
  ASSERT_FALSE(folder.Path().empty());
  const std::string path = folder.Path() + "/waits";
  std::ofstream(path) << "#!/bin/sh\nexec tail -f /dev/null\n";
  ::chmod(path.c_str(), 0755);
  int reports = 0;
  {
    QtShellHost host;
    host.SetWebOpener(path);
    ASSERT_TRUE(host.OpenURL("https://example.org/", [&reports] { ++reports; }));
  }
  QApplication::processEvents();
  EXPECT_EQ(reports, 0);
}

}  // namespace
}  // namespace tf
