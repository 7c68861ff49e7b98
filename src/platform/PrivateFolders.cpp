#include "platform/PrivateFolders.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

namespace tf {

namespace {

// Links followed in one walk at most (the kernel's own bound).
constexpr int kMaxLinks = 40;

bool OwnedByUsOrRoot(const struct stat& st) { return st.st_uid == 0 || st.st_uid == ::geteuid(); }
// Whether the group holds the owner and no one else: a user's own group, as systems that give
// every user a group of their own make it (their umask 002 leaves folders writable by the group).
bool GroupOfTheOwnerAlone(gid_t gid, uid_t owner) {
  std::vector<char> buffer(16384);
  struct group entry {};
  struct group* found = nullptr;
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
  struct passwd ownerEntry {};
  struct passwd* ownerFound = nullptr;
  std::vector<char> ownerBuffer(16384);
  if (::getpwuid_r(owner, &ownerEntry, ownerBuffer.data(), ownerBuffer.size(), &ownerFound) != 0 ||
      ownerFound == nullptr)
    return false;
  int members = 0;
  for (char** name = found->gr_mem; name != nullptr && *name != nullptr; ++name) {
    if (std::strcmp(*name, ownerFound->pw_name) != 0) return false;
    ++members;
  }
  // Users whose own group it is count as members too.
  bool others = false;
  ::setpwent();
  while (struct passwd* user = ::getpwent()) {
    if (user->pw_gid != gid) continue;
    if (user->pw_uid != owner) {
      others = true;
      break;
    }
    ++members;
  }
  ::endpwent();
  return !others && members > 0;
}

// Others may write into it: everyone, or a group that holds anyone but the owner.
bool WritableByOthers(const struct stat& st) {
  if ((st.st_mode & S_IWOTH) != 0) return true;
  return (st.st_mode & S_IWGRP) != 0 && !GroupOfTheOwnerAlone(st.st_gid, st.st_uid);
}
// Ours or root's, and no one else may write into it: what it holds is what we or root put there.
bool Closed(const struct stat& st) { return OwnedByUsOrRoot(st) && !WritableByOthers(st); }
// A folder the walk may pass: a closed one, or a shared one with the sticky bit whose owner is
// us or root (/tmp). In a sticky folder others may make names but not rename or remove ours, so
// a name there whose folder is ours stays ours; a name someone else made first is theirs and is
// refused when the walk reaches it. A shared folder without the sticky bit is refused: anyone
// could rename our folder in it away and put one of theirs (or a link) in its place.
bool Passable(const struct stat& st) {
  return OwnedByUsOrRoot(st) && (!WritableByOthers(st) || (st.st_mode & S_ISVTX) != 0);
}

// The folders passed so far, the root first: descriptors (O_PATH) with their state and names.
class FolderWalk {
 public:
  FolderWalk() = default;
  FolderWalk(const FolderWalk&) = delete;
  FolderWalk& operator=(const FolderWalk&) = delete;
  ~FolderWalk() {
    while (!fds_.empty()) Pop();
  }

  bool Push(int fd, const struct stat& st, std::string name) {
    try {
      fds_.push_back(fd);
      stats_.push_back(st);
      names_.push_back(std::move(name));
      return true;
    } catch (...) {
      ::close(fd);
      return false;
    }
  }
  void Pop() {
    ::close(fds_.back());
    fds_.pop_back();
    stats_.pop_back();
    names_.pop_back();
  }
  size_t Depth() const { return fds_.size(); }
  int Top() const { return fds_.back(); }
  const struct stat& TopState() const { return stats_.back(); }
  // The path walked so far (link targets in place of the links), and with one more name.
  std::string Where() const {
    std::string path;
    for (size_t i = 1; i < names_.size(); ++i) path += "/" + names_[i];
    return path.empty() ? "/" : path;
  }
  std::string Where(const std::string& name) const {
    const std::string here = Where();
    return here == "/" ? "/" + name : here + "/" + name;
  }

