#include "program/ShellCalls.h"

#include "platform/ResourceText.h"
#include "platform/Shell.h"
#include "platform/Warning.h"
#include "raster/SmallRoutines.h"

#ifndef TF_HOME_PAGE_URL
#define TF_HOME_PAGE_URL ""
#endif
#ifndef TF_UPLOAD_PAGE_URL
#define TF_UPLOAD_PAGE_URL ""
#endif

namespace tf {

std::string HelpFilePath(const std::string& programFolder) {
  return JoinPath(programFolder, Tx(TextId::HelpFileName));
}

bool ShowHelp(const std::string& programFolder) {
  const std::string path = HelpFilePath(programFolder);
  if (ShellOpen(path)) return true;
  ShowWarning(TxFormat(TextId::HelpOpenFailed, path.c_str()));
  return false;
}

const char* HomePageAddress() { return TF_HOME_PAGE_URL; }
const char* UploadPageAddress() { return TF_UPLOAD_PAGE_URL; }

namespace {
// A page the desktop could not open is said, with its address: at once when no program opens web
// addresses, later when the one started says it opened nothing.
bool OpenPage(const char* address) {
  if (address == nullptr || address[0] == '\0') return false;
  const std::string page = address;
  if (OpenURL(page, [page] { ShowWarning(TxFormat(TextId::WebPageNotOpened, page.c_str())); })) return true;
  ShowWarning(TxFormat(TextId::WebPageOpenFailed, address));
  return false;
}
}  // namespace

bool OpenHomePage() { return OpenPage(HomePageAddress()); }
bool OpenUploadPage() { return OpenPage(UploadPageAddress()); }

}  // namespace tf
