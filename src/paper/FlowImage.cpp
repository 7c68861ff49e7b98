// The working copy of one layer, and the document's routines that keep it in step with the store.
#include "paper/FlowImage.h"

#include <algorithm>
#include <functional>
#include <new>
#include <cstdlib>
#include <cstring>

#include "paint/Stroke.h"
#include "paper/Paper.h"
#include "platform/Debug.h"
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

// The first half of CopyStoreToImage: a mostly blank store's common fill mapped over the rows of
// the store (as wide as the image). True when mapped (common set); false, nothing done, when the
// store is to be copied whole.
bool MapStoreFill(const CBlockVMTC& store, TMTC& image, uint32_t& common) {
  SRectWH area{0, 0, store.Width(), store.Height()};
  const bool mostlyBlank = MostlyBlank(store);
  common = mostlyBlank ? CommonFill(store) : kStoreFill;
  return mostlyBlank && image.ClipRect(area) && area.width == image.Width() && FillRowsLazily(image, area, common);
}

// The second half: the tiles that read otherwise than the mapped fill.
void DrawStorePieces(const CBlockVMTC& store, TMTC& image, uint32_t common) {
  TPoint point{0, 0};
  SRectWH source{0, 0, store.Width(), store.Height()};
  store.ToImagePieces(
      image, point, source,
      [&](const TVMTC& view, SRectWH& local, TPoint& at) { view.DrawRectTo(image, at, local, 255); },
      [&](SRectWH& piece, uint32_t fill) {
        if (fill != common) image.FillRectRaw(piece, fill);
      });
}

void CopyStoreToImage(const CBlockVMTC& store, TMTC& image) {
  uint32_t common = kStoreFill;
  if (!MapStoreFill(store, image, common)) {
    store.CopyAllToImage(image, 0, 0, 255, false);
    return;
  }
  DrawStorePieces(store, image, common);
}

// Rows of a band: one tile row of the store.
constexpr int32_t kBandShift = 5;
// A write-back gives back the rows it crossed only when they hold at least this many bytes of
// the copy: a stroke over a part of the canvas keeps its pages rather than read them again for
// the next stroke (which costs about as much as the pages it gives back).
constexpr int64_t kGiveBackMinBytes = int64_t{4} << 20;
// A copy of at most this many bytes keeps the pages strokes made its own (keepsPages_).
constexpr int64_t kKeepPagesMaxBytes = int64_t{32} << 20;
// A write-back this large is given back at once.
constexpr int64_t kGiveBackAtOnceBytes = int64_t{256} << 20;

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
  if (staleTiles_ != 0) std::fill(tileStale_.begin(), tileStale_.end(), uint8_t{0});
  staleTiles_ = 0;
}

bool TFlowImage::BandsFit(const CBlockVMTC& store) const {
  return image_.IsValid() && store.Width() == image_.Width() && store.Height() <= image_.Height() &&
         store.TileWidth() == (1 << kBandShift) && store.TileHeight() == (1 << kBandShift);
}

void TFlowImage::ReadStaleTiles(const CBlockVMTC& store, int32_t column0, int32_t row0, int32_t column1,
                                int32_t row1) {
  // Runs of stale tiles along a tile row, each read as the load writes it over pages that read as
  // its band's fill.
  column1 = std::min(column1, tilesAcross_);
  row1 = std::min(row1, static_cast<int32_t>(bandFill_.size()));
  const int32_t width = std::min(store.Width(), image_.Width());
  const int32_t height = std::min(store.Height(), image_.Height());
  for (int32_t r = std::max(row0, 0); r < row1; ++r) {
    uint8_t* marks = tileStale_.data() + static_cast<size_t>(r) * static_cast<size_t>(tilesAcross_);
    const uint32_t common = bandFill_[static_cast<size_t>(r)];
    for (int32_t c = std::max(column0, 0); c < column1;) {
      if (marks[c] == 0) {
        ++c;
        continue;
      }
      int32_t end = c + 1;
      while (end < column1 && marks[end] != 0) ++end;
      for (int32_t k = c; k < end; ++k) marks[k] = 0;
      staleTiles_ -= end - c;
      const int32_t left = c << kBandShift;
      const int32_t top = r << kBandShift;
      TPoint point{left, top};
      SRectWH source{left, top, std::min(end << kBandShift, width) - left, std::min((r + 1) << kBandShift, height) - top};
      if (source.width > 0 && source.height > 0)
        store.ToImagePieces(
            image_, point, source,
            [&](const TVMTC& view, SRectWH& local, TPoint& at) { view.DrawRectTo(image_, at, local, 255); },
            [&](SRectWH& piece, uint32_t fill) {
              if (fill != common) image_.FillRectRaw(piece, fill);
            });
      c = end;
    }
  }
}

