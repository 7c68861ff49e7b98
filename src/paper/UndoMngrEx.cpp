/*
 * Wraps each document command's change in a CUndoData and runs the undo and redo of those records.
 * The builders (SaveLayerRect, PushAttribute, Push, PushRecord) fill a record and hand it to
 * Commit, which pushes it onto the undo list under the heavy limit, trims the list to limit +
 * margin and clears the redo list. Undo and Redo go through Step, which looks at the newest record
 * and dispatches on its category. Each handler pops the record, applies it, rewrites it to
 * describe the opposite change, and PushOther moves it to the other list. Step sets stepping_ and
 * steplessStep_, and PushUndo and PushRedo read them, so a moved record keeps its stepless flag
 * and is not counted as a command push.
 */
#include "paper/UndoMngrEx.h"

#include <algorithm>
#include <new>

#include "document/LayerMngr.h"
#include "document/Mask.h"
#include "paper/Paper.h"
#include "platform/Debug.h"
#include "platform/Warning.h"
#include "raster/BlockVMTC.h"
#include "raster/ByteImage.h"

namespace tf {

namespace {

// Gives the whole store at the origin, or an empty rectangle for a null layer, such as the paper
// colour. It serves as the refresh rectangle of whole-layer steps.
SRectWH StoreExtent(const CLayerData* layer) {
  return layer != nullptr ? SRectWH{0, 0, layer->StoreWidth(), layer->StoreHeight()} : SRectWH{0, 0, 0, 0};
}

// The selection state word (see the header).
constexpr int32_t kSelectionStateKept = 0x40000000;
constexpr int32_t kSelectionStateEnabled = 0x2;
constexpr int32_t kSelectionStateShown = 0x1;
constexpr int32_t kSelectionStateActive = 0x4;
// The index sits in bits 3 to 29. Keeping it below 1 << 27 keeps index << 3 clear of the kept bit
// 30. Example: index 2 with the active flag gives 0x10 | 0x4.
constexpr int32_t kSelectionStateIndexShift = 3;
constexpr int32_t kSelectionStateIndexLimit = 1 << 27;

}  // namespace

// Only kUndoMaskFromLayer keeps the flags alone; the three other codes also keep the active mask.
// Every other code returns 0. A kept word always has bit 30 set, so it is never 0, and callers use
// 0 as "keeps nothing". Example: enabled, shown, active mask 2 gives 0x40000000 | 0x2 | 0x1 | 0x4
// | 0x10 = 0x40000017.
int32_t CUndoMngrEx::SelectionState(uint8_t code) const {
  bool withActive = false;
  switch (code) {
    case kUndoMaskFromLayer: break;
    case kUndoMaskPixels:
    case kUndoMoveMask:
    case kUndoCombineMasks: withActive = true; break;
    default: return 0;
  }
  int32_t word = kSelectionStateKept | (paper_.selectionEnabled != 0 ? kSelectionStateEnabled : 0) |
                 (paper_.selectionVisible != 0 ? kSelectionStateShown : 0);
  const CMaskMngr* masks = paper_.MaskMngr();
  // Without a mask manager this is -1, and the test below then leaves the active flag clear.
  const int32_t active = masks != nullptr ? masks->GetActiveIndex() : -1;
  if (withActive && active >= 0 && active < kSelectionStateIndexLimit)
    word |= kSelectionStateActive | (active << kSelectionStateIndexShift);
  return word;
}

// A word without the kept bit changes nothing. The two flags are always restored, but the active
// mask only when the word carries bit 2 and a mask manager exists.
void CUndoMngrEx::PutSelectionState(int32_t word) {
  if ((word & kSelectionStateKept) == 0) return;
  paper_.selectionEnabled = (word & kSelectionStateEnabled) != 0 ? 1 : 0;
  paper_.selectionVisible = (word & kSelectionStateShown) != 0 ? 1 : 0;
  CMaskMngr* masks = paper_.MaskMngr();
  if ((word & kSelectionStateActive) == 0 || masks == nullptr) return;
  // Clearing bit 30 and shifting by 3 drops the three flag bits. Example: 0x40000017 gives 0x17 >>
  // 3 = 2.
  const int32_t active = (word & ~kSelectionStateKept) >> kSelectionStateIndexShift;
  // Only a mask in the list is made active: an index past the end would append one.
  if (masks->IsValidIndex(active)) masks->SetActive(active);
}

// Negative limits become 0, and the redo limit never exceeds the undo limit. Example: (10, 20)
// gives undo 10, redo 10.
CUndoMngrEx::CUndoMngrEx(TPaper& paper, CLayerMngr* layers, int32_t undoLimit, int32_t redoLimit, int32_t margin)
    : CUndoMngr(std::max(undoLimit, 0), std::max(std::min(redoLimit, undoLimit), 0)),
      paper_(paper),
      layers_(layers),
      margin_(margin) {
  // The lists get a size of at least 4 even for a zero limit. PushOnto still refuses every record
  // when the limit is 0.
  ReplaceLists(std::make_unique<CUndoList>(std::max(UndoLimit(), 4), true),
               std::make_unique<CUndoList>(std::max(RedoLimit(), 4), true));
}

// Only the pointer is exchanged. The records already in the lists are left as they are.
CLayerMngr* CUndoMngrEx::SetLayerMngr(CLayerMngr* layers) {
  CLayerMngr* previous = layers_;
  layers_ = layers;
  return previous;
}

// Drops the oldest records, light ones included, until at most limit heavy records remain. The
// Count test ends the loop on an empty list.
void CUndoMngrEx::DropToHeavyLimit(CUndoList& list, int32_t limit) {
  while (list.Count() > 0 && list.HeavyCount() > limit) list.DropOldest();
}

// Example: (5, 0) zeroes both limits, and (8, 12) gives (8, 8). Each change is judged against the
// old limit before SetLimitFields stores the new one, and only a list whose limit changed is cut.
// It is cut to the heavy limit only; the limit + margin trim is left to TrimUndo.
bool CUndoMngrEx::SetLimits(int32_t undoLimit, int32_t redoLimit) {
  int32_t undo = undoLimit;
  int32_t redo = redoLimit;
  if (undo <= 0 || redo <= 0) {
    undo = 0;
    redo = 0;
  }
  redo = std::min(redo, undo);
  const bool undoChanged = undo != UndoLimit();
  const bool redoChanged = redo != RedoLimit();
  SetLimitFields(undo, redo);
  if (undoChanged) DropToHeavyLimit(UndoList(), undo);
  if (redoChanged) DropToHeavyLimit(RedoList(), redo);
  return undoChanged || redoChanged;
}

// Only a heavy record makes room. Dropping while the heavy count is still >= limit leaves limit -
// 1 heavy records, so after the push there are at most limit. Example: limit 3 with 3 heavy
// records drops the oldest records until 2 heavy remain. A light record is pushed without dropping
// anything.
bool CUndoMngrEx::PushOnto(CUndoList& list, int32_t limit, std::unique_ptr<CUndoData>& record) {
  if (!record) return false;
  // A list without depth takes nothing: dropping could never make room.
  if (limit <= 0) return false;
  if (record->IsHeavy()) {
    while (list.Count() > 0 && list.HeavyCount() >= limit) list.DropOldest();
  }
  return list.Push(std::move(record));
}

// keep is computed in 64 bits so that limit + margin cannot overflow. Example: limit 20 and margin
// 32 cut the list to 52 records. The loop also stops when DropOldest reports that nothing was
// dropped. Returns how many records went.
int32_t CUndoMngrEx::TrimUndo() {
  int32_t dropped = 0;
  const int64_t keep = int64_t{UndoLimit()} + margin_;
  while (UndoList().Count() > keep && UndoList().DropOldest()) ++dropped;
  return dropped;
}

// Only another CUndoMngrEx passes on its layer manager and margin. commandPushes_ and the stepping
// flags stay this manager's own; the base Assign copies the rest.
bool CUndoMngrEx::Assign(const CUndoMngr& other) {
  if (const auto* ex = dynamic_cast<const CUndoMngrEx*>(&other)) {
    layers_ = ex->layers_;
    margin_ = ex->margin_;
  }
  return CUndoMngr::Assign(other);
}

// On failure the record is moved back into the caller's pointer, so the caller still owns it. Only
// pushes made outside an undo or redo count as command pushes.
bool CUndoMngrEx::PushUndo(std::unique_ptr<CUndoData>&& record) {
  std::unique_ptr<CUndoData> held = std::move(record);
  // The record an undo or redo hands over keeps the step it stands for, whatever made it.
  if (held && stepping_) held->stepless = steplessStep_;
  if (PushOnto(UndoList(), UndoLimit(), held)) {
    if (!stepping_) ++commandPushes_;
    return true;
  }
  record = std::move(held);
  return false;
}

// Same as PushUndo, but a redo push is never counted as a command push.
bool CUndoMngrEx::PushRedo(std::unique_ptr<CUndoData>&& record) {
  std::unique_ptr<CUndoData> held = std::move(record);
  if (held && stepping_) held->stepless = steplessStep_;
  if (PushOnto(RedoList(), RedoLimit(), held)) return true;
  record = std::move(held);
  return false;
}

// Records flagged stepless are left out of the count.
int32_t CUndoMngrEx::SteppedUndoCount() const { return UndoList().Count() - UndoList().SteplessCount(); }

int32_t CUndoMngrEx::SteppedRedoCount() const { return RedoList().Count() - RedoList().SteplessCount(); }

// Index 0 is the newest record, as in PeekUndo. The loop stops early when the list holds fewer
// than count records.
void CUndoMngrEx::MarkNewestStepless(int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    CUndoData* record = UndoList().Get(i);
    if (record == nullptr) break;
    record->stepless = true;
  }
}

