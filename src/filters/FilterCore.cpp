// CFlt4Core: binding, runs, records, undo and previews; the layer backup and the refresh after a
// filter.
#include "filters/FilterCore.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>

#include "document/LayerData.h"
#include "document/ShellServices.h"
#include "document/UndoData.h"
#include "events/EventPacket.h"
#include "events/EventStream.h"
#include "events/RecordSources.h"
#include "filters/Blurs.h"
#include "paper/FlowImage.h"
#include "paper/Paper.h"
#include "paper/UndoMngrEx.h"
#include "platform/AddressSpace.h"
#include "platform/Debug.h"
#include "platform/Host.h"
#include "raster/BlockImage.h"
#include "raster/BlockVMTC.h"
#include "raster/LazyFill.h"

namespace tf {

namespace {

SRectWH ToWH(const TRect& r) { return SRectWH{r.left, r.top, r.right - r.left, r.bottom - r.top}; }

bool IsEmpty(const TRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// The Windows UnionRect rule: an empty rectangle adds nothing.
TRect Union(const TRect& a, const TRect& b) {
  if (IsEmpty(a)) return IsEmpty(b) ? TRect{0, 0, 0, 0} : b;
  if (IsEmpty(b)) return a;
  return TRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom)};
}

TRect Moved(const TRect& r, int32_t dx, int32_t dy) {
  return TRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

bool IntersectRect(TRect& r, const TRect& with) {
  r = TRect{std::max(r.left, with.left), std::max(r.top, with.top), std::min(r.right, with.right),
            std::min(r.bottom, with.bottom)};
  return !IsEmpty(r);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Algorithms that write Source

namespace {

std::vector<FilterProc>& SourceWriters() {
  static std::vector<FilterProc> procs{&MotionBlurFilter, &ZoomBlurFilter};
  return procs;
}

}  // namespace

void DeclareSourceWriter(FilterProc proc) {
  if (proc != nullptr && !WritesSource(proc)) SourceWriters().push_back(proc);
}

bool WritesSource(FilterProc proc) {
  const std::vector<FilterProc>& procs = SourceWriters();
  return std::find(procs.begin(), procs.end(), proc) != procs.end();
}

// ---------------------------------------------------------------------------------------------
// Backup and refresh

bool BackupLayerBlock(std::unique_ptr<CBlockVMTC>& copy, const CLayerData& layer, CSpareStores* spares) {
  copy.reset();
  if (layer.Store() == nullptr) return false;
  if (spares != nullptr) {
    // A freed undo store of the layer's size: its memory is there already, fresh pages are not.
    std::unique_ptr<CBlockVMTC> spare = spares->Take(layer.Store()->Width(), layer.Store()->Height());
    if (spare && spare->Assign(*layer.Store())) {
      copy = std::move(spare);
      return true;
    }
  }
  try {
    std::unique_ptr<CBlockVMTC> made(new (std::nothrow) CBlockVMTC(*layer.Store()));
    if (!made || !made->IsValid()) return false;
    copy = std::move(made);
    return true;
  } catch (...) {
    return false;
  }
}

namespace {

bool Covers(const SRectWH& outer, const SRectWH& inner) {
  return int64_t{outer.left} <= inner.left && int64_t{outer.top} <= inner.top &&
         int64_t{outer.left} + outer.width >= int64_t{inner.left} + inner.width &&
         int64_t{outer.top} + outer.height >= int64_t{inner.top} + inner.height;
}

// Whether the repaint over clip (canvas coordinates, with thumbnails) draws the layer's whole
// thumbnail: the clip and one content rectangle of the store cover the whole canvas. The
// thumbnail is then drawn by that repaint alone rather than first whole and then again (each
// draw reads every pixel of the layer).
bool RepaintDrawsWholeThumbnail(const TPaper& paper, const CLayerData& layer, const SRectWH& clip) {
  if (layer.Thumbnail() == nullptr || layer.Store() == nullptr) return false;
  const TTC& display = paper.DisplayPixels();
  const SRectWH whole{0, 0, display.Width(), display.Height()};
  if (!display.IsValid() || whole.width != layer.canvasWidth || whole.height != layer.canvasHeight ||
      !Covers(clip, whole))
    return false;
  CBlockVMTC& store = *layer.Store();
  store.UpdateContentRects();
  const SRegionList& regions = store.ContentRects();
  for (int32_t i = 0; i < regions.count; ++i) {
    const TRect& r = regions.rects[i];
    const SRectWH area{r.left - layer.offsetX, r.top - layer.offsetY, r.right - r.left, r.bottom - r.top};
    if (Covers(area, whole)) return true;
  }
  return false;
}

}  // namespace

void RefreshAfterFilter(TFlowImage* flow, TPaper& paper, int32_t layerIndex) {
  CLayerData* layer = paper.GetLayer(layerIndex);
  if (layer == nullptr) return;
  paper.SetModified(true);
  TRect canvas{};
  const bool repaint = GetMaskedCanvasRect(*layer, paper.GetActiveMask(), canvas);
  if (!repaint || !RepaintDrawsWholeThumbnail(paper, *layer, ToWH(canvas))) paper.UpdateLayerThumbnail(layerIndex);
  if (flow != nullptr) paper.CommitFlowImage(flow, layerIndex, false);
  if (repaint) {
    const SRectWH clip = ToWH(canvas);
    paper.RefreshDirtyRegions(layerIndex, &clip, true);
  }
  UpdateNavigator();
  UpdateLayerPane();
}

void RefreshAfterFilterRect(TFlowImage* flow, TPaper& paper, int32_t layerIndex, const TRect& changed) {
  CLayerData* layer = paper.GetLayer(layerIndex);
  if (layer == nullptr) return;
  // A dissolving layer draws its pattern from the rectangle being composed: the picture is
  // composed over the same rectangle as always.
  for (int32_t i = 0; i < paper.GetLayerCount(); ++i) {
    const CLayerData* other = paper.GetLayer(i);
    if (other != nullptr && other->dissolve != 0) {
      RefreshAfterFilter(flow, paper, layerIndex);
      return;
    }
  }
  paper.SetModified(true);
  if (!IsEmpty(changed)) {
    TRect canvas{}, area = Moved(changed, -layer->offsetX, -layer->offsetY);
    const bool repaint = GetMaskedCanvasRect(*layer, paper.GetActiveMask(), canvas) && IntersectRect(area, canvas);
    if (!repaint || !RepaintDrawsWholeThumbnail(paper, *layer, ToWH(area))) paper.UpdateLayerThumbnail(layerIndex);
    if (flow != nullptr) {
      // A mostly blank layer is reloaded whole: its rows of the working copy are given back, its
      // painted tiles read again only where asked for (this run reads Source no more), or, where
      // that cannot be, the blank pages are mapped anew instead of written.
      // A painted layer changed whole is read again whole when the copy is next asked for (the
      // next run over it then knows the copy holds it, unchecked); a part is copied now.
      CBlockVMTC& store = *layer->Store();
      const SRectWH part = ToWH(changed);
      if (MostlyBlank(store)) {
        if (!flow->ReloadPutOff(layerIndex, store)) paper.CommitFlowImage(flow, layerIndex, false);
      } else if (!(part.left == 0 && part.top == 0 && part.width >= store.Width() && part.height >= store.Height() &&
                   flow->PutOffLoad(layerIndex, store))) {
        paper.SyncFlowRect(flow, layerIndex, false, changed);
      }
    }
    if (repaint) {
      const SRectWH clip = ToWH(area);
      paper.RefreshDirtyRegions(layerIndex, &clip, true);
    }
  }
  UpdateNavigator();
  UpdateLayerPane();
}

// ---------------------------------------------------------------------------------------------
// Binding

CFlt4Core::CFlt4Core(TPaper& paper, TFlowImage* flow, int32_t layerIndex, FilterProc proc, bool record)
    : paper_(paper) {
  Reset();
  Bind(flow, layerIndex, proc, record);
}

CFlt4Core::~CFlt4Core() { Reset(); }

void CFlt4Core::Reset() {
  flow_ = nullptr;
  layerIndex_ = -1;
  layer_ = nullptr;
  mask_ = nullptr;
  bounds_ = TRect{0, 0, 0, 0};
  backup_.reset();
  bound_.clear();
  changedTiles_.clear();
  prepared_ = false;
  executed_ = false;
  sourceStale_ = false;
  sourceLoaded_ = false;
  changed_ = TRect{0, 0, 0, 0};
  saved_.reset();
  savedRect_ = SRectWH{0, 0, 0, 0};
  record_ = true;
  previewDirty_ = false;
  dirty_ = TRect{0, 0, 0, 0};
  proc_ = nullptr;
  failure_ = FilterFailure::kNone;
  sourceView_.FreeImage();
  maskView_.FreeImage();
  note_ = SFilterRunNote{};
}

void CFlt4Core::Bind(TFlowImage* flow, int32_t layerIndex, FilterProc proc, bool record) {
  flow_ = flow;
  layerIndex_ = layerIndex;
  layer_ = paper_.IsValidLayerIndex(layerIndex) ? paper_.GetLayer(layerIndex) : nullptr;
  if (layer_ == nullptr || layer_->Store() == nullptr || flow == nullptr) {
    failure_ = FilterFailure::kNoLayer;
    return;
  }
  mask_ = paper_.GetActiveMask();
  if (mask_ == nullptr) {
    failure_ = FilterFailure::kNoMask;
    return;
  }
  if (!GetMaskedLayerRect(*layer_, mask_, bounds_)) {
    failure_ = FilterFailure::kEmptySelection;
    return;
  }
  proc_ = proc;
  record_ = record;
  // The working copy must hold this layer (a command commits any pending stroke first; the
  // player loads the packet's layer); Source is that copy cut to the store's size.
  paper_.SyncFlowImage(flow, layerIndex, false);
  // A load still put off is read from the store now, in full: then the copy holds the store and
  // needs no check before a run.
  sourceLoaded_ = flow->LoadPutOffFor(layerIndex, *layer_->Store());
  if (flow->layer != layerIndex || !sourceView_.Cut(flow->Image(), layer_->StoreWidth(), layer_->StoreHeight()) ||
      !maskView_.Cut(flow->WorkChannel(), layer_->StoreWidth(), layer_->StoreHeight())) {
    failure_ = FilterFailure::kNoWorkingCopy;
    return;
  }
  // No copy of the layer yet: a preview makes the whole one; a run without one notes the tiles.
}

const CBlockVMTC* CFlt4Core::Backup() const {
  if (backup_ || layer_ == nullptr || layer_->Store() == nullptr) return backup_.get();
  if (executed_) {
    // The layer holds the run's result: the copy is the bound tiles, while Source still holds
    // the bound pixels.
    if (sourceStale_) return nullptr;
    backup_ = BoundTiles(SRectWH{0, 0, layer_->StoreWidth(), layer_->StoreHeight()});
    return backup_.get();
  }
  CUndoMngrEx* undo = paper_.UndoMngr();
  BackupLayerBlock(backup_, *layer_, undo != nullptr ? &undo->Spares() : nullptr);
  return backup_.get();
}

const CBlockVMTC* CFlt4Core::UnfilteredStore() const {
  if (backup_) return backup_.get();
  return layer_ != nullptr ? layer_->Store() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Runs without a whole copy

namespace {

// Whether the tile's pixels inside the picture read in source as the store reads them. Parts of
// source rows on pages known to hold one fill's pattern (never written since the fill mapped
// them) are compared with that pattern, unread: a first read of such a page maps the pattern's
// pages around it too, which would stay resident for nothing.
bool TileMatchesImage(const STileInfo& t, const TMTC& source, const PagePatterns* known) {
  const int32_t w = t.clippedWidth, h = t.clippedHeight;
  const size_t stride = static_cast<size_t>(t.tileWidth()) * 4;
  if (known == nullptr) {
    // Every row read whole.
    if (!t.committed) {
      for (int32_t y = 0; y < h; ++y) {
        const uint32_t* row = source.Pixel(t.pixelX(), t.pixelY() + y);
        for (int32_t x = 0; x < w; ++x)
          if (row[x] != t.fill) return false;
      }
      return true;
    }
    for (int32_t y = 0; y < h; ++y)
      if (std::memcmp(t.block + stride * static_cast<size_t>(y), source.Pixel(t.pixelX(), t.pixelY() + y),
                      static_cast<size_t>(w) * 4) != 0)
        return false;
    return true;
  }
  const uintptr_t page = SystemPageSize();
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* row = source.Pixel(t.pixelX(), t.pixelY() + y);
    const uint8_t* tileRow = t.block + stride * static_cast<size_t>(y);
    int32_t x = 0;
    while (x < w) {
      // The pixels up to the end of the page holding pixel x.
      const uintptr_t at = reinterpret_cast<uintptr_t>(row + x);
      const uintptr_t pageEnd = (at / page + 1) * page;
      const int32_t end =
          static_cast<int32_t>(std::min<uintptr_t>(static_cast<uintptr_t>(w), x + (pageEnd - at + 3) / 4));
      uint32_t pattern = 0;
      const bool unread =
          known->PatternAt(reinterpret_cast<const uint8_t*>(row + x), pattern) &&
          known->Hold(reinterpret_cast<const uint8_t*>(row + x), static_cast<size_t>(end - x) * 4, pattern);
      if (!t.committed) {
        if (unread) {
          if (pattern != t.fill) return false;
        } else {
          for (int32_t i = x; i < end; ++i)
            if (row[i] != t.fill) return false;
        }
      } else if (unread) {
        for (int32_t i = x; i < end; ++i) {
          uint32_t pixel;
          std::memcpy(&pixel, tileRow + 4 * static_cast<size_t>(i), 4);
          if (pixel != pattern) return false;
        }
      } else if (std::memcmp(tileRow + 4 * static_cast<size_t>(x), row + x, static_cast<size_t>(end - x) * 4) != 0) {
        return false;
      }
      x = end;
    }
  }
  return true;
}

// The pages of the source under one row of the store's tiles, read from the page table when a
// tile of the row first asks (the tiles are asked in order, row by row). Null for a mostly painted
// store, whose copy is written over nearly every page (reading the table would cost more than it
// saves), and where no page of the row is known, so that the checks read rows whole.
class SourcePages {
 public:
  SourcePages(const TMTC& source, const CBlockVMTC& store)
      : source_(source),
        store_(store),
        mostlyBlank_(MostlyBlank(store)) {}
  const PagePatterns* Get(const STileInfo& tile) {
    if (!mostlyBlank_) return nullptr;
    const int32_t row = tile.pixelY() / tile.tileHeight();
    if (row != row_) {
      row_ = row;
      const int32_t top = row * tile.tileHeight();
      const SRectWH rect{0, top, std::min(store_.Width(), source_.Width()),
                         std::min(tile.tileHeight(), std::min(store_.Height(), source_.Height()) - top)};
      known_.reset();
      any_ = false;
      if (rect.height > 0) {
        known_.emplace(KnownPagesOf(source_, rect));
        if (known_->Any()) {
          const size_t page = SystemPageSize();
          const int32_t bottom = top + rect.height - 1;
          const uint8_t* first = reinterpret_cast<const uint8_t*>(source_.Pixel(0, top));
          const uint8_t* last = reinterpret_cast<const uint8_t*>(source_.Pixel(0, bottom));
          const uint8_t* begin = std::min(first, last);
          const uint8_t* end = std::max(first, last) + static_cast<size_t>(rect.width) * 4;
          uint32_t pattern = 0;
          for (const uint8_t* p = begin; p < end && !any_; p += page) any_ = known_->PatternAt(p, pattern);
        }
      }
    }
    return any_ ? &*known_ : nullptr;
  }

 private:
  const TMTC& source_;
  const CBlockVMTC& store_;
  const bool mostlyBlank_;
  int32_t row_ = -1;
  std::optional<PagePatterns> known_;
  bool any_ = false;
};

}  // namespace

bool CFlt4Core::PrepareUnfiltered() {
  if (backup_ || prepared_) return true;
  const CBlockVMTC& store = *layer_->Store();
  const TMTC& source = sourceView_;
  const int32_t count = store.TileCount();
  try {
    bound_.resize(static_cast<size_t>(count));
    changedTiles_.assign(static_cast<size_t>(count), 0);
  } catch (const std::bad_alloc&) {
    bound_.clear();
    changedTiles_.clear();
    return Backup() != nullptr;
  }
  bool matches = source.IsValid() && source.Width() >= store.Width() && source.Height() >= store.Height();
  // A copy read from the store at the binding holds it: its tiles are not checked.
  const bool check = !sourceLoaded_;
  SourcePages pages(source, store);
  for (int32_t i = 0; i < count; ++i) {
    STileInfo scratch;
    const STileInfo& t = store.TileRecord(i, scratch);
    bound_[static_cast<size_t>(i)] = STileState{t.fill, t.committed};
    // The painted tiles are checked; a blank one is left unread, so that the working copy's
    // pages there (mapped, not written, while they read as the store's fill) stay unmapped.
    if (check && matches && t.committed && !TileMatchesImage(t, source, pages.Get(t))) matches = false;
  }
  if (!matches) {
    // The working copy does not hold the layer: keep the whole copy, as a preview would.
    bound_.clear();
    changedTiles_.clear();
    return Backup() != nullptr;
  }
  prepared_ = true;
  return true;
}

void CFlt4Core::FindChangedTiles() {
  const CBlockVMTC& store = *layer_->Store();
  const TMTC& source = sourceView_;
  const int32_t count = store.TileCount(), across = store.TilesAcross();
  int32_t c0 = across, r0 = store.TilesDown(), c1 = -1, r1 = -1;
  SourcePages pages(source, store);
  for (int32_t i = 0; i < count; ++i) {
    const STileState was = bound_[static_cast<size_t>(i)];
    const bool committed = store.TileCommittedAt(i);
    bool changed = committed != (was.committed != 0);
    if (!changed && !committed) changed = store.TileFillAt(i) != was.fill;
    if (!changed && committed) {
      STileInfo scratch;
      const STileInfo& t = store.TileRecord(i, scratch);
      changed = !TileMatchesImage(t, source, pages.Get(t));
    }
    changedTiles_[static_cast<size_t>(i)] = changed ? 1 : 0;
    if (!changed) continue;
    const int32_t c = i % across, r = i / across;
    c0 = std::min(c0, c);
    r0 = std::min(r0, r);
    c1 = std::max(c1, c);
    r1 = std::max(r1, r);
  }
  if (c1 < 0) {
    changed_ = TRect{0, 0, 0, 0};
    return;
  }
  const int32_t shift = store.TileShift();
  changed_ = TRect{c0 << shift, r0 << shift, std::min((c1 + 1) << shift, store.Width()),
                   std::min((r1 + 1) << shift, store.Height())};
}

namespace {

// Rows [y, y + height) of the picture from column x, width pixels each, to rows stride bytes apart.
// A tile's whole row (32 pixels) is a copy of fixed size, a few vector moves rather than a call.
void CopyRowsOfPicture(uint8_t* to, size_t stride, const TMTC& source, int32_t x, int32_t y, int32_t width,
                       int32_t height) {
  if (height <= 0 || width <= 0) return;
  const auto* row = reinterpret_cast<const uint8_t*>(source.Pixel(x, y));
  const std::ptrdiff_t step = height > 1 ? reinterpret_cast<const uint8_t*>(source.Pixel(x, y + 1)) - row : 0;
  if (width == 32) {
    for (int32_t j = 0; j < height; ++j, to += stride, row += step) std::memcpy(to, row, 128);
    return;
  }
  const size_t bytes = size_t{4} * static_cast<size_t>(width);
  for (int32_t j = 0; j < height; ++j, to += stride, row += step) std::memcpy(to, row, bytes);
}

}  // namespace

bool CFlt4Core::CopyBoundTile(CBlockImage& dest, STileInfo& d, int32_t index) const {
  const CBlockVMTC& store = *layer_->Store();
  STileInfo scratch;
  const STileInfo& now = store.TileRecord(index, scratch);
  if (changedTiles_.empty() || changedTiles_[static_cast<size_t>(index)] == 0) return dest.CopyTile(d, now);
  const STileState was = bound_[static_cast<size_t>(index)];
  STileInfo as = now;
  as.fill = was.fill;
  if (was.committed == 0) {
    as.committed = 0;
    return dest.CopyTile(d, as);
  }
  // The bound pixels from Source; the part of an edge tile beyond the picture, which no run
  // writes, from the tile as it is (or its fill when the run let it go).
  const int32_t n = now.byteSize() / 4;
  const TMTC& source = sourceView_;
  if (d.block != now.block && d.byteSize() == now.byteSize()) {
    // Another store (the undo step's): straight into its tile, which the caller committed ahead.
    if (!dest.CommitTile(d)) return false;
    const bool inside = now.clippedWidth == now.tileWidth() && now.clippedHeight == now.tileHeight();
    if (!inside) {
      if (now.committed) {
        std::memcpy(d.block, now.block, static_cast<size_t>(now.byteSize()));
      } else {
        for (int32_t i = 0; i < n; ++i) std::memcpy(d.block + 4 * static_cast<size_t>(i), &was.fill, 4);
      }
    }
    CopyRowsOfPicture(d.block, static_cast<size_t>(now.tileWidth()) * 4, source, now.pixelX(), now.pixelY(),
                      now.clippedWidth, now.clippedHeight);
    d.fill = was.fill;
    return true;
  }
  alignas(64) uint32_t pixels[1024];
  if (n > 1024) return false;
  if (now.committed) {
    std::memcpy(pixels, now.block, static_cast<size_t>(now.byteSize()));
  } else {
    std::fill(pixels, pixels + n, was.fill);
  }
  CopyRowsOfPicture(reinterpret_cast<uint8_t*>(pixels), static_cast<size_t>(now.tileWidth()) * 4, source,
                    now.pixelX(), now.pixelY(), now.clippedWidth, now.clippedHeight);
  as.committed = 1;
  as.block = reinterpret_cast<uint8_t*>(pixels);
  return dest.CopyTile(d, as);
}

std::unique_ptr<CBlockVMTC> CFlt4Core::BoundTiles(const SRectWH& aligned) const {
  const CBlockVMTC& store = *layer_->Store();
  std::unique_ptr<CBlockVMTC> out;
  CUndoMngrEx* undo = paper_.UndoMngr();
  if (undo != nullptr) out = undo->Spares().Take(aligned.width, aligned.height);
  try {
    if (!out) out.reset(new (std::nothrow) CBlockVMTC(aligned.width, aligned.height));
  } catch (...) {
    return nullptr;
  }
  if (!out || !out->IsValid()) return nullptr;
  const int32_t shift = store.TileShift(), across = store.TilesAcross();
  const int32_t c0 = aligned.left >> shift, r0 = aligned.top >> shift;
  if (c0 + out->TilesAcross() > across || r0 + out->TilesDown() > store.TilesDown()) return nullptr;
  // Every tile that takes bytes is committed first, as one span where they lie side by side
  // (fresh pages fault far slower one by one); a refused commit gives them back.
  CBlockImage::PendingCommits pending(*out);
  for (int32_t r = 0; r < out->TilesDown() && !pending.Failed(); ++r)
    for (int32_t c = 0; c < out->TilesAcross() && !pending.Failed(); ++c) {
      const int32_t index = c0 + c + (r0 + r) * across;
      const bool changed = !changedTiles_.empty() && changedTiles_[static_cast<size_t>(index)] != 0;
      const bool committed =
          changed ? bound_[static_cast<size_t>(index)].committed != 0 : store.TileCommittedAt(index);
      if (committed) pending.Commit(*out->GetTile(c, r, false), true);
    }
  if (pending.Failed()) {
    pending.Rollback();
    return nullptr;
  }
  pending.PrepareForWrite();
  for (int32_t r = 0; r < out->TilesDown(); ++r)
    for (int32_t c = 0; c < out->TilesAcross(); ++c) {
      STileInfo* d = out->GetTile(c, r, false);
      if (d == nullptr || !CopyBoundTile(*out, *d, c0 + c + (r0 + r) * across)) return nullptr;
    }
  out->UpdateContentRects();
  return out;
}

bool CFlt4Core::RestoreBoundTiles() {
  CBlockVMTC& store = *layer_->Store();
  bool done = true;
  for (int32_t i = 0; i < static_cast<int32_t>(changedTiles_.size()); ++i) {
    if (changedTiles_[static_cast<size_t>(i)] == 0) continue;
    STileInfo& t = store.TileByIndex(i);
    if (CopyBoundTile(store, t, i)) {
      changedTiles_[static_cast<size_t>(i)] = 0;
    } else {
      done = false;
    }
  }
  store.UpdateContentRects();
  return done;
}

bool CFlt4Core::FinishUnfilteredRun() {
  FindChangedTiles();
  saved_.reset();
  savedRect_ = SRectWH{0, 0, 0, 0};
  if (!record_ || !paper_.IsUndoEnabled()) return true;
  // The step holds the tiles around the changes; a run that changed nothing saves the first
  // tile as it is, so that the step is there and counts against the depth as before.
  SRectWH area = IsEmpty(changed_) ? SRectWH{0, 0, 1, 1} : ToWH(changed_);
  AlignRectToTiles(area);
  // The same tiles in a store no larger than the layer: a step of every tile is the layer's
  // shape, so that its undo trades tiles with the layer instead of copying them.
  area.width = std::min(area.width, layer_->StoreWidth() - area.left);
  area.height = std::min(area.height, layer_->StoreHeight() - area.top);
  saved_ = BoundTiles(area);
  if (saved_) {
    savedRect_ = area;
    return true;
  }
  // No memory for the step: the layer goes back as bound, and the run fails.
  if (!RestoreBoundTiles()) DebugOut("filter runner: a run without memory for its undo could not be put back\n");
  changed_ = TRect{0, 0, 0, 0};
  return false;
}

bool CFlt4Core::IsValid() const {
  return flow_ != nullptr && layerIndex_ >= 0 && layer_ != nullptr && mask_ != nullptr && proc_ != nullptr &&
         failure_ != FilterFailure::kNoLayer && failure_ != FilterFailure::kNoMask &&
         failure_ != FilterFailure::kEmptySelection && failure_ != FilterFailure::kNoBackup &&
         failure_ != FilterFailure::kNoWorkingCopy;
}

// ---------------------------------------------------------------------------------------------
// Execute and the runs

bool CFlt4Core::Execute(const void* block, int32_t size, const TRect* clip) {
  if (!IsValid()) return false;
  // A second run, a clipped one (a preview) or one whose algorithm writes Source works over the
  // whole copy as bound.
  if (!backup_ && (executed_ || clip != nullptr || WritesSource(proc_)) && Backup() == nullptr) {
    failure_ = FilterFailure::kNoBackup;
    return false;
  }
  if (!PrepareUnfiltered()) {
    failure_ = FilterFailure::kNoBackup;
    return false;
  }
  const bool unfiltered = !backup_;
  if (unfiltered) {
    executed_ = true;
    changed_ = TRect{0, 0, 0, 0};
    saved_.reset();
  }
  FilterContext context;
  if (!BuildFilterContext(context, *this, clip)) return false;
  note_ = SFilterRunNote{};
  bool ok = false;
  try {
    ok = proc_(context, block, size);
  } catch (...) {
    UndoFailedCall(context.Work);
    throw;
  }
  if (ok && !note_.commitRefused && !note_.notFinite) {
    failure_ = FilterFailure::kNone;
    if (unfiltered && !FinishUnfilteredRun()) {
      failure_ = FilterFailure::kNoBackup;
      paper_.CommitFlowImage(flow_, layerIndex_, false);
      return false;
    }
    return true;
  }
  failure_ = note_.commitRefused ? FilterFailure::kOutOfMemory
             : note_.notFinite   ? FilterFailure::kNotFinite
                                 : FilterFailure::kProcFailed;
  UndoFailedCall(context.Work);
  return false;
}

void CFlt4Core::UndoFailedCall(const TRect& work) {
  if (!backup_ && prepared_ && layer_ != nullptr && layer_->Store() != nullptr) {
    // The layer as bound, tile by tile.
    FindChangedTiles();
    if (!RestoreBoundTiles()) DebugOut("filter runner: a failed run could not be put back whole\n");
    changed_ = TRect{0, 0, 0, 0};
  }
  // The store over Work from the backup: the tiles the run committed are committed in both, and
  // the others still equal the backup's, so the copy needs no new commit.
  if (!IsEmpty(work) && backup_ && layer_ != nullptr && layer_->Store() != nullptr) {
    TPoint at{work.left, work.top};
    SRectWH from = ToWH(work);
    layer_->Store()->CopyFrom(*backup_, at, from);
  }
  // An algorithm may have written into Source (the working copy): reload it.
  if (flow_ != nullptr && layer_ != nullptr) paper_.CommitFlowImage(flow_, layerIndex_, false);
}

bool CFlt4Core::RunSized(uint8_t id, const void* block, int32_t size) {
  WaitCursor cursor;
  if (!Execute(block, size, nullptr)) return false;
  RefreshAfterRun();
  if (record_) {
    switch (size) {
      case kBlockNone: RecordEvent0(id); break;
      case kBlock8: RecordEvent8(id, block); break;
      case kBlock16: RecordEvent16(id, block); break;
      case kBlock24: RecordEvent24(id, block); break;
      case kBlock50: RecordEvent50(id, *static_cast<const SFilterParam50*>(block)); break;
      case kBlockFloor: RecordEvent87(id, *static_cast<const SFltFloor*>(block)); break;
      default: DebugOutF("filter runner: no record for a block of %d bytes (event %u)\n", size, id); break;
    }
    CommitUndo();
  }
  return true;
}

void CFlt4Core::RefreshAfterRun() {
  if (backup_ || !executed_) {
    RefreshAfterFilter(flow_, paper_, layerIndex_);
    return;
  }
  RefreshAfterFilterRect(flow_, paper_, layerIndex_, changed_);
  sourceStale_ = true;
}

bool CFlt4Core::Run0(uint8_t id) { return RunSized(id, nullptr, kBlockNone); }
bool CFlt4Core::Run8(uint8_t id, const void* block) { return RunSized(id, block, kBlock8); }
bool CFlt4Core::Run16(uint8_t id, const void* block) { return RunSized(id, block, kBlock16); }
bool CFlt4Core::Run24(uint8_t id, const void* block) { return RunSized(id, block, kBlock24); }
bool CFlt4Core::Run50(uint8_t id, const SFilterParam50& block) { return RunSized(id, &block, kBlock50); }
bool CFlt4Core::Run87(uint8_t id, const SFltFloor& block) { return RunSized(id, &block, kBlockFloor); }

// ---------------------------------------------------------------------------------------------
// Records and undo

template <class Write>
bool CFlt4Core::Record(Write&& write) {
  bool ok = false;
  if (command_ != nullptr) {
    command_->Record([&](CEventMngr& events) { ok = write(events); });
    return ok;
  }
  CEventMngr* events = paper_.EventMngr();
  return events != nullptr && write(*events);
}

namespace {
int16_t Index16(int32_t v) { return static_cast<int16_t>(v); }
}  // namespace

bool CFlt4Core::RecordEvent0(uint8_t id) {
  const int16_t layer = Index16(layerIndex_), mask = Index16(paper_.GetActiveMaskIndex());
  return Record([&](CEventMngr& m) { return m.writeFilter0(id, layer, mask); });
}

bool CFlt4Core::RecordEvent8(uint8_t id, const void* block) {
  int32_t words[2];
  for (int32_t i = 0; i < 2; ++i) words[i] = BlockWord(block, i);
  const int16_t layer = Index16(layerIndex_), mask = Index16(paper_.GetActiveMaskIndex());
  return Record([&](CEventMngr& m) { return m.writeFilter2(id, layer, mask, words); });
}

bool CFlt4Core::RecordEvent16(uint8_t id, const void* block) {
  int32_t words[4];
  for (int32_t i = 0; i < 4; ++i) words[i] = BlockWord(block, i);
  const int16_t layer = Index16(layerIndex_), mask = Index16(paper_.GetActiveMaskIndex());
  return Record([&](CEventMngr& m) { return m.writeFilter4(id, layer, mask, words); });
}

bool CFlt4Core::RecordEvent24(uint8_t id, const void* block) {
  int32_t words[6];
  for (int32_t i = 0; i < 6; ++i) words[i] = BlockWord(block, i);
  const int16_t layer = Index16(layerIndex_), mask = Index16(paper_.GetActiveMaskIndex());
  return Record([&](CEventMngr& m) { return m.writeFilter6(id, layer, mask, words); });
}

bool CFlt4Core::RecordEvent50(uint8_t id, const SFilterParam50& block) {
  SFilterBlock header{};
  const int32_t count = block.Count(), itemSize = block.ItemSize();
  if (count < 0 || itemSize < 0 || int64_t{count} * itemSize > kMaxBlockDataLength) return false;
  InitFilterBlock(header, Index16(layerIndex_), Index16(paper_.GetActiveMaskIndex()), static_cast<uint16_t>(count),
                  static_cast<uint16_t>(itemSize));
  // The 32 inline bytes (14..45 of the block) go to 18..49 of the header.
  std::memcpy(reinterpret_cast<uint8_t*>(&header) + 18, block.Inline(), SFilterParam50::kInlineSize);
  return Record([&](CEventMngr& m) { return m.writeFilterBlock(id, header, block.data); });
}

bool CFlt4Core::RecordEvent87(uint8_t /*id*/, const SFltFloor& block) {
  // The ceiling's file picture travels as the first texture picture (0/128), the floor's as the
  // second (0/129). A texture taken from a layer records no picture.
  SRecordedImage ceiling{block.ceiling.image, block.ceiling.path};
  SRecordedImage floor{block.floor.image, block.floor.path};
  const bool ceilingFromFile = IsCeilingTextureFromFile(block);
  const bool floorFromFile = IsFloorTextureFromFile(block);
  const auto field = [](const SFltTexture& t, bool fromFile) {
    return fromFile ? static_cast<uint16_t>(t.resolution & 0xFFFF) : uint16_t{0};
  };
  const int16_t layer = Index16(layerIndex_), mask = Index16(paper_.GetActiveMaskIndex());
  return Record([&](CEventMngr& m) {
    return m.writeFloorFilter(layer, mask, block.values, field(block.ceiling, ceilingFromFile),
                              field(block.floor, floorFromFile), ceilingFromFile ? &ceiling : nullptr,
                              floorFromFile ? &floor : nullptr);
  });
}

bool CFlt4Core::CommitUndo() {
  if (layer_ == nullptr) return false;
  if (!backup_ && saved_) {
    CBlockVMTC* tiles = saved_.get();
    if (!paper_.PushUndo(tiles, kUndoFilter, layerIndex_, layer_->id, savedRect_.left, savedRect_.top)) return false;
    (void)saved_.release();  // the undo owns it now
    return true;
  }
  if (!backup_) return false;
  // After previews the whole copy is there: the step keeps only the rectangle of tiles that
  // differ from it (when that is less than the layer), and the copy serves a later save.
  SRectWH area{0, 0, 0, 0};
  if (std::unique_ptr<CBlockVMTC> part = ChangedPartOfBackup(area)) {
    CBlockVMTC* tiles = part.get();
    if (paper_.PushUndo(tiles, kUndoFilter, layerIndex_, layer_->id, area.left, area.top)) {
      (void)part.release();  // the undo owns it now
      if (CUndoMngrEx* undo = paper_.UndoMngr()) undo->Spares().Keep(std::move(backup_));
      backup_.reset();
      return true;
    }
  }
  CBlockVMTC* backup = backup_.get();
  if (!paper_.PushUndo(backup, kUndoFilter, layerIndex_, layer_->id, 0, 0)) return false;
  (void)backup_.release();  // the undo owns it now
  return true;
}

namespace {

// Whether two tiles of one size are held alike: both committed with the same bytes (the part
// beyond the picture included), or both uncommitted; and the same fill.
bool SameTile(const STileInfo& a, const STileInfo& b) {
  if (a.committed != b.committed || a.fill != b.fill) return false;
  return !a.committed || std::memcmp(a.block, b.block, static_cast<size_t>(a.byteSize())) == 0;
}

}  // namespace

std::unique_ptr<CBlockVMTC> CFlt4Core::ChangedPartOfBackup(SRectWH& area) const {
  const CBlockVMTC& store = *layer_->Store();
  const CBlockVMTC& backup = *backup_;
  if (backup.Size() != store.Size() || backup.TileCount() != store.TileCount()) return nullptr;
  const int32_t count = store.TileCount(), across = store.TilesAcross(), shift = store.TileShift();
  int32_t c0 = across, r0 = store.TilesDown(), c1 = -1, r1 = -1;
  for (int32_t i = 0; i < count; ++i) {
    STileInfo sa, sb;
    if (SameTile(store.TileRecord(i, sa), backup.TileRecord(i, sb))) continue;
    c0 = std::min(c0, i % across);
    r0 = std::min(r0, i / across);
    c1 = std::max(c1, i % across);
    r1 = std::max(r1, i / across);
  }
  if (c1 < 0) c0 = r0 = c1 = r1 = 0;  // nothing changed: one tile keeps the step
  if (c0 == 0 && r0 == 0 && c1 == across - 1 && r1 == store.TilesDown() - 1) return nullptr;
  area = SRectWH{c0 << shift, r0 << shift, std::min((c1 + 1) << shift, store.Width()) - (c0 << shift),
                 std::min((r1 + 1) << shift, store.Height()) - (r0 << shift)};
  std::unique_ptr<CBlockVMTC> part;
  try {
    part.reset(new (std::nothrow) CBlockVMTC(area.width, area.height));
  } catch (...) {
    return nullptr;
  }
  if (!part || !part->IsValid()) return nullptr;
  TPoint origin{0, 0};
  SRectWH from = area;
  if (!part->CopyTilesFrom(backup, origin, from)) return nullptr;
  return part;
}

// ---------------------------------------------------------------------------------------------
// Previews

bool CFlt4Core::ApplyPreview(const void* block, int32_t size) {
  WaitCursor cursor;
  RestoreDirty(nullptr);
  TRect visible{};
  if (!IsValid() || !paper_.GetVisibleCanvasRect(visible)) return false;
  if (Backup() == nullptr) {
    failure_ = FilterFailure::kNoBackup;
    return false;
  }
  TRect r = Moved(visible, layer_->offsetX, layer_->offsetY);
  if (!Execute(block, size, &r)) return false;
  AddDirtyRect(r);
  TRect canvas = Moved(r, -layer_->offsetX, -layer_->offsetY);
  if (IntersectRect(canvas, visible)) {
    const SRectWH clip = ToWH(canvas);
    paper_.RefreshDirtyRegions(layerIndex_, &clip, false);
  }
  return true;
}

void CFlt4Core::AddDirtyRect(const TRect& rect) {
  if (!previewDirty_) {
    dirty_ = rect;
    previewDirty_ = true;
    return;
  }
  dirty_ = Union(dirty_, rect);
  previewDirty_ = !IsEmpty(dirty_);
}

bool CFlt4Core::RestoreDirty(TRect* out) {
  if (!previewDirty_) return false;
  if (backup_ && layer_ != nullptr && layer_->Store() != nullptr) {
    TRect r = dirty_;
    if (IntersectRect(r, TRect{0, 0, layer_->StoreWidth(), layer_->StoreHeight()})) {
      TPoint at{r.left, r.top};
      SRectWH from = ToWH(r);
      layer_->Store()->CopyFrom(*backup_, at, from);
    }
  }
  if (out != nullptr && layer_ != nullptr) *out = Moved(dirty_, -layer_->offsetX, -layer_->offsetY);
  dirty_ = TRect{0, 0, 0, 0};
  previewDirty_ = false;
  return true;
}

bool CFlt4Core::RestorePreview(bool repaint) {
  TRect canvas{};
  if (!RestoreDirty(&canvas)) return false;
  if (repaint) {
    const SRectWH clip = ToWH(canvas);
    paper_.RefreshDirtyRegions(layerIndex_, &clip, false);
  }
  return true;
}

}  // namespace tf
