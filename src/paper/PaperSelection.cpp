// TPaper: the mask and selection commands: selection shapes, select all, cancel and invert, the
// two selection switches, moving the selection, the mask list commands, masks from a layer,
// one-pixel grow and shrink, and the selected part of a layer made a layer or cut.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "document/LayerData.h"
#include "document/Mask.h"
#include "document/ShellServices.h"
#include "paint/PixelWriters.h"
#include "paint/ShapeFill.h"
#include "paint/Stroke.h"
#include "paper/FlowImage.h"
#include "paper/LayerBuild.h"
#include "paper/Paper.h"
#include "paper/UndoMngrEx.h"
#include "platform/Debug.h"
#include "platform/Host.h"
#include "raster/BlockVCH.h"
#include "raster/BlockVMTC.h"
#include "raster/ByteImage.h"

namespace tf {

namespace {

// Keeps only the low 16 bits of a layer or mask index, the width the event writers below take for
// both. For example, 5 stays 5.
int16_t I16(int32_t value) { return static_cast<int16_t>(value); }

// Packs the two selection switches into one word, with enabled in bit 16 and visible in bit 0.
// Enabled and hidden gives 65536, and both on gives 65537. The switch commands store these words
// as their before and after values in the record and the undo.
int32_t FlagsWord(bool enabled, bool visible) { return (enabled ? 65536 : 0) + (visible ? 1 : 0); }

// The stroke's opacity set to 1.0 while a selection shape is filled, restored afterwards.
class FullOpacity {
 public:
  // The stored opacity is read before it is forced to 1.0, so the destructor puts back the
  // stroke's own value on every way out of the fill: success, early false or a throw.
  explicit FullOpacity(TStroke& stroke) : stroke_(stroke), saved_(stroke.GetStoredOpacity()) {
    stroke_.SetOpacity(1.0f);
  }
  ~FullOpacity() { stroke_.SetOpacity(saved_); }
  // A copy would restore the saved opacity a second time, so copying is refused.
  FullOpacity(const FullOpacity&) = delete;
  FullOpacity& operator=(const FullOpacity&) = delete;

 private:
  TStroke& stroke_;
  float saved_;
};

// The channel writer's first stage held plain (no selection, no tone) while a selection shape is
// filled: the shape is the new selection itself, not paint through the old one.
class PlainChannelStage {
 public:
  // SetChannelStage1 hands back the stage it replaced. That stage is kept and reinstated by the
  // destructor, so the plain stage lasts only as long as this object.
  PlainChannelStage() : saved_(SetChannelStage1(&ChannelValuePlain)) {}
  ~PlainChannelStage() { SetChannelStage1(saved_); }
  PlainChannelStage(const PlainChannelStage&) = delete;
  PlainChannelStage& operator=(const PlainChannelStage&) = delete;