// Goes through DropNewestUndo so that the command-push count falls by one for each record taken
// back.
void CUndoMngrEx::TakeBackNewest(int32_t count) {
  for (int32_t i = 0; i < count && UndoList().Count() > 0; ++i) DropNewestUndo();
}

bool CUndoMngrEx::PeekUndo(CUndoData*& record) const {
  record = UndoList().Get(0);
  return record != nullptr;
}

bool CUndoMngrEx::PeekRedo(CUndoData*& record) const {
  record = RedoList().Get(0);
  return record != nullptr;
}

// The count falls only when a record was deleted, outside a step, and the count is above 0. It
// therefore never wraps below zero.
void CUndoMngrEx::DropNewestUndo() {
  // Its command takes it back: it no longer counts as that command's push.
  if (UndoList().DeleteAt(0) && !stepping_ && commandPushes_ > 0) --commandPushes_;
}

void CUndoMngrEx::DropNewestRedo() { RedoList().DeleteAt(0); }

// ---------------------------------------------------------------------------------------------
// Builders

bool CUndoMngrEx::Commit(std::unique_ptr<CUndoData>& record) {
  // On false the record is back in the caller's hands, and neither list is touched. A new record
  // is pushed before the trim, and the redo list is cleared, because its records no longer follow
  // from the changed document.
  if (!PushUndo(std::move(record))) return false;
  TrimUndo();
  ClearRedo();
  return true;
}

