// TPaper: trimming a layer to the canvas, pasting images as layers and into layers, the
// selection-limited transforms and the transforms of the whole image.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "document/BlendMode.h"
#include "document/Clipboard.h"
#include "document/LayerMngr.h"
#include "document/Mask.h"
#include "document/ShellServices.h"
#include "paper/FlowImage.h"
#include "paper/LayerBuild.h"
#include "paper/Paper.h"
#include "paper/UndoMngrEx.h"
#include "platform/AddressSpace.h"
#include "platform/Host.h"
#include "platform/PageBlock.h"
#include "platform/Warning.h"
#include "raster/BlockVMTC.h"

namespace tf {

namespace {

// Warning text shown when a selection-limited transform or an image-wide transform fails part-way.
constexpr const char* kLayerCommandFailedText = "Failed to execute layer command!";

// Sides run from 1 to kMaxLayerStoreSide inclusive, so zero and negative sides fail; callers
// compute sides as int64 so a sum with an offset cannot wrap before this check.
bool ValidSide(int64_t side) { return side >= 1 && side <= kMaxLayerStoreSide; }

// The store size a pasted image needs: at least the canvas and the image; with clipboard
// attributes also what their position and stored size ask for. False for positions or sizes
// that are negative or would take a side beyond the tiled store's reach.
bool PastedStoreSize(const TPaper& paper, const TMTC& image, const SClipLayerAttr* attributes, SSize& size) {
  int64_t width = std::max(paper.canvasWidth, image.Width());
  int64_t height = std::max(paper.canvasHeight, image.Height());
  if (attributes != nullptr) {
    const SClipLayerAttr& a = *attributes;
    if (a.offsetX < 0 || a.offsetY < 0) return false;
    // Example: canvas 800x600, image 1000x500 gives 1000x600; with the clipboard flag, offsetX 100
    // and storeWidth 950, the width stays max(1000, 900, 950) = 1000, while without the flag it
    // becomes 1000 + 100 = 1100.
    if ((a.flags & kClipLayerClipboard) != 0) {
      if (a.storeWidth < 0 || a.storeHeight < 0) return false;
      // The int64 promotion keeps offset plus canvas side from overflowing int32 before ValidSide
      // rejects it.
      width = std::max({width, int64_t{a.offsetX} + paper.canvasWidth, int64_t{a.storeWidth}});
      height = std::max({height, int64_t{a.offsetY} + paper.canvasHeight, int64_t{a.storeHeight}});
    } else {
      width += a.offsetX;
      height += a.offsetY;
    }
  }
  if (!ValidSide(width) || !ValidSide(height)) return false;
  // Reached only after both sides passed ValidSide.
  size = SSize{static_cast<int32_t>(width), static_cast<int32_t>(height)};
  return true;
}

// The image must be valid and each of its sides must lie within 1..kMaxLayerStoreSide.
bool ValidImage(const TMTC& image) {
  return image.IsValid() && ValidSide(image.Width()) && ValidSide(image.Height());
}

// The attribute record as it travels in an image packet.
struct SEncodedAttributes {
  uint8_t bytes[kClipLayerAttrBytes];
  // Returns null when there are no attributes; otherwise the returned pointer refers to this
  // object's own bytes, so the object must outlive the event write that reads them.
  const uint8_t* From(const SClipLayerAttr* attributes) {
    if (attributes == nullptr) return nullptr;
    EncodeClipLayerAttr(*attributes, bytes);
    return bytes;
  }
};

// The paper event of an image-wide code: all layers 12 -> 32, 13 -> 33, 14 -> 35, 15 -> 34; the
// visible layers 12 -> 16, 13 -> 17, 14 -> 19, 15 -> 18.
uint8_t ImageEventCode(uint8_t code, bool all) {
  static constexpr uint8_t kAll[4] = {32, 33, 35, 34};
  static constexpr uint8_t kVisible[4] = {16, 17, 19, 18};
  // The table index is code minus kUndoFlipImageHorizontal, so only the four image codes map;
  // ApplyImageCode's check limits code to that range.
  return (all ? kAll : kVisible)[code - kUndoFlipImageHorizontal];
}

// The selection-limited layer event of a code: 7 -> 48, 8 -> 49, 10 -> 50, 9 -> 51.
uint8_t SelectionEventCode(uint8_t code) {
  static constexpr uint8_t kEvent[4] = {48, 49, 51, 50};
  // The table index is code minus kUndoFlipLayerHorizontal; TransformInSelection rejects codes
  // outside the four layer codes before this is reached.
  return kEvent[code - kUndoFlipLayerHorizontal];
}

// Applies code 7 to 10 to a flat image over the whole of it.
bool TransformImage(TMTC& image, uint8_t code) {
  SRectWH all{0, 0, image.Width(), image.Height()};
  switch (code) {
    case kUndoFlipLayerHorizontal: return image.FlipHorizontal(all);
    case kUndoFlipLayerVertical: return image.FlipVertical(all);
    // XOR with 0x00FFFFFF inverts the three low bytes of each pixel and leaves the top byte
    // unchanged.
    case kUndoInvertLayerColors: return image.XorRect(all, 0x00FFFFFFu);
    case kUndoRotateLayer180: return image.Rotate180(all);
    // Any other code fails without touching the image.
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Bounds and shared layer routines

namespace {

// The canvas united with the store rectangles of the layers in range that pass the filter.
template <class Pick>
int32_t UniteStores(const TPaper& paper, int32_t first, int32_t count, TRect& bounds, Pick pick) {
  // Bounds start as the canvas, so the result always covers it even when no layer matches; the
  // return value is the number of layers united.
  bounds = TRect{0, 0, paper.canvasWidth, paper.canvasHeight};
  int32_t matched = 0;
  // A negative count counts as zero and the end is capped at the layer count; int64 keeps first
  // plus count from wrapping. Example: first -2, count 5, 10 layers gives end 3 and layers 0 to 2.
  const int64_t end = std::min<int64_t>(int64_t{first} + std::max(count, 0), paper.GetLayerCount());
  for (int64_t i = std::max(first, 0); i < end; ++i) {
    const CLayerData* layer = paper.GetLayer(static_cast<int32_t>(i));
    // Layers without a store, or rejected by the filter, neither widen the bounds nor count.
    if (layer == nullptr || layer->Store() == nullptr || !pick(*layer)) continue;
    TRect store{};
    layer->GetStoreRect(store);
    bounds.left = std::min(bounds.left, store.left);
    bounds.top = std::min(bounds.top, store.top);
    bounds.right = std::max(bounds.right, store.right);
    bounds.bottom = std::max(bounds.bottom, store.bottom);
    ++matched;
  }
  return matched;
}

}  // namespace

// Picks layers whose visibility equals the flag, so false selects only hidden layers, not all of
// them.
int32_t TPaper::GetLayersBounds(int32_t first, int32_t count, bool visible, TRect& bounds) const {
  return UniteStores(*this, first, count, bounds,
                     [&](const CLayerData& layer) { return (layer.visible != 0) == visible; });
}

int32_t TPaper::GetAllLayersBounds(TRect& bounds, bool visible) const {
  return GetLayersBounds(0, GetLayerCount(), visible, bounds);
}

int32_t TPaper::GetLayerRangeBounds(int32_t first, int32_t count, TRect& bounds) const {
  return UniteStores(*this, first, count, bounds, [](const CLayerData&) { return true; });
}

int32_t TPaper::GetAllStoresBounds(TRect& bounds) const {
  return GetLayerRangeBounds(0, GetLayerCount(), bounds);
}

// The canvas area is refreshed whether or not the store overlaps it; the return value says whether
// the store rectangle reaches into the canvas.
bool TPaper::RefreshLayerContent(int32_t index, bool navigator) {
  const CLayerData* layer = GetLayer(index);
  if (layer == nullptr || layer->Store() == nullptr) return false;
  const SRectWH canvas{0, 0, canvasWidth, canvasHeight};
  TRect store{};
  layer->GetStoreRect(store);
  RefreshDirtyRegions(index, &canvas, navigator);
  return store.left < canvasWidth && store.top < canvasHeight && store.right > 0 && store.bottom > 0;
}

int32_t TPaper::InsertCanvasLayer(int32_t position, bool visible, uint8_t opacity, uint8_t mode) {
  // InsertLayer takes the width before the flags and the height last.
  return InsertLayer(position, canvasWidth, visible, opacity, mode, canvasHeight);
}

// ---------------------------------------------------------------------------------------------
// Trimming

bool TPaper::TrimLayer(TFlowImage* flow, int32_t index, bool record) {
  // Only a layer whose store is wider or taller than the canvas is trimmed; otherwise the command
  // does not run.
  auto check = [&] {
    const CLayerData* layer = GetLayer(index);
    return layer != nullptr && layer->Store() != nullptr &&
           (layer->StoreWidth() > canvasWidth || layer->StoreHeight() > canvasHeight);
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    WaitCursor busy;
    CLayerData& layer = *GetLayer(index);
    // A new layer (new id, no own undo) of the canvas size receives the canvas part of the store.
    auto trimmed = std::unique_ptr<CLayerData>(new (std::nothrow) CLayerData(layer.index, false));
    if (!trimmed || !trimmed->Init(canvasWidth, canvasHeight, layer.blendMode)) return false;
    TPoint at{0, 0};
    // The canvas window sits at the layer offset inside the store. Example: offset 100,50 and
    // canvas 800x600 copy store columns 100..899 and rows 50..649 to the new store's origin.
    SRectWH part{layer.offsetX, layer.offsetY, canvasWidth, canvasHeight};
    if (!trimmed->Store()->CopyFrom(*layer.Store(), at, part)) {
      // Nothing to copy is fine (the store does not reach the canvas); a refused tile is not.
      TRect reach{layer.offsetX, layer.offsetY, layer.offsetX + canvasWidth, layer.offsetY + canvasHeight};
      if (layer.Store()->ClipBounds(reach)) return false;
    }
    trimmed->Store()->Compact();
    trimmed->CopyAttributes(layer);
    // The new layer takes the current canvas size, and its thumbnail size is recomputed before the
    // thumbnail is drawn.
    trimmed->canvasWidth = canvasWidth;
    trimmed->canvasHeight = canvasHeight;
    trimmed->UpdateThumbnailSize();
    trimmed->UpdateThumbnail();
    // The rebuilt layer replaces the old one at the same index; the event records layer op 8 with
    // that index as both source and target.
    return ReplaceRebuiltLayer(flow, index, std::move(trimmed), command, [&](CEventMngr& events) {
      events.writeLayerOp(static_cast<int16_t>(index), static_cast<int16_t>(index), 8);
    });
  });
}

// ---------------------------------------------------------------------------------------------
// Pasting images

bool TPaper::PasteClipboardAsLayer(TFlowImage* flow, bool record) {
  // Without a window, handle 0 is used for the clipboard calls.
  const WindowHandle window = window_ != nullptr ? window_->Handle() : 0;
  std::unique_ptr<TMTC> image = GetClipboardImage(window);
  if (!image) return false;
  SClipLayerAttr attributes;
  std::string name;
  // Attributes and name are passed only when GetClipLayerAttr succeeds; otherwise an empty name
  // and no attributes are used.
  if (GetClipLayerAttr(window, attributes, name)) return AddImageLayer(flow, *image, record, name, &attributes);
  return AddImageLayer(flow, *image, record, std::string(), nullptr);
}

bool TPaper::AddImageLayer(TFlowImage* flow, const TMTC& image, bool record, const std::string& name,
                           const SClipLayerAttr* attributes) {
  // Filled by PastedStoreSize inside check and read by the body, so the body depends on check
  // having succeeded.
  SSize size{0, 0};
  auto check = [&] {
    return CanAddLayer(-1) && ValidImage(image) && PastedStoreSize(*this, image, attributes, size) &&
           LayerStoreFitsOrSay(size.width, size.height);
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    // The previously active index is kept for the event, the undo record and restoring the
    // selection on failure.
    const int32_t active = GetActiveLayerIndex();
    const int32_t index = Layers().AddLayer(size.width, size.height, true, 255, false, 3);
    if (index < 0) return false;
    CLayerData* layer = GetLayer(index);
    Layers().AssignDefaultName(index, 1);
    // Zero offsets put the store origin at the canvas origin, so the image drawn at store (0,0)
    // lands at the canvas top-left.
    layer->offsetX = 0;
    layer->offsetY = 0;
    layer->canvasWidth = canvasWidth;
    layer->canvasHeight = canvasHeight;
    layer->UpdateThumbnailSize();
    Layers().EnsureDepthArray(true);
    // On a failed write the new layer is removed and the old active layer restored before anything
    // is recorded.
    if (!PutImageToLayer(index, image, 255, SRectWH{0, 0, image.Width(), image.Height()}, TPoint{0, 0})) {
      Layers().Delete(index);
      Layers().SetActive(active);
      return false;
    }
    if (attributes != nullptr) ApplyClipLayerAttr(*layer, *attributes, name);
    SEncodedAttributes encoded;
    command.Record([&](CEventMngr& events) {
      // Kind 1 marks a new layer from an image; PasteIntoLayer writes kind 2 for a paste into an
      // existing layer.
      events.writeLayerImage(static_cast<int16_t>(active), image, 1, name, encoded.From(attributes));
    });
    // The undo record holds the new index, the previous active index and the new layer's id.
    command.Undo([&] { return PushUndo(layer, kUndoNewLayerFromPaste, index, active, layer->id, 0); });
    Layers().SetActive(index);
    if (flow != nullptr) SyncFlowImage(flow, index, true);
    SetModified(true);
    RedrawAll(true);
    layer->UpdateThumbnail();
    UpdateThumbnailsRect(true, index, SRectWH{0, 0, image.Width(), image.Height()});
    RefreshView();
    tf::UpdateLayerPane();
    return true;
  });
}

namespace {

// The rect of the picture into the store at the same place, a band of rows at a time (whole
// tile rows of about 8 MB), each band's pages given back once the store holds it: the store
// grows as the picture shrinks. A picture on pages of its own gives back every whole page of
// the rows done; one from the heap (a small one) is freed at the end.
bool CopyPictureGivingBack(CBlockVMTC& store, TMTC& picture, const SRectWH& rect) {
  // Band height is a multiple of 32 rows, at least 32. Example: width 4000 gives 16000-byte rows,
  // 8388608 / 16000 = 524, rounded down to 512 rows; width 100000 gives 20, rounded to 0, so 32.
  constexpr int64_t kBandBytes = int64_t{8} << 20;
  const int64_t rowBytes = int64_t{4} * picture.Width();
  const int32_t band = static_cast<int32_t>(std::max<int64_t>(32, kBandBytes / std::max<int64_t>(rowBytes, 1) / 32 * 32));
  uint8_t* const bits = picture.Bits();
  // Pages are given back only when the picture has bits and SetPageBlockLazyFills succeeds;
  // otherwise the bands are just copied.
  const bool pages = bits != nullptr && SetPageBlockLazyFills(bits, true);
  const size_t page = SystemPageSize();
  // Pages before this are given back (the first one begins a cache line into the block).
  uint8_t* givenTo = bits;
  for (int32_t top = rect.top; top < rect.top + rect.height; top += band) {
    TPoint at{rect.left, top};
    SRectWH rows{rect.left, top, rect.width, std::min(band, rect.top + rect.height - top)};
    // On a failed band the copy stops; pages already given back stay given back.
    if (!store.CopyFromImage(picture, at, rows, 255)) return false;
    if (!pages) continue;
    // End of the rows copied so far, measured from the picture's row 0 with rows of 4 x width
    // bytes.
    const uint8_t* done = bits + rowBytes * (int64_t{top} + rows.height);
    // From is rounded up and to rounded down to page boundaries, so only whole pages inside done
    // rows go back. Example: page 4096, givenTo at offset 64, done at 20000 releases offsets
    // 4096..16383, three pages.
    auto* from = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(givenTo) + page - 1) / page * page);
    auto* to = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(done) / page * page);
    // givenTo advances only when the release succeeds, so a failed range is tried again with the
    // next band.
    if (to > from && ReleasePages(from, static_cast<size_t>(to - from))) givenTo = to;
  }
  return true;
}

}  // namespace