 private:
  ChannelStage1 saved_;
};

// Whether any byte of the rows is nonzero.
bool RowsHaveNonZero(const TChannel& channel, const SRectWH& rect) {
  for (int32_t y = rect.top; y < rect.top + rect.height; ++y) {
    const uint8_t* p = channel.GetPixelPtr(rect.left, y);
    uint64_t any = 0;
    int32_t x = 0;
    for (; x + 32 <= rect.width; x += 32) {
      uint64_t w[4];
      std::memcpy(w, p + x, sizeof w);
      any |= w[0] | w[1] | w[2] | w[3];
    }
    for (; x < rect.width; ++x) any |= p[x];
    if (any != 0) return true;
  }
  return false;
}

// Whether any byte of the channel is nonzero, looked for first where the shape was filled (its
// bounds), then everywhere: a small shape on a large canvas is found without a walk of the whole
// channel.
bool HasNonZero(const TChannel& channel, SRectWH first) {
  // An invalid channel counts as empty. The shape's bounds are scanned only when ClipRect accepts
  // them. The whole-channel pass runs only when the bounds held nothing, or were refused.
  if (!channel.IsValid()) return false;
  if (channel.ClipRect(first) && RowsHaveNonZero(channel, first)) return true;
  return RowsHaveNonZero(channel, SRectWH{0, 0, channel.Width(), channel.Height()});
}

// The old mask a command replaced: freed unless the undo took it.
bool PushOldMask(TPaper& paper, PaperCommand& command, std::unique_ptr<CMaskData>& old, uint8_t code,
                 int32_t value1, int32_t value2, int32_t value3, int32_t value4) {
  // Ownership moves to the undo only when command.Undo reports that the push was taken. On any
  // false return the mask stays in old, and the caller's unique_ptr frees it when it goes out of
  // scope. The four values reach PushUndo unchanged.
  CMaskData* raw = old.get();
  if (raw == nullptr) return false;
  if (!command.Undo([&] { return paper.PushUndo(raw, code, value1, value2, value3, value4); })) return false;
  (void)old.release();  // the undo owns it now
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading the mask list

int32_t TPaper::GetMaskCount() const {
  // With no mask manager the list reads as empty, and the getters below give null.
  const CMaskMngr* masks = MaskMngr();
  return masks != nullptr ? masks->GetCount() : 0;
}

CMaskData* TPaper::GetActiveMask() const {
  const CMaskMngr* masks = MaskMngr();
  return masks != nullptr ? masks->GetActiveMask() : nullptr;
}

CMaskData* TPaper::GetMask(int32_t index) const {
  const CMaskMngr* masks = MaskMngr();
  return masks != nullptr ? masks->GetMask(index) : nullptr;
}

bool TPaper::HasActiveMask() const { return GetActiveMask() != nullptr; }

// Stronger than HasActiveMask: the active mask must exist and also be allocated.
bool TPaper::HasSelection() const { return CMaskData::IsAllocated(GetActiveMask()); }

bool TPaper::CanTrimOutMask() const {
  const CMaskMngr* masks = MaskMngr();
  return masks != nullptr && masks->IsLargerThanCanvas(masks->GetActiveIndex());
}

// An index of -1 stands for the active mask. The result is -1 unless the index is valid and holds
// a mask. For example, with mask 2 active, -1 resolves to 2.
int32_t TPaper::ResolveMaskIndex(int32_t mask) const {
  const CMaskMngr* masks = MaskMngr();
  if (masks == nullptr) return -1;
  const int32_t n = mask == -1 ? masks->GetActiveIndex() : mask;
  return masks->IsValidIndex(n) && masks->GetMask(n) != nullptr ? n : -1;
}

// Gives -1 when there is no allocated selection or the point cannot be placed. Without a window
// the client size is taken as 0 by 0. The range test is written negated so that a NaN coordinate
// also fails it. Only values within ±1e9 reach the int conversion.
int32_t TPaper::SelectionValueAt(int32_t clientX, int32_t clientY) const {
  const CMaskData* mask = GetActiveMask();
  if (!CMaskData::IsAllocated(mask)) return -1;
  const SSize client = window_ != nullptr ? window_->ClientSize() : SSize{0, 0};
  float x = static_cast<float>(clientX);
  float y = static_cast<float>(clientY);
  ClientToCanvas(client.width, client.height, x, y);
  if (!(x > -1e9f && x < 1e9f && y > -1e9f && y < 1e9f)) return -1;
  return mask->ValueAtCanvas(static_cast<int32_t>(x), static_cast<int32_t>(y));
}

// With a size, the outline is rebuilt for that size; without one, it is rebuilt at the active
// mask's own store.
bool TPaper::RebuildAnts(const SSize* canvasSize) {
  CMaskMngr* masks = MaskMngr();
  if (masks == nullptr) return false;
  if (canvasSize != nullptr) return masks->RebuildOutline(*canvasSize, masks->GetActiveIndex());
  return masks->RebuildOutlineAtStore(masks->GetActiveIndex());
}

void TPaper::SetAntsOffset(const TPoint& offset) {
  if (CMaskMngr* masks = MaskMngr()) masks->SetOutlineOffset(offset);
}

TPoint TPaper::GetAntsOffset() const {
  const CMaskMngr* masks = MaskMngr();
  return masks != nullptr ? masks->GetOutlineOffset() : TPoint{0, 0};
}

// Sets both switches directly, with neither a record nor an undo. It serves commands that have
// already recorded themselves, such as the mask from a layer and the one-pixel grow.
void TPaper::SetSelectionFlags(bool enabled, bool visible) {
  selectionEnabled = enabled ? 1 : 0;
  selectionVisible = visible ? 1 : 0;
  RebuildSelectionOutline();
  InvalidateWindow(false);
}

int32_t TPaper::SelectionFlagsWord() const { return FlagsWord(selectionEnabled != 0, selectionVisible != 0); }

// Without a selection the answer is always replace, whatever keys are held. The second key is Ctrl
// in shortcut mode 1 and Alt in mode 0. Shift with the second key intersects, Shift alone adds,
// and the second key alone subtracts. For example, in mode 1 a lone Alt gives replace.
int32_t TPaper::GetSelectionCombineMode() const {
  if (!HasSelection()) return kMaskReplace;
  const uint32_t keys = GetShiftButtons();
  const int32_t shortcutMode = PaperSettings().shortcutMode;
  const bool ctrl = (keys & kCtrlKey) != 0;
  const bool alt = (keys & kAltKey) != 0;
  const bool other = (shortcutMode == 1 && ctrl) || (shortcutMode == 0 && alt);
  if ((keys & kShiftKey) != 0) return other ? kMaskIntersect : kMaskAdd;
  return other ? kMaskSubtract : kMaskReplace;
}

// The window must exist and accept PrepareCommand. The selection must be switched on, and the
// active layer must be visible and hold a selection.
bool TPaper::CanSelectionToLayer() const {
  if (window_ == nullptr || !window_->PrepareCommand(false, false)) return false;
  const CLayerData* layer = GetActiveLayer();
  return selectionEnabled != 0 && layer != nullptr && layer->visible != 0 && HasSelection();
}

// The index is ignored, and the whole mask list is repainted.
void TPaper::RepaintMaskList(int32_t index) {
  (void)index;
  tf::RepaintMaskList();
}

void TPaper::RefreshMaskThumbnails() {
  if (CMaskMngr* masks = MaskMngr()) masks->UpdateAllThumbnails();
  UpdateMaskPane();
}

// Reports success only when SetActive lands on the asked index. The outline, window and mask pane
// are refreshed either way.
bool TPaper::ActivateMask(int32_t index) {
  CMaskMngr* masks = MaskMngr();
  if (masks == nullptr) return false;
  const bool done = masks->SetActive(index) == index;
  RebuildSelectionOutline();
  InvalidateWindow(false);
  UpdateMaskPane();
  return done;
}

// ---------------------------------------------------------------------------------------------
// Selection shapes and channels

bool TPaper::CombineIntoSelection(PaperCommand& command, const TChannel& channel, int32_t layer, int32_t mode) {
  // Only the top-left store-sized part of a larger channel is used: each row's first width bytes
  // are copied into fitted. For example, a 1024×768 channel over an 800×600 store gives 600 rows
  // of 800 bytes. The mask is combined at the layer's offset. The replaced mask goes to the undo
  // under the active index and the new mask's id, or it is freed on return.
  CMaskMngr* masks = MaskMngr();
  const CLayerData* target = GetLayer(layer);
  if (masks == nullptr || target == nullptr || target->Store() == nullptr) return false;
  const int32_t active = masks->GetActiveIndex();
  const SSize size = target->Store()->Size();
  if (channel.Width() < size.width || channel.Height() < size.height) return false;
  // The working copy may be larger than this layer's store: the selection takes the store's size
  // whatever the copy's, so that a replay into another window gives the same mask.
  const TChannel* source = &channel;
  TChannel fitted;
  if (channel.Width() != size.width || channel.Height() != size.height) {
    fitted.Resize(size.width, size.height);
    // A failed allocation is thrown rather than returned as false, so that it is not taken for a
    // refused command.
    if (!fitted.IsValid()) throw std::bad_alloc();
    for (int32_t y = 0; y < size.height; ++y)
      std::memcpy(fitted.GetPixelPtr(0, y), channel.GetPixelPtr(0, y), static_cast<size_t>(size.width));
    source = &fitted;
  }
  std::unique_ptr<CMaskData> old;
  if (!masks->CombineChannel(active, *source, mode, old, TPoint{target->offsetX, target->offsetY}, size))
    return false;
  const CMaskData* now = masks->GetMask(active);
  PushOldMask(*this, command, old, kUndoMaskPixels, active, now != nullptr ? now->id : -1, 0, 0);
  RebuildSelectionOutline();
  return true;
}

// Kind 0 is a rectangle, 2 an ellipse and 1 a polygon. A polygon needs between 3 and 65535 points.
// The rectangle and the ellipse read points[0] and points[1] as two corners. The shape is filled
// at 255 into a cleared channel the size of the layer's store, then combined into the active mask
// by mode.
bool TPaper::SelectShape(TFlowImage* flow, int32_t layer, bool record, int32_t mode, int kind,
                         const TPoint* points, int32_t count, bool newerVariant) {
  auto check = [&] {
    if (!IsValidLayerIndex(layer) || GetLayer(layer)->Store() == nullptr || MaskMngr() == nullptr) return false;
    if (mode < kMaskReplace || mode > kMaskIntersect || ResolveMaskIndex(-1) < 0) return false;
    if (kind == 1) return count >= 3 && count <= 0xFFFF && points != nullptr;
    return points != nullptr;
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    // The flow image is synced before the store's size and the work channel are read.
    SyncFlowImage(flow, layer, false);
    const CLayerData* target = GetLayer(layer);
    const int32_t width = target->StoreWidth();
    const int32_t height = target->StoreHeight();
    WaitCursor busy;
    // Without a current stroke, a local one of kind 0 is made and lives only for this command.
    TStroke* current = GetCurrentStroke();
    std::unique_ptr<TStroke> own;
    if (current == nullptr) {
      own = std::make_unique<TStroke>(0);
      current = own.get();
    }
    // Declared after own, so it is destroyed first and restores the opacity while a locally made
    // stroke still exists.
    FullOpacity opacity(*current);
    // All three fillers are held and driven through the CFillMngr interface. Only their setup
    // differs: two corners for SetRect, or the point list for SetPoints.
    std::unique_ptr<CFillMngr> filler;
    bool shaped = false;
    const SPointF a{static_cast<float>(points[0].x), static_cast<float>(points[0].y)};
    if (kind == 0) {
      filler = std::make_unique<CFillMngr>(&StrokeSide(), *current, width, height);
      shaped = filler->SetRect(a, SPointF{static_cast<float>(points[1].x), static_cast<float>(points[1].y)});
    } else if (kind == 2) {
      filler = std::make_unique<CEllipseFiller>(&StrokeSide(), *current, width, height, newerVariant);
      shaped = filler->SetRect(a, SPointF{static_cast<float>(points[1].x), static_cast<float>(points[1].y)});
    } else {
      std::vector<SPointF> shape(static_cast<size_t>(count));
      for (int32_t i = 0; i < count; ++i)
        shape[static_cast<size_t>(i)] = SPointF{static_cast<float>(points[i].x), static_cast<float>(points[i].y)};
      auto polygon = std::make_unique<CPolygonFiller>(&StrokeSide(), *current, width, height);
      shaped = polygon->SetPoints(shape.data(), count);
      filler = std::move(polygon);
    }
    // A shape that its filler refuses changes nothing, and the command reports false.
    if (!shaped) return false;
    // The bounds are taken before the fill. They limit the first nonzero scan and later the area
    // refreshed.
    SRectWH bounds{};
    filler->GetBounds(bounds);
    filler->Prepare();
    filler->SetChannelValue(255);
    std::unique_ptr<TChannel> ownChannel;
    TChannel* channel = flow != nullptr ? &flow->WorkChannel() : nullptr;
    // The flow's work channel is reused when it is valid and at least the store's size. Otherwise
    // a channel of exactly the store's size is made for this command.
    if (channel == nullptr || !channel->IsValid() || channel->Width() < width || channel->Height() < height) {
      ownChannel = std::make_unique<TChannel>(width, height);
      if (!ownChannel->IsValid()) throw std::bad_alloc();
      channel = ownChannel.get();
    }
    // The channel is cleared before the fill so that it holds only the new shape. It is cleared
    // again afterwards, on success and failure alike, so the work channel is left all zero.
    channel->Fill(0);
    {
      PlainChannelStage plain;
      filler->Fill(*channel);
    }
    // A shape that covers no pixel, such as a zero-width rectangle, leaves the mask untouched, and
    // the command fails.
    const bool any = HasNonZero(*channel, bounds);
    const bool combined = any && CombineIntoSelection(command, *channel, layer, mode);
    channel->Fill(0);
    if (!combined) return false;
    // The record is written after the combine. It names the active mask at that time, and uses 16
    // for a rectangle and 19 for an ellipse.
    command.Record([&](CEventMngr& events) {
      const int16_t mask = I16(GetActiveMaskIndex());
      if (kind == 1) {
        events.writeMaskPolygon(I16(layer), mask, static_cast<uint8_t>(mode), points, count);
      } else {
        events.writeMaskRect(I16(layer), mask, kind == 0 ? 16 : 19, static_cast<uint8_t>(mode), &points[0],
                             &points[1]);
      }
    });
    selectionEnabled = 1;
    selectionVisible = 1;
    // Bounds given as left, top, width and height become a right and bottom edge. For example,
    // {10, 20, 100, 50} refreshes {10, 20, 110, 70}.
    if (flow != nullptr) {
      RefreshLayerArea(flow, layer, false,
                       TRect{bounds.left, bounds.top, bounds.left + bounds.width, bounds.top + bounds.height});
    } else {
      InvalidateWindow(false);
    }
    RepaintMaskList(GetActiveMaskIndex());
    return true;
  });
}

bool TPaper::SelectRect(TFlowImage* flow, int32_t layer, bool record, int32_t mode, const TPoint& p1,
                        const TPoint& p2) {
  const TPoint points[2] = {p1, p2};
  return SelectShape(flow, layer, record, mode, 0, points, 2, false);
}

bool TPaper::SelectPolygon(TFlowImage* flow, int32_t layer, bool record, int32_t mode, int32_t count,
                           const TPoint* points) {
  return SelectShape(flow, layer, record, mode, 1, points, count, false);
}

bool TPaper::SelectEllipse(TFlowImage* flow, int32_t layer, bool record, int32_t mode, const TPoint& p1,
                           const TPoint& p2, bool newerVariant) {
  // The packet carries no ellipse kind and a recording of this version replays it as the newer
  // ellipse: a recorded selection is drawn as that one, so that its replay selects what was
  // selected.
  if (record) newerVariant = true;
  const TPoint points[2] = {p1, p2};
  return SelectShape(flow, layer, record, mode, 2, points, 2, newerVariant);
}

// A mode of -1 takes the combine mode from the held keys, as GetSelectionCombineMode decides. The
// work channel must cover the layer's store.
bool TPaper::SelectFromWorkChannel(TFlowImage* flow, int32_t layer, bool record, int32_t mode) {
  auto check = [&] {
    return flow != nullptr && IsValidLayerIndex(layer) && GetLayer(layer)->Store() != nullptr &&
           MaskMngr() != nullptr && ResolveMaskIndex(-1) >= 0 && mode >= -1 && mode <= kMaskIntersect;
  };
  const bool done = RunCommand(record, check, [&](PaperCommand& command) {
    const int32_t combine = mode >= 0 ? mode : GetSelectionCombineMode();
    TChannel& channel = flow->WorkChannel();
    const CLayerData* target = GetLayer(layer);
    if (channel.Width() < target->StoreWidth() || channel.Height() < target->StoreHeight()) return false;
    if (!CombineIntoSelection(command, channel, layer, combine)) return false;
    selectionEnabled = 1;
    selectionVisible = 1;
    InvalidateWindow(false);
    RepaintMaskList(GetActiveMaskIndex());
    return true;
  });
  // The work channel is cleared after the command, whether the command ran, failed or was refused
  // by the check.
  if (flow != nullptr) flow->WorkChannel().Fill(0);
  return done;
}

// Fills a store-sized channel with 255 and replaces the active mask with it. The record is written
// first, before the fill.
bool TPaper::SelectAll(TFlowImage* flow, int32_t layer, bool record) {
  auto check = [&] {
    return IsValidLayerIndex(layer) && GetLayer(layer)->Store() != nullptr && MaskMngr() != nullptr &&
           ResolveMaskIndex(-1) >= 0;
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    command.Record([&](CEventMngr& events) { events.writeMaskOp(I16(layer), I16(GetActiveMaskIndex()), 20); });
    SyncFlowImage(flow, layer, false);
    const CLayerData* target = GetLayer(layer);
    std::unique_ptr<TChannel> own;
    TChannel* channel = flow != nullptr ? &flow->WorkChannel() : nullptr;
    if (channel == nullptr || channel->Width() < target->StoreWidth() ||
        channel->Height() < target->StoreHeight()) {
      own = std::make_unique<TChannel>(target->StoreWidth(), target->StoreHeight());
      if (!own->IsValid()) throw std::bad_alloc();
      channel = own.get();
    }
    channel->Fill(255);
    const bool combined = CombineIntoSelection(command, *channel, layer, kMaskReplace);
    channel->Fill(0);
    if (!combined) return false;
    selectionEnabled = 1;
    selectionVisible = 1;
    InvalidateWindow(false);
    RepaintMaskList(GetActiveMaskIndex());
    return true;
  });
}

// ---------------------------------------------------------------------------------------------
// Cancel, invert, the switches, moving the selection

bool TPaper::CancelSelection(TFlowImage* flow, int32_t layer, bool record) {
  (void)flow;
  // Refused when there is no allocated selection to cancel.
  auto check = [&] { return HasSelection(); };
  return RunCommand(record, check, [&](PaperCommand& command) {
    CMaskMngr* masks = MaskMngr();
    const int32_t active = masks->GetActiveIndex();
    command.Record([&](CEventMngr& events) { events.writeMaskOp(I16(layer), I16(active), 1); });
    std::unique_ptr<CMaskData> old;
    // ClearMask hands back the replaced mask. The undo gets it only when the clear succeeded.
    const bool cleared = masks->ClearMask(active, old);
    if (cleared && old) {
      const CMaskData* now = masks->GetMask(active);
      PushOldMask(*this, command, old, kUndoMaskPixels, active, now != nullptr ? now->id : -1, 0, 0);
    }
    // The undo history is emptied when the clear failed, and also whenever the command is not
    // being recorded, as on a replay.
    if (!cleared || !command.Recording()) ClearUndo();
    // The outline is cleared and the view repainted even when the clear failed. The command's
    // result is still the clear's.
    masks->ClearOutline();
    InvalidateWindow(false);
    RepaintMaskList(active);
    return cleared;
  });
}

bool TPaper::InvertSelection(TFlowImage* flow, int32_t layer, bool record) {
  (void)flow;
  auto check = [&] { return HasSelection(); };
  return RunCommand(record, check, [&](PaperCommand& command) {
    CMaskMngr* masks = MaskMngr();
    const int32_t active = masks->GetActiveIndex();
    command.Record([&](CEventMngr& events) { events.writeMaskOp(I16(layer), I16(active), 3); });
    std::unique_ptr<CMaskData> old;
    // InvertMask may or may not hand back the former mask. With it, the undo stores its pixels.
    // Without it, only the index and id go in under the invert code.
    if (!masks->InvertMask(active, old)) return false;
    const int32_t id = masks->GetMask(active)->id;
    if (old) {
      PushOldMask(*this, command, old, kUndoMaskPixels, active, id, 0, 0);
    } else {
      command.Undo([&] { return PushUndo<CMaskData>(nullptr, kUndoInvertMask, active, id, 0, 0); });
    }
    masks->UpdateActiveThumbnail();
    RebuildSelectionOutline();
    InvalidateWindow(false);
    RepaintMaskList(active);
    return true;
  });
}

// The check refuses a call that would change nothing. The return value is the flag as it stands
// afterwards, so a refused call returns the unchanged value. The record (code 13) and the undo
// both carry the flags word before and after. For example, hiding an enabled selection goes from
// 65537 to 65536.
uint8_t TPaper::SetSelectionVisible(TFlowImage* flow, int32_t layer, bool record, bool value) {
  (void)flow;
  auto check = [&] { return HasActiveMask() && (selectionVisible != 0) != value; };
  RunCommand(record, check, [&](PaperCommand& command) {
    const int32_t before = SelectionFlagsWord();
    const int32_t after = FlagsWord(selectionEnabled != 0, value);
    const int32_t active = GetActiveMaskIndex();
    command.Record([&](CEventMngr& events) { events.writeMaskOpEx(I16(layer), I16(active), 13, before, after); });
    command.Undo([&] { return PushUndo<CMaskData>(nullptr, kUndoSelectionFlags, before, after, active, 0); });
    selectionVisible = value ? 1 : 0;
    InvalidateWindow(false);
    return true;
  });
  return selectionVisible;
}

// Like the visible switch, but with code 14. The window is not repainted here, since only the
// selection's effect on later painting changes.
uint8_t TPaper::SetSelectionEnabled(TFlowImage* flow, int32_t layer, bool record, bool value) {
  (void)flow;
  auto check = [&] { return HasActiveMask() && (selectionEnabled != 0) != value; };
  RunCommand(record, check, [&](PaperCommand& command) {
    const int32_t before = SelectionFlagsWord();
    const int32_t after = FlagsWord(value, selectionVisible != 0);
    const int32_t active = GetActiveMaskIndex();
    command.Record([&](CEventMngr& events) { events.writeMaskOpEx(I16(layer), I16(active), 14, before, after); });
    command.Undo([&] { return PushUndo<CMaskData>(nullptr, kUndoSelectionFlags, before, after, active, 0); });
    selectionEnabled = value ? 1 : 0;
    return true;
  });
  return selectionEnabled;
}

bool TPaper::OffsetMask(TFlowImage* flow, int32_t layer, bool record, int32_t dx, int32_t dy) {
  (void)flow;
  (void)layer;
  // The offsets are computed in 64 bits so that subtracting a large move cannot overflow int32.
  // Each axis must stay within kMaxMaskOffset, and a zero move is refused.
  auto check = [&] {
    const CMaskData* mask = GetActiveMask();
    if (!CMaskData::IsAllocated(mask) || (dx == 0 && dy == 0)) return false;
    const int64_t x = int64_t{mask->offsetX} - dx;
    const int64_t y = int64_t{mask->offsetY} - dy;
    return std::llabs(x) <= kMaxMaskOffset && std::llabs(y) <= kMaxMaskOffset;
  };
  // The move is done once recorded and applied, also when the moved selection leaves the canvas
  // and the outline has nothing to trace.
  return RunCommand(record, check, [&](PaperCommand& command) {
    CMaskMngr* masks = MaskMngr();
    const int32_t active = masks->GetActiveIndex();
    CMaskData* mask = masks->GetActiveMask();
    // The record names the active layer, not the layer argument, together with the move.
    command.Record(
        [&](CEventMngr& events) { events.writeMaskOpEx(I16(GetActiveLayerIndex()), I16(active), 8, dx, dy); });
    command.Undo([&] { return PushUndo<CMaskData>(nullptr, kUndoMaskOffset, active, mask->id, dx, dy); });
    // The stored offset moves opposite to the shift. For example, an offsetX of 10 shifted by dx 5
    // becomes 5.
    mask->offsetX -= dx;
    mask->offsetY -= dy;
    masks->UpdateThumbnail(mask);
    RebuildSelectionOutline();
    RepaintMaskList(active);
    InvalidateWindow(false);
    return true;
  });
}

// ---------------------------------------------------------------------------------------------
// The mask list

bool TPaper::SetActiveMask(TFlowImage* flow, int32_t layer, bool record, int32_t index) {
  (void)flow;
  // An index of -1 means the active mask. One past the last index is also accepted. When that
  // activation succeeds, the list has grown by one, and the undo records an added mask.
  CMaskMngr* masks = MaskMngr();
  const int32_t n = index == -1 && masks != nullptr ? masks->GetActiveIndex() : index;
  auto check = [&] { return masks != nullptr && n >= 0 && n <= masks->GetCount(); };
  return RunCommand(record, check, [&](PaperCommand& command) {
    const int32_t before = masks->GetActiveIndex();
    const bool appends = n == masks->GetCount();
    command.Record([&](CEventMngr& events) { events.writeMaskOp(I16(layer), I16(n), 5); });
    if (!ActivateMask(n)) return false;
    const int32_t id = masks->GetMask(n)->id;
    if (appends) {
      // The appended mask goes again on undo, so that the list is as it was.
      command.Undo([&] { return PushUndo<CMaskData>(nullptr, kUndoAddMask, n, id, n * 65536 + before, 0); });
    } else {
      command.Undo([&] { return PushUndo<CMaskData>(nullptr, kUndoActiveMask, n, id, before, 0); });
    }
    return true;
  });
}

bool TPaper::RenameMask(TFlowImage* flow, int32_t layer, bool record, const std::string& name, int32_t mask) {
  (void)flow;
  (void)layer;
  const int32_t n = ResolveMaskIndex(mask);
  auto check = [&] { return n >= 0; };
  // The mask is renamed even when no undo could be kept.
  return RunCommand(record, check, [&](PaperCommand& command) {
    CMaskData* target = GetMask(n);
    command.Record([&](CEventMngr& events) { events.writeMaskName(I16(n), name); });
    // The undo record is built here with the former name in name1 and the new name in name2. If
    // there is no undo manager, the allocation fails or the push is refused, the history is
    // cleared, so that no undo step can reach past the rename.
    if (command.Recording()) {
      bool pushed = false;
      if (CUndoMngrEx* undo = UndoMngr()) {
        std::unique_ptr<CUndoData> entry(new (std::nothrow) CUndoData);
        if (entry) {
          entry->SetValues(true, -1, UndoCodeCategory(kUndoMaskName), kUndoMaskName, n, target->id, 0, 0);
          entry->name1 = target->name;
          entry->name2 = name;
          pushed = undo->PushRecord(entry);
        }
      }
      if (!pushed) ClearUndo();
    }
    target->name = name;
    RepaintMaskList(n);
    return true;
  });
}

bool TPaper::NewMask(TFlowImage* flow, int32_t layer, bool record, int32_t index) {
  (void)flow;
  CMaskMngr* masks = MaskMngr();
  // An index of -1 inserts right after the active mask. A valid index may be anywhere from 0 up to
  // the count.
  const int32_t at = masks == nullptr ? -1 : index == -1 ? masks->GetActiveIndex() + 1 : index;
  auto check = [&] { return masks != nullptr && at >= 0 && at <= masks->GetCount(); };
  return RunCommand(record, check, [&](PaperCommand& command) {
    const int32_t before = masks->GetActiveIndex();
    command.Record([&](CEventMngr& events) { events.writeMaskOp(I16(layer), I16(at), 0); });
    // The manager returns the index the new mask got, or a negative value on failure. The undo
    // packs that index with the former active index.
    const int32_t d = masks->NewMask(at);
    if (d < 0) return false;
    const int32_t id = masks->GetMask(d)->id;
    command.Undo([&] { return PushUndo<CMaskData>(nullptr, kUndoAddMask, d, id, d * 65536 + before, 0); });
    ActivateMask(d);
    return true;
  });
}

bool TPaper::DeleteMask(TFlowImage* flow, int32_t layer, bool record, int32_t mask) {
  (void)flow;
  CMaskMngr* masks = MaskMngr();
  const int32_t n = ResolveMaskIndex(mask);
  // At least two masks are needed, so a delete never leaves the list empty.
  auto check = [&] { return masks != nullptr && masks->GetCount() >= 2 && n >= 0; };
  return RunCommand(record, check, [&](PaperCommand& command) {
    const int32_t before = masks->GetActiveIndex();
    command.Record([&](CEventMngr& events) { events.writeMaskOp(I16(layer), I16(n), 2); });
    // The mask to delete is made active first (the player does the same), so that the active
    // mask afterwards is the same whether recorded or replayed.
    if (n != before) masks->SetActive(n);
    std::unique_ptr<CMaskData> removed;
    // The removed mask comes back in removed. Its id is read as an argument before PushOldMask can
    // hand it to the undo. If the undo does not take it, it is freed when the lambda returns.
    if (!masks->Remove(n, removed) || !removed) return false;
    const int32_t after = masks->GetActiveIndex();
    // The packed word holds the active index after the delete and the one before. For example,
    // after 1 and before 3 give 65539.
    PushOldMask(*this, command, removed, kUndoDeleteMask, n, removed->id, after * 65536 + before, 0);
    ActivateMask(after);
    return true;
  });
}

bool TPaper::DuplicateMask(TFlowImage* flow, int32_t layer, bool record, int32_t mask) {
  (void)flow;
  CMaskMngr* masks = MaskMngr();
  const int32_t n = ResolveMaskIndex(mask);
  auto check = [&] { return masks != nullptr && n >= 0; };
  return RunCommand(record, check, [&](PaperCommand& command) {
    const int32_t before = masks->GetActiveIndex();
    command.Record([&](CEventMngr& events) { events.writeMaskOp(I16(layer), I16(n), 4); });
    // The copy's index comes from the manager. The undo treats it like a newly added mask, and the
    // copy becomes active.
    const int32_t d = masks->Duplicate(n);
    if (d < 0) return false;
    const int32_t id = masks->GetMask(d)->id;
    command.Undo([&] { return PushUndo<CMaskData>(nullptr, kUndoAddMask, d, id, d * 65536 + before, 0); });
    ActivateMask(d);
    return true;
  });
}

bool TPaper::TrimOutMask(TFlowImage* flow, int32_t layer, bool record, int32_t mask) {
  (void)flow;
  CMaskMngr* masks = MaskMngr();
  const int32_t n = ResolveMaskIndex(mask);
  auto check = [&] { return masks != nullptr && n >= 0; };
  return RunCommand(record, check, [&](PaperCommand& command) {
    std::unique_ptr<CMaskData> old;
    // Unlike most commands here, the record is written only after the trim has succeeded.
    if (!masks->TrimToCanvas(n, old)) return false;
    command.Record([&](CEventMngr& events) { events.writeMaskOp(I16(layer), I16(n), 6); });
    PushOldMask(*this, command, old, kUndoMaskPixels, n, masks->GetMask(n)->id, 0, 0);
    ActivateMask(n);
    return true;
  });
}

bool TPaper::MoveMask(TFlowImage* flow, int32_t layer, bool record, int32_t from, int32_t to) {
  (void)flow;
  (void)layer;
  CMaskMngr* masks = MaskMngr();
  const int32_t source = ResolveMaskIndex(from);
  auto check = [&] { return masks != nullptr && source >= 0 && masks->IsValidIndex(to) && to != source; };
  return RunCommand(record, check, [&](PaperCommand& command) {
    // The manager takes the destination first and the source second. The undo keeps both indices
    // and the moved mask's id, and the moved mask ends up active at its new place.
    if (masks->Move(to, source) < 0) return false;
    command.Record([&](CEventMngr& events) { events.writeMaskOpEx(I16(layer), I16(source), 7, to, 0); });
    const int32_t id = masks->GetMask(to)->id;
    command.Undo([&] { return PushUndo<CMaskData>(nullptr, kUndoMoveMask, source, to, id, 0); });
    ActivateMask(to);
    return true;
  });
}

bool TPaper::CombineMasks(TFlowImage* flow, int32_t layer, bool record, int32_t mode, int32_t source,
                          int32_t target) {
  (void)flow;
  CMaskMngr* masks = MaskMngr();
  const int32_t from = ResolveMaskIndex(source);
  const int32_t into = ResolveMaskIndex(target);
  // Both masks must resolve, and the mode must be 0 to 3.
  auto check = [&] { return masks != nullptr && from >= 0 && into >= 0 && mode >= 0 && mode <= 3; };
  return RunCommand(record, check, [&](PaperCommand& command) {
    std::unique_ptr<CMaskData> old;
    {
      WaitCursor busy;
      if (!masks->CombineMasks(into, from, mode, old)) return false;
    }
    command.Record([&](CEventMngr& events) { events.writeMaskOpEx(I16(layer), I16(from), 9, into, mode); });
    // With a former target mask, the undo stores it under the combine code with both indices and
    // the mode. Without one, a recorded combine empties the history instead.
    if (old) {
      PushOldMask(*this, command, old, kUndoCombineMasks, from, into, mode, 0);
    } else if (command.Recording()) {
      ClearUndo();
    }
    masks->UpdateThumbnail(masks->GetMask(into));
    ActivateMask(into);
    return true;
  });
}

bool TPaper::NewMaskFromLayer(TFlowImage* flow, int32_t layer, bool record, int32_t combine, int32_t kind,
                              int32_t mask) {
  (void)flow;
  (void)combine;  // every caller passes 0; the new mask always goes in as a mask of its own
  CMaskMngr* masks = MaskMngr();
  const int32_t n = ResolveMaskIndex(mask);
  auto check = [&] {
    return masks != nullptr && IsValidLayerIndex(layer) && GetLayer(layer)->Store() != nullptr &&
           (kind == 0 || kind == 1) && n >= 0;
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    const int32_t before = masks->GetActiveIndex();
    auto built = std::make_unique<CMaskData>(n + 1);
    const CLayerData& source = *GetLayer(layer);
    // Kind 0 builds the mask with FromLuminance and kind 1 with FromAlpha. A failed build leaves
    // the list as it was.
    if (!(kind == 0 ? built->FromLuminance(source, true) : built->FromAlpha(source))) return false;
    // The raw pointer is kept before InsertExisting takes ownership from built. The undo record
    // then names the mask that now lives in the list. The new mask is inserted right after the
    // resolved one.
    CMaskData* raw = built.get();
    const int32_t g = masks->InsertExisting(n + 1, built);
    if (g < 0) return false;
    command.Record([&](CEventMngr& events) { events.writeMaskOpEx(I16(layer), I16(n), 22, kind, 0); });
    // The mask lives in the list; the record names it (and frees it only once undone).
    command.Undo([&] { return PushUndo(raw, kUndoMaskFromLayer, g, raw->id, g * 65536 + before, 0); });
    ActivateMask(g);
    // A mask made from a layer is always switched on and shown.
    SetSelectionFlags(true, true);
    return true;
  });
}