// The category of the code picks the kind of record. A pixel code saves tiles through
// SaveRectCode, and an alpha code saves the alpha plane of the clipped rectangle. A reversible
// code saves no pixels at all: ReversibleStep applies the same operation in both directions.
bool CUndoMngrEx::SaveLayerRect(CLayerData& layer, const SRectWH& rect, uint8_t code) {
  if (!IsEnabled() || layer.Store() == nullptr) return false;
  switch (UndoCodeCategory(code)) {
    case kUndoCategoryPixels: return SaveRectCode(layer.index, layer.id, code, *layer.Store(), rect);
    case kUndoCategoryAlpha: {
      std::unique_ptr<CUndoData> record(new (std::nothrow) CUndoData(layer.id));
      SRectWH area = rect;
      // A rectangle wholly outside the store makes the save fail without a warning.
      if (!ClipRectToSize(area, layer.Store()->Size())) return false;
      if (!record || !record->SaveAlpha(layer.id, *layer.Store(), code, area)) {
        ShowWarning(kUndoOutOfMemoryText);
        return false;
      }
      record->SetLayerIndex(layer.index);
      if (Commit(record)) return true;
      ShowWarning(kUndoOutOfMemoryText);
      return false;
    }
    case kUndoCategoryReversible: {
      std::unique_ptr<CUndoData> record(new (std::nothrow) CUndoData(layer.id));
      if (!record) {
        ShowWarning(kUndoOutOfMemoryText);
        return false;
      }
      record->SetReversible(layer.id, rect, code);
      record->SetLayerIndex(layer.index);
      record->filled = true;
      return Commit(record);
    }
    default: return false;
  }
}

