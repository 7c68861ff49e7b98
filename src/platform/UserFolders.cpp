#include "platform/UserFolders.h"

#include <cstdlib>

#include "platform/PrivateFolders.h"

namespace tf {

std::string UserCacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return cache;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  // Made only in a home that keeps the rule of MakeFoldersNoLinks (ours, closed to others, no
  // link someone else could have planted on the way): never inside a folder a planted HOME
  // points into.
  if (!IsFolderNoLinks(home)) return {};
  const std::string path = std::string(home) + "/.cache";
  if (!MakeFoldersNoLinks(path, 0700)) return {};
  return path;
}

}  // namespace tf
