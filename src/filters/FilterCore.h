// CFlt4Core: the filter runner. Binds one filter to a layer and the selection, previews it on
// the canvas, runs it once, refreshes, records its event and hands a backup of the layer to undo.
#pragma once
// A filter command makes one core per call: Create (which binds), IsValid, any number of
// previews and one RestorePreview while a dialog is open, then one run of the block's size
// (Run0 ... Run87), then the core goes. The event player makes one with the record flag clear
// and runs it once (or Execute plus RefreshAfterFilter for the floor and the gradient map).
//
// The unfiltered layer is kept two ways. A run with no preview before it keeps no copy: the
// working copy (Source) holds the layer's pixels and the core notes each tile's commit state and
// fill as bound (its painted tiles checked against the store before the first run, unless the
// copy was read from the store at the binding; a working copy that does not match makes the
// whole copy below). After the run the tiles that differ from that are found;
// only they are refreshed, and a recorded run saves the bound state of the rectangle of tiles
// around them (whole tiles, commit states and fills as they were) as one undo step (code 6). A
// run that changed nothing saves one tile, so that the step is there and counts as before.
// Previews (and anyone asking for Backup()) make the whole copy of the layer's store, as bound;
// a run after that pushes the rectangle of tiles that differ from that copy as the step (the
// copy itself when they span the layer). Either way the layer, every undo and redo and
// the working copy come out as with a whole copy. A run whose algorithm fails puts the layer
// back as bound (or Bounds from the backup) and reloads the working copy (an algorithm may have
// written into Source, and the next stroke would carry that into the layer), so a failed run
// leaves the document as it found it; so does a recorded run whose undo step cannot be made.
//
// Also here (used by every filter generation): BackupLayerBlock and RefreshAfterFilter.
#include <cstdint>
#include <memory>
#include <vector>

#include "filters/FilterBlocks.h"
#include "filters/FilterContext.h"
#include "raster/Geometry.h"

namespace tf {

class TPaper;
class TFlowImage;
class CLayerData;
class CMaskData;
class CBlockVMTC;
class CBlockImage;
struct STileInfo;
class CSpareStores;
class PaperCommand;

// Why a core is invalid or a run failed (the commands choose their message by it).
enum class FilterFailure : uint8_t {
  kNone = 0,
  kNoLayer,        // no layer at the index, or no document
  kNoMask,         // the document has no active mask object
  kEmptySelection, // the selection has no pixel, or none on the layer's store
  kNoBackup,       // no memory for the backup
  kNoWorkingCopy,  // the working copy could not hold the layer
  kProcFailed,     // the algorithm answered false
  kOutOfMemory,    // a tile commit was refused during the run
  kNotFinite,      // a value that is not a finite number met an integer conversion
  kNoProc,         // no algorithm was given
};

// Algorithms that write into Source while they run (and put it back from Backup before they
// write the store) run over a whole copy of the layer: a run without one reads the layer as
// bound from Source. The motion and zoom blurs are declared here; others declare themselves.
void DeclareSourceWriter(FilterProc proc);
bool WritesSource(FilterProc proc);

// A copy of the layer's whole store; false (copy null) when it cannot be made. Never raises.
// With spares given, a spare store of the layer's size is taken and written over when there is
// one (the same pixels and tiles as a fresh copy, in memory already in use).
bool BackupLayerBlock(std::unique_ptr<CBlockVMTC>& copy, const CLayerData& layer, CSpareStores* spares = nullptr);
// After a filter changed the layer: modified flag, the layer's thumbnail, the working copy
// reloaded from the store (work channel cleared), the selected part of the layer repainted
// (with thumbnails), the navigator and the layer pane refreshed.
void RefreshAfterFilter(TFlowImage* flow, TPaper& paper, int32_t layerIndex);
// The same when only changed (store coordinates) differs from what the working copy and the
// picture show: the working copy reloaded and the picture, the thumbnails and the navigator
// redrawn there only (nothing of them when it is empty); the modified flag and the panes as
// above.
void RefreshAfterFilterRect(TFlowImage* flow, TPaper& paper, int32_t layerIndex, const TRect& changed);

class CFlt4Core {
 public:
  // Reset, then Bind. The core may be invalid (see Failure()).
  CFlt4Core(TPaper& paper, TFlowImage* flow, int32_t layerIndex, FilterProc proc, bool record);
  ~CFlt4Core();
  CFlt4Core(const CFlt4Core&) = delete;
  CFlt4Core& operator=(const CFlt4Core&) = delete;