// Only the paper colour may come without a layer, and it gets id -1.
bool CUndoMngrEx::PushAttribute(CLayerData* layer, int32_t value, int32_t extra, uint8_t code) {
  if (!IsEnabled() || UndoCodeCategory(code) != kUndoCategoryAttribute) return false;
  // Every attribute but the paper colour names its layer.
  if (code != kUndoPaperColor && layer == nullptr) return false;
  std::unique_ptr<CUndoData> record(new (std::nothrow) CUndoData);
  if (!record) {
    ShowWarning(kUndoOutOfMemoryText);
    return false;
  }
  const int32_t id = code == kUndoPaperColor ? -1 : layer->id;
  record->SetAttribute(id, code, value, extra, 0, 0);
  record->filled = true;
  if (layer != nullptr) record->SetLayerIndex(layer->index);
  // AttributeStep reads the offset to apply from value2 and value3, so the offset code copies
  // value and extra there.
  if (code == kUndoLayerOffset) {
    record->value2 = value;
    record->value3 = extra;
  }
  if (code == kUndoLayerName && layer != nullptr) record->name1 = layer->name;
  return Commit(record);
}

// The category of code decides how held and value1 to value4 are read. On true, held is empty and
// its content belongs to the record or, for an attribute, to the document. On false, held stays
// the caller's.
bool CUndoMngrEx::Push(std::unique_ptr<CUndoHeld>& held, uint8_t code, int32_t value1, int32_t value2,
                       int32_t value3, int32_t value4) {
  if (!IsEnabled()) return false;
  const uint8_t category = UndoCodeCategory(code);
  switch (category) {
    case kUndoCategoryPixels: {
      // A filter's backup of the layer's former pixels: the whole store of layer value1, or the
      // tiles of a rectangle of it whose origin (value3, value4) lies on a tile border.
      auto* backup = dynamic_cast<TUndoHeld<CBlockVMTC>*>(held.get());
      CLayerData* layer = layers_ != nullptr ? layers_->Get(value1) : nullptr;
      if (backup == nullptr || backup->Get() == nullptr || layer == nullptr) return false;
      // The origin must be non-negative and a multiple of 32 on both axes.
      if (value3 < 0 || value4 < 0 || (value3 & 31) != 0 || (value4 & 31) != 0) return false;
      std::unique_ptr<CUndoData> record(new (std::nothrow) CUndoData);
      if (!record) {
        ShowWarning(kUndoOutOfMemoryText);
        return false;
      }
      CBlockVMTC* store = backup->Get();
      const SRectWH area{value3, value4, store->Width(), store->Height()};
      record->SetPixelBlock(layer->index, layer->id, code, area, std::unique_ptr<CBlockVMTC>(store));
      if (!Commit(record)) {
        (void)record->TakePixels().release();  // the backup stays the caller's
        return false;
      }
      // Forget comes before reset, so destroying held leaves the store to the record.
      backup->Forget();
      held.reset();
      return true;
    }
    case kUndoCategoryAttribute: {
      auto* layerHeld = dynamic_cast<TUndoHeld<CLayerData>*>(held.get());
      CLayerData* layer = layerHeld != nullptr ? layerHeld->Get() : nullptr;
      if (!PushAttribute(layer, value1, value2, code)) return false;
      if (held) held->Forget();  // the layer lives in the document
      held.reset();
      return true;
    }
    case kUndoCategoryLayers:
    case kUndoCategoryMasks: {
      std::unique_ptr<CUndoData> record(new (std::nothrow) CUndoData);
      if (!record) {
        ShowWarning(kUndoOutOfMemoryText);
        return false;
      }
      int32_t layerId = -1;
      if (category == kUndoCategoryLayers) {
        // A layer record names the held layer, or otherwise the active layer, or otherwise -1. A
        // mask record always keeps -1.
        if (auto* layerHeld = dynamic_cast<TUndoHeld<CLayerData>*>(held.get()); layerHeld && layerHeld->Get()) {
          layerId = layerHeld->Get()->id;
        } else if (layers_ != nullptr && layers_->Active() != nullptr) {
          layerId = layers_->Active()->id;
        }
      }
      // Codes that keep a selection state overwrite the caller's value4 with the state at push
      // time. Other codes keep value4 as given.
      if (const int32_t state = SelectionState(code); state != 0) value4 = state;
      record->SetValues(true, layerId, category, code, value1, value2, value3, value4);
      if (!PushRecordHeld(record, held)) return false;
      return true;
    }
    default: return false;
  }
}

