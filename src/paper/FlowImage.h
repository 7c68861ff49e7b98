// TFlowImage: the working copy of one layer that strokes and fills paint into.
#pragma once
// Painting does not write into a layer's tiled store directly. Each document window owns one
// TFlowImage: a flat 32-bit copy of one layer's whole store plus an 8-bit work channel of the
// same size. Pixel (x, y) of the copy is pixel (x, y) of the store (store coordinates). Strokes
// and fills paint into the copy and the document writes the touched rectangle back; commands
// that change a store directly reload the copy afterwards.
//
// The image and the work channel always have the same size, at least that of the store last
// loaded; loading grows them and never shrinks them.
//
// The copy costs memory only for what is in use. Loading a layer copies nothing until something
// first asks for the pixels (Image()), and after a large stroke or fill has been written back the
// rows it went over are given back to the system (they read as the store's common fill) and
// marked stale, a band of tile rows at a time; Image() reads the stale bands from the store again
// (committed tiles and the tiles of another fill) before it hands the picture out. So every
// reader and writer of the pixels goes through Image(), and a reference taken from it is not kept
// across a write-back (SyncFlowRect, the end of a stroke) or a load.
#include <cstdint>
#include <vector>

#include "raster/BlockVMTC.h"
#include "raster/FlatImage.h"
#include "raster/Geometry.h"

namespace tf {

class TPaper;

class TFlowImage {
 public:
  // An empty copy of no layer (layer -1, not valid) for the document.
  explicit TFlowImage(TPaper* paper);
  TFlowImage(const TFlowImage&) = delete;
  TFlowImage& operator=(const TFlowImage&) = delete;

  // Loads the layer's store into the copy when the copy is smaller than the store, when forced,
  // when it holds another layer or is not valid; otherwise copies nothing. True when it
  // (re)loaded; false also when the copy cannot grow (then nothing changed). Every call that
  // does not fail sets the canvas rectangle from the layer and tells the current stroke the
  // layer index.
  bool LoadLayer(int32_t index, CBlockVMTC& store, bool force);
  // Resizes the copy to the document's largest store (at least its current size unless
  // allowShrink), filled with 0x00FFFFFF, not valid, canvas rectangle at the origin. False when
  // the document has no layer, when the copy has that size already, or when it cannot be made.
  bool Resize(bool allowShrink);

  // Grows the copy to at least width x height (never shrinks); whatever it held is gone: filled
  // with 0x00FFFFFF, the channel cleared, not valid. False when it cannot grow.
  bool GrowTo(int32_t width, int32_t height);

  TPaper* Paper() const { return paper_; }
  // The pixels, every part of them read from the store first where that was put off.
  TMTC& Image() {
    Materialise();
    return image_;
  }
  const TMTC& Image() const {
    Materialise();
    return image_;
  }
  // The picture as it lies now, stale bands unread (for measuring what it holds, never for its
  // pixels).
  const TMTC& ImageAsHeld() const { return image_; }
  // Given-back rows of the channel read as zero, which is what they held: nothing is put off.
  TChannel& WorkChannel() { return work_; }
  const TChannel& WorkChannel() const { return work_; }

  // Reads whatever was put off from the store now (Image() does it too).
  void Materialise() const {
    if (pendingLoad_ || staleBands_ != 0) const_cast<TFlowImage*>(this)->MaterialiseNow();
  }
  // Whether any part of the picture is to be read from the store before it is used.
  bool HasPutOff() const { return pendingLoad_ || staleBands_ != 0; }

  // After the rectangle (store coordinates) of the held layer was written back to its store, with
  // the copy equal to the store again and the work channel zero over it: gives back the pages of
  // the whole tile rows the rectangle crosses, when they are many, and marks them stale. True
  // when it gave anything back. (The channel's cleared rows cost nothing already: strokes keep
  // their coverage apart and clears map pages.)
  bool GiveBack(const SRectWH& rect);
  // The fewest bytes of whole rows a write-back gives back (0: any, written over with the fill
  // where pages cannot be mapped; for tests that follow every path).
  static int64_t& GiveBackMinBytes();

  // Fields.
  int32_t layer = -1;              // stack index of the layer held; -1 for none
  uint8_t valid = 0;               // 1 while the pixels equal the layer's store; 2 while they
                                   // hold the composed picture of the seed fills
  SRectWH canvasRect{0, 0, 0, 0};  // where the canvas lies in the copy

 private:
  // Image and work channel to width x height (the channel cleared); false when either fails.
  bool ResizeBoth(int32_t width, int32_t height);
  // The store of the held layer, or null.
  const CBlockVMTC* HeldStore() const;
  void MaterialiseNow();
  // Forgets whatever was put off (the pixels are written anew).
  void DropPutOff();

  TPaper* paper_;
  TMTC image_;
  TChannel work_;
  // The load of the held layer's store is still to be done.
  bool pendingLoad_ = false;
  // The store last loaded, for a copy of no document (otherwise the document's layer is asked).
  const CBlockVMTC* loadedStore_ = nullptr;
  // Bands of kBandRows rows (tile rows of the store) given back: the fill their pages read as, and
  // whether the band is stale (its committed tiles and tiles of other fills to be read again).
  std::vector<uint32_t> bandFill_;
  std::vector<uint8_t> bandStale_;
  int32_t staleBands_ = 0;
};

}  // namespace tf
