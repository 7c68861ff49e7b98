// The working copy of one layer, and the document's routines that keep it in step with the store.
#include "paper/FlowImage.h"

#include <algorithm>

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

}  // namespace

TFlowImage::TFlowImage(TPaper* paper) : paper_(paper) {}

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
    if (!ResizeBoth(width, height)) {
      valid = 0;
      return false;
    }
    CopyStoreToImage(store, image_);
    reloaded = true;
  } else if (force || index != layer || valid != 1) {
    store.Compact();
    CopyStoreToImage(store, image_);
    work_.Fill(0);
    reloaded = true;
  }
  if (reloaded) {
    layer = index;
    valid = 1;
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
  if (flow->Image().ClipRect(area)) {
    if (writeBack) {
      PutImageToLayer(index, flow->Image(), 255, area, TPoint{area.left, area.top});
      layer->Store()->Compact();
    } else {
      TPoint dest{area.left, area.top};
      SRectWH source = area;
      layer->Store()->CopyToImage(flow->Image(), dest, source, 255, false);
      flow->valid = 1;
    }
  }
  flow->WorkChannel().Fill(0);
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
