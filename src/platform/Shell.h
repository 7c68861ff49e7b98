// The two calls into the desktop shell: open a file with its program, open a web page.
#pragma once
// Reached through a host so that the core never sees the window system. Without one (headless
// runs) both calls fail and say so on the developer output; tests install a recording one.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tf {

class ShellHost {
 public:
  virtual ~ShellHost() = default;
  // Opens the file with the program the desktop associates with it; true once that program was
  // started. A file that cannot be read fails without asking the desktop.
  virtual bool ShellOpen(const std::string& path) = 0;
  // Opens the web page in the user's browser; true once the desktop's opener was started. The
  // opener says only later whether it opened the page: when it did not, notOpened is called
  // (once, on the user-interface thread; never after the host or the application has gone).
  virtual bool OpenURL(const std::string& address, std::function<void()> notOpened) = 0;
};

// Records every call and answers with the given result.
class RecordingShellHost final : public ShellHost {
 public:
  bool ShellOpen(const std::string& path) override {
    opened.push_back(path);
    return result;
  }
  bool OpenURL(const std::string& address, std::function<void()> notOpened) override {
    addresses.push_back(address);
    if (result && !opensPages && notOpened) notOpened();
    return result;
  }
  bool result = true;
  // A started opener that then opens nothing (it reports at once here).
  bool opensPages = true;
  std::vector<std::string> opened;
  std::vector<std::string> addresses;
};

// Installing null restores the default (which fails every call). Returns the host installed before.
ShellHost* SetShellHost(ShellHost* host);
ShellHost& GetShellHost();

bool ShellOpen(const std::string& path);
// An empty address fails at once, silently. notOpened as for ShellHost::OpenURL.
bool OpenURL(const std::string& address, std::function<void()> notOpened = {});

}  // namespace tf
