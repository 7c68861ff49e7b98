// COlderPlayback: a recording of the program's first version (.wpe) playing in a document window.
#pragma once
// The window opens the stream (TDrawWindow::OpenOlderEventFile) and the main window's ticks call
// TDrawWindow::StepOlderPlayback, which plays one event or one stroke point through PlayOldEvents.
// Only the end code ends a playback as finished; any other refusal of the player is an error:
// the user sees its text as a warning, and the viewer and render modes end with the bad-file
// result.
#include <array>
#include <cstdint>
#include <string>

#include "events/OldEventPacket.h"

namespace tf {

class COlderPlayback {
 public:
  TEventPacket packets;
  std::string path;
  bool sealed = false;
  uint32_t startTime = 0;
  uint32_t lastStepTime = 0;
  // Events played (a stroke counts once, at its start), and per event kind.
  int32_t stepCount = 0;
  std::array<int32_t, 256> kindCounts{};
  uint32_t lastColour = 0;
  bool colourShown = false;
  // How the playback ended: 0 still playing, 1 finished, 2 stopped by the user, 3 an error.
  uint8_t ended = 0;
  uint16_t lastCode = 0;
};

// Pause between two steps of an older stream while eventWait is above 0 (milliseconds).
inline constexpr uint32_t kOlderStepWait = 8;

}  // namespace tf
