// The older filter generations' runners and the greyscale command.
#include "filters/OlderFilterRunners.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "document/LayerData.h"
#include "document/UndoData.h"
#include "events/EventStream.h"
#include "filters/FilterCore.h"
#include "filters/FiltersV1.h"
#include "paper/DocumentWindow.h"
#include "paper/FlowImage.h"
#include "paper/Paper.h"
#include "platform/Host.h"
#include "raster/BlockVMTC.h"

namespace tf {

namespace {

// The whole store back from the backup and the working copy reloaded (a failed run leaves the
// document as it found it).
void PutBack(TPaper& paper, TFlowImage* flow, int32_t index, CLayerData& layer, const CBlockVMTC& backup) {
  // Restores every pixel of the store, not just the filtered area, so a filter that stopped
  // partway leaves no half-written tiles. The flow image, when there is one, is committed
  // afterwards so that it follows the restored pixels.
  layer.Store()->CopyAllFrom(backup);
  if (flow != nullptr) paper.CommitFlowImage(flow, index, false);
}

// Algo(backup, layer, mask) -> bool; Record(events, layer, mask index) -> bool.
template <class Algo, class Record>
bool RunOlder(TPaper& paper, TFlowImage* flow, int32_t index, BackupRef& backup, bool record, bool compact,
              Algo&& algo, Record&& write) {
  // A bad index or a layer with no pixel store ends the run before any backup is touched, so a
  // caller's backup is left as it was.
  CLayerData* layer = paper.IsValidLayerIndex(index) ? paper.GetLayer(index) : nullptr;
  if (layer == nullptr || layer->Store() == nullptr) return false;
  // A non-null backup comes from the caller and is used as it stands. Only a null one is filled
  // here, and made remembers that so the guard below frees it.
  const bool made = backup == nullptr;
  if (made && !BackupLayerBlock(backup, *layer)) return false;
  // A backup the runner made and still holds is freed on every way out.
  struct SOwned {
    BackupRef& ref;
    bool made;
    // After an accepted undo push, the release below has already emptied the pointer, so this
    // reset frees nothing. On every other way out, a runner-made backup is freed here.
    ~SOwned() {
      if (made) ref.reset();
    }
  } owned{backup, made};
  {
    // The wait cursor lives only for the filter and the refresh. Recording and the undo push
    // happen after this block has closed it.
    WaitCursor cursor;
    bool ok = false;
    // The filter reads the untouched backup as its source and writes into the layer. A throw
    // restores the layer and rethrows, and SOwned still frees a runner-made backup while the stack
    // unwinds.
    try {
      ok = algo(*backup, *layer, paper.GetActiveMask());
    } catch (...) {
      PutBack(paper, flow, index, *layer, *backup);
      throw;
    }
    // A false result is handled like a throw without the rethrow: the layer is restored, no event
    // is written and no undo is pushed.
    if (!ok) {
      PutBack(paper, flow, index, *layer, *backup);
      return false;
    }
    // Compaction runs only after a successful filter, and only for callers that pass compact true.
    if (compact) layer->Store()->Compact();
    RefreshAfterFilter(flow, paper, index);
  }
  // Without record, nothing is written and no undo is pushed. A runner-made backup is then dropped
  // by SOwned, while a caller's backup stays with the caller.
  if (record) {
    TPaper::CommandScope scope(paper, true);
    // The event needs an event manager; without one, only the undo is pushed. Layer and mask
    // indices are narrowed to int16_t, and the result of write is not checked.
    if (CEventMngr* events = paper.EventMngr())
      write(*events, static_cast<int16_t>(index), static_cast<int16_t>(paper.GetActiveMaskIndex()));
    // Only an accepted push releases the backup, so this BackupRef (the caller's or the runner's
    // own) no longer frees it. If the push is refused, the backup is still owned here.
    if (paper.PushUndo(backup.get(), kUndoFilter, index, layer->id, 0, 0)) (void)backup.release();
  }
  return true;
}

// Event writer for filters without parameters: it stores the id plus the layer and mask indices.
auto NoRecord(uint8_t id) {
  return [id](CEventMngr& e, int16_t layer, int16_t mask) { return e.writeFilter0(id, layer, mask); };
}
// Parameters are captured by value, so the writer still holds them when RunOlder calls it after
// the filter. They are stored in argument order; for example, Record4(19, 0, hue, saturation,
// lightness) stores {0, hue, saturation, lightness}.
auto Record2(uint8_t id, int32_t a, int32_t b) {
  return [=](CEventMngr& e, int16_t layer, int16_t mask) {
    const int32_t p[2] = {a, b};
    return e.writeFilter2(id, layer, mask, p);
  };
}
auto Record4(uint8_t id, int32_t a, int32_t b, int32_t c, int32_t d) {
  return [=](CEventMngr& e, int16_t layer, int16_t mask) {
    const int32_t p[4] = {a, b, c, d};
    return e.writeFilter4(id, layer, mask, p);
  };
}

// The float's bit pattern as an int32, so a float parameter fits an integer event word; 1.0f gives
// 0x3F800000.
int32_t SingleBits(float v) {
  int32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits;
}

// Second generation: the runner's own backup, no record.
template <class Algo>
bool RunLegacy(TPaper& paper, TFlowImage* flow, int32_t index, bool compact, Algo&& algo) {
  // An empty backup makes RunOlder create its own and, with record false, free it on return.
  // Second-generation runs therefore leave neither an event nor an undo step.
  BackupRef backup;
  return RunOlder(paper, flow, index, backup, false, compact, algo, NoRecord(0));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// First generation

bool ReplaySharpenV1(TPaper& paper, TFlowImage* flow, int32_t layer, BackupRef& backup, bool record) {
  // First-generation replays pass the caller's backup through; with a null one, the runner makes
  // and frees its own.
  return RunOlder(paper, flow, layer, backup, record, false, &SharpenV1, NoRecord(8));
}

bool ReplaySharpenMoreV1(TPaper& paper, TFlowImage* flow, int32_t layer, BackupRef& backup, bool record) {
  return RunOlder(paper, flow, layer, backup, record, false, &SharpenMoreV1, NoRecord(9));
}

bool ReplayGrayscale(TPaper& paper, TFlowImage* flow, int32_t layer, BackupRef& backup, bool record) {
  // Greyscale ignores the backup argument and receives only the layer and the mask, working on the
  // layer in place.
  return RunOlder(
      paper, flow, layer, backup, record, false,
      [](const CBlockVMTC&, CLayerData& l, const CMaskData* m) { return GrayscaleV1(l, m); }, NoRecord(20));
}

bool ReplayLevelsV1(TPaper& paper, TFlowImage* flow, int32_t layer, BackupRef& backup, bool record, int32_t low,
                    int32_t middle, int32_t high, int32_t outLow, int32_t outHigh) {
  return RunOlder(
      paper, flow, layer, backup, record, false,
      [&](const CBlockVMTC&, CLayerData& l, const CMaskData* m) {
        return LevelsV1(l, m, low, middle, high, outLow, outHigh, nullptr);
      },
      [=](CEventMngr& e, int16_t li, int16_t mi) {
        // Word 0 is always 0 here; the five level values follow in argument order.
        const int32_t p[6] = {0, low, middle, high, outLow, outHigh};
        return e.writeFilter6(16, li, mi, p);
      });
}

bool ReplayBrightnessContrastV1(TPaper& paper, TFlowImage* flow, int32_t layer, BackupRef& backup, bool record,
                                int32_t contrast, int32_t brightness) {
  return RunOlder(
      paper, flow, layer, backup, record, false,
      [&](const CBlockVMTC&, CLayerData& l, const CMaskData* m) {
        return BrightnessContrastV1(l, m, contrast, brightness, nullptr);
      },
      Record2(18, contrast, brightness));
}

bool ReplayHueSaturationV1(TPaper& paper, TFlowImage* flow, int32_t layer, BackupRef& backup, bool record,
                           int32_t hue, int32_t saturation, int32_t lightness) {
  return RunOlder(
      paper, flow, layer, backup, record, false,
      [&](const CBlockVMTC&, CLayerData& l, const CMaskData* m) {
        return HueSaturationV1(l, m, hue, saturation, lightness, nullptr);
      },
      Record4(19, 0, hue, saturation, lightness));
}

bool ReplayPosterizeV1(TPaper& paper, TFlowImage* flow, int32_t layer, BackupRef& backup, bool record,
                       int32_t levels) {
  return RunOlder(
      paper, flow, layer, backup, record, true,
      [&](const CBlockVMTC&, CLayerData& l, const CMaskData* m) { return PosterizeV1(l, m, levels, nullptr); },
      Record2(21, 0, levels));
}

bool ReplayNoiseV1(TPaper& paper, TFlowImage* flow, int32_t layer, BackupRef& backup, bool record,
                   int32_t monochrome, int32_t range) {
  return RunOlder(
      paper, flow, layer, backup, record, false,
      [&](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
        // The filter takes range before the monochrome flag, while the record stores monochrome
        // first, so the two orders differ.
        return NoiseV1(b, l, m, range, monochrome != 0, 0, nullptr);
      },
      Record2(22, monochrome, range));
}

bool ReplayMosaicV1(TPaper& paper, TFlowImage* flow, int32_t layer, BackupRef& backup, bool record, int32_t cell,
                    int32_t keepAlpha) {
  return RunOlder(
      paper, flow, layer, backup, record, true,
      [&](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
        return MosaicV1(b, l, m, cell, keepAlpha != 0, nullptr);
      },
      Record2(23, cell, keepAlpha));
}

bool ReplayMotionBlurV1(TPaper& paper, TFlowImage* flow, int32_t layer, BackupRef& backup, bool record,
                        int32_t distance, float angle, int32_t keepAlpha) {
  // The distance becomes a float once, so the filter and the record see the same value. The record
  // keeps the raw bits of d and angle.
  const float d = static_cast<float>(distance);
  return RunOlder(
      paper, flow, layer, backup, record, true,
      [&](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
        return MotionBlurV1(b, l, m, d, angle, keepAlpha != 0);
      },
      Record2(2, SingleBits(d), SingleBits(angle)));
}

bool ReplayZoomBlurV1(TPaper& paper, TFlowImage* flow, int32_t layer, BackupRef& backup, bool record,
                      int32_t amount, int32_t centreX, int32_t centreY, int32_t keepAlpha) {
  // Word 0's low byte: the keep-alpha value of the run (the layer's flag when a command runs it),
  // which the replay reads back.
  return RunOlder(
      paper, flow, layer, backup, record, true,
      [&](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
        // The filter gets amount as a float, while the record keeps the integer amount, with the
        // centre in words 2 and 3.
        return ZoomBlurV1(b, l, m, static_cast<float>(amount), centreX, centreY, keepAlpha != 0);
      },
      Record4(3, keepAlpha & 0xFF, amount, centreX, centreY));
}

bool CmdGrayscale(TPaper& paper, TFlowImage* flow, int32_t layerIndex) {
  // The draw window must accept the command first. The flow image is then synced into the layer
  // before the copy, so the backup holds the current pixels, and the replay runs with record true.
  DocumentWindow* window = paper.GetDrawWindow();
  if (window == nullptr || !window->PrepareCommand(false, true)) return false;
  CLayerData* layer = paper.IsValidLayerIndex(layerIndex) ? paper.GetLayer(layerIndex) : nullptr;
  if (layer == nullptr || layer->Store() == nullptr) return false;
  BackupRef backup;
  try {
    if (flow != nullptr) paper.SyncFlowImage(flow, layerIndex, false);
    backup.reset(new CBlockVMTC());
    // A failed or invalid copy is reported as out of memory by throwing into the bad_alloc handler
    // below.
    if (!backup->CreateCopy(*layer->Store()) || !backup->IsValid()) throw std::bad_alloc();
    // The backup is non-null, so RunOlder uses it rather than making one. If no undo push takes
    // it, this local BackupRef frees it on return.
    return ReplayGrayscale(paper, flow, layerIndex, backup, true);
  } catch (const std::bad_alloc&) {
    // Exceptions rethrown by RunOlder reach these handlers after the layer has been restored; each
    // handler shows a message and the command returns false.
    ShowCommandOutOfMemory();
  } catch (const std::exception& e) {
    ShowCommandException(e.what());
  } catch (...) {
    ShowCommandException("");
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Second generation

bool RunLegacySharpen(TPaper& paper, TFlowImage* flow, int32_t layer, float strength) {
  // Second-generation runners differ only in the filter called and the compact flag, which is true
  // for the Gaussian, emboss, tiles and clouds runs.
  return RunLegacy(paper, flow, layer, false, [&](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
    return LegacySharpen(b, l, m, strength);
  });
}

bool RunLegacyGaussian(TPaper& paper, TFlowImage* flow, int32_t layer, float sigma) {
  return RunLegacy(paper, flow, layer, true, [&](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
    return LegacyGaussianBlur(b, l, m, sigma);
  });
}

bool RunLegacyTwirl(TPaper& paper, TFlowImage* flow, int32_t layer, float centreYFraction, float centreXFraction,
                    uint8_t radiusFlag, float turns) {
  return RunLegacy(paper, flow, layer, false, [&](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
    return LegacyTwirl(b, l, m, centreYFraction, centreXFraction, radiusFlag, turns);
  });
}

bool RunLegacyEmboss(TPaper& paper, TFlowImage* flow, int32_t layer, float distance, float angle) {
  return RunLegacy(paper, flow, layer, true, [&](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
    return LegacyEmboss(b, l, m, distance, angle);
  });
}

bool RunLegacyWave(TPaper& paper, TFlowImage* flow, int32_t layer, float phase, float rowFrequency,
                   float columnFrequency, float rowAmplitude, float columnAmplitude) {
  return RunLegacy(paper, flow, layer, false, [&](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
    return LegacyWave(b, l, m, phase, rowFrequency, columnFrequency, rowAmplitude, columnAmplitude);
  });
}

bool RunLegacyTiles(TPaper& paper, TFlowImage* flow, int32_t layer, const SLegacyTiles& tiles) {
  return RunLegacy(paper, flow, layer, true, [&](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
    return LegacyTiles(b, l, m, tiles);
  });
}

bool RunLegacyClouds(TPaper& paper, TFlowImage* flow, int32_t layer, const SLegacyClouds& clouds) {
  return RunLegacy(paper, flow, layer, true, [&](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
    return LegacyClouds(b, l, m, clouds);
  });
}

bool RunLegacyCloudsRock(TPaper& paper, TFlowImage* flow, int32_t layer, int32_t rockWidth,
                         const SLegacyClouds& clouds) {
  return RunLegacy(paper, flow, layer, true, [&](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
    return LegacyCloudsRock(b, l, m, rockWidth, clouds);
  });
}

bool RunLegacyLighting(TPaper& paper, TFlowImage* flow, int32_t layer, int32_t ambientLevel,
                       uint32_t ambientColour, std::span<const uint8_t> records) {
  return RunLegacy(paper, flow, layer, false, [&](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
    return LegacyLighting(b, l, m, ambientLevel, ambientColour, records);
  });
}

bool RunLegacyFloor(TPaper& paper, TFlowImage* flow, int32_t layer, const uint8_t values[63], const TMTC* ceiling,
                    const TMTC* floor) {
  return RunLegacy(paper, flow, layer, false, [&](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
    return LegacyFloor(b, l, m, values, ceiling, floor);
  });
}

}  // namespace tf
