// The preview file dialogs' host.
#include "platform/FileDialog.h"

#include "platform/Debug.h"
#include "platform/HostSlot.h"

namespace tf {
namespace {

// Every dialog is declined with a debug line and false, as if the user had cancelled, so path,
// folder and the check box flags are never written.
class DefaultHost final : public FileDialogHost {
 public:
  bool ExecuteFileDialog(std::string&, int32_t kind, const std::string&, std::string*, int32_t*,
                         WindowHandle) override {
    DebugOutF("ExecuteFileDialog: no file dialog installed (kind %d); cancelled\n", static_cast<int>(kind));
    return false;
  }
  bool OpenEventFileDialog(std::string&, bool&, const std::string&, int32_t*, std::string*,
                           WindowHandle) override {
    DebugOut("OpenEventFileDialog: no file dialog installed; cancelled\n");
    return false;
  }
  bool SaveEventFileDialog(std::string&, bool&, const std::string&, int32_t*, std::string*,
                           WindowHandle) override {
    DebugOut("SaveEventFileDialog: no file dialog installed; cancelled\n");
    return false;
  }
};

using Slot = HostSlot<FileDialogHost, DefaultHost>;

// The folder part of a path (up to and including the last '/').
std::string FolderOf(const std::string& path) {
  // For example, "a/b/c.bmp" gives "a/b/", and a path with no slash gives an empty string.
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

bool ScriptedFileDialogHost::ExecuteFileDialog(std::string& path, int32_t kind, const std::string& initialName,
                                               std::string* folder, int32_t* /*filterIndex*/,
                                               WindowHandle owner) {
  // The request is recorded before the script is read, so a test sees even the cancelled dialogs;
  // a null folder is recorded as an empty string, and filterIndex is neither read nor written.
  requests_.push_back(Request{kind, initialName, folder ? *folder : std::string(), owner});
  // Cancellation comes either from a used-up script or from an empty optional entry; in both cases
  // path and folder keep their values.
  if (answers_.empty()) return false;
  std::optional<std::string> answer = std::move(answers_.front());
  answers_.pop_front();
  if (!answer) return false;
  path = *answer;
  // On success the caller's folder becomes the folder of the chosen path.
  if (folder) *folder = FolderOf(path);
  return true;
}

bool ScriptedFileDialogHost::OpenEventFileDialog(std::string& path, bool& openStopped, const std::string& initialName,
                                                 int32_t* filterIndex, std::string* folder, WindowHandle owner) {
  // Open and save go through ExecuteFileDialog with kinds 2 and 10, so they share its script and
  // its record. The public checkBox flag sets the caller's flag only when a path was chosen.
  if (!ExecuteFileDialog(path, 2, initialName, folder, filterIndex, owner)) return false;
  openStopped = checkBox;
  return true;
}

bool ScriptedFileDialogHost::SaveEventFileDialog(std::string& path, bool& protectedEvents,
                                                 const std::string& initialName, int32_t* filterIndex,
                                                 std::string* folder, WindowHandle owner) {
  if (!ExecuteFileDialog(path, 10, initialName, folder, filterIndex, owner)) return false;
  protectedEvents = checkBox;
  return true;
}

FileDialogHost* SetFileDialogHost(FileDialogHost* host) { return Slot::Install(host); }
FileDialogHost& GetFileDialogHost() { return Slot::Get(); }

// Each free function forwards to whichever host is installed at the moment of the call.
bool ExecuteFileDialog(std::string& path, int32_t kind, const std::string& initialName, std::string* folder,
                       int32_t* filterIndex, WindowHandle owner) {
  return GetFileDialogHost().ExecuteFileDialog(path, kind, initialName, folder, filterIndex, owner);
}

bool OpenEventFileDialog(std::string& path, bool& openStopped, const std::string& initialName, int32_t* filterIndex,
                         std::string* folder, WindowHandle owner) {
  return GetFileDialogHost().OpenEventFileDialog(path, openStopped, initialName, filterIndex, folder, owner);
}

bool SaveEventFileDialog(std::string& path, bool& protectedEvents, const std::string& initialName,
                         int32_t* filterIndex, std::string* folder, WindowHandle owner) {
  return GetFileDialogHost().SaveEventFileDialog(path, protectedEvents, initialName, filterIndex, folder, owner);
}

}  // namespace tf