// ---------------------------------------------------------------------------------------------
// One-pixel grow and shrink

bool TPaper::GrowOnePixel(TFlowImage* flow, int32_t layer, bool record, bool grow, int32_t mask, bool growStore) {
  (void)flow;
  CMaskMngr* masks = MaskMngr();
  const int32_t n = ResolveMaskIndex(mask);
  // A selection without a selected pixel neither grows nor shrinks, in both forms: the answer
  // follows the pixels, never which of the store's tiles happen to be committed (a replay's
  // store may hold the same pixels in other tiles).
  auto check = [&] {
    if (masks == nullptr || n < 0) return false;
    const CMaskData* m = masks->GetMask(n);
    if (!m->IsAllocated()) return false;
    TRect bounds{};
    return m->GetBounds(bounds);
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    WaitCursor busy;
    const CMaskData& old = *masks->GetMask(n);
    const CBlockVCH& oldStore = *old.Store();
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    // In the store-growing form, each side where the content's bounds reach the edge of the
    // store's rect gets one extra pixel. Growth there is then not clipped by the store. For
    // example, a 100×80 store with content touching its left and bottom edges becomes 101×81, and
    // its offset moves by 1 in x.
    if (growStore) {
      TRect bounds{};
      old.GetBounds(bounds);
      const TRect rect = old.GetRect();
      left = bounds.left == rect.left ? 1 : 0;
      top = bounds.top == rect.top ? 1 : 0;
      right = bounds.right == rect.right ? 1 : 0;
      bottom = bounds.bottom == rect.bottom ? 1 : 0;
    }
    const int32_t width = oldStore.Width() + left + right;
    const int32_t height = oldStore.Height() + top + bottom;
    const TPoint offset{old.offsetX + left, old.offsetY + top};
    // A store or offset that is not acceptable ends the command before anything is built.
    if (!IsAcceptableMaskGeometry(offset, SSize{width, height})) return false;
    std::unique_ptr<CMaskData> built = CMaskData::Create(n, width, height);
    if (!built) throw std::bad_alloc();
    const CBlockVCH* from = &oldStore;
    CBlockVCH widened;
    // Only when a side was added is the old store copied into a wider one, placed at (left, top).
    // Otherwise the filter reads the old store directly.
    if (left + top + right + bottom > 0) {
      if (!widened.Create(width, height) || !widened.CopyAllFrom(oldStore, left, top)) throw std::bad_alloc();
      from = &widened;
    }
    bool filtered;
    if (grow) {
      // The whole dilation, clipped to the new store, in both forms: growth limited to the
      // source's used tiles would follow which tiles happen to be committed (a store whose every
      // tile was committed by an undo grows across tile edges that the same pixels in a compact
      // store would not).
      filtered = built->Store()->GrowAroundContent(*from);
    } else {
      // Shrinking reads the possibly widened store into the new one.
      filtered = built->Store()->ShrinkFrom(*from);
    }
    if (!filtered) return false;
    // The new store is compacted. Its offset and name are set before it replaces the old mask.
    built->Store()->Compact();
    built->offsetX = offset.x;
    built->offsetY = offset.y;
    built->name = old.name;
    masks->UpdateThumbnail(built.get());
    // The record keeps both forms' switches: whether the store may grow, and whether this is a
    // grow or a shrink.
    command.Record([&](CEventMngr& events) {
      events.writeMaskOpEx(I16(layer), I16(n), 10, growStore ? 1 : 0, grow ? 1 : 0);
    });
    if (!masks->PutMask(n, built)) return false;
    // built now holds the old mask.
    PushOldMask(*this, command, built, kUndoMaskPixels, n, masks->GetMask(n)->id, 0, 0);
    SetSelectionFlags(true, true);
    RepaintMaskList(n);
    return true;
  });
}

