// CUndoMngrEx: the layer-structure and mask-structure handlers.
#include <algorithm>
#include <new>

#include "document/LayerMngr.h"
#include "document/Mask.h"
#include "paper/CanvasLayers.h"
#include "paper/Paper.h"
#include "paper/UndoMngrEx.h"
#include "platform/Debug.h"
#include "raster/BlockVMTC.h"

namespace tf {

namespace {

// The sign-extended low 16 bits of a packed pair, e.g. 0x00040005 gives 5 and 0x0000FFFF gives -1;
// HighHalf gives the top 16 bits the same way (4 for 0x00040005). Records pack two indices or two
// flags into one field this way.
int32_t LowHalf(int32_t value) { return static_cast<int16_t>(static_cast<uint32_t>(value) & 0xFFFF); }
int32_t HighHalf(int32_t value) { return static_cast<int16_t>(static_cast<uint32_t>(value) >> 16); }

// Puts a layer the record holds into the stack at index; the record keeps naming it (its release
// rule says who frees it). False, stack unchanged, for an index outside 0..count.
bool InsertHeld(CLayerMngr& layers, CLayerData* layer, int32_t index) {
  // An index equal to Count() is allowed and puts the layer on top of the stack.
  if (layer == nullptr || index < 0 || index > layers.Count()) return false;
  // If InsertAt refuses, the pointer is released so that leaving this scope does not free a layer
  // the record still names.
  std::unique_ptr<CLayerData> owned(layer);
  if (layers.InsertAt(index, owned) < 0) {
    (void)owned.release();
    return false;
  }
  // The insertion shifts every layer at or above index up by one, so the active index is brought
  // back into range and the stack renumbered.
  layers.ClampActive();
  layers.Renumber();
  return true;
}

// Takes the layer at index out of the stack without freeing it (a record holds it).
CLayerData* TakeOutAt(CLayerMngr& layers, int32_t index) { return layers.ExtractAndFix(index).release(); }

// Exchanges the layer at index with the record's held layer; the held slot then keeps the one
// taken out.
bool ExchangeWithHeld(CLayerMngr& layers, CUndoData& record, int32_t index) {
  // Calling this twice with the same index restores the stack, since each call leaves the
  // displaced layer in the held slot.
  CLayerData* held = record.Held<CLayerData>();
  if (held == nullptr || !layers.IsValidIndex(index)) return false;
  std::unique_ptr<CLayerData> in(held);
  std::unique_ptr<CLayerData> out = layers.Replace(index, in);
  // A null result means nothing was replaced; the held layer is released so it is not freed here.
  if (!out) {
    (void)in.release();
    return false;
  }
  CLayerData* previous = out.release();
  if (!record.ExchangeHeld(previous)) return false;  // cannot fail: the slot holds a layer
  layers.ClampActive();
  return true;
}

// The offset is subtracted, so callers pass a signed amount. With value2 = 5, redo (sign 1) lowers
// offsetX by 5 and undo (sign -1) raises it by 5.
void MoveLayerBy(CLayerData& layer, int32_t dx, int32_t dy) {
  layer.offsetX -= dx;
  layer.offsetY -= dy;
  layer.UpdateThumbnail();
}

// Exchanges the mask at index with the record's held mask (no allocation: the slot keeps its
// holder).
bool ExchangeMaskWithHeld(CMaskMngr& masks, CUndoData& record, int32_t index) {
  // This is the mask counterpart of ExchangeWithHeld and also undoes itself when run twice.
  CMaskData* held = record.Held<CMaskData>();
  if (held == nullptr || !masks.IsValidIndex(index)) return false;
  std::unique_ptr<CMaskData> in(held);
  if (!masks.PutMask(index, in)) {
    (void)in.release();
    return false;
  }
  CMaskData* out = in.release();
  if (!record.ExchangeHeld(out)) return false;  // cannot fail: the slot holds a mask
  // The mask now at index is the one from the record, and its thumbnail is redrawn.
  masks.UpdateThumbnail(masks.GetMask(index));
  return true;
}

// Installs the record's layer manager in the document (the canvas size follows it) and keeps
// the one it replaced in the record.
bool ExchangeLayerMngrOf(TPaper& paper, CUndoData& record) {
  // The canvas size given to SwapLayerMngr comes from the incoming manager, so the document takes
  // the size that manager was saved with.
  CLayerMngr* held = record.Held<CLayerMngr>();
  if (held == nullptr) return false;
  std::unique_ptr<CLayerMngr> in(held);
  if (!paper.SwapLayerMngr(paper.GetFlowImage(), held->CanvasWidth(), held->CanvasHeight(), in)) {
    (void)in.release();  // still the record's
    return false;
  }
  CLayerMngr* previous = in.release();
  return record.ExchangeHeld(previous);  // cannot fail: the slot holds a layer manager
}

}  // namespace

// Applies one layer-structure record in either direction and reports in show the layer index to
// display. found is the current index of record.layerId, or negative when no layer has that id.
// Cases that end with break flip record.undone at the end. Cases that return true directly leave
// it unchanged and track direction in their own fields instead.
bool CUndoMngrEx::LayerRecord(CUndoData& record, bool undo, int32_t& show) {
  CLayerMngr& layers = *layers_;
  const int32_t found = layers.IndexOfId(record.layerId);
  switch (record.code) {
    case kUndoNewLayer:
    case kUndoDuplicateLayer:
    case kUndoNewLayerFromPaste: {
      // The held layer is the one the operation created. Undo finds it by id rather than by a
      // stored index, then restores the active index saved in value2. Redo puts it back at value1.
      CLayerData* layer = record.Held<CLayerData>();
      if (layer == nullptr) return false;
      if (undo) {
        const int32_t index = layers.IndexOfId(layer->id);
        if (index < 0) return false;
        TakeOutAt(layers, index);
        layers.SetActive(record.value2);
        show = layers.ActiveIndex();
      } else {
        if (!InsertHeld(layers, layer, record.value1)) return false;
        show = record.value1;
      }
      break;
    }
    // Deletion mirrors creation: undo reinserts the held layer at value1, and redo removes it
    // again by id.
    case kUndoDeleteLayer: {
      CLayerData* layer = record.Held<CLayerData>();
      if (layer == nullptr) return false;
      if (undo) {
        if (!InsertHeld(layers, layer, record.value1)) return false;
        show = record.value1;
      } else {
        const int32_t index = layers.IndexOfId(layer->id);
        if (index < 0) return false;
        TakeOutAt(layers, index);
        show = layers.ActiveIndex();
      }
      break;
    }
    case kUndoMoveLayer: {
      // The layer must still be at value1. After the move the two positions are swapped, so the
      // next call moves it back; e.g. value1 3 and value2 1 become 1 and 3.
      if (found < 0 || found != record.value1) return false;
      const int32_t moved = layers.Move(record.value2, record.value1);
      if (moved < 0) return false;
      std::swap(record.value1, record.value2);
      show = moved;
      break;
    }
    case kUndoMergeDown: {
      // value1 packs the upper index in its low half and the lower index in its high half.
      // HeldExtra is the upper layer, and Held is the other version of the lower layer.
      const int32_t upper = LowHalf(record.value1);
      const int32_t lower = HighHalf(record.value1);
      CLayerData* upperLayer = record.HeldExtra<CLayerData>();
      if (upperLayer == nullptr || !layers.IsValidIndex(lower)) return false;
      if (undo) {
        if (!InsertHeld(layers, upperLayer, upper)) return false;
        // If the lower layer cannot be exchanged, the upper layer just inserted is taken out
        // again, so the stack is as before.
        if (!ExchangeWithHeld(layers, record, lower)) {
          TakeOutAt(layers, upper);
          return false;
        }
        show = upper;
      } else {
        // Redo only proceeds when the layer at upper is the very object the record holds.
        if (layers.Get(upper) != upperLayer) return false;
        TakeOutAt(layers, upper);
        if (!ExchangeWithHeld(layers, record, lower)) {
          // The upper layer is put back when the lower exchange fails.
          InsertHeld(layers, upperLayer, upper);
          return false;
        }
        show = lower;
      }
      break;
    }
    case kUndoMergeVisible: {
      // kept holds, at 0, the other version of the bottom layer and, at 1..n, the layers the merge
      // removed. value2 says which state the document is in (0: merged), so the undo flag is not
      // consulted.
      CLayerMngr* kept = record.Held<CLayerMngr>();
      if (kept == nullptr || kept->Count() < 1 || !layers.IsValidIndex(0)) return false;
      const int32_t n = kept->Count() - 1;
      if (record.value2 == 0) {
        // The merged layer must still be the bottom one.
        if (found != 0) return false;
        if (!layers.SwapWith(0, *kept, false, 0)) return false;
        for (int32_t i = 1; i <= n; ++i) {
          CLayerData* entry = kept->Get(i);
          // Each layer goes back to its saved index, clamped to the current count so an insertion
          // never lands past the top.
          if (!InsertHeld(layers, entry, std::min(entry->index, layers.Count()))) return false;
        }
        record.value2 = 1;
      } else {
        if (!layers.SwapWith(0, *kept, false, 0)) return false;
        // Removal runs from the top entry down and looks each layer up by id; an id no longer
        // present is skipped.
        for (int32_t i = n; i >= 1; --i) {
          const int32_t index = layers.IndexOfId(kept->Get(i)->id);
          if (index >= 0) TakeOutAt(layers, index);
        }
        record.value2 = 0;
        show = 0;
      }
      return true;  // undone is not used
    }
    case kUndoGrowLayer:
    case kUndoRebuildLayer: {
      CLayerData* held = record.Held<CLayerData>();
      if (found < 0 || held == nullptr) return false;
      // The id is read before the exchange, because afterwards the held slot holds the layer that
      // was taken out.
      const int32_t heldId = held->id;
      if (!ExchangeWithHeld(layers, record, found)) return false;
      record.layerId = heldId;
      const CLayerData* now = layers.Get(found);
      // The rect is reset to the store size of the installed layer. value3 alternates between 0
      // and 1 to mark which version is in place.
      record.rect = SRectWH{0, 0, now->StoreWidth(), now->StoreHeight()};
      record.value3 = record.value3 == 0 ? 1 : 0;
      show = found;
      return true;  // undone is not flipped
    }
    case kUndoGrowLayerWithSelection: {
      CLayerData* held = record.Held<CLayerData>();
      CMaskMngr* masks = paper_.MaskMngr();
      CMaskData* mask = masks != nullptr ? masks->GetMask(record.maskIndex) : nullptr;
      // The mask is checked before anything changes.
      if (found < 0 || held == nullptr || mask == nullptr || !mask->IsAllocated() ||
          (record.maskId >= 0 && mask->id != record.maskId))
        return false;
      const int32_t heldId = held->id;
      if (!ExchangeWithHeld(layers, record, found)) return false;
      record.layerId = heldId;
      const CLayerData* now = layers.Get(found);
      record.rect = SRectWH{0, 0, now->StoreWidth(), now->StoreHeight()};
      const int32_t sign = undo ? -1 : 1;
      // With value3 = 8, redo lowers the mask's offsetX by 8 and undo raises it by 8, so the
      // selection follows the grown layer.
      mask->offsetX -= sign * record.value3;
      mask->offsetY -= sign * record.value4;
      masks->UpdateThumbnail(mask);
      show = found;
      break;
    }
    case kUndoSelectionToLayer: {
      CLayerData* created = record.Held<CLayerData>();
      if (found < 0 || created == nullptr) return false;
      CLayerData* source = layers.Get(found);
      if (source->Store() == nullptr) return false;
      if (undo) {
        const int32_t index = layers.IndexOfId(created->id);
        if (index < 0) return false;
        // The alpha exchange happens before the created layer leaves the stack, so a refused
        // exchange leaves everything as it was. The same exchange serves both directions.
        if (!ByteImageSwapAlpha(record.AlphaPlane(), *source->Store())) return false;
        TakeOutAt(layers, index);
        show = layers.IndexOfId(record.layerId);
      } else {
        if (!InsertHeld(layers, created, record.value1)) return false;
        if (!ByteImageSwapAlpha(record.AlphaPlane(), *source->Store())) {
          // On a refused alpha exchange, the layer just inserted is taken back out.
          TakeOutAt(layers, record.value1);
          return false;
        }
        show = record.value1;
      }
      // The source layer is found again by id, because inserting or removing the created layer can
      // shift it away from found.
      layers.Get(layers.IndexOfId(record.layerId))->UpdateThumbnail();
      break;
    }
    case kUndoFolderDepths: {
      if (found < 0) return false;
      // table holds the depths to restore on undo and table2 those for redo. A table shorter than
      // the layers it must cover refuses the record.
      const std::vector<uint8_t>& depths = undo ? record.table : record.table2;
      const int32_t n = std::min(record.value1, layers.Count());
      if (n < 0 || static_cast<int32_t>(depths.size()) < n) return false;
      for (int32_t i = 0; i < n; ++i) layers.Get(i)->SetGroupDepth(depths[static_cast<size_t>(i)]);
      layers.EnsureDepthArray(true);
      show = found;
      break;
    }
    case kUndoRemoveFolder: {
      CLayerData* folder = record.Held<CLayerData>();
      if (folder == nullptr) return false;
      if (undo) {
        // Undo puts the folder back at layerIndex and deepens the value3 layers above it by one.
        // Redo makes them one level shallower first, while index + 1 still names the first of
        // them, and only then removes the folder.
        if (!InsertHeld(layers, folder, record.layerIndex)) return false;
        layers.EnsureDepthArray(true);
        layers.AddDepth(record.layerIndex + 1, record.value3, true, 1);
        layers.ApplyDepths(record.layerIndex + 1, record.value3);
        show = record.layerIndex;
      } else {
        const int32_t index = layers.IndexOfId(folder->id);
        if (index < 0) return false;
        layers.EnsureDepthArray(true);
        layers.AddDepth(index + 1, record.value3, true, -1);
        layers.ApplyDepths(index + 1, record.value3);
        TakeOutAt(layers, index);
        show = layers.ActiveIndex();
      }
      break;
    }
    case kUndoMergeFolder:
    case kUndoDeleteFolder: {
      CLayerList* list = record.Held<CLayerList>();
      if (list == nullptr) return false;
      const bool merge = record.code == kUndoMergeFolder;
      // Merge keeps its start in layerIndex and its count in value1; delete keeps them in value1
      // and value2.
      const int32_t start = merge ? record.layerIndex : record.value1;
      const int32_t n = merge ? record.value1 : record.value2;
      if (n < 0 || start < 0 || start > layers.Count()) return false;
      if (undo) {
        if (static_cast<int32_t>(list->size()) < n) return false;
        CLayerList back;
        // The merged layer (merge) comes out once the list's layers are in.
        for (int32_t i = 0; i < n; ++i) {
          // Entries 0..n-1 go to start..start+n-1. The slots they leave are then erased from the
          // front of the list.
          std::unique_ptr<CLayerData>& entry = (*list)[static_cast<size_t>(i)];
          if (layers.InsertAt(start + i, entry) < 0) return false;
        }
        list->erase(list->begin(), list->begin() + n);
        if (merge) {
          // After the inserts the merged layer sits just above them, at start + n. It goes back to
          // the front of the list, where redo expects it.
          std::unique_ptr<CLayerData> merged = layers.Extract(start + n);
          if (merged) list->insert(list->begin(), std::move(merged));
        }
        show = start;
      } else {
        if (merge) {
          // In the undone merge state, list[0] must be the merged layer. The n layers above it are
          // then moved to the list's end, so undo finds them in order.
          if (list->empty() || !(*list)[0]) return false;
          if (layers.InsertAt(start, (*list)[0]) < 0) return false;
          list->erase(list->begin());
          for (int32_t i = 0; i < n; ++i) {
            std::unique_ptr<CLayerData> taken = layers.Extract(start + 1);
            if (!taken) return false;
            list->push_back(std::move(taken));
          }
          show = start;
        } else {
          for (int32_t i = 0; i < n; ++i) {
            std::unique_ptr<CLayerData> taken = layers.Extract(start);
            if (!taken) return false;
            list->push_back(std::move(taken));
          }
          show = record.layerIndex;
        }
      }
      layers.ClampActive();
      layers.Renumber();
      break;
    }
    case kUndoMoveBlock: {
      const int32_t a = record.layerIndex;
      // a is the block's place before the move and b its place after. n is the layer count, and q
      // goes to MoveBlock as its first argument.
      const int32_t q = record.value1;
      const int32_t n = record.value3;
      const int32_t b = record.value4;
      if (undo) {
        // Back by the block's own count and depths: at its new place the block may no longer be
        // a whole folder (a deeper layer may follow it), which a block move would refuse.
        const CLayerData* first = layers.Get(b);
        // The block must still start at b with the recorded layer.
        if (first == nullptr || first->id != record.layerId) return false;
        if (!layers.PutBlockBack(b, n, a, record.table)) return false;
        layers.EnsureDepthArray(true);
        show = a;
      } else {
        // Redo only counts as done when MoveBlock lands the block exactly at the recorded place.
        if (layers.MoveBlock(q, a, n) != b) return false;
        show = b;
      }
      break;
    }
    case kUndoMoveBlockGrown:
    case kUndoMoveBlockWithSelection: {
      CLayerList* list = record.Held<CLayerList>();
      const int32_t a = record.layerIndex;
      const int32_t n = record.value1;
      // List slot i belongs to layer a + i. A non-null slot is another version of that layer to
      // exchange; a null slot means the layer is only shifted by value2/value3.
      if (list == nullptr || n < 0 || static_cast<int32_t>(list->size()) < n || a < 0 || a + n > layers.Count())
        return false;
      const int32_t sign = undo ? -1 : 1;
      CMaskMngr* masks = paper_.MaskMngr();
      CMaskData* mask = nullptr;
      if (record.code == kUndoMoveBlockWithSelection) {
        mask = masks != nullptr ? masks->GetMask(record.maskIndex) : nullptr;
        if (mask == nullptr || (record.maskId >= 0 && mask->id != record.maskId)) return false;
      }
      for (int32_t i = 0; i < n; ++i) {
        std::unique_ptr<CLayerData>& entry = (*list)[static_cast<size_t>(i)];
        if (entry) {
          std::unique_ptr<CLayerData> out = layers.Replace(a + i, entry);
          if (!out) return false;
          // The slot keeps the layer that came out, so the next call exchanges them back.
          entry = std::move(out);
        } else {
          MoveLayerBy(*layers.Get(a + i), sign * record.value2, sign * record.value3);
        }
      }
      if (mask != nullptr) {
        mask->offsetX -= sign * record.value2;
        mask->offsetY -= sign * record.value3;
        masks->UpdateThumbnail(mask);
      }
      show = a;
      break;
    }
    case kUndoShowOnlyActive:
    case kUndoShowAll:
    case kUndoInvertVisibility:
    case kUndoFolderVisibility: {
      if (found < 0) return false;
      // Each layer's visibility is exchanged with its table byte, so the table always holds the
      // other state. For example, a visible layer with byte 0 becomes hidden and leaves 1 in the
      // table.
      const int32_t n = std::min({record.value2, layers.Count(), static_cast<int32_t>(record.table.size())});
      for (int32_t i = 0; i < n; ++i) {
        CLayerData* layer = layers.Get(i);
        const uint8_t visible = layer->visible != 0 ? 1 : 0;
        layer->visible = record.table[static_cast<size_t>(i)] != 0 ? 1 : 0;
        record.table[static_cast<size_t>(i)] = visible;
      }
      show = found;
      return true;  // undone is not flipped
    }
    case kUndoTurnCanvas90: {
      // value2: the direction the canvas was last turned.
      if (!paper_.TurnCanvas90(paper_.GetFlowImage(), record.value2 == 0)) return false;
      std::swap(record.rect.width, record.rect.height);
      record.value2 = record.value2 != 0 ? 0 : 1;
      return true;  // undone is not flipped
    }
    case kUndoCanvasSize:
    case kUndoResolution:
    case kUndoTrimCanvas: {
      // After the exchange, Held returns the manager that was just replaced, and paper_.Layers()
      // is the one installed.
      if (!ExchangeLayerMngrOf(paper_, record)) return false;
      const CLayerMngr& installed = paper_.Layers();
      const SSize now{installed.CanvasWidth(), installed.CanvasHeight()};
      if (record.code == kUndoCanvasSize) {
        // The low byte of value1 is the anchor that places the old canvas within the new one. The
        // mask shift is derived from it, negated on undo.
        const uint8_t anchor = static_cast<uint8_t>(record.value1 & 0xFF);
        const CLayerMngr* held = record.Held<CLayerMngr>();
        const SSize heldSize{held->CanvasWidth(), held->CanvasHeight()};
        if (undo) {
          const TPoint d = AnchorOffset(SSize{record.value2, record.value3}, now, anchor);
          paper_.MoveAllMasks(TPoint{-d.x, -d.y});
        } else {
          paper_.MoveAllMasks(AnchorOffset(SSize{record.rect.width, record.rect.height}, heldSize, anchor));
        }
      } else if (record.code == kUndoTrimCanvas) {
        // value1/value2 are the trim origin: redo moves masks by its negation and undo by the
        // origin itself.
        paper_.MoveAllMasks(undo ? TPoint{record.value1, record.value2} : TPoint{-record.value1, -record.value2});
      }
      if (record.code != kUndoTrimCanvas) {
        // The rect and value2/value3 hold the two canvas sizes. Exchanging them lets the next call
        // read the sizes the other way round.
        std::swap(record.rect.width, record.value2);
        std::swap(record.rect.height, record.value3);
      }
      if (record.code == kUndoResolution) {
        // A resolution change also keeps a second mask manager, which is exchanged at the size of
        // the newly installed canvas.
        if (CMaskMngr* masks = record.HeldExtra<CMaskMngr>()) {
          std::unique_ptr<CMaskMngr> in(masks);
          const bool swapped = paper_.SwapMaskMngr(now.width, now.height, in);
          (void)in.release();  // the exchange keeps both objects where they were
          if (!swapped) return false;
        }
      }
      // Every canvas change redraws all mask thumbnails and, when an outline is shown, rebuilds
      // it.
      if (CMaskMngr* masks = paper_.MaskMngr()) {
        masks->UpdateAllThumbnails();
        if (masks->HasOutline()) paper_.RebuildSelectionOutline();
      }
      show = installed.ActiveIndex();
      break;
    }
    default: return false;
  }
  record.undone = !record.undone;
  return true;
}

// Applies a mask record. Most cases expect value1 to be a mask index and value2 its id, which
// check() verifies. value3 packs the active index to restore on undo (low half) and on redo (high
// half); e.g. 0x00020001 gives 1 on undo and 2 on redo. Unlike LayerRecord, this never flips
// record.undone.
bool CUndoMngrEx::MaskRecord(CUndoData& record, bool undo) {
  CMaskMngr& masks = *paper_.MaskMngr();
  auto check = [&]() {
    const CMaskData* mask = masks.GetMask(record.value1);
    return mask != nullptr && mask->id == record.value2;
  };
  auto activate = [&](int32_t index) {
    // The active index is clamped first, since adding or removing a mask changes the count.
    masks.ClampActive();
    masks.SetActive(index);
  };
  switch (record.code) {
    case kUndoAddMask: {
      if (undo) {
        if (!check()) return false;
        std::unique_ptr<CMaskData> mask = masks.Detach(record.value1);
        CMaskData* raw = mask.release();
        // If the record cannot take the detached mask, the mask is reinserted at its index, so the
        // stack is unchanged.
        if (!record.SetHeld(raw)) {
          std::unique_ptr<CMaskData> back(raw);
          masks.InsertMask(record.value1, back);
          return false;
        }
        masks.Renumber();
        activate(LowHalf(record.value3));
      } else {
        // TakeHeld moves the mask out of the record. On a refused insert, the mask is handed back
        // to the record.
        std::unique_ptr<CMaskData> mask(record.TakeHeld<CMaskData>());
        if (!mask) return false;
        if (masks.InsertMask(record.value1, mask) < 0) {
          record.SetHeld(mask.release());
          return false;
        }
        masks.Renumber();
        activate(HighHalf(record.value3));
      }
      return true;
    }
    case kUndoMaskFromLayer: {
      CMaskData* held = record.Held<CMaskData>();
      if (held == nullptr) return false;
      if (undo) {
        // Here the record keeps naming the mask while it is in the stack. Undo therefore checks
        // pointer identity and detaches without freeing.
        if (masks.GetMask(record.value1) != held) return false;
        (void)masks.Detach(record.value1).release();
        masks.Renumber();
        activate(LowHalf(record.value3));
      } else {
        std::unique_ptr<CMaskData> mask(held);
        if (masks.InsertMask(record.value1, mask) < 0) {
          (void)mask.release();
          return false;
        }
        masks.Renumber();
        activate(HighHalf(record.value3));
      }
      return true;
    }
    case kUndoDeleteMask: {
      if (undo) {
        std::unique_ptr<CMaskData> mask(record.TakeHeld<CMaskData>());
        if (!mask) return false;
        if (masks.InsertMask(record.value1, mask) < 0) {
          record.SetHeld(mask.release());
          return false;
        }
        masks.Renumber();
        activate(LowHalf(record.value3));
      } else {
        if (!check()) return false;
        CMaskData* raw = masks.Detach(record.value1).release();
        if (!record.SetHeld(raw)) {
          std::unique_ptr<CMaskData> back(raw);
          masks.InsertMask(record.value1, back);
          return false;
        }
        masks.Renumber();
        activate(HighHalf(record.value3));
      }
      return true;
    }
    case kUndoMaskPixels: {
      const CMaskData* now = masks.GetMask(record.value1);
      if (now == nullptr || now->id != record.value2) return false;
      if (!ExchangeMaskWithHeld(masks, record, record.value1)) return false;
      // value2 becomes the id of the mask now at value1 (or -1), so the next check compares
      // against the installed mask.
      record.value2 = masks.GetMask(record.value1) != nullptr ? masks.GetMask(record.value1)->id : -1;
      return true;
    }
    // value3 is the active mask before the change and value1 the one after.
    case kUndoActiveMask: activate(undo ? record.value3 : record.value1); return true;
    case kUndoMoveMask:
      if (undo) {
        // Undo and redo pass the same two indices in opposite order.
        if (masks.Move(record.value1, record.value2) < 0) return false;
        activate(record.value1);
      } else {
        if (masks.Move(record.value2, record.value1) < 0) return false;
        activate(record.value2);
      }
      return true;
    case kUndoInvertMask: {
      if (!check()) return false;
      CMaskData* mask = masks.GetMask(record.value1);
      // XOR with 255 undoes itself, so one step serves both directions. The store is compacted
      // afterwards.
      if (!mask->IsAllocated() || !mask->Store()->XorAll(255)) return false;
      mask->Store()->Compact();
      masks.UpdateThumbnail(mask);
      return true;
    }
    case kUndoMaskOffset: {
      if (!check()) return false;
      CMaskData* mask = masks.GetMask(record.value1);
      const int32_t sign = undo ? 1 : -1;
      mask->offsetX += sign * record.value3;
      mask->offsetY += sign * record.value4;
      masks.UpdateThumbnail(mask);
      return true;
    }
    case kUndoSelectionFlags:
      // value1 packs the enabled flag in its high half and the visible flag in its low half.
      // Exchanging value1 and value2 leaves the other pair for the next call.
      paper_.selectionEnabled = HighHalf(record.value1) != 0 ? 1 : 0;
      paper_.selectionVisible = LowHalf(record.value1) != 0 ? 1 : 0;
      std::swap(record.value1, record.value2);
      return true;
    // value2 is the index of the mask that takes the record's held version.
    case kUndoCombineMasks: return ExchangeMaskWithHeld(masks, record, record.value2);
    case kUndoMaskName: {
      if (!check()) return false;
      // name1 is restored on undo and name2 on redo.
      masks.GetMask(record.value1)->name = undo ? record.name1 : record.name2;
      return true;
    }
    default: return false;
  }
}

}  // namespace tf