// If the push fails, held is taken back out of the record, so the caller keeps it as Push
// promises.
bool CUndoMngrEx::PushRecordHeld(std::unique_ptr<CUndoData>& record, std::unique_ptr<CUndoHeld>& held) {
  record->AdoptHeld(std::move(held));
  if (PushRecord(record)) return true;
  held = record->ReleaseHeldSlot();
  return false;
}

// Pixel and alpha records are refused here; SaveLayerRect and Push build those. The category is
// always reset from the code, whatever the caller set.
bool CUndoMngrEx::PushRecord(std::unique_ptr<CUndoData>& record) {
  if (!record || !IsEnabled()) return false;
  const uint8_t category = UndoCodeCategory(record->code);
  if (category < kUndoCategoryReversible) return false;
  record->category = category;
  record->filled = true;
  return Commit(record);
}

// ---------------------------------------------------------------------------------------------
// Undo and redo

std::unique_ptr<CUndoData> CUndoMngrEx::Pop(bool undo) { return undo ? PopUndo() : PopRedo(); }

// An undo moves the record to redo and a redo moves it back to undo. This goes through PushUndo or
// PushRedo rather than Commit, so a redo neither trims the undo list nor clears the redo list.
bool CUndoMngrEx::PushOther(bool undo, std::unique_ptr<CUndoData>& record) {
  const bool pushed = undo ? PushRedo(std::move(record)) : PushUndo(std::move(record));
  // A list without depth keeps no record for the other direction; the step itself is done.
  if (!pushed) record.reset();
  return true;
}

// The newest record is only peeked here. Each handler pops it itself, and some handlers leave it
// in place on failure. The Stepping guard clears stepping_ on every return, including the early
// ones inside the handlers. steplessStep_ is read before any pop. A record of unknown category is
// dropped so that the next step does not stop on it again.
bool CUndoMngrEx::Step(bool undo, int32_t& layerIndex, CLayerData* layer, SRectWH& rect) {
  CUndoData* newest = nullptr;
  if (!(undo ? PeekUndo(newest) : PeekRedo(newest))) return false;
  struct Stepping {
    CUndoMngrEx& undo;
    ~Stepping() { undo.stepping_ = false; }
  } stepping{*this};
  stepping_ = true;
  steplessStep_ = newest->stepless;
  switch (newest->category) {
    case kUndoCategoryPixels: return PixelStep(undo, layer, rect);
    case kUndoCategoryAlpha: return AlphaStep(undo, layer, rect);
    case kUndoCategoryReversible: return ReversibleStep(undo, layer, rect);
    case kUndoCategoryAttribute: return AttributeStep(undo, layer, rect);
    case kUndoCategoryLayers: return LayerStep(undo, layerIndex, rect);
    case kUndoCategoryMasks: return MaskStep(undo, layerIndex, rect);
    default: Pop(undo).reset(); return false;
  }
}

// This method pops the record only on failure. On success the record is left to UndoPixels or
// RedoPixels.
bool CUndoMngrEx::PixelStep(bool undo, CLayerData* layer, SRectWH& rect) {
  if (layer == nullptr || layer->Store() == nullptr) {
    Pop(undo).reset();
    return false;
  }
  if (undo ? UndoPixels(*layer->Store(), rect) : RedoPixels(*layer->Store(), rect)) return true;
  // Not applied (no pixels, or out of memory): the record goes.
  Pop(undo).reset();
  return false;
}

// The record is popped first, so any failure discards it. The current alpha of the same area is
// saved before the restore; saving it afterwards would capture the restored plane. If that save
// fails, the step is still applied but leaves no record for the other direction.
bool CUndoMngrEx::AlphaStep(bool undo, CLayerData* layer, SRectWH& rect) {
  std::unique_ptr<CUndoData> record = Pop(undo);
  if (layer == nullptr || layer->Store() == nullptr) return false;
  SRectWH area = record->rect;
  std::unique_ptr<CUndoData> current(new (std::nothrow) CUndoData(record->layerId));
  if (current) {
    SRectWH grab = area;
    if (!current->SaveAlpha(record->layerId, *layer->Store(), record->code, grab)) {
      ShowWarning(kUndoOutOfMemoryText);
      current.reset();
    }
  }
  if (!record->RestoreAlpha(*layer->Store())) return false;
  rect = area;
  record.reset();
  if (current) {
    current->undone = undo;
    PushOther(undo, current);
  }
  return true;
}