 private:
  std::vector<int> fds_;
  std::vector<struct stat> stats_;
  std::vector<std::string> names_;
};

void Say(std::string* why, const std::string& text) {
  if (why != nullptr) *why = text;
}

std::string OwnerText(const struct stat& st) { return "uid " + std::to_string(st.st_uid); }

// The names of a path in order; "" and "." dropped.
void AddNames(std::deque<std::string>& names, const std::string& path, bool atFront) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(pos, next - pos);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    pos = next + 1;
  }
  if (atFront) {
    names.insert(names.begin(), parts.begin(), parts.end());
  } else {
    names.insert(names.end(), parts.begin(), parts.end());
  }
}

// Walks the absolute path from the root by the rule of the header, making missing folders (with
// mode) when make is set. kReached leaves the folder on top of walk; kMissing and kCannotMake
// leave the last folder there on top. "." and ".." in the path itself are refused (in a link's
// target they are walked).
FolderTrust Walk(const std::string& folder, bool make, uint32_t mode, FolderWalk& walk, std::string* why) {
  if (folder.empty() || folder[0] != '/') {
    Say(why, "\"" + folder + "\" is not an absolute path");
    return FolderTrust::kRefused;
  }
  std::deque<std::string> names;
  try {
    AddNames(names, folder, false);
  } catch (...) {
    return FolderTrust::kRefused;
  }
  for (size_t pos = 0; pos < folder.size();) {
    size_t next = folder.find('/', pos);
    if (next == std::string::npos) next = folder.size();
    const std::string_view part(folder.data() + pos, next - pos);
    if (part == "." || part == "..") {
      Say(why, folder + " holds \".\" or \"..\"");
      return FolderTrust::kRefused;
    }
    pos = next + 1;
  }
  const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (root < 0 || ::fstat(root, &st) != 0) {
    if (root >= 0) ::close(root);
    Say(why, "cannot open /");
    return FolderTrust::kRefused;
  }
  if (!walk.Push(root, st, "")) return FolderTrust::kRefused;
  if (!Passable(st)) {
    Say(why, "/ belongs to another user or others may write into it");
    return FolderTrust::kRefused;
  }
  int links = 0, made = 0;
  while (!names.empty()) {
    const std::string name = names.front();
    names.pop_front();
    if (name == "..") {  // only from a link's target: back to a folder already passed
      if (walk.Depth() > 1) walk.Pop();
      continue;
    }
    const struct stat here = walk.TopState();
    struct stat entry;
    if (::fstatat(walk.Top(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      if (error != ENOENT) {
        Say(why, "cannot look at " + walk.Where(name) + ": " + std::strerror(error));
        return FolderTrust::kRefused;
      }
      // Missing: made only in a folder no one else may write (never in a shared one, where
      // anyone could have made the name first), and only where we may write.
      if (!Closed(here)) {
        Say(why, walk.Where(name) + " is missing and nothing is made in " + walk.Where() +
                     ", which others may write into");
        return FolderTrust::kCannotMake;
      }
      if (!make) {
        if (::faccessat(walk.Top(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
          Say(why, walk.Where(name) + " is missing and " + walk.Where() + " cannot be written");
          return FolderTrust::kCannotMake;
        }
        Say(why, walk.Where(name) + " is missing");
        return FolderTrust::kMissing;
      }
      if (::mkdirat(walk.Top(), name.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
        const int mkdirError = errno;
        Say(why, "cannot make " + walk.Where(name) + ": " + std::strerror(mkdirError));
        return FolderTrust::kCannotMake;
      }
      if (++made > 4096) return FolderTrust::kRefused;  // made and gone again, over and over
      names.push_front(name);
      continue;
    }
    if (S_ISLNK(entry.st_mode)) {
      if (!Closed(here)) {
        Say(why, walk.Where(name) + " is a link in " + walk.Where() + ", which others may write into");
        return FolderTrust::kRefused;
      }
      if (!OwnedByUsOrRoot(entry)) {
        Say(why, walk.Where(name) + " is a link of another user (" + OwnerText(entry) + ")");
        return FolderTrust::kRefused;
      }
      if (++links > kMaxLinks) {
        Say(why, "too many links on the way to " + folder);
        return FolderTrust::kRefused;
      }
      char target[PATH_MAX];
      const ssize_t n = ::readlinkat(walk.Top(), name.c_str(), target, sizeof target);
      if (n <= 0 || static_cast<size_t>(n) >= sizeof target) {
        Say(why, "cannot read the link " + walk.Where(name));
        return FolderTrust::kRefused;
      }
      const std::string to(target, static_cast<size_t>(n));
      try {
        AddNames(names, to, true);
      } catch (...) {
        return FolderTrust::kRefused;
      }
      if (to[0] == '/') {
        while (walk.Depth() > 1) walk.Pop();
      }
      continue;
    }
    if (!S_ISDIR(entry.st_mode)) {
      Say(why, walk.Where(name) + " is not a folder");
      return FolderTrust::kRefused;
    }
    const int fd = ::openat(walk.Top(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened;
    if (fd < 0 || ::fstat(fd, &opened) != 0) {
      const int error = errno;
      if (fd >= 0) ::close(fd);
      Say(why, "cannot open " + walk.Where(name) + ": " + std::strerror(error));
      return FolderTrust::kRefused;
    }
    if (!OwnedByUsOrRoot(opened)) {
      ::close(fd);
      Say(why, walk.Where(name) + " belongs to another user (" + OwnerText(opened) + ")");
      return FolderTrust::kRefused;
    }
    if (!Passable(opened)) {
      ::close(fd);
      Say(why, "others may write into " + walk.Where(name));
      return FolderTrust::kRefused;
    }
    if (!walk.Push(fd, opened, name)) return FolderTrust::kRefused;
  }
  return FolderTrust::kReached;
}

// The folder reached keeps the rule for a folder of ours: ours (root's only when we are root)
// and no one else may write into it.
FolderTrust OwnFolder(const FolderWalk& walk, std::string* why) {
  const struct stat& st = walk.TopState();
  if (st.st_uid != ::geteuid()) {
    Say(why, walk.Where() + " belongs to another user (" + OwnerText(st) + ")");
    return FolderTrust::kRefused;
  }
  if (WritableByOthers(st)) {
    Say(why, "others may write into " + walk.Where());
    return FolderTrust::kRefused;
  }
  return FolderTrust::kReached;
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
  const int fd = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                    (st.st_mode & 07777) == 0700;
  ::close(fd);
  return ours;
}

// The folder is ours alone (made so first when make is set, its parents too). The folder
// holding it may be a shared one (the private folder's name in /tmp is then ours: a name
// someone else made first is theirs and refused).
bool PrivateFolderOf(const std::string& folder, bool make) {
  std::string parent, name;
  if (!SplitLastName(folder, parent, name)) return false;
  FolderWalk walk;
  if (Walk(parent, make, 0700, walk, nullptr) != FolderTrust::kReached) return false;
  return PrivateFolderAt(walk.Top(), name, make);
}

}  // namespace

FolderTrust CheckFolderNoLinks(const std::string& folder, std::string* why) {
  FolderWalk walk;
  const FolderTrust trust = Walk(folder, false, 0, walk, why);
  return trust == FolderTrust::kReached ? OwnFolder(walk, why) : trust;
}

bool MakeFoldersNoLinks(const std::string& folder, uint32_t mode, std::string* why) {
  FolderWalk walk;
  return Walk(folder, true, mode, walk, why) == FolderTrust::kReached &&
         OwnFolder(walk, why) == FolderTrust::kReached;
}

bool IsFolderNoLinks(const std::string& folder) { return CheckFolderNoLinks(folder) == FolderTrust::kReached; }

bool MakePrivateFolder(const std::string& folder) { return PrivateFolderOf(folder, true); }

bool IsPrivateFolder(const std::string& folder) { return PrivateFolderOf(folder, false); }

}  // namespace tf