void TFlowImage::MaterialiseNow() {
  const CBlockVMTC* store = HeldStore();
  if (pendingLoad_ || store == nullptr || !image_.IsValid()) {
    const bool load = pendingLoad_;
    DropPutOff();
    if (load && store != nullptr && image_.IsValid()) {
      CopyStoreToImage(*store, image_);
    } else if (valid == 1) {
      // What was put off cannot be read (its store left the document): the copy holds no layer,
      // and the next load of any layer reads it whole.
      valid = 0;
      source_ = nullptr;
    }
    return;
  }
  ReadStaleTiles(*store, 0, 0, tilesAcross_, static_cast<int32_t>(bandFill_.size()));
  DropPutOff();
}

TMTC& TFlowImage::ImageOver(const SRectWH& rect) {
  handedOut_ = true;
  if (pendingLoad_) MaterialiseNow();
  if (staleTiles_ == 0) return image_;
  const CBlockVMTC* store = HeldStore();
  if (store == nullptr) {
    MaterialiseNow();
    return image_;
  }
  SRectWH area = rect;
  if (area.width > 0 && area.height > 0 && image_.ClipRect(area))
    ReadStaleTiles(*store, area.left >> kBandShift, area.top >> kBandShift,
                   ((area.left + area.width - 1) >> kBandShift) + 1, ((area.top + area.height - 1) >> kBandShift) + 1);
  return image_;
}

bool TFlowImage::LoadPutOffFor(int32_t index, const CBlockVMTC& store) const {
  return pendingLoad_ && index == layer && valid == 1 && loadedStore_ == &store && HeldStore() == &store &&
         SizedFor(store);
}

TMTC& TFlowImage::ImageLoaded() {
  handedOut_ = true;
  if (pendingLoad_) MaterialiseNow();
  return image_;
}

void TFlowImage::ForEachHeldPiece(const SRectWH& rect, const std::function<void(const SRectWH&)>& piece) const {
  SRectWH area = rect;
  if (area.width <= 0 || area.height <= 0) return;
  if (staleTiles_ == 0) {
    piece(area);
    return;
  }
  const int32_t right = area.left + area.width;
  const int32_t bottom = area.top + area.height;
  for (int32_t top = area.top; top < bottom;) {
    const int32_t r = top >> kBandShift;
    const int32_t rowBottom = std::min((r + 1) << kBandShift, bottom);
    const uint8_t* marks = r >= 0 && r < static_cast<int32_t>(bandFill_.size())
                               ? tileStale_.data() + static_cast<size_t>(r) * static_cast<size_t>(tilesAcross_)
                               : nullptr;
    const auto stale = [&](int32_t x) {
      const int32_t c = x >> kBandShift;
      return marks != nullptr && c >= 0 && c < tilesAcross_ && marks[c] != 0;
    };
    for (int32_t left = area.left; left < right;) {
      const int32_t next = std::min(((left >> kBandShift) + 1) << kBandShift, right);
      if (stale(left)) {
        left = next;
        continue;
      }
      int32_t end = next;
      while (end < right && !stale(end)) end = std::min(((end >> kBandShift) + 1) << kBandShift, right);
      piece(SRectWH{left, top, end - left, rowBottom - top});
      left = end;
    }
    top = rowBottom;
  }
}

void TFlowImage::NoteWrittenBack(const SRectWH& rect) {
  if (rect.width <= 0 || rect.height <= 0 || !image_.IsValid()) return;
  if (int64_t{rect.height} * image_.Width() * 4 >= std::max(kGiveBackAtOnceBytes, GiveBackMinBytes())) {
    GiveBack(rect);
    return;
  }
  const int32_t bottom = static_cast<int32_t>(std::min<int64_t>(int64_t{rect.top} + rect.height, INT32_MAX));
  if (writtenBottom_ <= writtenTop_) {
    writtenTop_ = rect.top;
    writtenBottom_ = bottom;
  } else {
    writtenTop_ = std::min(writtenTop_, rect.top);
    writtenBottom_ = std::max(writtenBottom_, bottom);
  }
}

bool TFlowImage::GiveBackWritten() {
  if (writtenBottom_ <= writtenTop_) return false;
  const SRectWH rows{0, writtenTop_, image_.Width(), writtenBottom_ - writtenTop_};
  writtenTop_ = writtenBottom_ = 0;
  return GiveBack(rows);
}