// The same operation undoes and redoes, since each is its own inverse. XOR with 0x00FFFFFF twice
// gives the colours back, and flipping twice gives the layer back. The offset mirror is also its
// own inverse: w 1000, offsetX 100, canvasWidth 600 gives 300, and 300 gives 100 again.
bool CUndoMngrEx::ReversibleStep(bool undo, CLayerData* layer, SRectWH& rect) {
  std::unique_ptr<CUndoData> record = Pop(undo);
  const uint8_t code = record->code;
  // The operation of codes 12 to 15 is that of 7 to 10, over each layer's whole store.
  const uint8_t op = code >= kUndoFlipImageHorizontal ? static_cast<uint8_t>(code - 5) : code;
  auto apply = [&](CLayerData& target, SRectWH area) {
    CBlockVMTC* store = target.Store();
    if (store == nullptr) return false;
    const int32_t w = store->Width();
    const int32_t h = store->Height();
    bool done = false;
    switch (op) {
      case kUndoFlipLayerHorizontal:
        done = store->FlipHorizontal(area);
        if (done) target.offsetX = w - target.offsetX - target.canvasWidth;
        break;
      case kUndoFlipLayerVertical:
        done = store->FlipVertical(area);
        if (done) target.offsetY = h - target.offsetY - target.canvasHeight;
        break;
      case kUndoInvertLayerColors: done = store->XorRect(area, 0x00FFFFFFu); break;
      case kUndoRotateLayer180:
        done = store->Rotate180(area);
        if (done) {
          target.offsetX = w - target.offsetX - target.canvasWidth;
          target.offsetY = h - target.offsetY - target.canvasHeight;
        }
        break;
      case kUndoInvertLayerAlpha: done = store->XorRect(area, 0xFF000000u); break;
      default: break;
    }
    return done;
  };
  // Codes up to kUndoInvertLayerAlpha act on the record's rectangle of one layer. Later codes act
  // on every layer's whole store, or only on the listed layers when layerIds is not empty.
  if (code <= kUndoInvertLayerAlpha) {
    if (layer == nullptr || !apply(*layer, record->rect)) return false;
  } else {
    if (layers_ == nullptr) return false;
    for (int32_t i = 0; i < layers_->Count(); ++i) {
      CLayerData* target = layers_->Get(i);
      if (!record->layerIds.empty() &&
          std::find(record->layerIds.begin(), record->layerIds.end(), target->id) == record->layerIds.end())
        continue;
      if (!apply(*target, StoreExtent(target))) return false;
      target->UpdateThumbnail();
    }
  }
  rect = record->rect;
  record->undone = undo;
  return PushOther(undo, record);
}