  bool IsValid() const;
  // Why the core is invalid, or why its last run failed.
  FilterFailure Failure() const { return failure_; }

  // Builds the context (Work = Bounds, clipped by clip when given; store coordinates) and calls
  // the algorithm. No cursor, refresh or record. A failed call leaves the store as it was over
  // Work and the working copy reloaded.
  bool Execute(const void* block, int32_t size, const TRect* clip);

  // One complete run of a block of that size: wait cursor, Execute, RefreshAfterFilter, and when
  // recording the event and the undo step. False (nothing refreshed, recorded or pushed) when
  // the algorithm fails.
  bool Run0(uint8_t id);
  bool Run8(uint8_t id, const void* block);
  bool Run16(uint8_t id, const void* block);
  bool Run24(uint8_t id, const void* block);
  bool Run50(uint8_t id, const SFilterParam50& block);
  bool Run87(uint8_t id, const SFltFloor& block);  // records code 40 whatever the id
  // The run for a logical block size (0, 8, 16, 24, 50, 87).
  bool RunSized(uint8_t id, const void* block, int32_t size);

  // RefreshAfterFilter after Execute, over the changed tiles only when the run kept no whole
  // copy (then the working copy holds the result, and the bound pixels are gone from it).
  void RefreshAfterRun();

  // Append the filter's event to the document's recorder (layer index, active mask index).
  bool RecordEvent0(uint8_t id);
  bool RecordEvent8(uint8_t id, const void* block);
  bool RecordEvent16(uint8_t id, const void* block);
  bool RecordEvent24(uint8_t id, const void* block);
  bool RecordEvent50(uint8_t id, const SFilterParam50& block);
  bool RecordEvent87(uint8_t id, const SFltFloor& block);
  // Hands the backup to the document undo (code 6, layer index, layer id); the core forgets it
  // only when the undo took it.
  bool CommitUndo();

  // On-canvas preview of the layer's part inside the window's visible canvas rectangle.
  bool ApplyPreview(const void* block, int32_t size);
  // Puts the backup's pixels back over the dirty rectangle; out (optional) gets it in canvas
  // coordinates. False when no preview is on the layer.
  bool RestoreDirty(TRect* out);
  // RestoreDirty and, with repaint, a repaint of that part of the canvas.
  bool RestorePreview(bool repaint);
  void AddDirtyRect(const TRect& rect);

  // With a command set, records go through it (a command failing afterwards takes them out).
  void SetCommand(PaperCommand* command) { command_ = command; }
  // The keep-alpha value of a replay, put into the context in place of the layer's flag.
  void SetKeepAlphaOverride(int32_t value) { keepAlphaOverride_ = value; }