bool TPaper::GrowSelectionOnePixel(TFlowImage* flow, int32_t layer, bool record, bool grow, int32_t mask) {
  return GrowOnePixel(flow, layer, record, grow, mask, true);
}

bool TPaper::GrowSelectionOnePixelInStore(TFlowImage* flow, int32_t layer, bool record, bool grow, int32_t mask) {
  // Without store growth, a dilation that reaches the store's edge is clipped there.
  return GrowOnePixel(flow, layer, record, grow, mask, false);
}

// ---------------------------------------------------------------------------------------------
// The selected part of a layer

bool TPaper::SelectionToNewLayer(TFlowImage* flow, int32_t layer, bool record, bool keepSource, int32_t kind,
                                 int32_t mask) {
  const int32_t n = ResolveMaskIndex(mask);
  auto check = [&] {
    if (!IsValidLayerIndex(layer) || GetLayer(layer)->Store() == nullptr || n < 0) return false;
    // The new layer must fit before anything is cut out of the source.
    return CMaskData::IsAllocated(GetMask(n)) && selectionEnabled != 0 && GetLayer(layer)->visible != 0 &&
           (kind == 0 || kind == 1) && CanAddLayer(-1);
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    WaitCursor busy;
    CLayerData& source = *GetLayer(layer);
    const CMaskData& coverage = *GetMask(n);
    // The source's whole alpha plane: the undo record's block, and what a later failure puts back.
    SByteImage saved;
    // The whole alpha plane is grabbed before anything changes, and the guard frees it on every
    // way out of the lambda.
    ByteImageInit(saved);
    SRectWH whole{0, 0, source.StoreWidth(), source.StoreHeight()};
    if (!ByteImageGrabAlpha(saved, *source.Store(), whole)) throw std::bad_alloc();
    struct PlaneGuard {
      SByteImage& plane;
      ~PlaneGuard() { ByteImageFree(plane); }
    } guard{saved};
    // The new layer is copied from the source before any erase, so it holds the selected part as
    // it was.
    std::unique_ptr<CLayerData> created = CopyLayerInMask(source, coverage);
    if (!created) return false;
    bool erased = false;
    // The saved alpha is put back only if the erase has already run. This covers both a failed
    // erase and a failed insert.
    auto restoreSource = [&] {
      if (erased) {
        ByteImagePutAlpha(saved, *source.Store(), whole);
        source.UpdateThumbnail();
      }
    };
    if (!keepSource) {
      if (!EraseLayerByMask(source, coverage, kind)) {
        restoreSource();
        return false;
      }
      erased = true;
    }
    CLayerData* raw = created.get();
    // The new layer goes just above the source, and at is where the stack placed it.
    const int32_t at = Layers().InsertExisting(layer + 1, created);
    if (at < 0) {
      restoreSource();
      return false;
    }
    Layers().EnsureDepthArray(true);
    // A cut (kind 0 without keeping the source) is recorded as code 11. Every other case uses code
    // 24, with keepSource in bit 16 above the kind.
    command.Record([&](CEventMngr& events) {
      if (kind == 0 && !keepSource) {
        events.writeMaskOp(I16(layer), I16(n), 11);
      } else {
        events.writeMaskOpEx(I16(layer), I16(n), 24, kind + (keepSource ? 65536 : 0), 0);
      }
    });
    if (command.Recording()) {
      // The record holds the new layer (which lives in the stack) and the source's former alpha.
      if (CUndoMngrEx* undo = UndoMngr()) {
        std::unique_ptr<CUndoData> entry(new (std::nothrow) CUndoData);
        std::unique_ptr<CUndoHeld> held(new (std::nothrow) TUndoHeld<CLayerData>(raw));
        if (entry && held) {
          entry->SetValues(true, source.id, UndoCodeCategory(kUndoSelectionToLayer), kUndoSelectionToLayer, at, 0,
                           0, 0);
          entry->rect = whole;
          entry->AdoptHeld(std::move(held));
          entry->AdoptAlphaPlane(saved);
          if (!undo->PushRecord(entry)) {
            // Not taken: the layer stays in the stack, the plane is freed with the record.
            entry->ForgetHeld();
          }
        } else if (held) {
          held->Forget();
        }
      }
    }
    // The new layer becomes the active one.
    SetActiveLayer(flow, at);
    RefreshLayerView(at);
    return true;
  });
}

