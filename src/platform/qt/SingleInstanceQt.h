// The single-instance rule on Qt: the lock holder's local server, and the later start's side of
// the conversation over a local socket.
#pragma once
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/SingleInstance.h"

class QLocalSocket;
class QSocketNotifier;

namespace tf {

// Listens beside the lock; answers the query at once and hands each path received to the receiver
// (in the order received), acknowledging it once the receiver returned. Until a receiver is set,
// paths wait in the queue; a bad frame drops its connection. A failed accept (out of descriptors,
// or any other) is logged and listening goes on: accepting is tried again a little later, and a
// listening socket that broke or whose file went away is made again at its path.
class InstanceServer final : public QObject {
  Q_OBJECT

 public:
  using OpenFile = std::function<void(const std::string& path)>;
  using Raise = std::function<void()>;

  explicit InstanceServer(QObject* parent = nullptr);
  ~InstanceServer() override;
  // Removes a stale socket (only the lock holder calls this) and listens at the path.
  bool Listen(const std::string& socketPath);
  void SetReply(uint32_t reply) { reply_ = reply; }
  // Paths and raise requests waiting so far are delivered from the event loop.
  void SetReceiver(OpenFile openFile, Raise raise);
  // Connections dropped for a bad frame (tests).
  int BadFrames() const { return badFrames_; }
  // Accepts that failed, and times the listening socket was made again (tests).
  int FailedAccepts() const { return failedAccepts_; }
  int Relistens() const { return relistens_; }
  // How long accepting rests after a failed accept.
  static constexpr int kAcceptRetryMilliseconds = 100;

 private:
  struct Connection;
  struct Item {
    QPointer<QLocalSocket> socket;
    bool raise = false;
    std::string path;
  };
  bool OpenListener();
  void CloseListener();
  void Accept();
  void ResumeAccepting();
  void Read(QLocalSocket* socket);
  void ScheduleDelivery();
  void Deliver();

  std::string path_;
  int listener_ = -1;
  uint64_t identity_ = 0;  // of the socket file made for listener_
  QSocketNotifier* notifier_ = nullptr;
  bool retryScheduled_ = false;
  int failedAccepts_ = 0;
  int relistens_ = 0;
  std::unordered_map<QObject*, std::unique_ptr<Connection>> connections_;
  uint32_t reply_ = kInstanceReplyNormal;
  OpenFile openFile_;
  Raise raise_;
  std::deque<Item> queue_;
  bool delivering_ = false;
  bool scheduled_ = false;
  int badFrames_ = 0;
};

// The InstanceHost of the program: the lock in the run folder; the holder listens at once (a
// holder that cannot listen gives the lock up again: later starts would wait on it in vain).
//
// A later start never runs on its own while the instance lives, that is while its lock is held:
// the instance answers on its UI thread, which may be busy for minutes (a large picture saved or
// opened), and the start waits for the answer, retrying while the holder does not listen yet.
// Only once the lock is released (the instance ended) does the query give up. Once the instance
// answered, the start waits for each path's acknowledgement as long as the connection stays open,
// however long the opening takes (a box the opening shows may stand for hours): the instance holds
// the connection while it lives, and its end closes it. A start waiting long says so on standard
// error, once for the answer and once a path.
class QtInstanceHost final : public InstanceHost {
 public:
  // Milliseconds from an arbitrary start, never going back.
  using Clock = std::function<int64_t()>;

  QtInstanceHost();
  ~QtInstanceHost() override;

  int32_t TakeInstanceLock() override;
  uint32_t QueryRunningInstance() override;
  bool SendPath(const std::string& path) override;
  void AskToRaise() override;
  void ReleaseInstanceLock() override;

  // The server of the lock holder (null otherwise).
  InstanceServer* Server() { return server_.get(); }
  // Where the lock and the socket are (empty before TakeInstanceLock found the folder).
  const std::string& SocketPath() const { return socketPath_; }
  const std::string& LockPath() const { return lockPath_; }
  // Tests: the socket to talk to, and the clock the waits are measured by (empty: the system's
  // monotonic clock). The clock decides when a wait is told; a slice is only how long one look at
  // the socket rests before the clock is read and the lock looked at again.
  void SetSocketPath(const std::string& path) { socketPath_ = path; }
  void SetClock(Clock clock) { clock_ = std::move(clock); }
  void SetSliceMilliseconds(int32_t ms) { sliceMilliseconds_ = std::max(ms, 1); }
  // How long the answer or a path's acknowledgement may be waited for before the start says that
  // it waits.
  void SetWaitNoticeMilliseconds(int32_t ms) { noticeMilliseconds_ = ms; }
  // How many paths were offered to a running instance: what a start did, whatever the machine's
  // speed.
  int32_t PathsOffered() const { return pathsOffered_; }
  // Waits long enough to be told on standard error: for the query's answer, and for paths.
  int32_t AnswerWaitsNoticed() const { return answerWaitsNoticed_; }
  int32_t WaitsNoticed() const { return waitsNoticed_; }

 private:
  int64_t Now() const;
  // Reads four bytes; false when the connection closed, or when resting (when set; told the
  // clock's reading before each look at the socket that rests) answers false.
  bool ReadFour(uint32_t& value, const std::function<bool(int64_t now)>& resting);
  // Writes the frame whole; false when the connection closed, or (limit >= 0) when the clock
  // passed limit first, or when resting (when set) answers false.
  bool WriteAll(const std::vector<uint8_t>& frame, int64_t limit, const std::function<bool(int64_t now)>& resting = {});

  InstanceLock lock_;
  std::unique_ptr<InstanceServer> server_;
  std::unique_ptr<QLocalSocket> socket_;
  std::string socketPath_;
  std::string lockPath_;
  int32_t sliceMilliseconds_ = 1000;
  int32_t noticeMilliseconds_ = 5000;
  Clock clock_;
  int32_t pathsOffered_ = 0;
  int32_t answerWaitsNoticed_ = 0;
  int32_t waitsNoticed_ = 0;
};

}  // namespace tf
