#include "platform/qt/SingleInstanceQt.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <QLocalSocket>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include "platform/ByteOrder.h"
#include "platform/Debug.h"

namespace tf {

// ---- The lock holder's server ----------------------------------------------------------------

struct InstanceServer::Connection {
  InstanceFrameDecoder decoder;
};

namespace {

void WriteLE32(QLocalSocket* socket, uint32_t value) {
  char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  socket->write(bytes, 4);
  socket->flush();
}

}  // namespace

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {}

InstanceServer::~InstanceServer() {
  CloseListener();
  // The sockets go with this object; their destroyed signals must not reach the map any more.
  for (auto& entry : connections_) QObject::disconnect(entry.first, nullptr, this, nullptr);
}

bool InstanceServer::Listen(const std::string& socketPath) {
  path_ = socketPath;
  return OpenListener();
}

void InstanceServer::SetReceiver(OpenFile openFile, Raise raise) {
  openFile_ = std::move(openFile);
  raise_ = std::move(raise);
  ScheduleDelivery();
}

bool InstanceServer::OpenListener() {
  CloseListener();
  const int fd = ListenLocalSocket(path_);
  if (fd < 0) {
    DebugOutF("InstanceServer: cannot listen at %s (%s)\n", path_.c_str(), std::strerror(errno));
    return false;
  }
  listener_ = fd;
  identity_ = 0;
  SocketFileIdentity(path_, identity_);
  notifier_ = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
  // Called once here as well: the sanitizer builds check a call's object type through a pipe the
  // first time, which cannot be made once descriptors run out (the case Accept handles).
  notifier_->setEnabled(true);
  connect(notifier_, &QSocketNotifier::activated, this, &InstanceServer::Accept);
  return true;
}

void InstanceServer::CloseListener() {
  if (notifier_ != nullptr) {
    notifier_->setEnabled(false);
    delete notifier_;
    notifier_ = nullptr;
  }
  if (listener_ >= 0) {
    ::close(listener_);
    listener_ = -1;
  }
}

void InstanceServer::Accept() {
  if (listener_ < 0) return;
  for (;;) {
    int error = 0;
    const int fd = AcceptLocalConnection(listener_, error);
    if (fd == -1) return;  // nothing more waiting
    if (fd < 0) {
      ++failedAccepts_;
      DebugOutF("InstanceServer: accepting a connection failed (%s); listening goes on\n", std::strerror(error));
      uint64_t identity = 0;
      if (ListenerBroken(error) || !SocketFileIdentity(path_, identity) || identity != identity_) {
        // The socket, or its file, is gone: listen again at the path.
        ++relistens_;
        if (!OpenListener()) {
          CloseListener();
          retryScheduled_ = true;
          QTimer::singleShot(kAcceptRetryMilliseconds, this, [this] {
            retryScheduled_ = false;
            if (listener_ < 0) OpenListener();
          });
        }
        return;
      }
      // Out of descriptors or memory: the connection stays queued; rest a little, then accept it.
      notifier_->setEnabled(false);
      if (!retryScheduled_) {
        retryScheduled_ = true;
        QTimer::singleShot(kAcceptRetryMilliseconds, this, [this] { ResumeAccepting(); });
      }
      return;
    }
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
      DebugOut("InstanceServer: a connection could not be taken over\n");
      ::close(fd);
      delete socket;
      continue;
    }
    connections_[socket] = std::make_unique<Connection>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this, socket] { connections_.erase(socket); });
    Read(socket);
  }
}

void InstanceServer::ResumeAccepting() {
  retryScheduled_ = false;
  uint64_t identity = 0;
  if (listener_ < 0 || !SocketFileIdentity(path_, identity) || identity != identity_) {
    ++relistens_;
    OpenListener();
    return;
  }
  if (notifier_ != nullptr) notifier_->setEnabled(true);
  Accept();
}

