// The working copy of one layer, and the document's routines that keep it in step with the store.
#include "paper/FlowImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "paint/Stroke.h"
#include "paper/Paper.h"
#include "platform/PageBlock.h"
#include "raster/LazyFill.h"

namespace tf {

namespace {

// What a store's untouched tiles read as.
constexpr uint32_t kStoreFill = 0x00FFFFFFu;

// The store's whole rectangle into the image at (0, 0), as CopyAllToImage at opacity 255 writes
// it. A large copy as wide as the store of a mostly blank store takes the fill most of its tiles
// hold by mapping pages, and only the tiles that read otherwise are written: a blank layer costs nothing until it is
// painted. A mostly painted store is copied over the pages the image holds already (mapping them
// anew would cost a fault a page for nothing).
// The fill most of the store's uncommitted tiles hold (a layer filled with one colour keeps
// that colour as the fill of its tiles): the store's own fill when it is as common as any.
uint32_t CommonFill(const CBlockVMTC& store) {
  struct Count {
    uint32_t fill;
    int64_t tiles;
  };
  Count counts[4] = {{kStoreFill, 0}};
  int32_t used = 1;
  for (int32_t i = 0, n = store.TileCount(); i < n; ++i) {
    if (store.TileCommittedAt(i)) continue;
    const uint32_t fill = store.TileFillAt(i);
    int32_t k = 0;
    while (k < used && counts[k].fill != fill) ++k;
    if (k == used) {
      if (used == 4) continue;  // a fifth value: not the common one of a mostly uniform store
      counts[used++] = Count{fill, 0};
    }
    ++counts[k].tiles;
  }
  Count best = counts[0];
  for (int32_t k = 1; k < used; ++k)
    if (counts[k].tiles > best.tiles) best = counts[k];
  return best.fill;
}

void CopyStoreToImage(const CBlockVMTC& store, TMTC& image) {
  SRectWH area{0, 0, store.Width(), store.Height()};
  const bool mostlyBlank = store.CommittedBytes() < int64_t{2} * store.Width() * store.Height();
  const uint32_t common = mostlyBlank ? CommonFill(store) : kStoreFill;
  if (!mostlyBlank || !image.ClipRect(area) || area.width != image.Width() ||
      !FillRowsLazily(image, area, common)) {
    store.CopyAllToImage(image, 0, 0, 255, false);
    return;
  }
  TPoint point{0, 0};
  SRectWH source{0, 0, store.Width(), store.Height()};
  store.ToImagePieces(
      image, point, source,
      [&](const TVMTC& view, SRectWH& local, TPoint& at) { view.DrawRectTo(image, at, local, 255); },
      [&](SRectWH& piece, uint32_t fill) {
        if (fill != common) image.FillRectRaw(piece, fill);
      });
}

// Rows of a band: one tile row of the store.
constexpr int32_t kBandShift = 5;
// A write-back gives back the rows it crossed only when they hold at least this many bytes of
// the copy: a stroke over a part of the canvas keeps its pages rather than read them again for
// the next stroke (which costs about as much as the pages it gives back).
constexpr int64_t kGiveBackMinBytes = int64_t{256} << 20;

}  // namespace

TFlowImage::TFlowImage(TPaper* paper) : paper_(paper) {}

int64_t& TFlowImage::GiveBackMinBytes() {
  static int64_t bytes = kGiveBackMinBytes;
  return bytes;
}

const CBlockVMTC* TFlowImage::HeldStore() const {
  // Only a store that is still one of the document's layers is read (the layer may have moved).
  if (loadedStore_ == nullptr || paper_ == nullptr) return nullptr;
  if (const CLayerData* held = paper_->GetLayer(layer); held != nullptr && held->Store() == loadedStore_)
    return loadedStore_;
  for (int32_t i = 0, n = paper_->GetLayerCount(); i < n; ++i)
    if (const CLayerData* other = paper_->GetLayer(i); other != nullptr && other->Store() == loadedStore_)
      return loadedStore_;
  return nullptr;
}

void TFlowImage::DropPutOff() {
  pendingLoad_ = false;
  if (staleBands_ != 0) std::fill(bandStale_.begin(), bandStale_.end(), uint8_t{0});
  staleBands_ = 0;
}

void TFlowImage::MaterialiseNow() {
  const CBlockVMTC* store = HeldStore();
  const bool load = pendingLoad_;
  std::vector<uint8_t> stale;
  if (!load) stale = bandStale_;
  DropPutOff();
  if (store == nullptr || !image_.IsValid()) return;
  if (load) {
    CopyStoreToImage(*store, image_);
    return;
  }
  // The stale bands, a run of bands of one fill at a time, as the load writes them over pages
  // that read as that fill.
  const int32_t height = std::min(store->Height(), image_.Height());
  const int32_t bands = std::min(static_cast<int32_t>(bandStale_.size()), (height + (1 << kBandShift) - 1) >> kBandShift);
  for (int32_t b = 0; b < bands;) {
    if (stale[b] == 0) {
      ++b;
      continue;
    }
    const uint32_t common = bandFill_[b];
    int32_t end = b + 1;
    while (end < bands && stale[end] != 0 && bandFill_[end] == common) ++end;
    const int32_t top = b << kBandShift;
    const int32_t bottom = std::min(end << kBandShift, height);
    TPoint point{0, top};
    SRectWH source{0, top, std::min(store->Width(), image_.Width()), bottom - top};
    store->ToImagePieces(
        image_, point, source,
        [&](const TVMTC& view, SRectWH& local, TPoint& at) { view.DrawRectTo(image_, at, local, 255); },
        [&](SRectWH& piece, uint32_t fill) {
          if (fill != common) image_.FillRectRaw(piece, fill);
        });
    b = end;
  }
}

bool TFlowImage::GiveBack(const SRectWH& rect) {
  if (valid != 1 || pendingLoad_ || rect.width <= 0 || rect.height <= 0 || !image_.IsValid()) return false;
  const CBlockVMTC* store = HeldStore();
  if (store == nullptr || store->Width() != image_.Width() || store->Height() > image_.Height() ||
      store->TileWidth() != (1 << kBandShift) || store->TileHeight() != (1 << kBandShift))
    return false;
  const int32_t top = std::max(rect.top, 0);
  const int32_t bottom = static_cast<int32_t>(std::min<int64_t>(int64_t{rect.top} + rect.height, store->Height()));
  if (bottom <= top) return false;
  const int32_t first = top >> kBandShift;
  const int32_t last = (bottom - 1) >> kBandShift;
  const int32_t rowsTop = first << kBandShift;
  const int32_t rowsBottom = std::min((last + 1) << kBandShift, store->Height());
  const int32_t width = image_.Width();
  const int64_t minBytes = GiveBackMinBytes();
  if (int64_t{rowsBottom - rowsTop} * width * 4 < minBytes) return false;
  // Everything stale elsewhere stays as it is; these bands are read anew in full.
  const uint32_t common = CommonFill(*store);
  SRectWH rows{0, rowsTop, width, rowsBottom - rowsTop};
  if (!FillRowsLazily(image_, rows, common)) {
    if (minBytes > 0) return false;
    image_.FillRectRaw(rows, common);
  }
  const size_t bandCount = static_cast<size_t>((image_.Height() + (1 << kBandShift) - 1) >> kBandShift);
  if (bandStale_.size() < bandCount) {
    bandStale_.resize(bandCount, 0);
    bandFill_.resize(bandCount, 0);
  }
  const int32_t across = store->TilesAcross();
  for (int32_t b = first; b <= last; ++b) {
    bool stale = false;
    for (int32_t i = b * across, end = i + across; i < end && !stale; ++i)
      stale = store->TileCommittedAt(i) || store->TileFillAt(i) != common;
    if (stale != (bandStale_[b] != 0)) staleBands_ += stale ? 1 : -1;
    bandStale_[b] = stale ? 1 : 0;
    bandFill_[b] = common;
  }
  return true;
}

bool TFlowImage::ResizeBoth(int32_t width, int32_t height) {
  // Both are mostly untouched: pages of their own, and large fills and clears map pages rather
  // than write them.
  PageBlockScope pages;
  if (!image_.Resize(width, height)) return false;
  if (!work_.Resize(width, height)) return false;
  SetPageBlockLazyFills(image_.Bits(), true);
  SetPageBlockLazyFills(work_.Bits(), true);
  work_.Fill(0);
  return true;
}

bool TFlowImage::LoadLayer(int32_t index, CBlockVMTC& store, bool force) {
  const int32_t width = std::max(store.Width(), image_.Width());
  const int32_t height = std::max(store.Height(), image_.Height());
  bool reloaded = false;
  if (image_.Width() < store.Width() || image_.Height() < store.Height() || !image_.IsValid()) {
    // The copy grows to hold the store; whatever lies outside the store is not the layer's.
    DropPutOff();
    if (!ResizeBoth(width, height)) {
      valid = 0;
      return false;
    }
    reloaded = true;
  } else if (force || index != layer || valid != 1) {
    store.Compact();
    work_.Fill(0);
    reloaded = true;
  }
  if (reloaded) {
    // The store is copied when the pixels are first asked for; whatever was put off before is
    // written over by that load.
    DropPutOff();
    layer = index;
    valid = 1;
    const CLayerData* held = paper_ != nullptr ? paper_->GetLayer(index) : nullptr;
    if (held != nullptr && held->Store() == &store) {
      loadedStore_ = &store;
      pendingLoad_ = true;
      // What the copy held goes back to the system now; the load writes every row of the store.
      SRectWH rows{0, 0, image_.Width(), std::min(store.Height(), image_.Height())};
      if (store.Width() == image_.Width()) (void)FillRowsLazily(image_, rows, 0);
    } else {
      loadedStore_ = nullptr;  // a store of no layer of the document: copied now
      CopyStoreToImage(store, image_);
    }
  }
  const CLayerData* held = paper_ != nullptr ? paper_->GetLayer(index) : nullptr;
  canvasRect = SRectWH{held != nullptr ? held->offsetX : 0, held != nullptr ? held->offsetY : 0,
                       paper_ != nullptr ? paper_->canvasWidth : 0, paper_ != nullptr ? paper_->canvasHeight : 0};
  // The current stroke paints on this layer from now on.
  if (TStroke* stroke = paper_ != nullptr ? paper_->GetCurrentStroke() : nullptr) stroke->SetLayerIndex(index);
  return reloaded;
}

bool TFlowImage::GrowTo(int32_t width, int32_t height) {
  width = std::max(width, image_.Width());
  height = std::max(height, image_.Height());
  if (image_.IsValid() && image_.Width() == width && image_.Height() == height) return true;
  valid = 0;
  DropPutOff();
  if (!ResizeBoth(width, height)) return false;
  image_.FillAll(0x00FFFFFFu);
  return true;
}

bool TFlowImage::Resize(bool allowShrink) {
  if (paper_ == nullptr) return false;
  int32_t width = 0;
  int32_t height = 0;
  if (!paper_->GetMaxStoreSize(width, height)) return false;
  if (!allowShrink) {
    width = std::max(width, image_.Width());
    height = std::max(height, image_.Height());
  }
  if (image_.IsValid() && image_.Width() == width && image_.Height() == height) return false;
  valid = 0;
  DropPutOff();
  if (!ResizeBoth(width, height)) return false;
  image_.FillAll(0x00FFFFFFu);
  canvasRect = SRectWH{0, 0, paper_->canvasWidth, paper_->canvasHeight};
  return true;
}

// ---------------------------------------------------------------------------------------------
// The document's side

bool TPaper::SyncFlowImage(TFlowImage* flow, int32_t index, bool force) {
  CLayerData* layer = GetLayer(index);
  if (flow == nullptr || layer == nullptr || layer->Store() == nullptr) return false;
  return flow->LoadLayer(index, *layer->Store(), force);
}

void TPaper::SyncFlowRect(TFlowImage* flow, int32_t index, bool writeBack, const TRect& rect) {
  CLayerData* layer = GetLayer(index);
  if (flow == nullptr || layer == nullptr || layer->Store() == nullptr) return;
  // The copy and the store share coordinates: one rectangle serves both sides.
  SRectWH area{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  bool written = false;
  if (flow->Image().ClipRect(area)) {
    if (writeBack) {
      written = PutImageToLayer(index, flow->Image(), 255, area, TPoint{area.left, area.top});
      layer->Store()->Compact();
    } else {
      TPoint dest{area.left, area.top};
      SRectWH source = area;
      layer->Store()->CopyToImage(flow->Image(), dest, source, 255, false);
      flow->valid = 1;
    }
  }
  flow->WorkChannel().Fill(0);
  // The store holds what was written back: those rows are read from it again when next used.
  if (written && flow->layer == index) flow->GiveBack(area);
}

void TPaper::CommitFlowImage(TFlowImage* flow, int32_t index, bool toStore) {
  CLayerData* layer = GetLayer(index);
  if (flow == nullptr || layer == nullptr || layer->Store() == nullptr) return;
  if (toStore) {
    layer->Store()->CopyAllFromImage(flow->Image(), 0, 0, 255);
  } else {
    CopyStoreToImage(*layer->Store(), flow->Image());
  }
  flow->WorkChannel().Fill(0);
}

}  // namespace tf
