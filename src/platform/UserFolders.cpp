#include "platform/UserFolders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace tf {

std::string UserCacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return cache;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  const std::string path = std::string(home) + "/.cache";
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return path;
}

}  // namespace tf
