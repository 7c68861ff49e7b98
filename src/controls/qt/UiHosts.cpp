/*
 * Installs the Qt implementations of the core's hosts in one place, and removes them again.
 * UninstallUiHosts undoes the install steps in reverse order, but it leaves the font substitutions
 * in place.
 */
#include "controls/qt/UiHosts.h"

#include "program/AppProfile.h"
#include "files/ClipboardExchange.h"
#include "files/qt/FileDialogs.h"
#include "platform/Progress.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtHosts.h"
#include "controls/qt/ProgressWindow.h"
#include "controls/qt/UiAppearance.h"

namespace tf {
namespace {

QtProgressHost& ProgressHostInstance() {
  // This function-local static is built on first use and stays alive for the rest of the program,
  // so the pointer given to SetProgressHost never dangles.
  static QtProgressHost host;
  return host;
}

}  // namespace

void InstallUiHosts() {
  InstallPlatformQtHosts(true);
  InstallQtClipboard(true);
  InstallClipboardExchange(true);
  InstallQtFileDialogs(true);
  // The setting hands out a reference to the profile's useFilePreview, so the previewer both reads
  // and writes the stored flag.
  SetFilePreviewSetting([]() -> bool& { return AppProfile().useFilePreview; });
  SetProgressHost(&ProgressHostInstance());
  InstallFontSubstitutions();
}

void UninstallUiHosts() {
  SetProgressHost(nullptr);
  SetFilePreviewSetting(nullptr);
  InstallQtFileDialogs(false);
  InstallClipboardExchange(false);
  InstallQtClipboard(false);
  InstallPlatformQtHosts(false);
}

}  // namespace tf
