// TPaper: construction, plumbing, undo pushes, memory, refresh routines and the command protocol.
#include "paper/Paper.h"
#include "paper/DisplayBlocks.h"

#include <algorithm>
#include <limits>

#include "document/LayerDraw.h"
#include "document/ShellServices.h"
#include "paint/NibPreset.h"
#include "paint/Stroke.h"
#include "paper/FlowImage.h"
#include "paper/UndoMngrEx.h"
#include "platform/Debug.h"
#include "platform/Warning.h"

namespace tf {

namespace {

// The event stream: 64 KB blocks, sized for 1 MB to start.
constexpr uint32_t kEventBlockSize = 65536;
// CreateEventMngr passes this as the manager's second size, next to the 64 KB block size: 1048576
// / 65536 = 16 blocks.
constexpr uint32_t kEventMaximumSize = 1048576;
// Capacity of the layer list of a document.
constexpr int32_t kLayerListCapacity = 24;

}  // namespace

// Always shows the generic command-exception warning; the given message follows as a second
// warning only when it is non-null and not empty.
void ShowCommandException(const char* message) {
  ShowWarning(Tx(TextId::PaperCommandException));
  if (message != nullptr && *message != '\0') ShowWarning(message);
}

void ShowCommandOutOfMemory() { ShowWarning(Tx(TextId::PaperCommandOutOfMemory)); }

// ---------------------------------------------------------------------------------------------
// The command protocol

PaperCommand::PaperCommand(TPaper& paper, bool record) : paper_(paper), record_(record) {}

// Drops the steps this command recorded, newest first, one per count. It stops at the first step
// the manager refuses to drop. With no event manager the loop does not run.
void PaperCommand::DropRecorded() {
  CEventMngr* events = paper_.EventMngr();
  for (; recordedSteps_ > 0 && events != nullptr; --recordedSteps_) {
    if (!events->dropLastStep()) {
      DebugOut("TPaper: a failed command's event step could not be dropped\n");
      break;
    }
  }
  // Zeroed even after an early stop, so a second call drops nothing and the steps that could not
  // be dropped are not tried again.
  recordedSteps_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction

TPaper::TPaper(DocumentWindow* window) : window_(window) {
  // The gradient renderer over the current gradient's stops, with its options.
  gradation_ = std::make_unique<CGradation>(window_ != nullptr ? window_->CurrentGradientStops() : nullptr);
  // Must follow the creation of gradation_, which it dereferences. It sets the stop group again
  // and applies the current gradient options.
  UpdateGradation();
  displayBuffer_ = std::make_unique<TTC>(true);
  displayBlocks_ = std::make_unique<CDisplayBlocks>();
  viewBuffer_ = std::make_unique<TTC>(true);
  patternBuffer_ = std::make_unique<TTC>(true);
  // The scaler is built over displayBuffer_ and viewBuffer_, so both must exist before this line.
  viewScaler_ = std::make_unique<CScaleImageTMTC>(displayBuffer_.get(), viewBuffer_.get());
  navigator_ = std::make_unique<TMTC>();
  layers_ = std::make_unique<CLayerMngr>(kLayerListCapacity);
  // When CreateEventMngr's allocation throws, eventMngr_ stays null. IsRecording, UndoStepMark,
  // SettleCommand and DropRecorded each test for a null event manager.
  CreateMaskMngr();
  CreateUndoMngr();
  CreateEventMngr();
}

TPaper::~TPaper() {
  // The ready flag is cleared and the handler told before anything is torn down, so a handler
  // never sees a half-destroyed paper as ready.
  ready = 0;
  NotifyReady(false);
  FreeStrokeMngr();
  gradation_.reset();
  // The scaler is released before the two buffers it was built over.
  viewScaler_.reset();
  displayBuffer_.reset();
  viewBuffer_.reset();
  patternBuffer_.reset();
  navigator_.reset();
  slots_.reset();
  undo_.reset();
  masks_.reset();
  layers_.reset();
  eventMngr_.reset();
}

// CreateMaskMngr and CreateSelectionSlots are in PaperMasks.cpp, CreateUndoMngr in PaperUndo.cpp.

bool TPaper::CreateEventMngr() {
  // The old manager is released first, so a failed allocation leaves eventMngr_ null rather than
  // still holding the previous manager.
  eventMngr_.reset();
  try {
    eventMngr_ = std::make_unique<CEventMngr>(kEventBlockSize, kEventMaximumSize);
  } catch (const std::bad_alloc&) {
    DebugOut("failed to create eventMngr!\n");
    return false;
  }
  PaperHost& host = GetPaperHost();
  // From here on the recorder reads the document through RecordedState: stroke engine, image nib,
  // layer attributes and layer origin.
  eventMngr_->attachDocument(&recordedState_);
  // The same capacity is passed for both counts of setupRecording.
  const int32_t capacity = GetCheckpointCapacity();
  // On failure the manager is kept attached but the result is false.
  if (!eventMngr_->setupRecording(host.MainRecordedStroke(), host.MainRecordedTones(), capacity, capacity)) {
    DebugOut("TPaper: the event recorder could not be set up\n");
    return false;
  }
  return true;
}

// Swaps the new undo in and hands the previous one back, which may be null. Once a document undo
// is present, the layers' own undo stores are freed, since PixelUndoFor and GetUndoMemory use them
// only while undo_ is null.
std::unique_ptr<CDocumentUndo> TPaper::AdoptDocumentUndo(std::unique_ptr<CDocumentUndo> undo) {
  std::swap(undo, undo_);
  if (undo_ != nullptr) layers_->FreeAllOwnUndo();
  return undo;
}

// Same ownership swap: the caller receives the manager that was in place, possibly null.
std::unique_ptr<PaperMasks> TPaper::AdoptMasks(std::unique_ptr<PaperMasks> masks) {
  std::swap(masks, masks_);
  return masks;
}

std::unique_ptr<SelectionSlots> TPaper::AdoptSelectionSlots(std::unique_ptr<SelectionSlots> slots) {
  std::swap(slots, slots_);
  return slots;
}

// undoMax + 34, at least 8, capped at INT32_MAX, computed in 64 bits so a large undoMax cannot
// overflow. For example, undoMax 50 gives 84, and undoMax -100 gives -66, raised to 8.
int32_t TPaper::GetCheckpointCapacity() {
  const int64_t capacity = std::max<int64_t>(8, int64_t{PaperSettings().undoMax} + 34);
  return static_cast<int32_t>(std::min<int64_t>(capacity, std::numeric_limits<int32_t>::max()));
}

bool TPaper::IsRecording() const { return eventMngr_ != nullptr && eventMngr_->isRecording(); }

// A snapshot of whether recording was on, the event step count and the undo push counter; a
// missing manager counts as 0. CommandScope compares later values against it.
TPaper::SUndoStepMark TPaper::UndoStepMark() const {
  SUndoStepMark mark;
  mark.recording = IsRecording();
  mark.steps = eventMngr_ != nullptr ? eventMngr_->stepCount() : 0;
  const CUndoMngrEx* undo = UndoMngr();
  mark.pushes = undo != nullptr ? undo->CommandPushes() : 0;
  return mark;
}

// outermost_ is true only when no other scope was open. The mark is taken before the depth is
// raised, so nested scopes all count from their own start.
TPaper::CommandScope::CommandScope(TPaper& paper, bool record)
    : paper_(paper), record_(record), outermost_(paper.commandDepth_ == 0), mark_(paper.UndoStepMark()) {
  ++paper_.commandDepth_;
}

// Only the outermost scope that records settles, so nested commands are settled once, as one
// command.
TPaper::CommandScope::~CommandScope() {
  --paper_.commandDepth_;
  if (outermost_ && record_) paper_.SettleCommand(mark_);
}

// Removes the undo records pushed since the mark. For example, pushes 10 at the mark and 13 now
// takes back 3. Event steps are not touched here.
void TPaper::CommandScope::TakeBack() {
  CUndoMngrEx* undo = paper_.UndoMngr();
  if (undo == nullptr) return;
  const uint64_t pushed = undo->CommandPushes() - mark_.pushes;
  if (pushed > 0) undo->TakeBackNewest(static_cast<int32_t>(std::min<uint64_t>(pushed, INT32_MAX)));
}

// Does nothing when recording was off at the mark or there is no event manager.
void TPaper::SettleCommand(const SUndoStepMark& mark) {
  CEventMngr* events = eventMngr_.get();
  if (!mark.recording || events == nullptr) return;
  CUndoMngrEx* undo = UndoMngr();
  const uint64_t pushed = undo != nullptr ? undo->CommandPushes() - mark.pushes : 0;
  const bool stepped = events->stepCount() != mark.steps;
  // Undo records were pushed but the recording gained no step: that many newest records are passed
  // to MarkNewestStepless.
  if (pushed > 0 && !stepped) {
    DebugOut("TPaper: a command's undo records stand for no step of the recording\n");
    undo->MarkNewestStepless(static_cast<int32_t>(std::min<uint64_t>(pushed, INT32_MAX)));
  }
  // A command that changed nothing leaves both redo lists as they were.
  if (pushed == 0 && !stepped) events->putBackRedo(undo != nullptr ? undo->SteppedRedoCount() : 0);
  // Called in every case that reaches here, whether or not the command changed anything.
  events->forgetRedoAside();
  // Keeps the two redo lists matched. For example, if the recorder can redo 2 steps while the
  // document holds 3 stepped redo records, the document's redo list is cleared.
  if (undo != nullptr && IsRecording() && events->getRedoSteps() < undo->SteppedRedoCount()) {
    DebugOut("TPaper: the recording can redo no more: the document's redo list goes with it\n");
    undo->ClearRedo();
  }
}

// ---------------------------------------------------------------------------------------------
// Plumbing

TFlowImage* TPaper::GetFlowImage() const { return window_ != nullptr ? window_->GetFlowImage() : nullptr; }

void TPaper::SetModified(bool value) {
  if (window_ != nullptr) window_->SetModified(value);
}

void TPaper::NotifyReady(bool value) {
  if (readyHandler) readyHandler(*this, value);
}

// Width and height are maxima taken separately, so they can come from different layers. Layers of
// 100x500 and 400x200 give 400x500. With no layers the result is false and the outputs are
// untouched.
bool TPaper::GetMaxStoreSize(int32_t& width, int32_t& height) const {
  if (layers_->Count() == 0) return false;
  int32_t w = 0;
  int32_t h = 0;
  for (int32_t i = 0; i < layers_->Count(); ++i) {
    const CLayerData* layer = layers_->Get(i);
    w = std::max(w, layer->StoreWidth());
    h = std::max(h, layer->StoreHeight());
  }
  width = w;
  height = h;
  return true;
}

// Returns -1 when there is no mask manager.
int32_t TPaper::GetActiveMaskIndex() const { return masks_ != nullptr ? masks_->ActiveIndex() : -1; }

bool TPaper::SelectLayer(TFlowImage* flow, int32_t index) {
  if (!IsValidLayerIndex(index)) return false;
  layers_->SetActive(index);
  // The current stroke keeps the layer's alpha protection.
  if (TStroke* stroke = GetCurrentStroke()) stroke->SetKeepAlpha(GetLayer(index)->alphaProtect != 0, true);
  // A false sync here is the case the comment below calls held already.
  if (flow != nullptr && !SyncFlowImage(flow, index, false)) {
    // Held already: read again. When the copy held another store under this index (a layer was
    // added or taken out below it), that read is put off as a load of another layer is.
    CBlockVMTC* store = GetLayer(index)->Store();
    // Falls back to an immediate commit when the layer has no store or the flow image does not put
    // the load off.
    if (store == nullptr || !flow->PutOffLoadOfMovedLayer(index, *store)) CommitFlowImage(flow, index, false);
  }
  return true;
}

// SelectLayer alone leaves both panes as they were; this adds their refresh.
bool TPaper::SetActiveLayer(TFlowImage* flow, int32_t index) {
  if (!SelectLayer(flow, index)) return false;
  UpdateLayerPane();
  UpdateMaskPane();
  return true;
}

// With the modern engine, nothing is done and the result is false. Otherwise blend modes 0 to 2
// get every pixel's alpha set to 255, and the result is true even if that set fails.
bool TPaper::PrepareLegacyLayer(int32_t index, uint8_t blendMode) {
  if (HasModernEngine()) return false;
  if (blendMode < 3) SetLayerAlpha(index, 255);
  return true;
}

bool TPaper::SetLayerAlpha(int32_t index, uint8_t alpha) {
  CLayerData* layer = GetLayer(index);
  return layer != nullptr && layer->SetAlphaAll(alpha);
}

// AssignLayer takes the target first, the reverse of this method's order.
bool TPaper::CopyLayerContent(int32_t source, int32_t target) { return layers_->AssignLayer(target, source); }

bool TPaper::ResizeLayerThumbnail(int32_t index) {
  CLayerData* layer = GetLayer(index);
  return layer != nullptr && layer->UpdateThumbnailSize();
}

TStroke* TPaper::GetCurrentStroke() const { return window_ != nullptr ? window_->CurrentStroke() : nullptr; }

CPenShapeObj* TPaper::GetPenShape() const { return window_ != nullptr ? window_->CurrentPenShape() : nullptr; }

// ---------------------------------------------------------------------------------------------
// The document as its recorder reads it

int32_t TPaper::RecordedState::strokeEngine() const {
  // Reports level 0 unless the modern engine is in use.
  return paper_.HasModernEngine() ? paper_.engineLevelInUse : 0;
}

// Any failed check returns false with nib left untouched.
bool TPaper::RecordedState::imageNib(SRecordedNib& nib) const {
  // The nib in force, when it is a valid image nib with a picture.
  const CPenShapeObj* shape = paper_.GetPenShape();
  if (shape == nullptr || !shape->IsValid() || !shape->IsBitmapNib()) return false;
  const TChannel* image = shape->Image();
  if (image == nullptr || !image->IsValid() || image->Width() <= 0 || image->Height() <= 0) return false;
  nib.key = shape->SerialId();
  // Clamped into 0..32767, so a scale of 40000 is recorded as 32767 and a negative one as 0.
  nib.scale = static_cast<int16_t>(std::clamp(shape->GetScalePercent(), 0, int32_t{INT16_MAX}));
  // The shape's aspect (x 1000) and angle (x 10): both fit 16 bits.
  nib.nibValue1 = static_cast<int16_t>(std::clamp(shape->Shape().aspect, 0, int32_t{INT16_MAX}));
  nib.nibValue2 = static_cast<int16_t>(std::clamp(shape->Shape().angle, 0, int32_t{INT16_MAX}));
  nib.channel = image;
  return true;
}

// The flag bits are 0x01 visible, 0x02 alpha protection and 0x10 dissolve. For example, a visible
// dissolving layer gives 0x11.
bool TPaper::RecordedState::layerAttributes(int32_t layer, uint8_t& blendMode, uint8_t& opacity,
                                            uint16_t& flags) const {
  const CLayerData* data = paper_.GetLayer(layer);
  if (data == nullptr) return false;
  blendMode = data->blendMode;
  opacity = data->opacity;
  flags = static_cast<uint16_t>((data->visible != 0 ? 0x01 : 0) | (data->alphaProtect != 0 ? 0x02 : 0) |
                                (data->dissolve != 0 ? 0x10 : 0));
  return true;
}

bool TPaper::RecordedState::layerOrigin(int32_t layer, TPoint& origin) const {
  const CLayerData* data = paper_.GetLayer(layer);
  if (data == nullptr) return false;
  origin = TPoint{data->offsetX, data->offsetY};
  return true;
}

// ---------------------------------------------------------------------------------------------
// Undo pushes

bool TPaper::PushLayerUndo(CLayerData& layer, uint8_t code) {
  return PushLayerRectUndo(layer, SRectWH{0, 0, layer.StoreWidth(), layer.StoreHeight()}, code);
}

bool TPaper::PushLayerRectUndo(CLayerData& layer, const SRectWH& rect, uint8_t code) {
  // False without a document undo; unlike SaveWholeLayerUndo, there is no fallback to the layer's
  // own undo.
  return undo_ != nullptr && undo_->SaveLayerRect(layer, rect, code);
}

bool TPaper::PushAttributeUndo(CLayerData* layer, int32_t value, uint8_t code, int32_t extra) {
  // PushAttribute takes extra before code, unlike this method's parameter order.
  return undo_ != nullptr && undo_->PushAttribute(layer, value, extra, code);
}

bool TPaper::SaveLayerUndo(int32_t index, const SRectWH& rect, uint8_t code) {
  bool outOfMemory = false;
  return SaveLayerUndoAs(index, rect, code, true, outOfMemory);
}

bool TPaper::SaveLayerUndoQuietly(int32_t index, const SRectWH& rect, uint8_t code, bool& outOfMemory) {
  return SaveLayerUndoAs(index, rect, code, false, outOfMemory);
}

// Without a document undo, the layer's own undo is used and the code becomes kUndoOwnPixels. A
// code outside the pixel category gets no manager. Otherwise the undo manager takes the code as
// given.
TPaper::PixelUndo TPaper::PixelUndoFor(const CLayerData& layer, uint8_t code) const {
  if (undo_ == nullptr) return PixelUndo{layer.OwnUndo(), kUndoOwnPixels};
  if (UndoCodeCategory(code) != kUndoCategoryPixels) return PixelUndo{nullptr, code};
  return PixelUndo{UndoMngr(), code};
}

bool TPaper::SaveLayerUndoAs(int32_t index, const SRectWH& rect, uint8_t code, bool warn, bool& outOfMemory) {
  outOfMemory = false;
  CLayerData* layer = GetLayer(index);
  if (layer == nullptr || layer->Store() == nullptr) return false;
  const PixelUndo pixels = PixelUndoFor(*layer, code);
  // The document undo's own save, with its warning.
  if (undo_ != nullptr && (warn || pixels.manager == nullptr)) return undo_->SaveLayerRect(*layer, rect, code);
  if (pixels.manager == nullptr) return false;
  // Reached only without a document undo, so this saves into the layer's own undo.
  if (warn) return pixels.manager->SaveRectCode(layer->index, layer->id, pixels.code, *layer->Store(), rect);
  // The copy is clipped only to test that part of rect lies on the store; the record below is
  // saved from rect itself.
  SRectWH area = rect;
  if (!pixels.manager->IsEnabled() || !layer->Store()->IsValid() || !ClipRectToSize(area, layer->Store()->Size()))
    return false;
  std::unique_ptr<CUndoData> record =
      pixels.manager->SaveRectRecord(layer->index, layer->id, pixels.code, *layer->Store(), rect);
  if (record != nullptr && pixels.manager->PushSavedRect(record)) return true;
  // A null record and a refused push are both reported as out of memory. The early false returns
  // above leave outOfMemory false.
  outOfMemory = true;
  return false;
}

bool TPaper::SaveLayerStoreUndo(int32_t index, uint8_t code) {
  CLayerData* layer = GetLayer(index);
  if (layer == nullptr) return false;
  return SaveLayerUndo(index, SRectWH{0, 0, layer->StoreWidth(), layer->StoreHeight()}, code);
}

// Saves the whole store: into the layer's own undo without a document undo, else as
// kUndoLayerRect.
bool TPaper::SaveWholeLayerUndo(int32_t index) {
  CLayerData* layer = GetLayer(index);
  if (layer == nullptr) return false;
  if (undo_ == nullptr) return layer->SaveStoreOwnUndo();
  return undo_->SaveLayerRect(*layer, SRectWH{0, 0, layer->StoreWidth(), layer->StoreHeight()}, kUndoLayerRect);
}

bool TPaper::PushLayerUndoByIndex(int32_t index, uint8_t code) {
  CLayerData* layer = GetLayer(index);
  return layer != nullptr && PushLayerUndo(*layer, code);
}

// ---------------------------------------------------------------------------------------------
// Memory

int64_t TPaper::GetUndoMemory() const {
  // Counts either the document undo or the sum of the layers' own undo, never both.
  if (undo_ != nullptr) return undo_->MemorySize();
  return layers_->GetOwnUndoMemory();
}

int64_t TPaper::GetMemoryUsage(int64_t& layerBytes, int64_t& undoBytes) const {
  layerBytes = layers_->GetMemory();
  undoBytes = GetUndoMemory();
  // The display buffer is counted at 9 bytes per pixel: 1000x800 counts 7,200,000.
  const int64_t display = int64_t{displayBuffer_->Width()} * displayBuffer_->Height() * 9;
  const int64_t view = viewBuffer_->IsValid() ? viewBuffer_->GetImageSize() : 0;
  const int64_t pattern = patternBuffer_->IsValid() ? patternBuffer_->GetImageSize() : 0;
  const int64_t masks = masks_ != nullptr ? masks_->MemorySize() : 0;
  return display + layerBytes + view + pattern + masks + undoBytes;
}

// ---------------------------------------------------------------------------------------------
// Refreshes

void TPaper::InvalidateWindow(bool erase) {
  if (window_ != nullptr) window_->Invalidate(erase);
}

void TPaper::RedrawAll(bool grid) {
  ComposeRect(SRectWH{0, 0, displayBuffer_->Width(), displayBuffer_->Height()}, grid);
  InvalidateWindow(false);
}

// rect is in canvas coordinates. It is composed, painted to the window at once and passed to the
// thumbnails; the layer list entry is redrawn here only for a layer that is not active.
void TPaper::RefreshLayerRect(int32_t index, const SRectWH& rect) {
  ComposeRect(rect, true);
  if (window_ != nullptr) {
    PaintRect(window_->Handle(), TRect{rect.left, rect.top, rect.left + rect.width, rect.top + rect.height});
  }
  UpdateThumbnailsRect(false, index, rect);
  if (index != GetActiveLayerIndex()) RedrawLayerList(index);
}

void TPaper::RefreshLayerView(int32_t index) {
  // With showCanvasColor at 0, the pattern buffer is filled with 0xCCCCCC before the full refresh.
  if (showCanvasColor == 0 && patternBuffer_->IsValid()) patternBuffer_->FillAll(0xCCCCCCu);
  RefreshLayerRect(index, SRectWH{0, 0, displayBuffer_->Width(), displayBuffer_->Height()});
}

void TPaper::RefreshDirtyRegions(int32_t index, const SRectWH* clip, bool thumbnails) {
  CLayerData* layer = GetLayer(index);
  if (layer == nullptr || layer->Store() == nullptr) return;
  CBlockVMTC& store = *layer->Store();
  store.UpdateContentRects();
  const SRegionList& regions = store.ContentRects();
  for (int32_t i = 0; i < regions.count; ++i) {
    const TRect& r = regions.rects[i];
    // Store coordinates become canvas coordinates by subtracting the offset. A region at store x
    // 40 with offsetX 32 starts at canvas x 8.
    SRectWH area{r.left - layer->offsetX, r.top - layer->offsetY, r.right - r.left, r.bottom - r.top};
    // Each region is clipped to the display and then to the optional clip; a region with nothing
    // left is skipped.
    if (!ClipRectToSize(area, displayBuffer_->Size())) continue;
    if (clip != nullptr && !ClipRectToRect(area, *clip)) continue;
    ComposeRect(area, true);
    if (window_ != nullptr) {
      PaintRect(window_->Handle(), TRect{area.left, area.top, area.left + area.width, area.top + area.height});
    }
    if (thumbnails) UpdateThumbnailsRect(false, index, area);
  }
  if (index != GetActiveLayerIndex()) RedrawLayerList(index);
}

// rect is in store coordinates and is shifted to canvas ones without clipping. The refresh happens
// whatever SyncFlowRect returns, and its result is passed back.
bool TPaper::RefreshLayerArea(TFlowImage* flow, int32_t index, bool commit, const TRect& rect) {
  CLayerData* layer = GetLayer(index);
  if (layer == nullptr) return false;
  const bool synced = SyncFlowRect(flow, index, commit, rect);
  const SRectWH area{rect.left - layer->offsetX, rect.top - layer->offsetY, rect.right - rect.left,
                     rect.bottom - rect.top};
  ComposeRect(area, true);
  UpdateThumbnailsRect(false, index, area);
  InvalidateWindow(false);
  UpdateLayerPane();
  UpdateMaskPane();
  return synced;
}

void TPaper::RefreshLayerAll(TFlowImage* flow, int32_t index, bool commit) {
  CLayerData* layer = GetLayer(index);
  if (layer == nullptr) return;
  RefreshLayerArea(flow, index, commit, TRect{0, 0, layer->StoreWidth(), layer->StoreHeight()});
}

// The tf:: qualifier calls the free function of the same name instead of this member.
void TPaper::UpdateMaskPane() { tf::UpdateMaskPane(); }

// ---------------------------------------------------------------------------------------------
// Gradation

void TPaper::SetGradientLineInt(const TPoint& p0, const TPoint& p1) {
  // 16.16 values; the shift is done on unsigned bits so that negative points keep their value.
  auto fix = [](int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 16); };
  // For example, -3 becomes 0xFFFD0000, which is -196608, or -3 x 65536.
  gradation_->SetLine(TPoint{fix(p0.x), fix(p0.y)}, TPoint{fix(p1.x), fix(p1.y)});
}

void TPaper::GetGradientLine(TPoint& p0, TPoint& p1) const { gradation_->GetLine(p0, p1); }

void TPaper::UpdateGradation() {
  if (window_ != nullptr) gradation_->SetSlotGroup(window_->CurrentGradientStops());
  const SGradOption options = GetPaperHost().CurrentGradientOptions();
  // Out-of-range options only log a debug message; the stop group set above stays in place.
  if (!gradation_->SetOptions(options.shape, options.mirror, options.endless, options.repeatCount)) {
    DebugOut("TPaper::UpdateGradation: the current gradient's options are out of range\n");
  }
}

}  // namespace tf
