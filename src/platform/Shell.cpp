/*
 * Routes the two desktop-shell calls through a host that can be swapped at run time, with
 * NoShellHost given to the slot as its fallback; that fallback fails every call and logs the path
 * or address to developer output.
 */
#include "platform/Shell.h"

#include <utility>

#include "platform/Debug.h"
#include "platform/HostSlot.h"

namespace tf {
namespace {

class NoShellHost final : public ShellHost {
 public:
  bool ShellOpen(const std::string& path) override {
    DebugOutF("ShellOpen: no desktop shell to open %s\n", path.c_str());
    return false;
  }
  bool OpenURL(const std::string& address, std::function<void()>) override {
    DebugOutF("OpenURL: no desktop shell to open %s\n", address.c_str());
    return false;
  }
};

using Slot = HostSlot<ShellHost, NoShellHost>;

}  // namespace

ShellHost* SetShellHost(ShellHost* host) { return Slot::Install(host); }
ShellHost& GetShellHost() { return Slot::Get(); }

bool ShellOpen(const std::string& path) { return GetShellHost().ShellOpen(path); }

bool OpenURL(const std::string& address, std::function<void()> notOpened) {
  // Empty addresses stop here, before any host is reached, so notOpened is not called for them.
  if (address.empty()) return false;
  return GetShellHost().OpenURL(address, std::move(notOpened));
}

}  // namespace tf
