// Folders of the user's own that the program keeps things in.
#pragma once
#include <string>

namespace tf {

// The user's cache folder: $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache (made
// 0700 when missing, only in a home that keeps the rule of MakeFoldersNoLinks); empty when
// neither can be had.
std::string UserCacheFolder();

}  // namespace tf
