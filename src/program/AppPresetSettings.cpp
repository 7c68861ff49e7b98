/*
 * Adapts the application's settings object to the preset-settings host interface. Gradient
 * options, colours and each preset set's folder and file strings are read and written straight
 * through the referenced profile fields. The folder and file getters and setters share two helpers
 * that map a set to its profile string, so a get and a set for the same set always touch the same
 * field. InstallAppPresetSettings builds a new host over the current AppProfile(), installs it,
 * and keeps it alive in a static until the next install.
 */
#include "program/AppPresetSettings.h"

#include <memory>

#include "program/AppProfile.h"

namespace tf {

SGradOption CAppPresetSettings::GradientOptions() {
  // The first member is always 0. The other four are narrowed to uint8_t. The loader keeps
  // gradType within 0..2, gradMap and gradRep within 0..1 and gradRepCnt within 1..500.
  return SGradOption{0, static_cast<uint8_t>(profile_.gradType), static_cast<uint8_t>(profile_.gradMap),
                     static_cast<uint8_t>(profile_.gradRep), profile_.gradRepCnt};
}

void CAppPresetSettings::SetGradientOptions(const SGradOption& options) {
  profile_.gradType = options.shape;
  profile_.gradMap = options.mirror;
  profile_.gradRep = options.endless;
  profile_.gradRepCnt = options.repeatCount;
}

uint32_t CAppPresetSettings::ForegroundColor() { return profile_.fgCol; }
uint32_t CAppPresetSettings::BackgroundColor() { return profile_.bgCol; }

std::string& CAppPresetSettings::FolderField(PresetSet set) {
  switch (set) {
    case PresetSet::kGradients: return profile_.gradPath2;
    case PresetSet::kTones: return profile_.tonePath;
    case PresetSet::kSwatches: break;
  }
  // kSwatches falls out of the switch to land here, as does any value outside the listed cases.
  return profile_.palPath;
}

std::string& CAppPresetSettings::FileField(PresetSet set) {
  switch (set) {
    case PresetSet::kGradients: return profile_.gradFile2;
    case PresetSet::kTones: return profile_.toneFile;
    case PresetSet::kSwatches: break;
  }
  return profile_.palFile;
}

std::string CAppPresetSettings::Folder(PresetSet set) { return FolderField(set); }
void CAppPresetSettings::SetFolder(PresetSet set, const std::string& folder) { FolderField(set) = folder; }
std::string CAppPresetSettings::File(PresetSet set) { return FileField(set); }
void CAppPresetSettings::SetFile(PresetSet set, const std::string& path) { FileField(set) = path; }
std::string CAppPresetSettings::ProgramFolder() { return profile_.programFolder; }

PresetSettingsHost* InstallAppPresetSettings() {
  // One host at a time, over the settings object of the moment (tests replace that object).
  static std::unique_ptr<CAppPresetSettings> host;
  auto next = std::make_unique<CAppPresetSettings>(AppProfile());
  PresetSettingsHost* before = SetPresetSettingsHost(next.get());
  // The previous host is compared against the one this function installed on an earlier call. That
  // object is destroyed by the move on the next line, so it is reported as nullptr rather than
  // returned.
  if (before == host.get()) before = nullptr;
  // The new host is installed before the old one is destroyed, so the global host never points at
  // a freed object.
  host = std::move(next);
  return before;
}

}  // namespace tf
