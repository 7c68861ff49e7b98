// The single-instance rule: frames, the run folder and the lock.
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ByteOrder.h"
#include "platform/Debug.h"
#include "platform/PrivateFolders.h"
#include "platform/UserFolders.h"

namespace tf {

void AppendLE32(std::vector<uint8_t>& out, uint32_t value) {
  const size_t at = out.size();
  out.resize(at + 4);
  StoreLE<uint32_t>(out.data() + at, value);
}

namespace {

// A frame of the text and its zero, made at its whole size at once.
std::vector<uint8_t> TextFrame(std::string_view text) {
  std::vector<uint8_t> frame(4 + text.size() + 1, 0);
  StoreLE<uint32_t>(frame.data(), static_cast<uint32_t>(text.size() + 1));
  std::copy(text.begin(), text.end(), frame.begin() + 4);
  return frame;
}

}  // namespace

std::vector<uint8_t> EncodeQueryFrame() { return TextFrame(kInstanceQueryText); }

bool EncodePathFrame(std::string_view path, std::vector<uint8_t>& out) {
  if (path.empty() || path[0] != '/' || path.size() + 1 > kMaxInstanceFrame) return false;
  if (path.find('\0') != std::string_view::npos) return false;
  out = TextFrame(path);
  return true;
}

std::vector<uint8_t> EncodeRaiseFrame() { return std::vector<uint8_t>(4, 0); }

void InstanceFrameDecoder::Feed(const uint8_t* data, size_t size) {
  if (bad_ || data == nullptr || size == 0) return;
  // Drop what was taken before growing.
  if (start_ > 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > 4096) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), data, data + size);
}

InstanceFrameDecoder::Result InstanceFrameDecoder::Next(std::string& path) {
  if (bad_) return kBad;
  const size_t available = buffer_.size() - start_;
  if (available < 4) return kNeedMore;
  const uint8_t* p = buffer_.data() + start_;
  const uint32_t length = LoadLE<uint32_t>(p);
  if (length > kMaxInstanceFrame) {
    bad_ = true;
    return kBad;
  }
  if (available - 4 < length) return kNeedMore;
  const uint8_t* payload = p + 4;
  start_ += 4 + size_t{length};
  if (length == 0) return kRaise;
  // Every payload ends with its zero and holds no other.
  const void* firstZero = std::memchr(payload, 0, length);
  if (firstZero != payload + length - 1) {
    bad_ = true;
    return kBad;
  }
  const std::string_view text(reinterpret_cast<const char*>(payload), length - 1);
  if (text == kInstanceQueryText) return kQuery;
  if (text.size() >= 1 && text[0] == '/') {
    path.assign(text);
    return kPath;
  }
  bad_ = true;
  return kBad;
}

namespace {

// A folder that is ours, no symbolic link, and closed to others; made (0700) when missing.
bool SafeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    DebugOutF("InstanceRunFolder: %s is not a private folder of this user\n", path.c_str());
    return false;
  }
  return true;
}

// A base folder only this user can write in: ours, not writable by others, and every folder on
// the way to it ours or root's and closed to others, any link on it too (CheckFolderNoLinks).
// So no one else can change what its path names afterwards: the lock and the socket, made and
// reached by path later, stay in our folder (a HOME that is a link planted in /tmp is refused).
bool OwnBase(const std::string& path) {
  std::string why;
  if (CheckFolderNoLinks(path, &why) == FolderTrust::kReached) return true;
  DebugOutF("InstanceRunFolder: %s is not used: %s\n", path.c_str(), why.c_str());
  return false;
}

}  // namespace

bool InstanceRunFolder(std::string& folder) {
  // The runtime folder when it is usable, else the cache folder: both lie where only this user
  // can make names, so nobody else can take the folder's name first.
  // (In the cache folder a name of its own: the clipboard's spill folder is tintaframe4 there.)
  struct SPlace {
    std::string base;
    const char* name;
  } places[2];
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') places[0] = {runtime, "tintaframe4"};
  places[1] = {UserCacheFolder(), "tintaframe4-run"};
  for (SPlace& place : places) {
    std::string& base = place.base;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base.empty() || !OwnBase(base)) continue;
    const std::string path = base + "/" + place.name;
    if (!SafeFolder(path)) {
      // The name is taken by something that is not a private folder of ours: say so and try
      // the next place.
      std::fprintf(stderr, "tintaframe4: %s is not a private folder of this user\n", path.c_str());
      continue;
    }
    folder = path;
    return true;
  }
  std::fprintf(stderr, "tintaframe4: no private runtime or cache folder; the single-instance rule is off\n");
  return false;
}

std::string InstanceDisplayName() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') display = std::getenv("WAYLAND_DISPLAY");
  std::string name = display != nullptr && display[0] != '\0' ? display : "nodisplay";
  if (name.size() > 64) name.resize(64);
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_';
    if (!plain) c = '_';
  }
  return name;
}

int ListenLocalSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Only the lock holder gets here: a socket file left by an instance that ended is stale.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
  const mode_t mask = ::umask(0077);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::umask(mask);
  if (!bound || ::listen(fd, 64) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

namespace {
int g_refusedAccepts = 0;
int g_refusalError = 0;
}  // namespace

void RefuseNextAccepts(int count, int error) {
  g_refusedAccepts = count;
  g_refusalError = error;
}

int AcceptLocalConnection(int listener, int& error) {
  error = 0;
  if (g_refusedAccepts > 0) {
    --g_refusedAccepts;
    error = g_refusalError;
    return -2;
  }
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
    error = errno;
    return -2;
  }
}

bool ListenerBroken(int error) { return error == EBADF || error == EINVAL || error == ENOTSOCK || error == EOPNOTSUPP; }

bool SocketFileIdentity(const std::string& path, uint64_t& identity) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  identity = static_cast<uint64_t>(st.st_ino) ^ (static_cast<uint64_t>(st.st_dev) << 48);
  return true;
}

bool InstanceLockHeld(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // A shared lock is refused only while an exclusive one is held; probes of several waiting
  // starts do not refuse each other.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

int32_t InstanceLock::Take(const std::string& path) {
  Release();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    DebugOutF("InstanceLock: cannot open %s (%s)\n", path.c_str(), std::strerror(errno));
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return 0;
    DebugOutF("InstanceLock: cannot lock %s (%s)\n", path.c_str(), std::strerror(error));
    return -1;
  }
  fd_ = fd;
  return 1;
}

void InstanceLock::Release() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace tf
