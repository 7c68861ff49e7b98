/*
 * Implements the settings host slot and the file helpers that the preset sets share. Calls reach
 * the settings through a slot that falls back to an in-memory object, whose program folder is
 * taken from the running executable's path. FindDefaultPresetFile tries the host's file setting,
 * then its folder setting, then the built-in folder, and writes back what it finds. The load and
 * save helpers turn file failures into small numeric codes, and the warning functions show those
 * codes to the user.
 */
#include "paint/PresetSettings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "platform/FileDialog.h"
#include "platform/HostSlot.h"
#include "platform/ResourceText.h"
#include "platform/Stream.h"
#include "platform/Warning.h"
#include "raster/SmallRoutines.h"

namespace tf {
namespace {

// readlink does not end the buffer with a terminator, so one byte is held back and the string is
// built from the returned length. The folder keeps its trailing slash, so "/opt/app/bin/tf" gives
// "/opt/app/bin/". The result is "./" when the link cannot be read or holds no slash.
std::string ExecutableFolder() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "./";
  std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

using Slot = HostSlot<PresetSettingsHost, MemoryPresetSettings>;

}  // namespace

// The program folder is fixed once, at construction, and later changes of the executable's
// location are not seen.
MemoryPresetSettings::MemoryPresetSettings() : programFolder(ExecutableFolder()) {}

PresetSettingsHost* SetPresetSettingsHost(PresetSettingsHost* host) { return Slot::Install(host); }
PresetSettingsHost& GetPresetSettingsHost() { return Slot::Get(); }
MemoryPresetSettings& DefaultPresetSettings() { return Slot::Default(); }

bool PresetFileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FindDefaultPresetFile(PresetSet set, const std::string& name) {
  PresetSettingsHost& settings = GetPresetSettingsHost();
  std::string path = settings.File(set);
  // The stored file setting wins whenever it names a regular file. The folder setting is rewritten
  // only when falling back to the built-in "preset" folder.
  if (!PresetFileExists(path)) {
    path = JoinPath(settings.Folder(set), name);
    if (!PresetFileExists(path)) {
      const std::string folder = JoinPath(settings.ProgramFolder(), "preset");
      settings.SetFolder(set, folder);
      path = JoinPath(folder, name);
    }
    // The candidate path is stored before it is known to exist. The check below clears the setting
    // again when it does not.
    settings.SetFile(set, path);
  }
  if (!PresetFileExists(path)) {
    settings.SetFile(set, "");
    return "";
  }
  return path;
}

void ForgetDefaultPresetFile(PresetSet set) { GetPresetSettingsHost().SetFile(set, ""); }

void ShowPresetLoadFailure(const char* setWord, int32_t code) {
  ShowWarningF("%sの読み込みに失敗しました! (err=%d)", setWord, code);
}

void ShowPresetSaveFailure(const char* setWord, int32_t code) {
  ShowWarningF("%sの保存に失敗しました! (err=%d)", setWord, code);
}

void ShowPresetMissingCount(int32_t missing, const char* itemWord) {
  ShowWarningF("%d個の%sが読み込めませんでした！", missing, itemWord);
}

std::string PresetSetSaveName(int32_t kind) {
  switch (kind) {
    case kFileDialogBrushSetSave: return Tx(TextId::PresetSetNameBrushes);
    case kFileDialogNibSetSave: return Tx(TextId::PresetSetNameNibs);
    case kFileDialogPaletteSave: return Tx(TextId::PresetSetNameSwatches);
    case kFileDialogGradientSetSave: return Tx(TextId::PresetSetNameGradients);
    case kFileDialogToneSetSave: return Tx(TextId::PresetSetNameTones);
    default: return {};
  }
}

// The split is at the last slash: "/a/b/x.tpl" gives folder "/a/b/" and name "x.tpl", and a name
// without a slash gives an empty folder.
bool RunPresetFileDialog(int32_t kind, const std::string& fileName, std::string& path) {
  const size_t slash = fileName.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  // A set that has no file yet (the built-in one) is offered under its own name.
  if (name.empty()) name = PresetSetSaveName(kind);
  return ExecuteFileDialog(path, kind, name, folder, nullptr);
}

uint8_t LoadPresetFile(const std::string& path, MemoryStream& contents) {
  // The codes are 0 for loaded, 4 for missing, 6 for unreadable and 1 for out of memory.
  if (!PresetFileExists(path)) return 4;
  try {
    if (!contents.LoadFromFile(path)) return 6;
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

uint8_t SavePresetFile(const std::string& path, const std::function<uint8_t(Stream&)>& writer) {
  AtomicFileWriter file;
  if (!file.Begin(path)) return 5;
  uint8_t code = 3;
  try {
    code = writer(file.GetStream());
  } catch (const std::bad_alloc&) {
    code = 1;
  } catch (...) {
    code = 3;
  }
  // When the writer fails, the temporary file is abandoned so the user's previous file stays
  // untouched. A failed Commit maps to 8.
  if (code != 0) {
    file.Abandon();
    return code;
  }
  return file.Commit() ? 0 : 8;
}

}  // namespace tf