void InstanceServer::Read(QLocalSocket* socket) {
  const auto found = connections_.find(socket);
  if (found == connections_.end()) return;
  Connection* connection = found->second.get();
  const QByteArray bytes = socket->readAll();
  connection->decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
  for (;;) {
    std::string path;
    const InstanceFrameDecoder::Result result = connection->decoder.Next(path);
    if (result == InstanceFrameDecoder::kNeedMore) break;
    if (result == InstanceFrameDecoder::kBad) {
      ++badFrames_;
      DebugOut("InstanceServer: a bad frame from a later start; connection dropped\n");
      socket->abort();
      return;
    }
    if (result == InstanceFrameDecoder::kQuery) {
      WriteLE32(socket, reply_);
    } else {
      queue_.push_back(Item{socket, result == InstanceFrameDecoder::kRaise, std::move(path)});
      ScheduleDelivery();
    }
  }
}

void InstanceServer::ScheduleDelivery() {
  if (scheduled_ || delivering_ || !openFile_ || queue_.empty()) return;
  scheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    scheduled_ = false;
    Deliver();
  });
}

void InstanceServer::Deliver() {
  // Opening a file may run a nested loop (progress, warnings) in which more frames arrive: they
  // wait in the queue and this loop takes them in order.
  if (delivering_ || !openFile_) return;
  delivering_ = true;
  while (!queue_.empty()) {
    Item item = std::move(queue_.front());
    queue_.pop_front();
    if (item.raise) {
      if (raise_) raise_();
      continue;
    }
    openFile_(item.path);
    if (item.socket && item.socket->state() == QLocalSocket::ConnectedState) WriteLE32(item.socket, kInstancePathAck);
  }
  delivering_ = false;
}

// ---- The later start's side ------------------------------------------------------------------

namespace {

int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The process at the other end of a connected local socket; 0 when the system does not say.
int64_t PeerProcess(const QLocalSocket& socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  const int fd = static_cast<int>(socket.socketDescriptor());
  if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return 0;
  return credentials.pid;
}

}  // namespace

QtInstanceHost::QtInstanceHost() = default;

QtInstanceHost::~QtInstanceHost() {
  socket_.reset();
  server_.reset();
  lock_.Release();
}

int64_t QtInstanceHost::Now() const { return clock_ ? clock_() : SteadyMilliseconds(); }

bool QtInstanceHost::ReadFour(uint32_t& value, const std::function<bool(int64_t now)>& resting) {
  QLocalSocket& socket = *socket_;
  while (socket.bytesAvailable() < 4) {
    if (socket.state() != QLocalSocket::ConnectedState) return false;
    if (resting && !resting(Now())) return false;
    socket.waitForReadyRead(sliceMilliseconds_);
  }
  char bytes[4];
  if (socket.read(bytes, 4) != 4) return false;
  value = LoadLE<uint32_t>(reinterpret_cast<const uint8_t*>(bytes));
  return true;
}

bool QtInstanceHost::WriteAll(const std::vector<uint8_t>& frame, int64_t limit,
                              const std::function<bool(int64_t now)>& resting) {
  QLocalSocket& socket = *socket_;
  if (socket.write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size())) !=
      static_cast<qint64>(frame.size())) {
    return false;
  }
  while (socket.bytesToWrite() > 0) {
    if (socket.state() != QLocalSocket::ConnectedState) return false;
    const int64_t now = Now();
    int64_t slice = sliceMilliseconds_;
    if (limit >= 0) {
      if (now >= limit) return false;
      slice = std::min(slice, limit - now);
    }
    if (resting && !resting(now)) return false;
    socket.waitForBytesWritten(static_cast<int>(slice));
  }
  return true;
}

