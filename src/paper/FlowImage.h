// TFlowImage: the working copy of one layer that strokes and fills paint into.
#pragma once
// Painting does not write into a layer's tiled store directly. Each document window owns one
// TFlowImage: a flat 32-bit copy of one layer's whole store plus an 8-bit work channel of the
// same size. Pixel (x, y) of the copy is pixel (x, y) of the store (store coordinates). Strokes
// and fills paint into the copy and the document writes the touched rectangle back; commands
// that change a store directly reload the copy afterwards.
//
// The image and the work channel always have the same size. While the copy holds a layer that
// size is the layer's store size, whatever it held before: no reader of the pixels or of the
// channel sees past the store (the block keeps its pages where it can when the size changes).
// Only the composed picture of the seed fills and an area grown for a fill (GrowTo) are larger.
//
// The copy costs memory only for what is in use. Loading a layer reads and maps nothing until
// something first asks for the pixels (Image(), ImageOver, ImageLoaded): then a mostly blank
// store's common fill is mapped and its other tiles drawn. So a load of a blank layer (an add)
// costs the same at any size, and what a copy handed out held goes back to the system at the
// load. Rows written back
// to the store can be given back to the system (GiveBack: at once for a very large write-back,
// otherwise at a pause through GiveBackWritten): they read as the store's common fill again, and
// the tiles there that the store holds otherwise are marked stale. Image() reads every stale tile
// from the store before it hands the picture out; a coverage stroke reads only those under the
// rectangles it renders (ImageOver). So every reader and writer of the pixels goes through these,
// and a reference taken from them is not kept across a give-back or a load.
#include <cstdint>
#include <functional>
#include <vector>

#include "raster/BlockVMTC.h"
#include "raster/FlatImage.h"
#include "raster/Geometry.h"

namespace tf {

class TPaper;

// Whether a store is mostly blank: its committed tiles hold fewer bytes than half its pixels do.
// The working copy maps such a store's common fill rather than copy it, and reads its painted
// tiles only where asked.
inline bool MostlyBlank(const CBlockVMTC& store) {
  return store.CommittedBytes() < int64_t{2} * store.Width() * store.Height();
}

class TFlowImage {
 public:
  // An empty copy of no layer (layer -1, not valid) for the document.
  explicit TFlowImage(TPaper* paper);
  TFlowImage(const TFlowImage&) = delete;
  TFlowImage& operator=(const TFlowImage&) = delete;

  // Whether the copy has the store's size (and pixels to hold).
  bool SizedFor(const CBlockVMTC& store) const;
  // Loads the layer's store into the copy when the copy has another size than the store, when forced,
  // when it holds another layer or is not valid; otherwise copies nothing. True when it
  // (re)loaded; false also when the copy cannot take the store's size (then not valid). Every call that
  // does not fail sets the canvas rectangle from the layer and tells the current stroke the
  // layer index.
  bool LoadLayer(int32_t index, CBlockVMTC& store, bool force);
  // Resizes the copy to the document's largest store (at least its current size unless
  // allowShrink), filled with 0x00FFFFFF, not valid, canvas rectangle at the origin. False when
  // the document has no layer, when the copy has that size already, or when it cannot be made.
  bool Resize(bool allowShrink);

  // Reads the held layer's store again, put off, for a store changed whole or in large part: a
  // mostly blank store's rows are given back as GiveBack does (its painted tiles read from it
  // when asked for, by Image() or only under a rectangle by ImageOver), where copying it now
  // would write every page of the copy that its painted tiles cross. The work channel is
  // cleared. False, nothing done, when the copy does not hold that layer's store as loaded and
  // equal to it, when the store is mostly painted, or when its rows cannot be given back.
  bool ReloadPutOff(int32_t index, CBlockVMTC& store);
  // The same for a store changed whole, painted or not: the whole load is put off, and the copy
  // reads the store in full (as a load does) when the pixels are next asked for, rather than now.
  // The work channel is cleared. False, nothing done, when the copy does not hold that layer's
  // store as loaded.
  bool PutOffLoad(int32_t index, CBlockVMTC& store);

  // The copy holds the layer's index and is valid, but was loaded from another store: the stack
  // moved under it (a layer added or taken out below the one held), or another layer was put in
  // the held one's place (an undo of a turn), and the layer now at that index is another. Puts off the load of this store as a load of another layer does (nothing
  // read until the pixels are asked for, the work channel cleared), rather than copy it now.
  // False, nothing done, when the copy holds this store already, holds another index, is not
  // valid or has another size than the store.
  bool PutOffLoadOfMovedLayer(int32_t index, CBlockVMTC& store);

  // Whether the copy holds the layer now at index: valid, loaded (or its load put off) from that
  // layer's store as it stands. A copy of the index loaded from another store does not: the stack
  // moved under it (a layer added or taken out below), or an undo or a redo put another layer in
  // its place. Every load and every read of the copy for a layer asks this first.
  bool Holds(int32_t index) const;
  // Takes the layer at index when the copy does not hold it: its load put off as a load of another
  // layer's is (the copy made the store's size), the work channel cleared; the store is not compacted.
  // True when it (re)loaded; false when it held the layer already, or when it cannot take the size (then
  // not valid).
  bool Follow(int32_t index, CBlockVMTC& store);
  // The copy was just read whole from the layer's store at index (its whole rectangle copied in):
  // it holds that layer from now on.
  void NoteReadWhole(int32_t index, const CBlockVMTC& store);

  // Grows the copy to at least width x height (never shrinks); whatever it held is gone: filled
  // with 0x00FFFFFF, the channel cleared, not valid. False when it cannot grow.
  bool GrowTo(int32_t width, int32_t height);