bool TPaper::CutSelection(TFlowImage* flow, int32_t layer, bool record, int32_t mask) {
  const int32_t n = ResolveMaskIndex(mask);
  auto check = [&] {
    return IsValidLayerIndex(layer) && GetLayer(layer)->Store() != nullptr && n >= 0 &&
           CMaskData::IsAllocated(GetMask(n)) && selectionEnabled != 0;
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    WaitCursor busy;
    // Only the user's own cut goes to the clipboard; a replay never touches it and always cuts,
    // so that the replayed picture is the recorded one.
    if (command.Recording() && (window_ == nullptr || !window_->CopySelectionToClipboard(layer, n))) return false;
    CLayerData& target = *GetLayer(layer);
    command.Record([&](CEventMngr& events) { events.writeLayerOp(I16(layer), I16(n), 9); });
    // The layer's alpha goes to the undo before the erase. If the erase then fails, that newest
    // step is dropped, so the history holds no step that changed nothing.
    const bool pushed = command.Undo([&] { return PushLayerUndo(target, kUndoLayerAlpha); });
    if (!EraseLayerByMask(target, *GetMask(n), 0)) {
      if (CUndoMngrEx* undo = UndoMngr(); pushed && undo != nullptr) undo->DropNewestUndo();
      return false;
    }
    SetActiveLayer(flow, layer);
    RefreshLayerView(layer);
    return true;
  });
}