// The record is peeked before the pop so that a missing layer leaves it in the list. Each case
// applies the stored value and writes the value it replaced back into the record. The same record
// applied again therefore reverses the change.
bool CUndoMngrEx::AttributeStep(bool undo, CLayerData* layer, SRectWH& rect) {
  CUndoData* newest = nullptr;
  if (!(undo ? PeekUndo(newest) : PeekRedo(newest))) return false;
  const bool document = newest->code == kUndoPaperColor;
  if (!document && layer == nullptr) return false;  // nothing popped
  std::unique_ptr<CUndoData> record = Pop(undo);
  if (record->category != kUndoCategoryAttribute) return false;
  // low keeps bits 0 to 7. Dissolve packs its flag in bit 0 and its threshold in bits 8 to 15.
  // Example: value1 0x3201 gives dissolve 1 and threshold 0x32.
  auto low = [](int32_t v) { return static_cast<uint8_t>(v & 0xFF); };
  switch (record->code) {
    case kUndoPaperColor: {
      const int32_t current = static_cast<int32_t>(paper_.paperColor);
      paper_.StorePaperColor(static_cast<uint32_t>(record->value1));
      record->value1 = current;
      record->value2 = static_cast<int32_t>(paper_.paperColor);
      break;
    }
    case kUndoLayerOpacity:
    case kUndoFolderOpacity: {
      const int32_t current = layer->opacity;
      layer->opacity = low(record->value1);
      record->value1 = current;
      record->value2 = layer->opacity;
      break;
    }
    case kUndoDissolve: {
      const int32_t current = (layer->dissolve != 0 ? 1 : 0) | (layer->dissolveThreshold << 8);
      layer->dissolve = low(record->value1) != 0 ? 1 : 0;
      layer->dissolveThreshold = low(record->value1 >> 8);
      record->value2 = record->value1;
      record->value1 = current;
      break;
    }
    case kUndoBlendMode: {
      const int32_t current = layer->blendMode;
      layer->blendMode = low(record->value1);
      record->value2 = record->value1;
      record->value1 = current;
      break;
    }
    case kUndoVisibility: {
      const int32_t current = layer->visible != 0 ? 1 : 0;
      layer->visible = record->value1 != 0 ? 1 : 0;
      record->value2 = record->value1;
      record->value1 = current;
      break;
    }
    case kUndoLayerOffset: {
      const int32_t x = layer->offsetX;
      const int32_t y = layer->offsetY;
      layer->offsetX = record->value2;
      layer->offsetY = record->value3;
      record->value2 = x;
      record->value3 = y;
      layer->UpdateThumbnail();
      break;
    }
    // This case moves by a distance rather than to a value, so the record is left unchanged. An
    // undo adds the distance and a redo subtracts it. The layer id and mask id must still match
    // the record; otherwise the popped record is dropped.
    case kUndoLayerAndSelectionOffset: {
      CMaskMngr* masks = paper_.MaskMngr();
      CMaskData* mask = masks != nullptr ? masks->GetMask(record->maskIndex) : nullptr;
      if (layer->id != record->layerId || mask == nullptr || mask->id != record->maskId) return false;
      const int32_t sign = undo ? 1 : -1;
      layer->offsetX += sign * record->value2;
      layer->offsetY += sign * record->value3;
      layer->UpdateThumbnail();
      mask->offsetX += sign * record->value2;
      mask->offsetY += sign * record->value3;
      masks->UpdateThumbnail(mask);
      break;
    }
    case kUndoLayerName: {
      std::string current = layer->name;
      layer->name = record->name1;
      record->name2 = record->name1;
      record->name1 = std::move(current);
      break;
    }
    case kUndoAlphaProtect: {
      const int32_t current = layer->alphaProtect != 0 ? 1 : 0;
      layer->alphaProtect = record->value1 != 0 ? 1 : 0;
      record->value2 = record->value1;
      record->value1 = current;
      break;
    }
    default: return false;
  }
  // Here undone is toggled, whereas the alpha and reversible steps set it to undo.
  record->undone = !record->undone;
  // The refresh covers the whole store, and it is an empty rectangle for the paper colour, which
  // has no layer.
  rect = StoreExtent(layer);
  return PushOther(undo, record);
}

// LayerRecord works on a copy of layerIndex, so the caller's index changes only when the step
// succeeds.
bool CUndoMngrEx::LayerStep(bool undo, int32_t& layerIndex, SRectWH& rect) {
  std::unique_ptr<CUndoData> record = Pop(undo);
  if (record->category != kUndoCategoryLayers || layers_ == nullptr) return false;
  int32_t show = layerIndex;
  if (!LayerRecord(*record, undo, show)) return false;
  rect = record->rect;
  layerIndex = show;
  return PushOther(undo, record);
}

bool CUndoMngrEx::MaskStep(bool undo, int32_t layerIndex, SRectWH& rect) {
  std::unique_ptr<CUndoData> record = Pop(undo);
  if (record->category != kUndoCategoryMasks || paper_.MaskMngr() == nullptr) return false;
  // The selection state the step leaves, taken before it changes anything, goes into the record
  // in place of the one it puts back.
  const int32_t leaves = (record->value4 & kSelectionStateKept) != 0 ? SelectionState(record->code) : 0;
  if (!MaskRecord(*record, undo)) return false;
  // The recorded state is put back after MaskRecord, so it wins over whatever MaskRecord changed
  // in the selection.
  if (leaves != 0) {
    PutSelectionState(record->value4);
    record->value4 = leaves;
  }
  record->undone = !record->undone;
  // The refresh is the whole store of the layer at layerIndex. It is empty when there is no layer
  // manager or no such layer.
  rect = StoreExtent(layers_ != nullptr ? layers_->Get(layerIndex) : nullptr);
  return PushOther(undo, record);
}

}  // namespace tf