bool TFlowImage::GiveBack(const SRectWH& rect) {
  if (valid != 1 || pendingLoad_ || rect.width <= 0 || rect.height <= 0 || !image_.IsValid()) return false;
  // Only a copy loaded from the store that its layer holds now is known to read as that store.
  const CLayerData* held = paper_ != nullptr ? paper_->GetLayer(layer) : nullptr;
  const CBlockVMTC* store = held != nullptr && held->Store() == loadedStore_ ? loadedStore_ : nullptr;
  if (store == nullptr || !BandsFit(*store)) return false;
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
  // The map follows the store's grid; a map of another grid is read out first.
  const int32_t across = store->TilesAcross();
  const size_t bands = static_cast<size_t>(store->TilesDown());
  if (across != tilesAcross_ || bandFill_.size() != bands) {
    if (staleTiles_ != 0) return false;
    try {
      bandFill_.assign(bands, 0);
      tileStale_.assign(bands * static_cast<size_t>(across), 0);
    } catch (const std::bad_alloc&) {
      bandFill_.clear();
      tileStale_.clear();
      tilesAcross_ = 0;
      return false;  // the rows stay as they are
    }
    tilesAcross_ = across;
  }
  // These bands are read anew in full: every tile of them is marked again.
  const uint32_t common = CommonFill(*store);
  SRectWH rows{0, rowsTop, width, rowsBottom - rowsTop};
  if (!FillRowsLazily(image_, rows, common, true)) {
    if (minBytes > 0) return false;
    image_.FillRectRaw(rows, common);
  }
  for (int32_t b = first; b <= last; ++b) {
    uint8_t* marks = tileStale_.data() + static_cast<size_t>(b) * static_cast<size_t>(across);
    for (int32_t c = 0; c < across; ++c) {
      const int32_t i = b * across + c;
      const uint8_t stale = (store->TileCommittedAt(i) || store->TileFillAt(i) != common) ? 1 : 0;
      staleTiles_ += static_cast<int32_t>(stale) - static_cast<int32_t>(marks[c]);
      marks[c] = stale;
    }
    bandFill_[static_cast<size_t>(b)] = common;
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
  // A load or a clear writes the pages a stroke made the copy's own rather than map over them:
  // the next stroke there writes them again without a fault (GiveBack still gives rows back).
  // Only for pictures of moderate size: a huge copy gives its pages back as before.
  // The channel, a quarter of the picture's size, may lie on the heap, whose pages a clear
  // writes anyway: the picture alone decides.
  keepsPages_ = int64_t{4} * image_.Width() * image_.Height() <= kKeepPagesMaxBytes &&
                SetPageBlockWritesOwnPages(image_.Bits(), true);
  if (keepsPages_) SetPageBlockWritesOwnPages(work_.Bits(), true);
  work_.Fill(0);
  handedOut_ = false;  // fresh pages
  return true;
}

int32_t TFlowImage::LayerIdOf(int32_t index, const CBlockVMTC& store) const {
  const CLayerData* held = paper_ != nullptr ? paper_->GetLayer(index) : nullptr;
  return held != nullptr && held->Store() == &store ? held->id : -1;
}

bool TFlowImage::HoldsStore(int32_t index, const CBlockVMTC& store) const {
  return valid == 1 && index == layer && source_ == &store && sourceId_ == LayerIdOf(index, store) &&
         SizedFor(store);
}

bool TFlowImage::Holds(int32_t index) const {
  if (paper_ == nullptr) return valid == 1 && index == layer && source_ != nullptr;
  const CLayerData* held = paper_->GetLayer(index);
  return held != nullptr && held->Store() != nullptr && HoldsStore(index, *held->Store());
}

bool TFlowImage::SizedFor(const CBlockVMTC& store) const {
  return image_.IsValid() && image_.Width() == store.Width() && image_.Height() == store.Height();
}

bool TFlowImage::LoadLayer(int32_t index, CBlockVMTC& store, bool force) {
  bool reload = false;
  if (!SizedFor(store)) {
    reload = true;
  } else if (force || index != layer || valid != 1) {
    store.Compact();
    reload = true;
  } else if (!HoldsStore(index, store)) {
    // The index held, but not this store (the stack moved under the copy, or an undo or a redo
    // put another layer in its place): read as a load of another layer is.
    reload = true;
  }
  if (reload && !ReloadFrom(index, store)) return false;
  TakeLayerPlace(index);
  return reload;
}

bool TFlowImage::Follow(int32_t index, CBlockVMTC& store) {
  if (HoldsStore(index, store) && SizedFor(store)) return false;
  if (!ReloadFrom(index, store)) return false;
  TakeLayerPlace(index);
  return true;
}

void TFlowImage::NoteReadWhole(int32_t index, const CBlockVMTC& store) {
  DropPutOff();
  layer = index;
  valid = 1;
  source_ = &store;
  sourceId_ = LayerIdOf(index, store);
  loadedStore_ = sourceId_ >= 0 || paper_ == nullptr ? &store : nullptr;
}

bool TFlowImage::ReloadFrom(int32_t index, CBlockVMTC& store) {
  if (!SizedFor(store)) {
    // The copy takes the store's size, so that no reader sees past the store: what lay beyond it
    // (another layer's pixels, or a larger store's that an undo took away) is not the layer's.
    // The block keeps its pages where it can (a page block is made the new size in place).
    DropPutOff();
    if (!ResizeBoth(store.Width(), store.Height())) {
      valid = 0;
      source_ = nullptr;
      return false;
    }
  } else {
    work_.Fill(0);
  }
  const CLayerData* held = paper_ != nullptr ? paper_->GetLayer(index) : nullptr;
  if (held != nullptr && held->Store() == &store) {
    PutOffLayerLoad(index, store);
  } else {
    DropPutOff();
    layer = index;
    valid = 1;
    loadedStore_ = nullptr;  // a store of no layer of the document: copied now
    source_ = &store;
    sourceId_ = -1;
    CopyStoreToImage(store, image_);
  }
  return true;
}

void TFlowImage::TakeLayerPlace(int32_t index) {
  const CLayerData* held = paper_ != nullptr ? paper_->GetLayer(index) : nullptr;
  canvasRect = SRectWH{held != nullptr ? held->offsetX : 0, held != nullptr ? held->offsetY : 0,
                       paper_ != nullptr ? paper_->canvasWidth : 0, paper_ != nullptr ? paper_->canvasHeight : 0};
  // The current stroke paints on this layer from now on.
  if (TStroke* stroke = paper_ != nullptr ? paper_->GetCurrentStroke() : nullptr) stroke->SetLayerIndex(index);
}

void TFlowImage::PutOffLayerLoad(int32_t index, CBlockVMTC& store) {
  // The store is copied when the pixels are first asked for; whatever was put off before is
  // written over by that load.
  DropPutOff();
  layer = index;
  valid = 1;
  loadedStore_ = &store;
  source_ = &store;
  sourceId_ = LayerIdOf(index, store);
  pendingLoad_ = true;
  // Nothing is read or mapped until the pixels are asked for (a mostly blank store's fill is
  // mapped then, and its other tiles drawn). What a copy handed out since its last load holds
  // goes back to the system now, for a mostly blank store as wide as the copy (a painted store
  // is written over the pages the copy holds).
  if (handedOut_ && !keepsPages_ && BandsFit(store) && MostlyBlank(store) && store.Height() > 0) {
    // The store's rows only: rows of the copy below them are not the layer's, and stay.
    uint8_t* top = reinterpret_cast<uint8_t*>(image_.Pixel(0, 0));
    uint8_t* bottom = reinterpret_cast<uint8_t*>(image_.Pixel(0, store.Height() - 1));
    ReleasePages(std::min(top, bottom), static_cast<size_t>(store.Height()) * static_cast<size_t>(image_.Width()) * 4);
    handedOut_ = false;
  }
}

bool TFlowImage::PutOffLoadOfMovedLayer(int32_t index, CBlockVMTC& store) {
  const CLayerData* held = paper_ != nullptr ? paper_->GetLayer(index) : nullptr;
  if (index != layer || valid != 1 || loadedStore_ == &store || held == nullptr || held->Store() != &store ||
      !SizedFor(store))
    return false;
  PutOffLayerLoad(index, store);
  work_.Fill(0);
  return true;
}

bool TFlowImage::ReloadPutOff(int32_t index, CBlockVMTC& store) {
  const CLayerData* held = paper_ != nullptr ? paper_->GetLayer(index) : nullptr;
  if (index != layer || valid != 1 || held == nullptr || held->Store() != &store || loadedStore_ != &store ||
      !SizedFor(store) || !MostlyBlank(store))
    return false;
  // A load still put off reads the store as it is when the pixels are asked for; otherwise every
  // row of the store is given back, its painted tiles marked stale.
  if (!pendingLoad_ && !GiveBack(SRectWH{0, 0, store.Width(), store.Height()})) return false;
  work_.Fill(0);
  return true;
}

bool TFlowImage::PutOffLoad(int32_t index, CBlockVMTC& store) {
  const CLayerData* held = paper_ != nullptr ? paper_->GetLayer(index) : nullptr;
  if (index != layer || valid != 1 || held == nullptr || held->Store() != &store || loadedStore_ != &store ||
      !SizedFor(store))
    return false;
  // The whole load writes over whatever was put off before.
  DropPutOff();
  pendingLoad_ = true;
  work_.Fill(0);
  return true;
}

bool TFlowImage::GrowTo(int32_t width, int32_t height) {
  width = std::max(width, image_.Width());
  height = std::max(height, image_.Height());
  if (image_.IsValid() && image_.Width() == width && image_.Height() == height) return true;
  valid = 0;
  source_ = nullptr;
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
  source_ = nullptr;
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

bool TPaper::SyncFlowRect(TFlowImage* flow, int32_t index, bool writeBack, const TRect& rect) {
  CLayerData* layer = GetLayer(index);
  if (flow == nullptr || layer == nullptr || layer->Store() == nullptr) return false;
  if (!flow->Holds(index)) {
    flow->WorkChannel().Fill(0);
    // Written back, a copy of another layer or of another store under this index would put its
    // pixels into this layer: nothing is written.
    if (writeBack) {
      DebugOut("TPaper::SyncFlowRect: the working copy does not hold the layer; nothing written back\n");
      return false;
    }
    // Read: a copy of this index (another store) or of no layer takes this layer whole; a copy
    // of another layer as it stands keeps it (it is read again whenever it is loaded).
    if (flow->layer == index || flow->valid != 1) flow->Follow(index, *layer->Store());
    return true;
  }
  // The copy and the store share coordinates: one rectangle serves both sides.
  SRectWH area{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  // Read whole: the load is put off (the store read as it stands when the pixels are next asked
  // for: its common fill mapped, its painted tiles drawn), rather than every pixel of the store
  // copied now; a grown, mostly blank layer then costs what is painted on it.
  if (!writeBack && flow->layer == index) {
    CBlockVMTC& store = *layer->Store();
    if (area.left <= 0 && area.top <= 0 && int64_t{area.left} + area.width >= store.Width() &&
        int64_t{area.top} + area.height >= store.Height() &&
        (flow->LoadPutOffFor(index, store) || flow->PutOffLoad(index, store))) {
      flow->WorkChannel().Fill(0);
      return true;
    }
  }
  bool written = false;
  if (flow->ImageAsHeld().ClipRect(area)) {
    // Only the rectangle of the copy is read or written: of what was put off for the layer it
    // holds, only the tiles under it are read first (another layer's rectangle: all of it).
    TMTC& image = flow->layer == index ? flow->ImageOver(area) : flow->Image();
    if (writeBack) {
      written = PutImageToLayer(index, image, 255, area, TPoint{area.left, area.top});
      layer->Store()->Compact();
    } else {
      TPoint dest{area.left, area.top};
      SRectWH source = area;
      layer->Store()->CopyToImage(image, dest, source, 255, false);
      flow->valid = 1;
    }
  }
  flow->WorkChannel().Fill(0);
  // The store holds what was written back: those rows are read from it again when next used.
  if (written && flow->layer == index) flow->NoteWrittenBack(area);
  return written || !writeBack;
}

void TPaper::CommitFlowImage(TFlowImage* flow, int32_t index, bool toStore) {
  CLayerData* layer = GetLayer(index);
  if (flow == nullptr || layer == nullptr || layer->Store() == nullptr) return;
  if (toStore) {
    // Only a copy of this layer's store goes into it (another layer's pixels would).
    if (flow->Holds(index)) {
      layer->Store()->CopyAllFromImage(flow->Image(), 0, 0, 255);
    } else {
      DebugOut("TPaper::CommitFlowImage: the working copy does not hold the layer; nothing written\n");
    }
  } else if (!flow->SizedFor(*layer->Store())) {
    // The copy takes the store's size first: its load is put off as any load of a layer is.
    flow->Follow(index, *layer->Store());
  } else if (!flow->LoadPutOffFor(index, *layer->Store())) {
    // (A load of this store still put off reads it as it stands when the pixels are asked for.)
    CBlockVMTC& store = *layer->Store();
    TMTC& image = flow->Image();
    CopyStoreToImage(store, image);
    // Read whole, the copy holds this layer now (read in part, no layer).
    if (image.Width() >= store.Width() && image.Height() >= store.Height()) {
      flow->NoteReadWhole(index, store);
    } else {
      flow->valid = 0;
    }
  }
  flow->WorkChannel().Fill(0);
}

}  // namespace tf