bool TPaper::SelectionToLayerAlpha(TFlowImage* flow, int32_t layer, bool record, int32_t mask) {
  const int32_t n = ResolveMaskIndex(mask);
  // Only the layer and the mask index are checked. An unallocated mask passes the check, but it
  // fails below unless ToLayerAlpha succeeds.
  auto check = [&] { return IsValidLayerIndex(layer) && GetLayer(layer)->Store() != nullptr && n >= 0; };
  return RunCommand(record, check, [&](PaperCommand& command) {
    CLayerData& target = *GetLayer(layer);
    const CMaskData& source = *GetMask(n);
    // The former alpha, put back should the mask not reach the layer for want of memory.
    SByteImage saved;
    ByteImageInit(saved);
    SRectWH whole{0, 0, target.StoreWidth(), target.StoreHeight()};
    if (!ByteImageGrabAlpha(saved, *target.Store(), whole)) throw std::bad_alloc();
    command.Record([&](CEventMngr& events) { events.writeMaskOp(I16(layer), I16(n), 21); });
    const bool pushed = command.Undo([&] { return PushLayerUndo(target, kUndoLayerAlpha); });
    bool done = source.ToLayerAlpha(target);
    // A failed transfer still counts as done when the mask's rect and the layer's rect do not
    // overlap. The layer's rect is taken in the mask's space by negating its offset. For example,
    // a layer at offset 0 with a 100×100 store spans 0 to 100. A mask starting at x 150 lies
    // wholly beyond it.
    if (!done && source.IsAllocated()) {
      // Stores that do not meet leave every alpha 0, which is what the mask says there.
      TRect m = source.GetRect();
      const TRect l{-target.offsetX, -target.offsetY, target.StoreWidth() - target.offsetX,
                    target.StoreHeight() - target.offsetY};
      done = m.right <= l.left || l.right <= m.left || m.bottom <= l.top || l.bottom <= m.top;
    }
    // On failure the former alpha is put back and the undo step pushed above is dropped. The layer
    // and the history are then as they were.
    if (!done) {
      ByteImagePutAlpha(saved, *target.Store(), whole);
      ByteImageFree(saved);
      if (CUndoMngrEx* undo = UndoMngr(); pushed && undo != nullptr) undo->DropNewestUndo();
      return false;
    }
    ByteImageFree(saved);
    // After success the store is compacted, the thumbnail updated and the flow image synced with
    // the layer.
    target.Store()->Compact();
    target.UpdateThumbnail();
    SyncFlowImage(flow, layer, true);
    RefreshLayerView(layer);
    return true;
  });
}

}  // namespace tf
