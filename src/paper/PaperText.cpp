// TPaper: the text tool's commit of rendered text into a layer or the selection.
#include <algorithm>
#include <atomic>
#include <new>
#include <string_view>

#include "document/UndoData.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"
#include "paint/Text.h"
#include "paper/FlowImage.h"
#include "paper/Paper.h"
#include "platform/Debug.h"

namespace tf {

namespace {

// The selection commands' own combine of the working channel, by the modifier keys.
bool SelectWithSelectionCommands(TPaper& paper, TFlowImage* flow, int32_t layer, bool record, const SRectWH&,
                                 int32_t mode) {
  return paper.SelectFromWorkChannel(flow, layer, record, mode);
}

std::atomic<TPaper::WorkChannelSelector> g_workChannelSelector{&SelectWithSelectionCommands};

int16_t ToInt16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

// Whether the glyphs put any ink inside the layer's store: a glyph whose box reaches the channel
// may still leave every byte there 0, or lie beyond the store in a channel larger than it.
bool InkInsideStore(const TChannel& channel, const SRectWH& drawn, const SSize& store) {
  SRectWH area = drawn;
  if (!ClipRectToSize(area, store) || !ClipRectToSize(area, SSize{channel.Width(), channel.Height()})) return false;
  for (int32_t y = area.top; y < area.top + area.height; ++y) {
    const uint8_t* row = channel.GetPixelPtr(area.left, y);
    for (int32_t x = 0; x < area.width; ++x)
      if (row[x] != 0) return true;
  }
  return false;
}

}  // namespace

TPaper::WorkChannelSelector TPaper::SetWorkChannelSelector(WorkChannelSelector selector) {
  return g_workChannelSelector.exchange(selector);
}

bool TPaper::DrawStrokeInRect(TFlowImage* flow, TStroke& stroke, const SRectWH& rect, bool asSelection,
                              bool record, int32_t mode) {
  const int32_t index = GetStrokeLayer(stroke);
  CLayerData* layer = GetLayer(index);
  SRectWH area = rect;
  // The working copy must hold the layer: its channel is in that layer's store coordinates.
  auto check = [&] {
    if (flow == nullptr || layer == nullptr || layer->Store() == nullptr) return false;
    if (flow->layer != index || flow->valid == 0 || !flow->WorkChannel().IsValid()) return false;
    return ClipRectToSize(area, SSize{layer->StoreWidth(), layer->StoreHeight()});
  };
  if (!check()) {
    if (flow != nullptr) flow->WorkChannel().Fill(0);
    return false;
  }
  // The pen's opacity and writers are read through the current draw window: ours, as a stroke's
  // begin makes it, not whatever document drew last.
  SetCurrentDrawWindow(&strokeSide_);
  BindStrokeToPaper(stroke, &strokeSide_);
  if (asSelection) {
    const WorkChannelSelector select = g_workChannelSelector.load();
    if (select == nullptr) {
      DebugOut("TPaper::DrawStrokeInRect: no selection command takes the working channel yet\n");
      flow->WorkChannel().Fill(0);
      return false;
    }
    const bool done = select(*this, flow, index, record, area, mode);
    flow->WorkChannel().Fill(0);
    return done;
  }
  const bool done = RunCommand(
      record, [] { return true; },
      [&](PaperCommand& command) {
        // Without its undo the change is not made: a recording holds only what can be taken back.
        // Short of memory for it, the text is refused and says so once, as the command.
        bool outOfMemory = false;
        if (command.Recording() && !SaveLayerUndoQuietly(index, area, kUndoShape, outOfMemory)) {
          DebugOut("TPaper::DrawStrokeInRect: the layer's undo could not be saved\n");
          if (outOfMemory) throw std::bad_alloc();
          return false;
        }
        // A text refused after it was rendered leaves none of it in the working copy, where the
        // next stroke would merge it into the store.
        const TRect bounds{area.left, area.top, area.left + area.width, area.top + area.height};
        if (!RenderFlowRect(flow, stroke, area)) {
          RefreshLayerArea(flow, index, false, bounds);
          return false;
        }
        // The store takes the pixels whole or not at all: refused, a tile could not be committed.
        if (!PutImageToLayer(index, flow->Image(), 255, area, TPoint{area.left, area.top})) {
          RefreshLayerArea(flow, index, false, bounds);
          throw std::bad_alloc();
        }
        SRectWH canvas{area.left - layer->offsetX, area.top - layer->offsetY, area.width, area.height};
        if (ClipRectToSize(canvas, SSize{canvasWidth, canvasHeight})) RefreshLayerRect(index, canvas);
        return true;
      });
  flow->WorkChannel().Fill(0);
  InvalidateWindow(false);
  return done;
}

int32_t TPaper::CommitText(TFlowImage* flow, TStroke& stroke, STextJob& job, bool asSelection, bool record) {
  const int32_t index = GetActiveLayerIndex();
  CLayerData* layer = GetLayer(index);
  if (flow == nullptr || layer == nullptr || layer->Store() == nullptr) return -1;
  stroke.SetLayerIndex(index);
  // The glyphs are read and written through this document's own draw window (its opacity, tone and
  // mask), as a stroke's begin makes it, never whatever another document drew last.
  SetCurrentDrawWindow(&strokeSide_);
  BindStrokeToPaper(stroke, &strokeSide_);
  SyncFlowImage(flow, index, false);
  if (flow->layer != index || flow->valid == 0) return -1;

  // The text lands where it was asked for on the canvas: the channel is in store coordinates.
  const TPoint position{job.x, job.y};
  job.target = &flow->WorkChannel();
  job.x = position.x + layer->offsetX;
  job.y = position.y + layer->offsetY;
  int32_t count = -1;
  try {
    count = RenderText(job);
  } catch (const std::bad_alloc&) {
    ShowCommandOutOfMemory();
  }
  job.x = position.x;
  job.y = position.y;
  // Glyphs that put no ink inside the layer draw nothing: the text changes nothing and records
  // nothing (its channel would be an empty one to record, and an empty selection to put in force).
  if (count > 0 && !InkInsideStore(flow->WorkChannel(), job.drawn, SSize{layer->StoreWidth(), layer->StoreHeight()}))
    count = 0;
  if (count <= 0) {
    flow->WorkChannel().Fill(0);
    return count;
  }

  // The recorder writes the pen state before the text, as it does before a stroke.
  if (record) SyncStrokeState(false);
  // A text selection combines by the keys held now; the mode is recorded, so a replay combines
  // the same way whatever keys are held then.
  const int32_t mode = asSelection ? GetSelectionCombineMode() : 0;
  // The text is one command: the commit below runs inside it and leaves the text's step and the
  // records it pushes to this scope.
  CommandScope scope(*this, record);
  PaperCommand command(*this, record);
  command.Record([&](CEventMngr& events) {
    events.writeTextSelection(ToInt16(index), ToInt16(GetActiveMaskIndex()), flow->WorkChannel(), position, 0,
                              std::string_view(job.text.c_str()), job.logFont, ToInt16(job.spacing),
                              ToInt16(job.leading), asSelection ? 17 : 16, static_cast<uint8_t>(mode));
  });
  if (!DrawStrokeInRect(flow, stroke, job.drawn, asSelection, record, asSelection ? mode : -1)) {
    command.DropRecorded();
    scope.TakeBack();
    return -1;
  }
  SetModified(true);
  return count;
}

}  // namespace tf