  TPaper& Paper() const { return paper_; }
  TFlowImage* FlowImage() const { return flow_; }
  int32_t LayerIndex() const { return layerIndex_; }
  CLayerData* Layer() const { return layer_; }
  const CMaskData* Mask() const { return mask_; }
  const TRect& Bounds() const { return bounds_; }
  // The whole copy of the layer's store as bound, made on the first ask (null without memory,
  // or once a run without it has refreshed the working copy).
  const CBlockVMTC* Backup() const;
  // What the algorithm reads as the unfiltered store: the backup when there is one, else the
  // layer's store itself (which holds the unfiltered pixels until the algorithm writes it).
  const CBlockVMTC* UnfilteredStore() const;
  // The tiles the last run changed (store coordinates, whole tiles; empty when none), known
  // after a run that kept no whole copy.
  const TRect& ChangedRect() const { return changed_; }
  // The undo step a run without a whole copy saved: the tiles of rect as bound (null when none).
  const CBlockVMTC* SavedTiles() const { return saved_.get(); }
  bool RecordFlag() const { return record_; }
  bool PreviewDirty() const { return previewDirty_; }
  const TRect& DirtyRect() const { return dirty_; }
  FilterProc Proc() const { return proc_; }
  int32_t KeepAlphaOverride() const { return keepAlphaOverride_; }
  // The working copy's image and channel cut to the store's size (the context's Source).
  TMTC* SourceView() const { return &sourceView_; }
  TChannel* SourceMaskView() const { return &maskView_; }
  SFilterRunNote* Note() const { return &note_; }

 private:
  void Reset();
  void Bind(TFlowImage* flow, int32_t layerIndex, FilterProc proc, bool record);
  // Puts Work back from the backup (or the layer as bound) and reloads the working copy after a
  // failed call.
  void UndoFailedCall(const TRect& work);
  // Before a run without a whole copy: the tiles' states as bound, and whether Source holds
  // the store's pixels where tiles are committed; when it does not, the whole copy is made.
  // False without memory.
  bool PrepareUnfiltered();
  // After such a run: which tiles differ from their bound state (changedTiles_, changed_).
  void FindChangedTiles();
  // Tile index of the store written into tile d of store dest as it was bound.
  bool CopyBoundTile(CBlockImage& dest, STileInfo& d, int32_t index) const;
  // The bound tiles of an aligned rectangle (store coordinates) as a store of its size.
  std::unique_ptr<CBlockVMTC> BoundTiles(const SRectWH& aligned) const;
  // The changed tiles of the layer put back as bound; false when a tile could not be.
  bool RestoreBoundTiles();
  // After a run without a whole copy: the changed tiles found, and the undo step saved when
  // recording. False (the layer put back as bound) when the step cannot be made.
  bool FinishUnfilteredRun();

  // The tiles of the layer that differ from the whole copy, as the copy holds them, in a store
  // of their rectangle (area, store coordinates); null when that is the whole layer or there is
  // no memory for it.
  std::unique_ptr<CBlockVMTC> ChangedPartOfBackup(SRectWH& area) const;

  struct STileState {
    uint32_t fill = 0;
    uint8_t committed = 0;
  };
  template <class Write>
  bool Record(Write&& write);

  TPaper& paper_;
  TFlowImage* flow_ = nullptr;
  int32_t layerIndex_ = -1;
  CLayerData* layer_ = nullptr;
  CMaskData* mask_ = nullptr;
  TRect bounds_{0, 0, 0, 0};
  mutable std::unique_ptr<CBlockVMTC> backup_;
  std::vector<STileState> bound_;       // each tile as bound (runs without a whole copy)
  std::vector<uint8_t> changedTiles_;   // 1 for each tile the run changed
  bool prepared_ = false;               // bound_ taken and Source checked
  bool executed_ = false;               // a run without a whole copy has written the store
  bool sourceStale_ = false;            // the working copy was reloaded after such a run
  bool sourceLoaded_ = false;           // the working copy was read from the store at the binding
  TRect changed_{0, 0, 0, 0};
  std::unique_ptr<CBlockVMTC> saved_;
  SRectWH savedRect_{0, 0, 0, 0};
  bool record_ = true;
  bool previewDirty_ = false;
  TRect dirty_{0, 0, 0, 0};
  FilterProc proc_ = nullptr;
  FilterFailure failure_ = FilterFailure::kNone;
  PaperCommand* command_ = nullptr;
  int32_t keepAlphaOverride_ = -1;
  mutable TImageView sourceView_;
  mutable TChannelView maskView_;
  mutable SFilterRunNote note_;
};

}  // namespace tf
