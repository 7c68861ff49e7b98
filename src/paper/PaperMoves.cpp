// TPaper: moving layers, folder blocks and the selection on the canvas, with stores growing so
// that they keep covering the canvas.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "document/LayerMngr.h"
#include "document/Mask.h"
#include "paper/FlowImage.h"
#include "paper/LayerBuild.h"
#include "paper/Paper.h"
#include "paper/UndoMngrEx.h"
#include "platform/Debug.h"
#include "platform/Host.h"

namespace tf {

namespace {

// Distances a move accepts: what a store side reaches.
bool DistanceAccepted(int32_t dx, int32_t dy) {
  // Both components are widened to 64 bits before std::abs, so negating the smallest int32_t stays
  // defined. Each axis is judged on its own: a diagonal move passes when both components are
  // within kMaxLayerStoreSide.
  return std::abs(int64_t{dx}) <= kMaxLayerStoreSide && std::abs(int64_t{dy}) <= kMaxLayerStoreSide;
}

// The record of a grown layer (codes 34 and 35): it names the layer now in the stack and holds
// the former one. On true the undo owns the former layer.
bool PushGrowRecord(TPaper& paper, uint8_t code, std::unique_ptr<CLayerData>& former, const CLayerData& now,
                    int32_t index, const CMaskData* mask, const TPoint& d) {
  CUndoMngrEx* undo = paper.UndoMngr();
  if (undo == nullptr) {
    // Without the extended manager, the plain undo gets the raw pointer. Ownership is released
    // only when that push reports success, so on failure the caller's `former` still frees the
    // layer.
    if (!paper.PushUndo(former.get(), code, 0, 0, now.id, index)) return false;
    (void)former.release();
    return true;
  }
  // A nothrow allocation turns a lack of memory into a false return instead of an exception.
  std::unique_ptr<CUndoData> record(new (std::nothrow) CUndoData);
  if (!record) return false;
  record->SetValues(true, now.id, kUndoCategoryLayers, code, 0, 0, 0, 0);
  // The offset and the mask's index and id are written only for the with-selection variant; the
  // plain grow record leaves those fields as SetValues set them.
  if (mask != nullptr) {
    record->value3 = d.x;
    record->value4 = d.y;
    record->maskIndex = mask->index;
    record->maskId = mask->id;
  }
  record->SetLayerIndex(index);
  // The record's rectangle spans the whole grown store of the layer now in the stack, not just the
  // moved area.
  record->SetRect(SRectWH{0, 0, now.StoreWidth(), now.StoreHeight()});
  // If SetHeld fails, the record is freed by its unique_ptr, and `former` still owns the layer.
  if (!record->SetHeld(former.get())) return false;
  if (undo->PushRecord(record)) {
    (void)former.release();
    return true;
  }
  // After a failed push, the held pointer is taken back out of any record still here, because
  // `former` was not released and still owns that layer.
  if (record) (void)record->TakeHeld<CLayerData>();
  return false;
}

// The record of a moved block (codes 43 and 44). On true the undo owns the list.
bool PushBlockRecord(TPaper& paper, uint8_t code, std::unique_ptr<CLayerList>& list, int32_t index, int32_t count,
                     const TPoint& d, const CMaskData* mask) {
  CUndoMngrEx* undo = paper.UndoMngr();
  if (undo == nullptr) {
    // The plain undo receives the offset as its two value arguments and the block's first index.
    if (!paper.PushUndo(list.get(), code, 0, d.x, d.y, index)) return false;
    (void)list.release();
    return true;
  }
  std::unique_ptr<CUndoData> record(new (std::nothrow) CUndoData);
  if (!record) return false;
  const CLayerData* first = paper.GetLayer(index);
  // The record is keyed to the id of the block's first layer, or -1 when that index has no layer.
  // The layer count and the offset travel as values.
  record->SetValues(true, first != nullptr ? first->id : -1, kUndoCategoryLayers, code, count, d.x, d.y, 0);
  record->SetLayerIndex(index);
  if (mask != nullptr) {
    record->maskIndex = mask->index;
    record->maskId = mask->id;
  }
  // Held here is the list left by ApplyGroupOffset: the former layer for each grown entry and null
  // for layers that were only offset.
  if (!record->SetHeld(list.get())) return false;
  if (undo->PushRecord(record)) {
    (void)list.release();
    return true;
  }
  if (record) (void)record->TakeHeld<CLayerList>();
  return false;
}

// The record of a layer moved with the selection (code 24).
bool PushMoveWithMaskRecord(TPaper& paper, const CLayerData& layer, const CMaskData& mask, const TPoint& d) {
  CUndoMngrEx* undo = paper.UndoMngr();
  if (undo == nullptr)
    return paper.PushAttributeUndo(const_cast<CLayerData*>(&layer), d.x, kUndoLayerAndSelectionOffset, d.y);
  std::unique_ptr<CUndoData> record(new (std::nothrow) CUndoData);
  if (!record) return false;
  record->SetAttribute(layer.id, kUndoLayerAndSelectionOffset, 0, d.x, d.y, 0);
  // The attribute record is marked filled, and the mask's index and id tie it to the selection
  // that moved.
  record->filled = true;
  record->SetLayerIndex(layer.index);
  record->maskIndex = mask.index;
  record->maskId = mask.id;
  return undo->PushRecord(record);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Planning

int32_t TPaper::GetOffsetOverflow(const CLayerData& layer, int32_t dx, int32_t dy) const {
  // The store's left and top edges after the move are dx - offsetX and dy - offsetY. Bit 1 marks
  // an x side that would no longer cover the canvas, and bit 2 marks the same for y. For example,
  // with offsetX 0, a store width of 100 and a canvas width of 100: dx 5 gives left 5 > 0, and dx
  // -5 gives a right edge of 95 < 100, so both set bit 1; dx 0 sets nothing.
  const int64_t left = int64_t{dx} - layer.offsetX;
  const int64_t top = int64_t{dy} - layer.offsetY;
  int32_t bits = 0;
  if (left > 0 || left + layer.StoreWidth() < canvasWidth) bits |= 1;
  if (top > 0 || top + layer.StoreHeight() < canvasHeight) bits |= 2;
  return bits;
}

bool TPaper::CanOffsetLayers(int32_t index, int32_t count, int32_t dx, int32_t dy, int32_t extraBits) const {
  // The end check uses 64 bits so that index + count cannot overflow. The block must fit within
  // the layer count.
  if (!DistanceAccepted(dx, dy) || count < 1 || !IsValidLayerIndex(index) ||
      int64_t{index} + count > GetLayerCount())
    return false;
  for (int32_t i = index; i < index + count; ++i) {
    const CLayerData* layer = GetLayer(i);
    if (layer == nullptr || layer->Store() == nullptr) return false;
    // extraBits forces growth planning on sides that a layer still covers, for example the bits a
    // recorded command carries.
    const int32_t bits = GetOffsetOverflow(*layer, dx, dy) | extraBits;
    SStoreGrowth growth;
    // Growth is planned only when some side needs it. A layer that already covers the canvas needs
    // no size check.
    if (bits != 0 && !PlanStoreGrowth(*layer, dx, dy, bits, growth)) return false;
    // A grown store past what a layer may hold is refused with the out-of-memory message.
    if (bits != 0 && !LayerStoreFitsOrSay(growth.size.width, growth.size.height)) return false;
  }
  return true;
}

std::unique_ptr<CLayerData> TPaper::BuildGrownLayer(int32_t index, int32_t dx, int32_t dy, int32_t bits) {
  CLayerData* layer = GetLayer(index);
  SStoreGrowth growth;
  if (layer == nullptr || !PlanStoreGrowth(*layer, dx, dy, bits, growth)) return nullptr;
  // The layer is relaid into a new store of the planned size at the planned destination and
  // offset. Its thumbnail is sized from the layer manager's thumbnail dimensions.
  std::unique_ptr<CLayerData> grown =
      RelayLayer(*layer, growth.size, SSize{Layers().ThumbnailWidth(), Layers().ThumbnailHeight()}, 0,
                 growth.dest, growth.offset, SSize{canvasWidth, canvasHeight});
  if (!grown) return nullptr;
  // A moved layer keeps every attribute (folder depth, protection, dissolve) and its place.
  grown->CopyAttributes(*layer);
  grown->UpdateThumbnail();
  return grown;
}

bool TPaper::BuildGrownLayers(int32_t index, int32_t count, const TPoint& d, CLayerList& list) {
  list.clear();
  // There is one slot per layer of the block. A slot stays null when that layer still covers the
  // canvas after the move and is only offset in place.
  list.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const CLayerData* layer = GetLayer(index + i);
    if (layer == nullptr) return false;
    const int32_t bits = GetOffsetOverflow(*layer, d.x, d.y);
    if (bits == 0) continue;
    list[static_cast<size_t>(i)] = BuildGrownLayer(index + i, d.x, d.y, bits);
    if (!list[static_cast<size_t>(i)]) {
      // On any failure the list is emptied, so no partly built set of grown layers remains for the
      // caller to swap in.
      list.clear();
      return false;
    }
  }
  return true;
}

void TPaper::ApplyGroupOffset(int32_t index, const TPoint& d, CLayerList& list) {
  for (int32_t i = 0; i < static_cast<int32_t>(list.size()); ++i) {
    std::unique_ptr<CLayerData>& entry = list[static_cast<size_t>(i)];
    if (entry) {
      // Replace puts the grown layer into the stack and hands back the former one. Storing that in
      // the same slot turns the list into the set of replaced layers that the undo record holds.
      std::unique_ptr<CLayerData> old = Layers().Replace(index + i, entry);
      entry = std::move(old);
    } else if (CLayerData* layer = GetLayer(index + i)) {
      layer->Offset(d.x, d.y);
    }
  }
  // The depth array is rebuilt after the swaps, because the stack may now hold different layer
  // objects.
  Layers().EnsureDepthArray(true);
}

void TPaper::FinishLayerMove(TFlowImage* flow, int32_t index, bool grown) {
  SetModified(true);
  // The copy takes the active layer's store size as it loads it (grown or not).
  if (flow != nullptr) SyncFlowImage(flow, GetActiveLayerIndex(), true);
  // Only the active layer's refresh may reload the working copy.
  RefreshLayerAll(index == GetActiveLayerIndex() ? flow : nullptr, index, false);
  // A grown store changes how far the layer reaches, so the whole view is redrawn instead of the
  // layer's area alone.
  if (grown) RedrawAll(false);
}

bool TPaper::OffsetMaskBy(CMaskData& mask, const TPoint& d, bool retrace) {
  CMaskMngr* masks = MaskMngr();
  if (masks == nullptr) return false;
  // The mask's offset moves by the negated distance. For d = (3, -2), offsetX drops by 3 and
  // offsetY rises by 2.
  mask.offsetX -= d.x;
  mask.offsetY -= d.y;
  masks->UpdateThumbnail(&mask);
  // The thumbnail is always updated. The outline and the mask pane are rebuilt only on request.
  // Without a mask manager, nothing changes and the result is false.
  if (retrace) {
    RebuildSelectionOutline();
    UpdateMaskPane();
  }
  return true;
}

CMaskData* TPaper::MoveMask(int32_t mask) const {
  CMaskMngr* masks = MaskMngr();
  if (masks == nullptr) return nullptr;
  // A negative argument picks the active mask. An unallocated mask yields null, which every caller
  // takes as "no selection to move".
  CMaskData* found = masks->GetMask(mask < 0 ? masks->GetActiveIndex() : mask);
  return CMaskData::IsAllocated(found) ? found : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Layers

bool TPaper::OffsetLayer(TFlowImage* flow, int32_t index, bool record, int32_t dy, int32_t dx) {
  // A zero move or an invalid index does nothing and returns false.
  if ((dx == 0 && dy == 0) || !IsValidLayerIndex(index)) return false;
  const int32_t span = Layers().GetGroupSpan(index, false);
  // A span of 1 or more means a folder followed by its contents. For example, a folder at 3 with
  // span 2 moves layers 3 to 5 as a block of 3.
  if (span >= 1) return OffsetGroup(flow, index, record, TPoint{dx, dy}, span + 1);
  const int32_t bits = GetOffsetOverflow(*GetLayer(index), dx, dy);
  // A layer that would stop covering the canvas takes the grow path instead of a plain offset.
  if (bits != 0) return OffsetLayerGrow(flow, index, record, dy, dx, bits);
  auto check = [&] { return CanOffsetLayers(index, 1, dx, dy, 0); };
  return RunCommand(record, check, [&](PaperCommand& command) {
    CLayerData& layer = *GetLayer(index);
    // The previous offsets are kept for the undo record, which restores them rather than reversing
    // the move.
    const int32_t oldX = layer.offsetX;
    const int32_t oldY = layer.offsetY;
    const bool inside = layer.Offset(dx, dy);
    command.Record([&](CEventMngr& events) { events.writeLayerOffset(static_cast<int16_t>(index), dx, dy); });
    command.Undo([&] { return PushAttributeUndo(&layer, oldX, kUndoLayerOffset, oldY); });
    FinishLayerMove(flow, index, false);
    // The result is what Offset reports, not merely whether the command ran.
    return inside;
  });
}

bool TPaper::OffsetLayerGrow(TFlowImage* flow, int32_t index, bool record, int32_t dy, int32_t dx, int32_t bits) {
  auto check = [&] {
    // Recorded bits may use only the two low bits, the x and y sides that GetOffsetOverflow sets.
    return (dx != 0 || dy != 0) && (bits & ~3) == 0 && CanOffsetLayers(index, 1, dx, dy, bits);
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    // The recorded bits and whatever the layer needs now: the store keeps covering the canvas.
    const int32_t grow = bits | GetOffsetOverflow(*GetLayer(index), dx, dy);
    std::unique_ptr<CLayerData> grown = BuildGrownLayer(index, dx, dy, grow);
    if (!grown) return false;
    const CLayerData* now = grown.get();
    std::unique_ptr<CLayerData> former = Layers().Replace(index, grown);
    // If Replace hands back nothing, the swap failed and the command stops before anything is
    // recorded.
    if (!former) return false;
    Layers().EnsureDepthArray(true);
    command.Record([&](CEventMngr& events) {
      // The recorded bits are the ones passed in, not the union, so a replay computes the union
      // again against its own layer. The 1 written here is the flag that OffsetLayerEx requires.
      events.writeLayerOffsetGrow(static_cast<int16_t>(index), static_cast<uint8_t>(bits), 1, dy, dx);
    });
    command.Undo([&] { return PushGrowRecord(*this, kUndoGrowLayer, former, *now, index, nullptr, TPoint{}); });
    // Whatever the undo step left in `former` is freed here. A successful push has already
    // released it.
    former.reset();
    FinishLayerMove(flow, index, true);
    return true;
  });
}

bool TPaper::OffsetLayerEx(TFlowImage* flow, int32_t index, bool record, uint8_t bits, uint8_t flag, int32_t dy,
                           int32_t dx) {
  // Only flag 1, the value the grow event writes, is replayed.
  if (flag != 1 || !IsValidLayerIndex(index)) return false;
  return OffsetLayerGrow(flow, index, record, dy, dx, bits);
}

bool TPaper::OffsetLayerInMask(TFlowImage* flow, int32_t index, bool record, const TPoint& d, int32_t mask) {
  if ((d.x == 0 && d.y == 0) || !IsValidLayerIndex(index)) return false;
  CMaskData* moved = MoveMask(mask);
  // Without an allocated mask, the move falls back to a plain layer move.
  if (moved == nullptr) return OffsetLayer(flow, index, record, d.y, d.x);
  const int32_t span = Layers().GetGroupSpan(index, false);
  if (span >= 1) return OffsetGroupInMask(flow, index, record, d, span + 1, mask);
  const int32_t bits = GetOffsetOverflow(*GetLayer(index), d.x, d.y);
  if (bits != 0) return OffsetLayerInMaskGrow(flow, index, record, d, mask, bits);
  auto check = [&] { return CanOffsetLayers(index, 1, d.x, d.y, 0); };
  return RunCommand(record, check, [&](PaperCommand& command) {
    CLayerData& layer = *GetLayer(index);
    // The selection moves and its outline is rebuilt before the layer is offset.
    OffsetMaskBy(*moved, d, true);
    const bool inside = layer.Offset(d.x, d.y);
    command.Record([&](CEventMngr& events) {
      events.writeLayerOffsetInMask(static_cast<int16_t>(index), static_cast<int16_t>(mask), d);
    });
    // The record stores the distance rather than the old offsets, because the layer and the
    // selection moved together.
    command.Undo([&] { return PushMoveWithMaskRecord(*this, layer, *moved, d); });
    FinishLayerMove(flow, index, false);
    return inside;
  });
}

bool TPaper::OffsetLayerInMaskGrow(TFlowImage* flow, int32_t index, bool record, const TPoint& d, int32_t mask,
                                   int32_t bits) {
  auto check = [&] {
    return (d.x != 0 || d.y != 0) && (bits & ~3) == 0 && MoveMask(mask) != nullptr &&
           CanOffsetLayers(index, 1, d.x, d.y, bits);
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    // The mask is fetched again inside the command, after the check has confirmed it exists.
    CMaskData* moved = MoveMask(mask);
    const int32_t grow = bits | GetOffsetOverflow(*GetLayer(index), d.x, d.y);
    std::unique_ptr<CLayerData> grown = BuildGrownLayer(index, d.x, d.y, grow);
    if (!grown) return false;
    const CLayerData* now = grown.get();
    std::unique_ptr<CLayerData> former = Layers().Replace(index, grown);
    if (!former) return false;
    Layers().EnsureDepthArray(true);
    // The selection is moved only after the grown layer is in place, so a failed build or swap
    // leaves the selection where it was.
    OffsetMaskBy(*moved, d, true);
    command.Record([&](CEventMngr& events) {
      events.writeLayerOffsetInMaskGrow(static_cast<int16_t>(index), static_cast<int16_t>(mask), d,
                                        static_cast<int16_t>(bits));
    });
    command.Undo(
        [&] { return PushGrowRecord(*this, kUndoGrowLayerWithSelection, former, *now, index, moved, d); });
    former.reset();
    FinishLayerMove(flow, index, true);
    return true;
  });
}

bool TPaper::OffsetLayerInMaskEx(TFlowImage* flow, int32_t index, bool record, const TPoint& d, int32_t mask,
                                 int32_t bits) {
  // This entry checks no flag, unlike OffsetLayerEx; the bits are validated in
  // OffsetLayerInMaskGrow's check.
  if (!IsValidLayerIndex(index)) return false;
  return OffsetLayerInMaskGrow(flow, index, record, d, mask, bits);
}

// ---------------------------------------------------------------------------------------------
// Folder blocks

bool TPaper::OffsetGroup(TFlowImage* flow, int32_t index, bool record, const TPoint& d, int32_t count) {
  return OffsetBlock(flow, index, record, d, count, nullptr, 0);
}

bool TPaper::OffsetGroupInMask(TFlowImage* flow, int32_t index, bool record, const TPoint& d, int32_t count,
                               int32_t mask) {
  CMaskData* moved = MoveMask(mask);
  // Without an allocated mask, the block moves alone.
  if (moved == nullptr) return OffsetGroup(flow, index, record, d, count);
  return OffsetBlock(flow, index, record, d, count, moved, mask);
}

bool TPaper::OffsetBlock(TFlowImage* flow, int32_t index, bool record, const TPoint& d, int32_t count,
                         CMaskData* mask, int32_t maskArgument) {
  // Every layer of the block must be movable, with growth planned where needed, before anything
  // changes.
  auto check = [&] { return (d.x != 0 || d.y != 0) && CanOffsetLayers(index, count, d.x, d.y, 0); };
  return RunCommand(record, check, [&](PaperCommand& command) {
    WaitCursor busy;
    auto list = std::make_unique<CLayerList>();
    // Every grown store is built before the stack is touched, so a failed build leaves all layers
    // unchanged.
    if (!BuildGrownLayers(index, count, d, *list)) return false;
    const bool grown =
        std::any_of(list->begin(), list->end(), [](const auto& entry) { return entry != nullptr; });
    // The layer count is taken before the swaps and goes into the event.
    const int32_t layerCount = GetLayerCount();
    command.Record([&](CEventMngr& events) {
      if (mask == nullptr) {
        // Operation 9 is the block move without a selection, with -1 in place of a mask argument;
        // operation 10 carries the mask count and the mask argument.
        events.writeLinkGroupOpEx(9, static_cast<int16_t>(index), static_cast<int16_t>(layerCount), count, d, -1);
      } else {
        CMaskMngr* masks = MaskMngr();
        const int32_t value = (masks->GetCount() << 16) | layerCount;
        events.writeLinkGroupOpEx(10, static_cast<int16_t>(index), static_cast<int16_t>(value), count, d,
                                  maskArgument);
      }
    });
    ApplyGroupOffset(index, d, *list);
    if (mask != nullptr) OffsetMaskBy(*mask, d, true);
    command.Undo([&] {
      // With a selection, the with-selection code is used even when no layer grew. The undo owns
      // the list on success.
      return PushBlockRecord(*this, mask == nullptr ? kUndoMoveBlockGrown : kUndoMoveBlockWithSelection, list,
                             index, count, d, mask);
    });
    // The list is freed here unless the undo step took it.
    list.reset();
    FinishLayerMove(flow, index, grown);
    // FinishLayerMove refreshes the first layer. The loop refreshes the rest, passing the working
    // copy only for the active layer.
    for (int32_t i = 1; i < count; ++i)
      RefreshLayerAll(index + i == GetActiveLayerIndex() ? flow : nullptr, index + i, false);
    return true;
  });
}

}  // namespace tf