int32_t QtInstanceHost::TakeInstanceLock() {
  std::string folder;
  if (!InstanceRunFolder(folder)) return -1;
  const std::string stem = folder + "/" + InstanceDisplayName();
  if (socketPath_.empty()) socketPath_ = stem + ".sock";
  lockPath_ = stem + ".lock";
  const int32_t taken = lock_.Take(lockPath_);
  if (taken != 1) return taken;
  // The holder listens right away, so that starts arriving meanwhile are answered once the loop
  // runs (they retry their query meanwhile). Later starts wait for a holder as long as it holds
  // the lock: one that cannot listen gives it up and runs without the rule.
  server_ = std::make_unique<InstanceServer>();
  if (!server_->Listen(socketPath_)) {
    server_.reset();
    lock_.Release();
    std::fprintf(stderr, "tintaframe4: cannot listen at %s; the single-instance rule is off\n", socketPath_.c_str());
    return -1;
  }
  return 1;
}

uint32_t QtInstanceHost::QueryRunningInstance() {
  if (socketPath_.empty()) return 0;
  const QString name = QString::fromStdString(socketPath_);
  const std::vector<uint8_t> query = EncodeQueryFrame();
  const int64_t start = Now();
  bool told = false;
  // Whether to go on waiting: the instance lives as long as its lock is held. A long wait is told
  // once, naming the instance's process when connected to it.
  auto holderLives = [&](int64_t now) {
    if (!InstanceLockHeld(lockPath_)) return false;
    if (!told && now - start >= noticeMilliseconds_) {
      told = true;
      ++answerWaitsNoticed_;
      const int64_t process =
          socket_ && socket_->state() == QLocalSocket::ConnectedState ? PeerProcess(*socket_) : 0;
      if (process > 0) {
        std::fprintf(stderr, "tintaframe4: the running instance (process %lld) is busy; this start waits until it answers\n",
                     static_cast<long long>(process));
      } else {
        std::fprintf(stderr, "tintaframe4: the running instance does not listen yet; this start waits until it does\n");
      }
      std::fflush(stderr);
    }
    return true;
  };
  for (;;) {
    socket_ = std::make_unique<QLocalSocket>();
    socket_->connectToServer(name);
    if (socket_->waitForConnected(sliceMilliseconds_)) {
      uint32_t reply = 0;
      if (WriteAll(query, -1, holderLives) && ReadFour(reply, holderLives)) return reply;
    }
    // Not listening yet, or the connection dropped: ask again while the holder lives.
    socket_.reset();
    if (!holderLives(Now())) break;
    QThread::msleep(static_cast<unsigned long>(std::min(sliceMilliseconds_, 100)));
  }
  socket_.reset();
  DebugOut("QtInstanceHost: the running instance ended before it answered\n");
  return 0;
}

bool QtInstanceHost::SendPath(const std::string& path) {
  if (!socket_ || socket_->state() != QLocalSocket::ConnectedState) return false;
  ++pathsOffered_;
  std::vector<uint8_t> frame;
  if (!EncodePathFrame(path, frame)) return false;
  // No limit while the connection stays open: the instance is alive and at work on the path (its
  // opening may wait on a box for as long as nobody answers it).
  const int64_t start = Now();
  bool told = false;
  auto resting = [&](int64_t now) {
    if (told || now - start < noticeMilliseconds_) return true;
    told = true;
    ++waitsNoticed_;
    std::fprintf(stderr, "tintaframe4: waiting for the running instance (process %lld) to open %s\n",
                 static_cast<long long>(PeerProcess(*socket_)), path.c_str());
    std::fflush(stderr);
    return true;
  };
  uint32_t ack = 0;
  if (!WriteAll(frame, -1) || !ReadFour(ack, resting) || ack != kInstancePathAck) {
    socket_.reset();
    return false;
  }
  return true;
}

void QtInstanceHost::AskToRaise() {
  if (!socket_) return;
  if (socket_->state() == QLocalSocket::ConnectedState) {
    WriteAll(EncodeRaiseFrame(), Now() + 1000);
    socket_->disconnectFromServer();
  }
  socket_.reset();
}

void QtInstanceHost::ReleaseInstanceLock() {
  server_.reset();
  lock_.Release();
}

}  // namespace tf