bool TPaper::PasteImageToLayer(TFlowImage* flow, int32_t index, bool record, const std::string& name,
                               const SClipLayerAttr* attributes, const TMTC& image) {
  return PasteIntoLayer(flow, index, record, name, attributes, image, nullptr);
}

bool TPaper::PastePictureToLayer(TFlowImage* flow, int32_t index, bool record, const std::string& name,
                                 const SClipLayerAttr* attributes, TMTC& picture) {
  // Clears the picture when this method returns, whether the paste succeeded or not, so the caller
  // always gets it back empty.
  struct GiveBack {
    TMTC& picture;
    ~GiveBack() { picture.Clear(); }
  } giveBack{picture};
  // The picture is both read as the image and handed over, so the copy may give back its pages as
  // it goes.
  return PasteIntoLayer(flow, index, record, name, attributes, picture, &picture);
}

bool TPaper::PasteIntoLayer(TFlowImage* flow, int32_t index, bool record, const std::string& name,
                            const SClipLayerAttr* attributes, const TMTC& image, TMTC* handedOver) {
  auto check = [&] {
    const CLayerData* layer = GetLayer(index);
    return layer != nullptr && layer->Store() != nullptr && ValidImage(image);
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    CLayerData* layer = GetLayer(index);
    // The pasted area is the overlap of image and store at the store origin; an image larger than
    // the store is cut at its right and bottom.
    const SRectWH rect{0, 0, std::min(image.Width(), layer->StoreWidth()),
                       std::min(image.Height(), layer->StoreHeight())};
    // A packet is built only when this command records and the paper is recording.
    if (command.Recording() && IsRecording()) {
      // The packet carries the whole store as it will be after the paste: replaying it into a
      // layer of this store size writes exactly these pixels. A picture of the store's size is
      // those pixels as it stands (no copy of it is made).
      const bool whole = image.Width() == layer->StoreWidth() && image.Height() == layer->StoreHeight();
      TMTC after;
      if (!whole) {
        // For a partial paste, the current store is copied out and the image's area laid over it
        // at the origin.
        if (!after.Resize(layer->StoreWidth(), layer->StoreHeight()) || !layer->CopyStoreToImage(after)) return false;
        TPoint at{0, 0};
        SRectWH from = rect;
        if (!after.CopyFrom(image, at, from)) return false;
      }
      const TMTC& recorded = whole ? image : after;
      SEncodedAttributes encoded;
      command.Record([&](CEventMngr& events) {
        events.writeLayerImage(static_cast<int16_t>(index), recorded, 2, name, encoded.From(attributes));
      });
    }
    // The undo step is set up before the write below and covers the same rectangle.
    command.Undo([&] { return SaveLayerUndo(index, rect, kUndoPasteIntoLayer); });
    // A handed-over picture is copied band by band with its pages given back; a plain image goes
    // through PutImageToLayer.
    const bool copied = handedOver != nullptr ? CopyPictureGivingBack(*layer->Store(), *handedOver, rect)
                                              : PutImageToLayer(index, image, 255, rect, TPoint{0, 0});
    // Attributes, the modified flag and the redraw follow whatever the copy returned; the return
    // value reports the copy.
    if (attributes != nullptr) ApplyClipLayerAttr(*layer, *attributes, name);
    SetModified(true);
    RedrawAll(true);
    // Canvas coordinates are store coordinates minus the layer offset; with offset 100, store
    // column 0 is canvas column -100.
    const SRectWH canvasRect{rect.left - layer->offsetX, rect.top - layer->offsetY, rect.width, rect.height};
    UpdateThumbnailsRect(false, index, canvasRect);
    if (flow != nullptr) CommitFlowImage(flow, index, false);
    return copied;
  });
}

