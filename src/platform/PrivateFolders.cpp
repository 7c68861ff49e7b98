#include "platform/PrivateFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tf {

namespace {

// A folder others may write into (the shared temporary folder, say): anyone could have put a
// name there first.
bool WritableByOthers(const struct stat& st) { return (st.st_mode & S_IWOTH) != 0; }
// A folder of ours or of the system that no one else may write into.
bool TrustedFolder(const struct stat& st) {
  return !WritableByOthers(st) && (st.st_uid == 0 || st.st_uid == ::geteuid());
}

// Opens the folder at the absolute path (a descriptor, -1 on refusal) one name at a time from
// the root. A name that is a link is followed only when it lies in a folder no one else may
// write and belongs to us or to the system (root); a missing name is made (with mode) when make
// is set and its folder is ours or the system's and not writable by others. "." and ".." are
// refused.
int OpenFolderNoPlantedLinks(const std::string& folder, bool make, uint32_t mode) {
  if (folder.empty() || folder[0] != '/') return -1;
  int at = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  size_t pos = 1;
  while (at >= 0 && pos < folder.size()) {
    size_t next = folder.find('/', pos);
    if (next == std::string::npos) next = folder.size();
    const std::string name = folder.substr(pos, next - pos);
    pos = next + 1;
    if (name.empty()) continue;
    struct stat here;
    int child = -1;
    if (name != "." && name != ".." && ::fstat(at, &here) == 0) {
      struct stat entry;
      if (::fstatat(at, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT && make && TrustedFolder(here) &&
            (::mkdirat(at, name.c_str(), static_cast<mode_t>(mode)) == 0 || errno == EEXIST))
          child = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      } else if (S_ISLNK(entry.st_mode)) {
        if (!WritableByOthers(here) && (entry.st_uid == 0 || entry.st_uid == ::geteuid()))
          child = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      } else {
        child = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      }
    }
    ::close(at);
    at = child;
  }
  return at;
}

// The last name of a path and the folder above it ("/" for a name at the root); false when the
// path has no last name.
bool SplitLastName(const std::string& path, std::string& parent, std::string& name) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const size_t slash = path.rfind('/', end - 1);
  if (end == 0 || slash == std::string::npos || slash + 1 >= end) return false;
  parent = slash == 0 ? "/" : path.substr(0, slash);
  name = path.substr(slash + 1, end - slash - 1);
  return name != "." && name != "..";
}

// The private folder name inside the open folder at: made (0700) when make is set and it is
// missing; true when it is a folder (not a link) of ours that no one else may enter.
bool PrivateFolderAt(int at, const std::string& name, bool make) {
  if (make && ::mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST) return false;
  const int fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                    (st.st_mode & 07777) == 0700;
  ::close(fd);
  return ours;
}

// The folder is ours alone (made so first when make is set, its parents too).
bool PrivateFolderOf(const std::string& folder, bool make) {
  std::string parent, name;
  if (!SplitLastName(folder, parent, name)) return false;
  const int at = OpenFolderNoPlantedLinks(parent, make, make ? 0700 : 0);
  if (at < 0) return false;
  const bool ours = PrivateFolderAt(at, name, make);
  ::close(at);
  return ours;
}

}  // namespace

bool MakeFoldersNoLinks(const std::string& folder, uint32_t mode) {
  const int fd = OpenFolderNoPlantedLinks(folder, true, mode);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool IsFolderNoLinks(const std::string& folder) {
  const int fd = OpenFolderNoPlantedLinks(folder, false, 0);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool MakePrivateFolder(const std::string& folder) { return PrivateFolderOf(folder, true); }

bool IsPrivateFolder(const std::string& folder) { return PrivateFolderOf(folder, false); }

}  // namespace tf