  TPaper* Paper() const { return paper_; }
  // The pixels, every part of them read from the store first where that was put off.
  TMTC& Image() {
    Materialise();
    handedOut_ = true;
    return image_;
  }
  const TMTC& Image() const {
    Materialise();
    handedOut_ = true;
    return image_;
  }
  // The picture as it lies now, stale tiles unread (for measuring what it holds, never for its
  // pixels).
  const TMTC& ImageAsHeld() const { return image_; }
  // The work channel: nothing of it is ever put off.
  TChannel& WorkChannel() { return work_; }
  const TChannel& WorkChannel() const { return work_; }

  // Reads whatever was put off from the store now (Image() does it too).
  void Materialise() const {
    if (pendingLoad_ || staleTiles_ != 0) const_cast<TFlowImage*>(this)->MaterialiseNow();
  }
  // Whether any part of the picture is to be read from the store before it is used.
  bool HasPutOff() const { return pendingLoad_ || staleTiles_ != 0; }
  // Whether the load of the layer's store is put off still, nothing of it read: the copy then
  // reads the store as it stands when the pixels are asked for.
  bool LoadPutOffFor(int32_t index, const CBlockVMTC& store) const;
  // The picture with the stale tiles under the rectangle read (a put-off load done in full): for
  // a caller that reads and writes no pixel outside it until it next asks.
  TMTC& ImageOver(const SRectWH& rect);
  // The picture loaded but its stale tiles unread: for a stroke that paints its coverage into
  // the channel and reads or writes the picture only through ImageOver.
  TMTC& ImageLoaded();
  // Calls piece for the parts of the rectangle (clipped to the picture by the caller) that hold
  // their own pixels: the whole of it when nothing is stale, otherwise the runs of tiles that are
  // not, a tile row at a time. A stale tile holds what the store holds.
  void ForEachHeldPiece(const SRectWH& rect, const std::function<void(const SRectWH&)>& piece) const;

  // After the rectangle (store coordinates) of the held layer was written back to its store, with
  // the copy equal to the store again: gives back the pages of the whole tile rows the rectangle
  // crosses, when they are many (GiveBackMinBytes), and marks the tiles there that the store holds
  // otherwise than as the rows' fill stale. True when it gave anything back.
  bool GiveBack(const SRectWH& rect);
  // A write-back of the rectangle is done: its rows are given back at once when they are very
  // many, otherwise noted for GiveBackWritten. Giving back after every stroke would cost the next
  // stroke over the same rows a fault for every page it touches again.
  void NoteWrittenBack(const SRectWH& rect);
  // Gives back the rows noted since the last call (for a pause in the work, when nothing is
  // painted); true when it gave anything back.
  bool GiveBackWritten();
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
  // Whether the store's tile rows are the copy's bands: as wide as the copy, no taller, tiles of
  // a band's height.
  bool BandsFit(const CBlockVMTC& store) const;
  // Reads the stale tiles of columns [column0, column1) and rows [row0, row1) of the grid.
  void ReadStaleTiles(const CBlockVMTC& store, int32_t column0, int32_t row0, int32_t column1, int32_t row1);
  // Forgets whatever was put off (the pixels are written anew).
  void DropPutOff();
  // The load of a layer's store (of the document) put off: the copy holds the layer, valid, and
  // what it handed out goes back to the system when the store is mostly blank and as wide.
  void PutOffLayerLoad(int32_t index, CBlockVMTC& store);
  // Whether the copy holds the store of the layer at index (or that store of no layer) as loaded.
  bool HoldsStore(int32_t index, const CBlockVMTC& store) const;
  // The id of the layer at index when store is its store, else -1.
  int32_t LayerIdOf(int32_t index, const CBlockVMTC& store) const;
  // (Re)loads the layer's store: the copy made the store's size, the work channel cleared, the
  // load put off for a store of the document's layer, copied now otherwise. False when it cannot
  // take that size.
  bool ReloadFrom(int32_t index, CBlockVMTC& store);
  // The canvas rectangle from the layer, and the current stroke told the layer index.
  void TakeLayerPlace(int32_t index);

  TPaper* paper_;
  TMTC image_;
  TChannel work_;
  // The load of the held layer's store is still to be done: nothing of it is read or mapped yet.
  bool pendingLoad_ = false;
  // The picture was handed out since its pages were last made fresh or given back: they may
  // hold what a load of a blank store gives back.
  mutable bool handedOut_ = false;
  // The copy keeps the pages strokes made its own across loads (a picture of at most
  // kKeepPagesMaxBytes): loads write them rather than give them back and fault them in again.
  bool keepsPages_ = false;
  // The store last loaded, for a copy of no document (otherwise the document's layer is asked).
  const CBlockVMTC* loadedStore_ = nullptr;
  // The store whose pixels the copy holds (or reads when they are asked for), and the id of the
  // layer that held it then (-1: a store of no layer); null when the copy holds no store. A store
  // freed and another made at its address is told apart by the layer's id, unique for the run.
  const CBlockVMTC* source_ = nullptr;
  int32_t sourceId_ = -1;
  // The tiles (of the store's grid) whose pixels were given back and read as their tile row's
  // fill while the store holds other pixels: read from the store before they are used.
  int32_t tilesAcross_ = 0;
  std::vector<uint32_t> bandFill_;  // a tile row each
  std::vector<uint8_t> tileStale_;  // a tile each
  int32_t staleTiles_ = 0;
  // Rows written back since the last give-back: [writtenTop_, writtenBottom_), empty when equal.
  int32_t writtenTop_ = 0;
  int32_t writtenBottom_ = 0;
};

}  // namespace tf
