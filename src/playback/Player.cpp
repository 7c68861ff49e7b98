// CPlayer: startPlay, the step loop, stroke stepping, checkpoints, the flag walk and stopPlay.
#include "playback/Player.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "document/LayerData.h"
#include "events/ToneSetSources.h"
#include "paint/Gradient.h"
#include "paint/GradientSet.h"
#include "paint/NibPreset.h"
#include "paint/PenRender.h"
#include "paint/Stroke.h"
#include "paint/StrokeMngr.h"
#include "paint/ToneSet.h"
#include "paper/EventFileIO.h"
#include "paper/FlowImage.h"
#include "paper/Paper.h"
#include "paper/PaperEventFile.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Stream.h"
#include "platform/Warning.h"
#include "raster/FlatImage.h"

namespace tf {

// Six texts, one for each StartPlayResult value from kStartPlayStarted (0) to kStartPlayProtected
// (5), so a result from startPlay or startLoaded can index the array directly.
const char* const kStartPlayTexts[6] = {
    "イベントファイル再生を開始します",
    "何らかのエラーによりイベント再生の開始に失敗しました!",
    "ファイルエラーによりイベント再生の開始に失敗しました!",
    "パケットチェックエラーによりイベント再生の開始に失敗しました!",
    "バージョンエラーによりイベント再生の開始に失敗しました!",
    "保護エラーによりイベント再生の開始に失敗しました!",
};

namespace {

// The LoadEventFile result that startPlay reports as kStartPlayVersionError; startPlay reports
// every other nonzero result as kStartPlayFileError.
constexpr uint8_t kEventFileVersionError = 12;

// The two point classes carry a stroke's points. dispatchPacket and playStep use them to tell a
// stroke's own packets from the commands that end it.
bool IsPointsClass(uint8_t cls) { return cls == kPcPointsMore || cls == kPcPointsLast; }
// Filter classes skip the row table in dispatchPacket and go to playFilter. That covers the range
// kPcFilter0 to kPcFilter6 and the block class.
bool IsFilterClass(uint8_t cls) { return (cls >= kPcFilter0 && cls <= kPcFilter6) || cls == kPcFilterBlock; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The row table

CPlayTable::CPlayTable() : rows_(65536, nullptr) {
  // The seven lists go into the table in this order, so where two lists hold the same pair, the
  // earlier list's row is the one kept.
  const std::span<const SPlayRow> lists[] = {CorePlayRows(), LayerPlayRows(),  SelectionPlayRows(),
                                             FillPlayRows(), CanvasPlayRows(), FolderPlayRows(),
                                             TextPlayRows()};
  for (const std::span<const SPlayRow>& list : lists) {
    for (const SPlayRow& row : list) {
      // Both bytes fit in the key, so 65536 slots cover every pair. For example, class 6, code 3
      // gives 6*256+3 = 1539, and the largest pair (255, 255) gives 65535.
      const uint16_t key = static_cast<uint16_t>(row.cls * 256u + row.code);
      // A later row for a taken slot is not stored. Its key is recorded so that Duplicates() can
      // report it.
      if (rows_[key] != nullptr) {
        duplicates_.push_back(key);
        continue;
      }
      rows_[key] = &row;
    }
  }
}

// A function-local static, so the table is built on the first call and shared by every player
// afterwards.
const CPlayTable& PlayTable() {
  static const CPlayTable table;
  return table;
}

// The & 0xFFFFFF keeps only the low 24 bits of each colour. Both stops get weight 65536 and alpha
// 255. Any failed SetStop returns false before Normalize runs.
bool MakeTwoColourGradient(const TStroke& stroke, CColorSlotGroup& stops) {
  stops.Clear();
  if (!stops.SetStop(0, stroke.GetBackColor() & 0xFFFFFFu, 65536, 255)) return false;
  if (!stops.SetStop(1, stroke.GetColor() & 0xFFFFFFu, 65536, 255)) return false;
  return stops.Normalize();
}

// ---------------------------------------------------------------------------------------------
// Construction and the player's objects

CPlayer::CPlayer(TPaper& paper, PlaybackHost* host) : paper_(paper), host_(host), events_(paper.EventMngr()) {
  // Every player starts with the current filter rows. Later AddFilterRows calls replace a row with
  // the same (class, id) rather than adding a second one.
  AddFilterRows(FilterReplayRows());
}

CPlayer::~CPlayer() {
  // A player destroyed mid-play stops without the finished flag, so the stream goes back to
  // recording after the played part. freeObjects then does nothing more if stopPlay already freed
  // everything.
  if (events_ != nullptr && events_->state == kEventPlaying) stopPlay(false);
  freeObjects();
}

// Starts from freeObjects, so a second call replaces the previous objects. The order matters: the
// renderer is given the stroke, and the played tone set is given the tone manager and the shapes.
bool CPlayer::createObjects() {
  freeObjects();
  try {
    stroke_ = std::make_unique<TStroke>(0);
    baseShape_ = std::make_unique<CPenShapeObj>();
    renderer_ = std::make_unique<CPenRender>(stroke_.get());
    tones_ = std::make_unique<CToneMngr>();
    shapes_ = std::make_unique<PlayedShapes>(*this);
    played_ = std::make_unique<CPlayedToneSet>(*tones_, shapes_.get());
  } catch (const std::bad_alloc&) {
    // An allocation failure at any point frees whatever was already made, so no half-built set
    // stays attached.
    freeObjects();
    return false;
  }
  // The renderer gets a default nib of size 10 until a recorded nib packet changes it.
  SNibShape nib{};
  nib.Init(10.0f);
  renderer_->SetNibShape(nib);
  // From here, packets that add tones or rebuild the image nib reach the player's objects rather
  // than the tool window's.
  events_->attachPlayedResources(played_.get());
  if (host_ != nullptr) {
    host_->BindPlayer(this);
    bound_ = true;
  }
  // The document paints with the player's stroke and renderer.
  if (paper_.StrokeMngr() == nullptr) paper_.CreateStrokeMngr();
  // Re-read after the creation attempt, because the manager can still be null; in that case the
  // document keeps its own stroke and renderer.
  if (CStrokeMngr* manager = paper_.StrokeMngr()) {
    manager->SetRender(renderer_.get());
    manager->SetStroke(stroke_.get());
  }
  return true;
}

void CPlayer::freeObjects() {
  // Unbinds the host before anything is released, so the window never holds a player whose objects
  // are gone.
  if (bound_ && host_ != nullptr) host_->BindPlayer(nullptr);
  bound_ = false;
  if (events_ != nullptr) events_->attachPlayedResources(nullptr);
  // Hands the document back its own pen render and current stroke, but only when the manager still
  // points at this player's renderer.
  if (CStrokeMngr* manager = paper_.StrokeMngr();
      manager != nullptr && renderer_ != nullptr && manager->GetRender() == renderer_.get()) {
    manager->SetRender(paper_.GetPenRender());
    manager->SetStroke(paper_.GetCurrentStroke());
  }
  // played_ is reset before the shapes and tone manager it was built on, and renderer_ before the
  // stroke it was given, so nothing outlives what it refers to.
  played_.reset();
  shapes_.reset();
  tones_.reset();
  renderer_.reset();
  imageShape_.reset();
  baseShape_.reset();
  stroke_.reset();
}

CPenShapeObj* CPlayer::PlayShape() const {
  // The image shape is used only while the event manager says an image nib is in play; otherwise
  // the base shape is used, even if an image shape exists.
  if (events_ != nullptr && events_->playUsesImageShape() && imageShape_ != nullptr) return imageShape_.get();
  return baseShape_.get();
}

// Builds a fresh shape and swaps it in only once every step has succeeded. On any failure, the
// previous imageShape_ stays as it was.
bool CPlayer::PlayedShapes::rebuildImageShape(const TChannel& channel, int16_t scale, uint32_t key) {
  if (player_.baseShape_ == nullptr) return false;
  std::unique_ptr<CPenShapeObj> shape(new (std::nothrow) CPenShapeObj());
  if (shape == nullptr) return false;
  // The base shape gives the profile, nib and flag; it is valid once a falloff record was played.
  if (player_.baseShape_->IsValid()) shape->Assign(*player_.baseShape_);
  if (!shape->SetImageCopy(channel, false)) return false;
  shape->SetScale(scale);
  shape->SetSerialId(key);
  player_.imageShape_ = std::move(shape);
  return true;
}

// All three checks must hold: the shape exists, it is valid, and it is a bitmap nib.
bool CPlayer::PlayedShapes::imageShapeValid() const {
  return player_.imageShape_ != nullptr && player_.imageShape_->IsValid() && player_.imageShape_->IsBitmapNib();
}

// Linear search per row, so adding m rows to n existing ones costs about n*m comparisons. A
// replaced row keeps its position in the list.
void CPlayer::AddFilterRows(std::span<const SFilterReplayRow> rows) {
  for (const SFilterReplayRow& row : rows) {
    auto same = [&](const SFilterReplayRow& r) { return r.cls == row.cls && r.id == row.id; };
    auto it = std::find_if(filterRows_.begin(), filterRows_.end(), same);
    if (it != filterRows_.end())
      *it = row;
    else
      filterRows_.push_back(row);
  }
}

void CPlayer::warn(std::string_view text) const {
  // In the viewer or render mode the warning is dropped silently, but the caller's failure result
  // is still returned.
  if (host_ != nullptr && host_->QuietMode()) return;
  ShowWarning(text);
}

// ---------------------------------------------------------------------------------------------
// Starting

uint8_t CPlayer::startPlay(const std::string& path) {
  // Without an event manager there is no stream to load into.
  if (events_ == nullptr) return kStartPlayError;
  CPaperEventFileDocument document(paper_);
  const uint8_t loaded = LoadEventFile(path, document);
  // Only this one loader code counts as a version error.
  if (loaded == kEventFileVersionError) return kStartPlayVersionError;
  if (loaded != 0) return kStartPlayFileError;
  return startLoaded();
}

uint8_t CPlayer::startLoaded() {
  // Fails as a file error when the document holds no stream, which covers a startPlay whose load
  // left nothing behind.
  if (events_ == nullptr || !events_->hasStream()) return kStartPlayFileError;
  if (!createObjects()) return kStartPlayError;
  // Recordings are treated as version 200 until an application-state record is played. Every
  // version-dependent choice in the rows and filters reads appVersion_.
  appVersion_ = kVersionBeforeAppState;
  strokeEngine_ = 4;
  activeLayerPlayed = false;
  // Playback reads from the start of the stream with no steps counted, and the first step begins
  // at offset 0.
  events_->readPos = events_->playStepStart = events_->playStepCount = 0;
  events_->runFlags = events_->strokeFlags = 0;
  events_->pointCount = events_->pointsDrawn = 0;
  events_->snapshotValid[0] = events_->snapshotValid[1] = events_->snapshotValid[2] = 0;
  events_->clearDictionaries();

  bool isProtected = false;
  // The query walk also checks that every packet can be stepped over. A stream that fails here is
  // rejected before anything plays.
  if (!setProtected(FlagWalkMode::kQuery, &isProtected)) {
    warn(kBadPacketText);
    freeObjects();
    return kStartPlayPacketError;
  }
  // A protected stream is refused only in render mode; otherwise it plays with the protection
  // recorded on both the stream and the document.
  if (isProtected && host_ != nullptr && host_->RenderMode()) {
    freeObjects();
    return kStartPlayProtected;
  }
  events_->protectedStream = isProtected ? 1 : 0;
  paper_.protectedDocument = isProtected ? 1 : 0;

  // The first packet after the leading state and information packets must make the document.
  SPacketHeader first{};
  bool found = false;
  // The walk stops at the first packet that is neither a state nor an information packet.
  // Returning true skips a packet, and returning false ends the walk.
  events_->walkPackets(0, events_->writePos(), [&](const SPacketFrame& frame) {
    if (frame.header.cls == kPcState || frame.header.cls == kPcInfo) return true;
    first = frame.header;
    found = true;
    return false;
  });
  const bool makesDocument =
      found && first.cls == kPcPaper && (first.code == kPaperNewDocumentOld || first.code == kPaperNewDocument);
  // The state is set before the check, because readStepPackets plays nothing unless the state is
  // kEventPlaying.
  events_->state = kEventPlaying;
  if (!makesDocument) {
    DebugOutF("player: the stream does not begin with a new document (first command %u, %u)\n", first.cls,
              first.code);
    return kStartPlayError;
  }
  SPacketHeader header{};
  // Plays the document-making packet, with any state and information packets before it, as step
  // one and closes that step in the checkpoint ring.
  if (stepResult(header) != kPlayStepPlayed || !checkpoint()) return kStartPlayError;
  // This flag lets stopPlay cut the stream at the read position. It is not set when playback never
  // got past the first step.
  events_->runFlags |= kRunAfterFirstStep;
  return kStartPlayStarted;
}

// ---------------------------------------------------------------------------------------------
// Packets and steps

bool CPlayer::dispatchPacket(SPacketHeader& header) {
  // The header stays (0, 0) when the two header bytes cannot be read.
  header = SPacketHeader{0, 0};
  CEventMngr& m = *events_;
  const uint32_t pos = static_cast<uint32_t>(m.readPos);
  uint8_t raw[2] = {0, 0};
  if (m.readAt(pos, raw, 2) != 2) return false;
  header = SPacketHeader{raw[0], raw[1]};
  const uint8_t cls = header.cls;

  // The stroke's step is closed before the new packet plays, so a command that follows a stroke
  // starts a step of its own.
  if (isStrokeOpen()) {
    // Anything but state, information and points finishes the stroke, which closes its step.
    if (cls != kPcState && cls != kPcInfo && !IsPointsClass(cls)) {
      if (!finishStroke() || !checkpoint()) return false;
    }
  } else if (IsPointsClass(cls)) {
    // Points without a start open a stroke on the active layer with the engine in force.
    openStroke(strokeEngine_, paper_.GetActiveLayerIndex(), false);
  }

  SPacketFrame frame;
  // The frame is read up to the write position, so a packet that runs past the recorded data fails
  // here.
  if (!m.readPacketFrame(pos, m.writePos(), frame)) {
    DebugOutF("player: the packet (%u, %u) at 0x%x cannot be read\n", cls, header.code, pos);
    return false;
  }
  // Releases the large payload on every return from here on, including the failures, so a large
  // packet's bytes are not held past its play.
  struct ReleaseAfter {
    CPlayPayload& payload;
    ~ReleaseAfter() { payload.ReleaseLarge(); }
  } releaseAfter{payload_};
  if (!payload_.Load(m, frame)) return false;
  // The read position moves past the packet before its handler runs, so a checkpoint inside the
  // handler closes the step after this packet.
  m.readPos = static_cast<int32_t>(frame.next());
  m.stepTime = timeGetTime();

  if (IsFilterClass(cls)) return playFilter(frame, payload_);
  const SPlayRow* row = PlayTable().Find(cls, header.code);
  if (row == nullptr) {
    DebugOutF("player: no handler for the packet (%u, %u)\n", cls, header.code);
    return false;
  }
  uint8_t bits = 0;
  TStroke& stroke = *stroke_;
  // The handler gets the recording's version and the bits byte, which it may set to ask for
  // refreshes.
  SPlayCall call{this, paper_, paper_.GetFlowImage(), stroke, m, frame, payload_, appVersion_, bits};
  if (!row->play(call)) {
    DebugOutF("player: %s failed (packet %u, %u at 0x%x)\n", row->name, cls, header.code, pos);
    return false;
  }
  // The refresh bits accumulate over every packet of a step; playStep and continueStroke clear
  // them at the start of each step.
  m.afterStep = static_cast<uint8_t>(m.afterStep | bits | row->afterStep);
  return true;
}

bool CPlayer::readStepPackets(SPacketHeader& header) {
  // Refuses to read once playback has stopped or before createObjects has made the stroke.
  if (events_ == nullptr || !events_->hasStream() || events_->state != kEventPlaying || stroke_ == nullptr)
    return false;
  // State and information packets never form a step alone. For example, state, info and then a
  // paper command means three dispatches, and header ends up holding the paper command.
  do {
    if (!dispatchPacket(header)) return false;
  } while (header.cls == kPcState || header.cls == kPcInfo);
  return true;
}

uint8_t CPlayer::stepResult(SPacketHeader& header) {
  if (!readStepPackets(header)) return kPlayStepError;
  // The end-marker flag is consumed here, so the end is reported exactly once.
  if (events_->runFlags & kRunEndMarkerPlayed) {
    events_->runFlags &= static_cast<uint8_t>(~kRunEndMarkerPlayed);
    return kPlayStepEnded;
  }
  return kPlayStepPlayed;
}

uint8_t CPlayer::playStep() {
  if (events_ == nullptr || events_->state != kEventPlaying || stroke_ == nullptr) return kPlayStepError;
  // A paused player reads nothing; the window keeps calling and gets kPlayStepPaused.
  if (isPaused()) return kPlayStepPaused;
  CEventMngr& m = *events_;
  // An open stroke advances one buffered point, or one packet, per call.
  if (isStrokeOpen()) {
    m.afterStep = 0;
    const uint8_t r = continueStroke();
    if (r == kPlayStepEnded) m.state = kEventFinished;
    return r;
  }
  // With no stroke open these bits must be clear, so a stale kRunInStroke cannot make drawPoints
  // extend a stroke that never began.
  m.runFlags &= static_cast<uint8_t>(~(kRunInStroke | kRunStrokeOpen));
  m.afterStep = 0;
  SPacketHeader header{};
  uint8_t r = kPlayStepPlayed;
  for (;;) {
    r = stepResult(header);
    // The loop continues only while a stroke is open after a played packet.
    if (r != kPlayStepPlayed || !isStrokeOpen()) break;
    // In point-by-point mode the step returns with the stroke open, and later calls draw its
    // points one at a time. Otherwise, reading continues until the stroke is finished.
    if (IsPointsClass(header.cls)) {
      if (m.strokeFlags & kStrokePointByPoint) break;
    } else if (!IsStrokeStartClass(header.cls)) {
      r = kPlayStepError;
      break;
    }
  }
  m.lastPacket = header;
  // A step that leaves a stroke open is not closed here. dispatchPacket or continueStroke closes
  // it when the stroke finishes.
  if (r != kPlayStepError && !isStrokeOpen() && !checkpoint()) r = kPlayStepError;
  if (r == kPlayStepEnded) m.state = kEventFinished;
  return r;
}

uint8_t CPlayer::continueStroke() {
  CEventMngr& m = *events_;
  // Draws one point per call. For example, with pointCount 8 and pointsDrawn 5, this draws point 5
  // and leaves 6.
  if (m.pointsDrawn < m.pointCount) {
    if (drawPoints(m.pointsDrawn, 1) < 0) return kPlayStepError;
    // The stroke finishes once the buffer is drained and its last points packet has been read;
    // otherwise it waits for more points.
    if (m.pointsDrawn >= m.pointCount && (m.strokeFlags & kStrokeLastPacketRead)) {
      if (!finishStroke() || !checkpoint()) return kPlayStepError;
    }
    return kPlayStepPlayed;
  }
  SPacketHeader header{};
  if (!dispatchPacket(header)) return kPlayStepError;
  m.lastPacket = header;
  // This path does not pass through stepResult, so the end-marker flag is cleared here, and the
  // final step is closed before the end is reported.
  if (header.cls == kPcPaper && header.code == kPaperEndMarker) {
    m.runFlags &= static_cast<uint8_t>(~kRunEndMarkerPlayed);
    if (!checkpoint()) return kPlayStepError;
    m.state = kEventFinished;
    return kPlayStepEnded;
  }
  // A stroke finished by its last points packet, or a command that followed it, closes a step.
  if (!isStrokeOpen() && header.cls != kPcState && header.cls != kPcInfo && !checkpoint()) return kPlayStepError;
  return kPlayStepPlayed;
}

uint8_t CPlayer::completeStroke() {
  // With no stroke open there is nothing to complete, and the result is kPlayStepPlayed.
  if (events_ == nullptr || !isStrokeOpen()) return kPlayStepPlayed;
  uint8_t r = kPlayStepPlayed;
  // Each pass draws one point or plays one packet. The result of the last pass is returned, which
  // is kPlayStepEnded when the end marker came first.
  while (isStrokeOpen()) {
    r = continueStroke();
    if (r == kPlayStepError) return r;
    if (r == kPlayStepEnded) break;
  }
  return r;
}

bool CPlayer::checkpoint() {
  CEventMngr& m = *events_;
  const int32_t start = m.playStepStart;
  // The step's start offset goes into the ring. The first checkpoint uses Put and then
  // ClearForward; later ones use Push. For example, a first step over bytes 0 to 40 stores 0, and
  // the next step then starts at 40.
  const bool ok = m.playStepCount == 0 ? m.ring().Put(start) : m.ring().Push(start);
  if (!ok) return false;
  if (m.playStepCount == 0) m.ring().ClearForward();
  ++m.playStepCount;
  // The next step starts where reading stopped, so consecutive steps share their boundaries.
  m.playStepStart = m.readPos;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Strokes

void CPlayer::openStroke(int32_t engine, int32_t layer, bool interpolationOff) {
  CEventMngr& m = *events_;
  strokeEngine_ = engine;
  // The stroke is open but not yet begun; the first drawn point begins it.
  m.runFlags = static_cast<uint8_t>((m.runFlags | kRunStrokeOpen) & ~kRunInStroke);
  // The point-by-point mode is taken at open time. Toggling it mid-stroke affects only the next
  // stroke.
  m.strokeFlags = static_cast<uint8_t>((m.runFlags & kRunPointByPoint) ? kStrokePointByPoint : 0);
  m.pointCount = m.pointsDrawn = 0;
  stroke_->SetLayerIndex(layer);
  // finishStroke undoes these settings only when kStrokeInterpolationZero is set, so the flag must
  // stay set while they are in effect.
  if (interpolationOff) {
    m.strokeFlags |= kStrokeInterpolationZero;
    stroke_->SetRawPoints(true);
    stroke_->SetShapeStroke(true);
    if (CStrokeMngr* manager = paper_.StrokeMngr()) manager->SetInterpolateMode(0);
  }
}

int32_t CPlayer::drawPoints(int32_t first, int32_t n) {
  CEventMngr& m = *events_;
  TFlowImage* flow = paper_.GetFlowImage();
  // Without a draw window, the target handle is 0.
  const WindowHandle target = paper_.GetDrawWindow() != nullptr ? paper_.GetDrawWindow()->Handle() : 0;
  int32_t drawn = 0;
  // The range is capped three ways: by n, by the buffered count and by kMaxPointsPerPacket. For
  // example, first 5, n 1 and pointCount 8 draws index 5 only.
  for (int32_t i = first; i < first + n && i < m.pointCount && i < kMaxPointsPerPacket; ++i) {
    const CEventMngr::SBufferedPoint& p = m.pointBuffer[i];
    // Once the stroke has begun, each later point extends it through the same engine that began
    // it.
    if (m.runFlags & kRunInStroke) {
      // The view answer of an added point is not a failure: a point off the canvas repaints
      // nothing.
      if (strokeEngine_ == 4)
        paper_.StrokeToMngr(flow, *stroke_, false, target, p.x, p.y, p.pressure);
      else
        paper_.StrokeTo(flow, *stroke_, false, target, p.x, p.y, p.pressure);
    } else {
      bool begun = false;
      // Engine 4 runs through the stroke manager under document engine 2. The other engines use
      // document engine 1 and begin directly or plainly by version. For example, engine 2 begins
      // plainly at version 230 but directly at 222.
      if (strokeEngine_ == 4) {
        begun =
            paper_.SelectStrokeEngine(2) && paper_.BeginStrokeMngr(flow, *stroke_, false, p.x, p.y, p.pressure);
      } else {
        paper_.SelectStrokeEngine(1);
        begun = BeginsStrokeDirect(strokeEngine_, appVersion_)
                    ? paper_.BeginStrokeDirect(flow, *stroke_, false, p.x, p.y, p.pressure)
                    : paper_.BeginStroke(flow, *stroke_, false, p.x, p.y, p.pressure);
      }
      // A stroke that cannot begin fails before any point is counted.
      if (!begun) {
        DebugOutF("player: a stroke of engine %d could not begin\n", strokeEngine_);
        return -1;
      }
      m.runFlags |= kRunInStroke;
    }
    // pointsDrawn advances with each point drawn, which is what continueStroke and the loop bounds
    // use to track progress.
    ++drawn;
    ++m.pointsDrawn;
  }
  return drawn;
}

bool CPlayer::finishStroke() {
  CEventMngr& m = *events_;
  // The buffer is emptied even if ending the stroke fails.
  m.pointCount = 0;
  m.pointsDrawn = 0;
  if (m.strokeFlags & kStrokeInterpolationZero) {
    stroke_->SetRawPoints(false);
    stroke_->SetShapeStroke(false);
    if (CStrokeMngr* manager = paper_.StrokeMngr()) manager->SetInterpolateMode(1);
  }
  // Read before the flags are cleared below.
  const bool began = (m.runFlags & kRunInStroke) != 0;
  m.runFlags &= static_cast<uint8_t>(~(kRunInStroke | kRunStrokeOpen));
  m.strokeFlags &=
      static_cast<uint8_t>(~(kStrokePointByPoint | kStrokeLastPacketRead | kStrokeInterpolationZero));
  if (!began) return true;  // a start without points painted nothing
  TFlowImage* flow = paper_.GetFlowImage();
  const WindowHandle target = paper_.GetDrawWindow() != nullptr ? paper_.GetDrawWindow()->Handle() : 0;
  SRectWH rect{};
  // The layer is read before the stroke is ended, because ending the stroke may change what the
  // manager reports.
  const int32_t layer = strokeEngine_ == 4 && paper_.StrokeMngr() != nullptr ? paper_.StrokeMngr()->GetLayer()
                                                                             : paper_.GetStrokeLayer(*stroke_);
  const bool ok = strokeEngine_ == 4 ? paper_.EndStrokeMngr(flow, *stroke_, false, rect, target)
                                     : paper_.EndStroke(flow, *stroke_, false, rect, target);
  // Thumbnails are refreshed only for a non-empty rectangle. The End result is still returned
  // whether or not the rectangle was empty.
  if (rect.width > 0 && rect.height > 0)
    paper_.UpdateThumbnails(false, layer, rect.left, rect.top, rect.width, rect.height);
  // 0x02 is kAfterNavigator.
  m.afterStep |= 0x02;
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Filters

bool CPlayer::playFilter(const SPacketFrame& frame, const CPlayPayload& payload) {
  const uint8_t cls = frame.header.cls;
  const uint8_t id = frame.header.code;
  const SFilterReplayRow* row = nullptr;
  // The last matching row is kept. AddFilterRows keeps the pairs unique, so at most one matches.
  for (const SFilterReplayRow& r : filterRows_)
    if (r.cls == cls && r.id == id) row = &r;
  if (row == nullptr) {
    DebugOutF("player: no replay routine for the filter packet (%u, %u)\n", cls, id);
    return false;
  }
  int16_t layer = 0;
  int16_t value = 0;
  // Every filter packet begins with an int16 layer at byte 0 and an int16 value at byte 2. An
  // invalid layer fails the packet before anything is replayed.
  if (!payload.Get(0, layer) || !payload.Get(2, value) || !paper_.IsValidLayerIndex(layer)) return false;
  const CLayerData* data = paper_.GetLayer(layer);
  const int32_t protect = PassesFilterAlphaProtect(appVersion_) && data->alphaProtect != 0 ? 1 : 0;
  SFilterReplayCall call{paper_,
                         paper_.GetFlowImage(),
                         layer,
                         cls,
                         id,
                         value,
                         {0, 0, 0, 0, 0, 0},
                         0,
                         0,
                         nullptr,
                         {},
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr};
  // These locals outlive the replay call, which holds pointers to them.
  SFilterBlock block{};
  CColorSlotGroup gradient(16);
  SGradOption options{};
  std::unique_ptr<TMTC> madeFloor, madeWall;
  // Every filter replay gets the version's keep-alpha value (the older motion blur reads it too).
  call.alphaProtect = protect;
  switch (cls) {
    case kPcFilter0: break;
    case kPcFilter2:
    case kPcFilter4:
    case kPcFilter6:
      // For example, class 34 (kPcFilter4) reads four int32 parameters at bytes 4, 8, 12 and 16.
      call.paramCount = cls == kPcFilter2 ? 2 : cls == kPcFilter4 ? 4 : 6;
      for (int32_t i = 0; i < call.paramCount; ++i)
        if (!payload.Get(4 + 4 * static_cast<uint32_t>(i), call.params[i])) return false;
      break;
    case kPcFilterBlock: {
      if (!payload.GetBytes(0, &block, sizeof block)) return false;
      // n is the data that follows the block, and it must equal the length the block records.
      const uint32_t n = payload.size() - static_cast<uint32_t>(sizeof block);
      if (block.dataLength.get() != n) return false;
      call.block = &block;
      call.data = std::span<const uint8_t>(payload.data() + sizeof block, n);
      // For example, three light records require an item size of 56 and n = 168.
      if (id == 39) {
        // The older lighting: count light records of 56 bytes each.
        if (block.itemSize.get() != 56 || block.count.get() < 1 || n != 56u * block.count.get()) return false;
      } else if (id == 74) {
        // These ids take one record of a fixed size.
        if (n != 56) return false;
      } else if (id == 51) {
        if (n != 108) return false;
      } else if (id == 54) {
        // A single item that fills all of the data.
        if (block.count.get() != 1 || block.itemSize.get() != n || n == 0) return false;
        FixedMemoryStream stream(call.data.data(), n);
        // A gradient that cannot be read or normalized fails the packet.
        if (ReadGradientRecordSafe(stream, gradient, options) != 0 || !gradient.Normalize()) return false;
        call.gradient = &gradient;
        call.gradientOptions = &options;
      } else if (id == kFilterFloor) {
        if (n != kFloorItemSize || block.itemSize.get() != kFloorItemSize) return false;
        // The textures from image files travel as state packets 128 (ceiling) and 129 (floor);
        // which ones came from files say bits 0 and 1 of bytes 42 (in use) and 43 (from a file)
        // of the 63 values (the block's texture fields hold resolutions). A texture from the
        // layer, or a file texture missing from the recording, is made by the replay from the
        // layer's part under the selection, as the command made it.
        const uint8_t* values = call.data.data();
        // A texture counts as from a file only when its bit is set in both bytes. For example,
        // values 3 and 2 give 3&2 = 2, so only the floor is from a file.
        const bool ceilingFromFile = (values[42] & values[43] & 1) != 0;
        const bool floorFromFile = (values[42] & values[43] & 2) != 0;
        // A missing file texture gives a warning, but the replay still runs and makes the texture
        // from the layer.
        if ((ceilingFromFile && !events_->floorTexture) || (floorFromFile && !events_->wallTexture)) {
          char text[160];
          std::snprintf(text, sizeof text, "再生に必要な画像オブジェクトが不足しています! (%d, %d)", 38, 40);
          warn(text);
        }
        call.floorTexture = ceilingFromFile ? events_->floorTexture.get() : nullptr;
        call.wallTexture = floorFromFile ? events_->wallTexture.get() : nullptr;
        // For the older floor, both pointers are always filled: a missing texture is replaced by a
        // full copy of the layer's stored pixels.
        if (values[45] == 0) {
          // The older floor reads its textures as given, a copy of the layer's pixels standing in
          // for a missing one.
          auto layerCopy = [&]() -> std::unique_ptr<TMTC> {
            // A copy that cannot be made leaves its pointer null for the replay.
            auto image = std::make_unique<TMTC>(data->StoreWidth(), data->StoreHeight());
            if (!image->IsValid()) return nullptr;
            TPoint dest{0, 0};
            SRectWH source{0, 0, data->StoreWidth(), data->StoreHeight()};
            if (!data->Store()->CopyToImage(*image, dest, source, 255, false)) return nullptr;
            return image;
          };
          if (!events_->floorTexture) madeFloor = layerCopy();
          if (!events_->wallTexture) madeWall = layerCopy();
          call.floorTexture = events_->floorTexture ? events_->floorTexture.get() : madeFloor.get();
          call.wallTexture = events_->wallTexture ? events_->wallTexture.get() : madeWall.get();
        }
      }
      break;
    }
    default: return false;
  }
  // The layer is loaded into the working copy before the replay runs, as SFilterReplayCall
  // expects.
  paper_.SyncFlowImage(paper_.GetFlowImage(), layer, false);
  const bool ok = row->replay(call);
  // The kept textures are dropped after every floor replay, whether it succeeded or failed, so
  // they never carry over to a later floor packet.
  if (id == kFilterFloor && cls == kPcFilterBlock) {
    events_->floorTexture.reset();
    events_->wallTexture.reset();
  }
  if (!ok) {
    DebugOutF("player: the filter %s failed (packet %u, %u)\n", row->name, cls, id);
    return false;
  }
  // 0x03 is kAfterLayers together with kAfterNavigator.
  events_->afterStep |= 0x03;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Pause, point by point, flag walk, application state, pen display, file extension

bool CPlayer::isPaused() const {
  // Pausing counts only while playing; a paused flag left in runFlags after play reports false.
  return events_ != nullptr && events_->state == kEventPlaying && (events_->runFlags & kRunPaused) != 0;
}

void CPlayer::setPaused(bool on) {
  if (events_ == nullptr) return;
  if (on)
    events_->runFlags |= kRunPaused;
  else
    events_->runFlags &= static_cast<uint8_t>(~kRunPaused);
}

void CPlayer::setPointByPoint(bool on) {
  // Takes effect at the next openStroke, which reads the bit.
  if (events_ == nullptr) return;
  if (on)
    events_->runFlags |= kRunPointByPoint;
  else
    events_->runFlags &= static_cast<uint8_t>(~kRunPointByPoint);
}

bool CPlayer::setFlagBits(FlagWalkMode mode, uint16_t mask, bool* answer) {
  // An empty stream fails before any walk.
  if (events_ == nullptr || events_->writePos() == 0) return false;
  CEventMngr& m = *events_;
  // The answer is false in advance, so a failed walk leaves it false.
  if (mode == FlagWalkMode::kQuery && answer != nullptr) *answer = false;
  bool found = false;
  const SPacketWalkResult walk = m.walkPackets(0, m.writePos(), [&](const SPacketFrame& frame) {
    // Packets other than the flag word are stepped over unchanged.
    if (frame.header.cls != kPcState || frame.header.code != kStFlagWord) return true;
    uint8_t bytes[2];
    if (m.readAt(frame.payloadPos, bytes, 2) != 2) return false;
    uint16_t word = LoadU16(bytes);
    switch (mode) {
      case FlagWalkMode::kQuery:
        // A query only reads, so a stream with several flag words answers true if any one holds a
        // mask bit.
        if (word & mask) found = true;
        return true;
      case FlagWalkMode::kSet: word = static_cast<uint16_t>(word | mask); break;
      case FlagWalkMode::kClear: word = static_cast<uint16_t>(word & ~mask); break;
    }
    // Written back in place. For example, clearing mask 0x0004 from 0x0005 leaves 0x0001.
    StoreU16(bytes, word);
    return m.writeAt(frame.payloadPos, bytes, 2) == 2;
  });
  if (!walk.ok) {
    char text[200];
    std::snprintf(text, sizeof text, "unknown packet at 0x%x(0x%x,0x%x)\rlast code at 0x%x(0x%x,0x%x)",
                  walk.failPos + 2, walk.failHeader.cls, walk.failHeader.code, walk.failPos, walk.lastHeader.cls,
                  walk.lastHeader.code);
    warn(text);
    return false;
  }
  if (mode == FlagWalkMode::kQuery && answer != nullptr) *answer = found;
  return true;
}

bool CPlayer::readAppStat(const SPacketFrame& frame) {
  CEventMngr& m = *events_;
  SAppStateRecord record{};
  // The frame length must equal the record size exactly; a shorter or longer record fails.
  if (frame.length != static_cast<int32_t>(sizeof record) ||
      m.readAt(frame.payloadPos, &record, sizeof record) != sizeof record)
    return false;
  // The record is stored and its snapshot marked valid even when the version check below rejects
  // it.
  m.records.app = record;
  m.setSnapshotValid(kStAppState, true);
  if (record.extFlagsVersion.get() != 0) {
    warn(kAppStateVersionText);
    return false;
  }
  // For example, major 2 and minor 6 give 206. At that exact value, PlaysFlagWordAlpha and
  // PassesFilterAlphaProtect are both false.
  appVersion_ = int32_t{record.major.get()} * 100 + record.minor.get();
  return true;
}

void CPlayer::showPlaybackPen() {
  // Needs a host and the player's objects; before createObjects or after freeObjects, nothing is
  // shown.
  if (host_ == nullptr || renderer_ == nullptr || stroke_ == nullptr) return;
  SPlaybackPen pen;
  renderer_->GetGradeMap(pen.gradeMap);
  pen.shape = PlayShape();
  pen.useTone = stroke_->GetUseTone();
  pen.useGradation = stroke_->GetUseGradation();
  if (const CStrokeMngr* manager = paper_.StrokeMngr()) manager->GetStrokeParams(pen.strokeParams);
  renderer_->GetPenParams(pen.penParams);
  host_->ShowPlaybackPen(pen);
}

uint8_t CPlayer::getFileExt(uint8_t version, std::string& extension) {
  // For example, 32 gives ".te4", 15 gives ".tes" and 16 gives ".te3". The version byte is
  // returned unchanged.
  extension = version >= 32 ? ".te4" : version < 16 ? ".tes" : ".te3";
  return version;
}

// ---------------------------------------------------------------------------------------------
// Stopping

bool CPlayer::stopPlay(bool finished) {
  if (events_ == nullptr) return false;
  CEventMngr& m = *events_;
  // A finished stop on an idle stream is treated as finished.
  if (finished && m.state == kEventIdle) m.state = kEventFinished;
  if (m.state != kEventPlaying && m.state != kEventFinished) return false;
  // The open stroke is drained first, so its points are painted and its step is closed before the
  // stream is cut.
  if (isStrokeOpen() && stroke_ != nullptr) completeStroke();
  if (m.runFlags & kRunAfterFirstStep) {
    const uint32_t end = static_cast<uint32_t>(m.readPos);
    // Recording resumes right after the played part, and anything beyond the read position is
    // discarded.
    m.setWritePosition(end, static_cast<int32_t>(end), m.playStepCount);
  }
  // Only a stop in mid-play trims the blocks.
  if (m.state == kEventPlaying) m.trimBlocks();
  m.snapshotValid[0] = m.snapshotValid[1] = m.snapshotValid[2] = 0;
  m.runFlags = m.strokeFlags = 0;
  m.clearDictionaries();
  freeObjects();
  // A finished stream returns the result of removeEventFin; otherwise the stream records again.
  if (m.state == kEventFinished) return m.removeEventFin();
  m.state = kEventRecording;
  return true;
}

}  // namespace tf
