// A first-version recording played in a headless window a step at a time, as the document window
// plays it on its ticks, for the tests that step windows in turn beside other documents.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "events/OldEventPacket.h"
#include "paint/Stroke.h"
#include "paper/Paper.h"
#include "raster/MyStream.h"
#include "playback/HeadlessPlaybackWindow.h"
#include "playback/OldPlayer.h"

namespace tf::test {

class FirstVersionPlay {
 public:
  // The window made ready as the document window does before such a recording plays (its
  // recording stopped, the oldest engine) and the recording taken in; the window paints with the
  // stroke.
  FirstVersionPlay(HeadlessPlaybackWindow& window, TStroke& stroke, const std::vector<uint8_t>& bytes)
      : window_(window), stroke_(stroke) {
    window_.stroke = &stroke_;
    if (CEventMngr* events = window_.Paper().EventMngr(); events != nullptr) events->resetStream();
    UseStrokeEngine0(window_.Paper());
    TMyMemory m(64);
    m.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    m.RewindRead();
    bool sealed = false;
    ok_ = packets_.Validate(m, sealed);
  }

  // False when the recording did not validate, or its playback stopped before its end code.
  bool Ok() const { return ok_; }
  bool Playing() const { return playing_; }
  bool InStroke() const { return packets_.InStroke(); }
  // The code of the last event played.
  uint16_t Code() const { return code_; }

  // One step; false once the playback ended, which is then handled as the window handles it.
  bool Step() {
    if (!playing_) return false;
    if (!PlayOldEvents(window_.Paper(), &window_.Flow(), packets_, code_, layersChanged_, 0, stroke_,
                       [this] { return "無題" + std::to_string(++untitled_); })) {
      playing_ = false;
      ok_ = code_ == kOldEndCode;
      packets_.DropEndCode();
      window_.Paper().ResetStrokeEngines();
    }
    return playing_;
  }
  void ToEnd() {
    while (Step()) {
    }
  }

 private:
  HeadlessPlaybackWindow& window_;
  TStroke& stroke_;
  TEventPacket packets_;
  uint16_t code_ = 0;
  int32_t layersChanged_ = 0;
  int32_t untitled_ = 0;
  bool ok_ = false;
  bool playing_ = true;
};

}  // namespace tf::test