// Rebuilds the layer as a canvas-sized store with its content moved by dx,dy; no command, event or
// undo record is made.
bool TPaper::ShiftLayerLegacy(TFlowImage* flow, int32_t index, int32_t dx, int32_t dy) {
  CLayerData* layer = GetLayer(index);
  if (layer == nullptr || layer->Store() == nullptr || canvasWidth < 1 || canvasHeight < 1) return false;
  auto store = std::unique_ptr<CBlockVMTC>(new (std::nothrow) CBlockVMTC(canvasWidth, canvasHeight));
  if (!store || !store->IsValid()) return false;
  const uint32_t neutral = GetBlendModeNeutralColor(layer->blendMode) & 0x00FFFFFFu;
  // The fill is the blend mode's neutral colour; its top byte is 0xFF only when HasModernEngine is
  // false, otherwise 0.
  store->FillAll(neutral | (HasModernEngine() ? 0u : 0xFF000000u));
  TPoint at{dx, dy};
  SRectWH whole{0, 0, layer->StoreWidth(), layer->StoreHeight()};
  store->CopyFrom(*layer->Store(), at, whole);  // nothing to copy when shifted wholly off
  // The old store's grown-blank state is carried over, moved by the same dx,dy.
  store->KeepGrownBlank(layer->Store()->GrownBlank(), TPoint{dx, dy});
  store->Compact();
  layer->SwapStore(std::move(store));
  // Offsets return to zero because the new store matches the canvas.
  layer->offsetX = 0;
  layer->offsetY = 0;
  layer->UpdateThumbnail();
  SetModified(true);
  RefreshLayerAll(flow, index, false);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Transforms within the selection

bool TPaper::TransformInSelection(TFlowImage* flow, int32_t index, bool record, bool withAlpha, uint8_t code,
                                  int32_t mask) {
  CMaskMngr* masks = MaskMngr();
  // Fails for a bad index, a layer without a store, or a code outside the four layer codes.
  if (!IsValidLayerIndex(index) || GetLayer(index)->Store() == nullptr || code < kUndoFlipLayerHorizontal ||
      code > kUndoRotateLayer180)
    return false;
  // An explicit mask must exist; -1 means the active mask.
  if (mask != -1 && (masks == nullptr || !masks->IsValidIndex(mask))) return false;
  const CMaskData* selection =
      masks != nullptr ? masks->GetMask(mask == -1 ? masks->GetActiveIndex() : mask) : nullptr;
  TRect bounds{};
  if (selection == nullptr || !selection->IsAllocated() || !selection->GetBounds(bounds))
    return ApplyLayerCommand(flow, index, record, code);  // no selection: the whole layer
  CLayerData& layer = *GetLayer(index);
  // The selection's bounds in store coordinates, clipped to the store.
  SRectWH area{bounds.left + layer.offsetX, bounds.top + layer.offsetY, bounds.right - bounds.left,
               bounds.bottom - bounds.top};
  // ClipRect is given area itself, so whatever it leaves is the rectangle the body copies,
  // transforms and writes back.
  auto check = [&] { return layer.Store()->ClipRect(area); };
  return RunCommand(record, check, [&](PaperCommand& command) {
    if (flow != nullptr) SyncFlowImage(flow, index, false);
    // The area's content, transformed within its rectangle.
    TMTC part(area.width, area.height);
    TPoint origin{0, 0};
    SRectWH from = area;
    if (!part.IsValid() || !layer.Store()->CopyToImage(part, origin, from, 255, false) ||
        !TransformImage(part, code)) {
      ShowWarning(kLayerCommandFailedText);
      return false;
    }
    command.Record([&](CEventMngr& events) {
      // The mask is recorded as passed, so -1 replays against whatever mask is active then.
      events.writeLayerOpEx(static_cast<int16_t>(index), static_cast<int16_t>(mask), SelectionEventCode(code), 0,
                            withAlpha ? 1 : 0);
    });
    command.Undo([&] { return SaveLayerUndo(index, area, kUndoLayerRect); });
    const TPoint dest{area.left, area.top};
    const SRectWH source{0, 0, area.width, area.height};
    // The transformed copy goes back only through the selection; withAlpha chooses the path that
    // also writes alpha.
    const bool written = withAlpha ? PasteThroughMaskAlpha(layer, part, dest, *selection, source)
                                   : PasteThroughMaskColour(layer, part, dest, *selection, source);
    if (!written) {
      ShowWarning(kLayerCommandFailedText);
      return false;
    }
    SetModified(true);
    RefreshLayerArea(flow, index, false,
                     TRect{area.left, area.top, area.left + area.width, area.top + area.height});
    return true;
  });
}

bool TPaper::FlipSelectionHorizontal(TFlowImage* flow, int32_t index, bool record) {
  // Alpha is written unless the layer is protected; -1 uses the active selection.
  return TransformInSelection(flow, index, record, !GetLayerProtect(index), kUndoFlipLayerHorizontal, -1);
}
bool TPaper::FlipSelectionVertical(TFlowImage* flow, int32_t index, bool record) {
  return TransformInSelection(flow, index, record, !GetLayerProtect(index), kUndoFlipLayerVertical, -1);
}
bool TPaper::InvertSelectionColors(TFlowImage* flow, int32_t index, bool record) {
  return TransformInSelection(flow, index, record, !GetLayerProtect(index), kUndoInvertLayerColors, -1);
}
bool TPaper::RotateSelection180(TFlowImage* flow, int32_t index, bool record) {
  return TransformInSelection(flow, index, record, !GetLayerProtect(index), kUndoRotateLayer180, -1);
}

// ---------------------------------------------------------------------------------------------
// Transforms of the whole image

namespace {

// Runs an image-wide code over the layers the filter picks: the paper event and the undo record
// first, then every picked layer's whole store, thumbnails, the view, and the active layer made
// active again.
template <class Pick>
bool ApplyImageCode(TPaper& paper, TFlowImage* flow, uint8_t code, bool record, bool all, Pick pick) {
  auto check = [&] {
    // Fails for codes outside the four image codes, an empty paper, or when the filter picks no
    // layer.
    if (code < kUndoFlipImageHorizontal || code > kUndoRotateImage180 || paper.GetLayerCount() < 1) return false;
    for (int32_t i = 0; i < paper.GetLayerCount(); ++i)
      if (pick(*paper.GetLayer(i))) return true;
    return false;  // nothing to change
  };
  return paper.RunCommand(record, check, [&](PaperCommand& command) {
    const int32_t active = paper.GetActiveLayerIndex();
    command.Record([&](CEventMngr& events) { events.writePaperOp(ImageEventCode(code, all)); });
    command.Undo([&] {
      CLayerData* current = paper.GetActiveLayer();
      if (current == nullptr) return false;
      // The saved rectangle is the active layer's whole store.
      const SRectWH whole{0, 0, current->StoreWidth(), current->StoreHeight()};
      CUndoMngrEx* undo = paper.UndoMngr();
      // The all-layers form, or a paper without a CUndoMngrEx, saves through the document undo
      // instead.
      if (undo == nullptr || all) {
        CDocumentUndo* any = paper.DocumentUndo();
        return any != nullptr && any->SaveLayerRect(*current, whole, code);
      }
      // The visible-only form keeps the ids of the layers it changes.
      std::unique_ptr<CUndoData> entry(new (std::nothrow) CUndoData(current->id));
      if (!entry) return false;
      entry->SetReversible(current->id, whole, code);
      // The entry is keyed to the active layer and lists every picked layer's id.
      entry->SetLayerIndex(active);
      for (int32_t i = 0; i < paper.GetLayerCount(); ++i)
        if (pick(*paper.GetLayer(i))) entry->layerIds.push_back(paper.GetLayer(i)->id);
      return undo->PushRecord(entry);
    });
    // Shifts an image code onto the matching layer code; with 12..15 and 7..10, code 12 becomes 12
    // - (12 - 7) = 7.
    const uint8_t op = static_cast<uint8_t>(code - (kUndoFlipImageHorizontal - kUndoFlipLayerHorizontal));
    bool done = true;
    for (int32_t i = 0; i < paper.GetLayerCount(); ++i) {
      CLayerData& layer = *paper.GetLayer(i);
      if (!pick(layer)) continue;
      // A failing layer does not stop the loop; the others are still changed and the warning comes
      // once at the end.
      if (!ApplyReversibleCode(layer, op)) done = false;
      layer.UpdateThumbnail();
    }
    paper.SetModified(true);
    paper.RedrawAll(true);
    // The active layer is set again through the flow after all stores change.
    paper.SetActiveLayer(flow, active);
    if (!done) ShowWarning(kLayerCommandFailedText);
    return done;
  });
}

}  // namespace

bool TPaper::ApplyImageToAll(TFlowImage* flow, uint8_t code, bool record) {
  // Every layer with a store is picked, hidden ones included.
  return ApplyImageCode(*this, flow, code, record, true,
                        [](const CLayerData& layer) { return layer.Store() != nullptr; });
}

bool TPaper::ApplyImageToVisible(TFlowImage* flow, uint8_t code, bool record) {
  return ApplyImageCode(*this, flow, code, record, false,
                        [](const CLayerData& layer) { return layer.Store() != nullptr && layer.visible != 0; });
}

namespace {
bool ImageCommand(TPaper& paper, TFlowImage* flow, uint8_t code, bool allLayers) {
  // Image commands from these entry points are always recorded.
  return allLayers ? paper.ApplyImageToAll(flow, code, true) : paper.ApplyImageToVisible(flow, code, true);
}
}  // namespace

bool TPaper::FlipImageHorizontal(TFlowImage* flow, bool allLayers) {
  return ImageCommand(*this, flow, kUndoFlipImageHorizontal, allLayers);
}
bool TPaper::FlipImageVertical(TFlowImage* flow, bool allLayers) {
  return ImageCommand(*this, flow, kUndoFlipImageVertical, allLayers);
}
bool TPaper::InvertImage(TFlowImage* flow, bool allLayers) {
  return ImageCommand(*this, flow, kUndoInvertImageColors, allLayers);
}
bool TPaper::RotateImage180(TFlowImage* flow, bool allLayers) {
  return ImageCommand(*this, flow, kUndoRotateImage180, allLayers);
}

}  // namespace tf
