// TPaper: the layer commands: add, new, duplicate, delete, move, rename, visibility, opacity,
// blend mode, dissolve and alpha protection.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "document/BlendMode.h"
#include "document/LayerMngr.h"
#include "document/ShellServices.h"
#include "paint/Stroke.h"
#include "paper/FlowImage.h"
#include "paper/LayerBuild.h"
#include "paper/Paper.h"
#include "paper/UndoMngrEx.h"
#include "platform/Warning.h"
#include "raster/BlockVMTC.h"

namespace tf {

namespace {

// A mode counts only from 0 up to one below kBlendModeCount, so the -1 that CanAddLayer accepts as
// "no mode to check" is refused here.
bool ValidMode(int32_t mode) { return mode >= 0 && mode < kBlendModeCount; }

// A store size for a new layer: at least the canvas, and one a layer may hold (LayerStoreFits;
// past it the command is refused with the out-of-memory message).
bool ValidStoreSize(const TPaper& paper, int32_t width, int32_t height) {
  // The fit check runs only after both dimensions reach the canvas, so its message can appear only
  // for sizes that already cover the canvas.
  return width >= paper.canvasWidth && height >= paper.canvasHeight && LayerStoreFitsOrSay(width, height);
}

// The failure rule for a layer that could not be inserted or moved: the message and an empty
// undo while recording.
void LayerCommandFailed(TPaper& paper, bool record) {
  // Outside recording a failure is silent; only a recorded command shows the message and clears
  // the undo.
  if (!record) return;
  ShowWarning(Tx(TextId::PaperCommandIncomplete));
  paper.ClearUndo();
}

// The visibility of every layer before a stack-wide visibility change, for its undo record.
bool PushVisibilityUndo(TPaper& paper, uint8_t code, int32_t index) {
  CUndoMngrEx* undo = paper.UndoMngr();
  // Without an undo manager no visibility flags are gathered; the generic PushUndo gets only the
  // layer count and the index.
  if (undo == nullptr) return paper.PushUndo<CLayerData>(nullptr, code, 0, paper.GetLayerCount(), 0, index);
  std::vector<uint8_t> flags;
  // If the flags cannot be read, nothing is pushed and the command's undo step reports failure.
  if (!paper.Layers().GetVisibility(flags)) return false;
  // A failed allocation yields null and a false result instead of an exception.
  std::unique_ptr<CUndoData> record(new (std::nothrow) CUndoData);
  if (!record) return false;
  const CLayerData* active = paper.GetActiveLayer();
  // A record made with no active layer stores -1 as the active id.
  record->SetValues(true, active != nullptr ? active->id : -1, kUndoCategoryLayers, code, 0,
                    paper.GetLayerCount(), 0, index);
  // The saved per-layer flags are what lets the undo put back each layer's own visibility after a
  // stack-wide change.
  record->table = std::move(flags);
  return undo->PushRecord(record);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Queries and shared routines

bool TPaper::CanAddLayer(int32_t mode) const {
  // A negative mode skips the mode test, which is how duplicate and move call this just to check
  // the layer limit.
  if (GetLayerCount() >= kMaxLayerCount || !Layers().CanAdd()) return false;
  return mode < 0 || ValidMode(mode);
}

int32_t TPaper::GetVisibleLayerCount() const { return Layers().VisibleCount(); }

int32_t TPaper::GetGroupSize(int32_t index) const {
  const int32_t span = Layers().GetGroupSpan(index, false);
  // A negative span stands for a lone layer; a span of n means the layer plus n more, e.g. 3 gives
  // 4.
  return span < 0 ? 1 : span + 1;
}

bool TPaper::GetLayerProtect(int32_t index) const {
  const CLayerData* layer = GetLayer(index);
  // An index with no layer reads as unprotected.
  return layer != nullptr && layer->alphaProtect != 0;
}

int32_t TPaper::InsertLayer(int32_t position, int32_t width, bool visible, uint8_t opacity, uint8_t mode,
                            int32_t height) {
  // Position 0 always gets depth 0; otherwise the depth comes from the layer just below.
  int32_t depth = 0;
  if (position > 0) {
    const CLayerData* below =
        IsValidLayerIndex(position - 1) ? GetLayer(position - 1) : GetLayer(GetTopLayerIndex());
    if (below != nullptr) depth = below->GroupDepth();
  }
  // The legacy flag is the inverse of the modern engine; a negative index from the layer manager
  // means nothing was inserted.
  const int32_t index = Layers().InsertLayer(position, width, height, visible, opacity, !HasModernEngine(), mode);
  if (index < 0) return -1;
  PrepareLegacyLayer(index, mode);
  GetLayer(index)->SetGroupDepth(depth);
  // The depth array is rebuilt after the depth is set, so it sees the new layer at its final
  // depth.
  Layers().EnsureDepthArray(true);
  return index;
}

bool TPaper::AdoptGroupDepth(int32_t index) {
  CLayerData* layer = GetLayer(index);
  const CLayerData* below = GetLayer(index - 1);
  const CLayerData* above = GetLayer(index + 1);
  // The bottom and top layers have no neighbour on one side and are never changed.
  if (layer == nullptr || below == nullptr || above == nullptr) return false;
  // A layer is pulled into a group only when the layer above is deeper than the one below. For
  // example, below 0, above 1 and layer 0 gives the layer depth 1.
  if (below->GroupDepth() >= above->GroupDepth()) return false;
  if (layer->GroupDepth() == above->GroupDepth()) return false;
  layer->SetGroupDepth(above->GroupDepth());
  Layers().EnsureDepthArray(true);
  return true;
}

bool TPaper::RefreshLayerOrGroup(int32_t index, bool navigator) {
  if (!IsValidLayerIndex(index)) return false;
  // The count is clamped to the stack's end; e.g. index 8, a group size of 4 and 10 layers give 2
  // layers.
  const int32_t count = std::min(GetGroupSize(index), GetLayerCount() - index);
  const SRectWH canvas{0, 0, canvasWidth, canvasHeight};
  bool any = false;
  for (int32_t i = index; i < index + count; ++i) {
    const CLayerData* layer = GetLayer(i);
    // Layers without a store are skipped, and the result is true only if at least one layer was
    // refreshed.
    if (layer == nullptr || layer->Store() == nullptr) continue;
    RefreshDirtyRegions(i, &canvas, navigator);
    any = true;
  }
  return any;
}

// ---------------------------------------------------------------------------------------------
// Adding, duplicating, deleting and moving

bool TPaper::AddLayer(TFlowImage* flow, int32_t position, bool record, bool visible, uint8_t opacity,
                      int32_t mode, int32_t height, int32_t width) {
  auto check = [&] {
    // ValidMode is tested again because CanAddLayer lets a negative mode through; a position equal
    // to the count means on top.
    return CanAddLayer(mode) && ValidMode(mode) && position >= 0 && position <= GetLayerCount() &&
           ValidStoreSize(*this, width, height);
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    command.Record([&](CEventMngr& events) {
      events.writeAddLayer(static_cast<int16_t>(position), width, false, visible, opacity,
                           static_cast<uint8_t>(mode), height);
    });
    // The active index is read before insertion so the undo record can name the layer that was
    // active before.
    const int32_t active = GetActiveLayerIndex();
    const int32_t index = InsertLayer(position, width, visible, opacity, static_cast<uint8_t>(mode), height);
    if (index < 0) {
      LayerCommandFailed(*this, record);
      return false;
    }
    CLayerData* layer = GetLayer(index);
    command.Undo([&] { return PushUndo(layer, kUndoNewLayer, index, active, layer->id, 0); });
    Layers().AssignDefaultName(index, 1);
    AdoptGroupDepth(index);
    SetActiveLayer(flow, index);
    // Only the RGB bits of the neutral colour are kept, so the fill's alpha bits are zero.
    const uint32_t neutral = GetBlendModeNeutralColor(layer->blendMode) & 0x00FFFFFFu;
    SRectWH canvas{layer->offsetX, layer->offsetY, canvasWidth, canvasHeight};
    layer->Store()->FillRect(canvas, neutral);
    // The layer alpha is 0 under the modern engine and 255 otherwise.
    SetLayerAlpha(index, HasModernEngine() ? 0 : 255);
    layer->FillThumbnailNeutral(HasModernEngine());
    RefreshLayerOrGroup(index, true);
    // The flow image is committed only when one was passed.
    if (flow != nullptr) CommitFlowImage(flow, index, false);
    return true;
  });
}

bool TPaper::AddLayerAboveActive(TFlowImage* flow, int32_t mode, bool record) {
  // The new layer goes just above the active one at full canvas size, visible and fully opaque;
  // note that height comes before width in the arguments.
  return AddLayer(flow, GetActiveLayerIndex() + 1, record, true, 255, mode, canvasHeight, canvasWidth);
}

bool TPaper::NewLayer(TFlowImage* flow, int32_t position, bool record, bool visible, const std::string& name,
                      uint32_t colour, uint8_t opacity, int32_t mode, int32_t height, int32_t width) {
  auto check = [&] {
    return CanAddLayer(mode) && ValidMode(mode) && position >= 0 && position <= GetLayerCount() &&
           ValidStoreSize(*this, width, height);
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    command.Record([&](CEventMngr& events) {
      events.writeNewLayer(static_cast<int16_t>(position), width, false, visible, name, colour, opacity,
                           static_cast<uint8_t>(mode), height);
    });
    const int32_t active = GetActiveLayerIndex();
    const int32_t index = InsertLayer(position, width, visible, opacity, static_cast<uint8_t>(mode), height);
    if (index < 0) {
      LayerCommandFailed(*this, record);
      return false;
    }
    CLayerData* layer = GetLayer(index);
    command.Undo([&] { return PushUndo(layer, kUndoNewLayer, index, active, layer->id, 0); });
    Layers().AssignDefaultName(index, 1);
    // An empty name keeps the default name just assigned.
    if (!name.empty()) layer->name = name;
    AdoptGroupDepth(index);
    // Unlike AddLayer, the given colour is used whole, with its own alpha bits, and the store is
    // compacted after the fill.
    layer->Store()->FillAll(colour);
    layer->Store()->Compact();
    layer->UpdateThumbnail();
    RefreshLayerOrGroup(index, true);
    // The layer becomes active only after the refresh, the reverse of AddLayer's order.
    SetActiveLayer(flow, index);
    return true;
  });
}

bool TPaper::DuplicateLayer(TFlowImage* flow, int32_t index, bool record) {
  // A layer without a store cannot be duplicated.
  auto check = [&] { return CanAddLayer(-1) && IsValidLayerIndex(index) && GetLayer(index)->Store() != nullptr; };
  return RunCommand(record, check, [&](PaperCommand& command) {
    command.Record([&](CEventMngr& events) {
      events.writeLayerOp(static_cast<int16_t>(index), static_cast<int16_t>(index), 3);
    });
    const CLayerData* source = GetLayer(index);
    // The copy sits just above its source with the same store size and blend mode, but is always
    // visible and fully opaque, whatever the source's own settings.
    const int32_t created =
        InsertLayer(index + 1, source->StoreWidth(), true, 255, source->blendMode, source->StoreHeight());
    if (created < 0 || !CopyLayerContent(index, created)) {
      // A layer that was inserted but could not be filled is deleted, so a failure leaves the
      // stack as it was.
      if (created >= 0) Layers().Delete(created);
      LayerCommandFailed(*this, record);
      return false;
    }
    CLayerData* copy = GetLayer(created);
    command.Undo(
        [&] { return PushUndo(copy, kUndoDuplicateLayer, created, GetActiveLayerIndex(), copy->id, 0); });
    ResizeLayerThumbnail(created);
    copy->UpdateThumbnail();
    Layers().EnsureDepthArray(true);
    RedrawAll(true);
    // The thumbnails are refreshed from the source index across the whole canvas.
    UpdateThumbnailsRect(false, index, SRectWH{0, 0, canvasWidth, canvasHeight});
    SetActiveLayer(flow, created);
    return true;
  });
}

bool TPaper::DeleteLayer(TFlowImage* flow, int32_t index, bool record) {
  auto check = [&] { return CanDeleteLayer() && IsValidLayerIndex(index); };
  return RunCommand(record, check, [&](PaperCommand& command) {
    command.Record([&](CEventMngr& events) {
      events.writeLayerOp(static_cast<int16_t>(index), static_cast<int16_t>(index), 1);
    });
    // The layer leaves the stack as an owned pointer; null means nothing was taken and the command
    // fails.
    std::unique_ptr<CLayerData> taken = Layers().ExtractAndFix(index);
    if (!taken) return false;
    CLayerData* layer = taken.get();
    // When the undo push succeeds, ownership is released to it; otherwise the reset below destroys
    // the layer.
    if (command.Undo(
            [&] { return PushUndo(layer, kUndoDeleteLayer, index, GetActiveLayerIndex(), layer->id, 0); }))
      (void)taken.release();  // the undo holds it now
    taken.reset();
    Layers().EnsureDepthArray(true);
    // The active index is clamped because deleting the top layer can leave it past the end.
    Layers().ClampActive();
    SetActiveLayer(flow, GetActiveLayerIndex());
    RedrawAll(true);
    return true;
  });
}

bool TPaper::MoveLayer(TFlowImage* flow, int32_t from, bool record, int32_t to) {
  // A drag that ends where it began, or from a place that does not exist, is no command.
  auto check = [&] {
    if (!CanAddLayer(-1) || !IsValidLayerIndex(from)) return false;
    // The clamp serves only this comparison: from 0 and to 9 in a five-layer stack gives target 4,
    // which counts as a move. The recorded event and Move still get the raw value of to.
    const int32_t target = std::clamp(to, 0, GetLayerCount() - 1);
    return target != from;
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    command.Record([&](CEventMngr& events) {
      events.writeLayerOp(static_cast<int16_t>(from), static_cast<int16_t>(to), 4);
    });
    // Move takes the destination first and returns the layer's resulting index, or a negative
    // value on failure.
    const int32_t moved = Layers().Move(to, from);
    if (moved < 0) {
      ShowWarning(kLayerMoveFailedText);
      LayerCommandFailed(*this, record);
      return false;
    }
    Layers().SetActive(moved);  // the undo record names the moved layer
    // The undo stores both the moved layer's new index and its old one.
    command.Undo([&] { return PushUndo<CLayerData>(nullptr, kUndoMoveLayer, moved, from, 0, 0); });
    SetActiveLayer(flow, moved);
    RedrawAll(true);
    return true;
  });
}

// ---------------------------------------------------------------------------------------------
// Name and attributes

bool TPaper::RenameLayer(TFlowImage* flow, int32_t index, bool record, const std::string& name) {
  return RunCommand(
      record, [&] { return IsValidLayerIndex(index); },
      [&](PaperCommand& command) {
        command.Record([&](CEventMngr& events) { events.writeLayerName(static_cast<int16_t>(index), name); });
        CLayerData* layer = GetLayer(index);
        // The undo is pushed only while recording with document undo, and a failed push clears the
        // whole undo history.
        if (record && HasDocumentUndo() &&
            !command.Undo([&] { return PushAttributeUndo(layer, 0, kUndoLayerName, 0); }))
          ClearUndo();
        layer->name = name;
        SetActiveLayer(flow, index);
        return true;
      });
}

bool TPaper::SetLayerVisible(int32_t index, bool visible, bool record) {
  if (!IsValidLayerIndex(index)) return false;
  // Asking for the state the layer already has returns true without recording anything or adding
  // an undo.
  if ((GetLayer(index)->visible != 0) == visible) return true;  // already so: nothing to record
  return RunCommand(
      record, [] { return true; },
      [&](PaperCommand& command) {
        command.Record(
            [&](CEventMngr& events) { events.writeLayerVisible(static_cast<int16_t>(index), visible); });
        CLayerData* layer = GetLayer(index);
        // The undo is built before the assignment, so it captures the old visibility.
        command.Undo([&] { return PushAttributeUndo(layer, layer->visible, kUndoVisibility, 0); });
        layer->visible = visible ? 1 : 0;
        RefreshLayerOrGroup(index, true);
        RedrawAll(true);
        return true;
      });
}

bool TPaper::ShowActiveLayerOnly(int32_t index, bool record) {
  auto check = [&] {
    const CLayerData* active = GetActiveLayer();
    // The command is refused when the active layer is already the only visible one, since it would
    // change nothing.
    return !(GetVisibleLayerCount() <= 1 && active != nullptr && active->visible != 0) &&
           IsValidLayerIndex(index);
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    command.Record([&](CEventMngr& events) { events.writePaperValue(static_cast<int16_t>(index), 0, 25); });
    command.Undo([&] { return PushVisibilityUndo(*this, kUndoShowOnlyActive, index); });
    Layers().ShowOnly(index);
    RedrawAll(true);
    return true;
  });
}

bool TPaper::SetAllLayersVisible(int32_t index, bool show, bool record) {
  auto check = [&] {
    const int32_t visible = GetVisibleLayerCount();
    if (!show) return visible > 0;
    const CEventMngr* events = EventMngr();
    // With an event stream older than version 37, showing all needs at least two hidden layers:
    // for example, with 5 layers and 4 visible, 4 < 4 is false and the command is refused.
    const bool oldStream = events != nullptr && events->hasStream() && events->version < 37;
    return visible < GetLayerCount() - (oldStream ? 1 : 0);
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    command.Record(
        [&](CEventMngr& events) { events.writePaperValue(static_cast<int16_t>(index), show ? 1 : 0, 24); });
    command.Undo([&] { return PushVisibilityUndo(*this, kUndoShowAll, index); });
    Layers().SetAllVisible(show);
    // With an empty stack there is nothing to redraw.
    if (GetLayerCount() > 0) RedrawAll(true);
    return true;
  });
}

bool TPaper::InvertLayerVisibility(int32_t index, bool record) {
  // The check always passes, so inverting is allowed even with no layers.
  return RunCommand(
      record, [] { return true; },
      [&](PaperCommand& command) {
        command.Record([&](CEventMngr& events) { events.writePaperValue(static_cast<int16_t>(index), 0, 26); });
        command.Undo([&] { return PushVisibilityUndo(*this, kUndoInvertVisibility, index); });
        Layers().InvertVisibility();
        if (GetLayerCount() > 0) RedrawAll(true);
        return true;
      });
}

bool TPaper::SetLayerOpacity(int32_t index, uint8_t opacity, bool record) {
  return RunCommand(
      record, [&] { return IsValidLayerIndex(index); },
      [&](PaperCommand& command) {
        command.Record(
            [&](CEventMngr& events) { events.writeLayerOpacity(static_cast<int16_t>(index), opacity); });
        CLayerData* layer = GetLayer(index);
        const int32_t span = Layers().GetGroupSpan(index, false);
        command.Undo([&] {
          // A positive span marks a group, whose undo also stores the span; a single layer stores
          // 0.
          return span > 0 ? PushAttributeUndo(layer, layer->opacity, kUndoFolderOpacity, span)
                          : PushAttributeUndo(layer, layer->opacity, kUndoLayerOpacity, 0);
        });
        layer->opacity = opacity;
        RefreshLayerOrGroup(index, true);
        return true;
      });
}

// The opacity is written with no event, no undo and no refresh; the only failure is an index with
// no layer.
bool TPaper::StoreLayerOpacity(int32_t index, uint8_t opacity) {
  CLayerData* layer = GetLayer(index);
  if (layer == nullptr) return false;
  layer->opacity = opacity;
  return true;
}

bool TPaper::SetLayerBlendMode(int32_t index, int32_t mode, bool record) {
  auto check = [&] { return IsValidLayerIndex(index) && ValidMode(mode); };
  return RunCommand(record, check, [&](PaperCommand& command) {
    command.Record([&](CEventMngr& events) {
      events.writeLayerBlend(static_cast<int16_t>(index), static_cast<uint8_t>(mode));
    });
    CLayerData* layer = GetLayer(index);
    command.Undo([&] { return PushAttributeUndo(layer, layer->blendMode, kUndoBlendMode, 0); });
    layer->blendMode = static_cast<uint8_t>(mode);
    RefreshLayerOrGroup(index, true);
    RedrawAll(true);
    return true;
  });
}

bool TPaper::SetLayerDissolve(int32_t index, bool dissolve, bool record, uint8_t threshold) {
  return RunCommand(
      record, [&] { return IsValidLayerIndex(index); },
      [&](PaperCommand& command) {
        CLayerData* layer = GetLayer(index);
        command.Record([&](CEventMngr& events) {
          // The recorded event carries the layer's current random seed, which this command keeps
          // unchanged.
          events.writeLayerDissolve(static_cast<int16_t>(index), dissolve, layer->random.seed, threshold);
        });
        command.Undo([&] {
          // The old state is packed as threshold << 8 | flag; e.g. threshold 128 with dissolve on
          // gives 32769. The seed travels as the extra value.
          return PushAttributeUndo(layer, (layer->dissolveThreshold << 8) | layer->dissolve, kUndoDissolve,
                                   layer->random.seed);
        });
        layer->dissolve = dissolve ? 1 : 0;
        layer->dissolveThreshold = threshold;
        RefreshLayerOrGroup(index, true);
        RedrawAll(true);
        return true;
      });
}

bool TPaper::SetLayerProtect(int32_t index, int32_t value, bool record) {
  // An index of -1 stands for the active layer.
  const int32_t target = index == -1 ? GetActiveLayerIndex() : index;
  return RunCommand(
      record, [&] { return IsValidLayerIndex(target); },
      [&](PaperCommand& command) {
        CLayerData* layer = GetLayer(target);
        // A negative value toggles, a positive one turns protection on and zero turns it off.
        const bool on = value < 0 ? layer->alphaProtect == 0 : value > 0;
        command.Record([&](CEventMngr& events) { events.writeLayerProtect(static_cast<int16_t>(target), on); });
        command.Undo([&] { return PushAttributeUndo(layer, layer->alphaProtect, kUndoAlphaProtect, 0); });
        layer->alphaProtect = on ? 1 : 0;
        // A stroke in progress picks up the new setting at once.
        if (TStroke* stroke = GetCurrentStroke()) stroke->SetKeepAlpha(on, true);
        UpdateLayerPane();
        return true;
      });
}

// ---------------------------------------------------------------------------------------------
// Forms of the older version's player

bool TPaper::AddTopLayer(TFlowImage* flow, int32_t mode) {
  // This and DuplicateToTop write no event and push no undo.
  if (!CanAddLayer(mode) || !ValidMode(mode)) return false;
  const int32_t index =
      InsertLayer(GetLayerCount(), canvasWidth, true, 255, static_cast<uint8_t>(mode), canvasHeight);
  if (index < 0) return false;
  Layers().AssignDefaultName(index, 1);
  SetActiveLayer(flow, index);
  CLayerData* layer = GetLayer(index);
  // Without the modern engine the neutral fill is forced fully opaque; with it the colour keeps
  // its own alpha bits.
  layer->Store()->FillAll(GetBlendModeNeutralColor(layer->blendMode) | (HasModernEngine() ? 0u : 0xFF000000u));
  layer->Store()->Compact();
  layer->UpdateThumbnail();
  if (flow != nullptr) CommitFlowImage(flow, index, false);
  RedrawAll(true);
  return true;
}

bool TPaper::DuplicateToTop(TFlowImage* flow) {
  const int32_t source = GetActiveLayerIndex();
  if (!CanAddLayer(-1) || !IsValidLayerIndex(source)) return false;
  // The copy is canvas-sized whatever the source's store size, and it always goes on top.
  const int32_t index =
      InsertLayer(GetLayerCount(), canvasWidth, true, 255, GetLayer(source)->blendMode, canvasHeight);
  if (index < 0) return false;
  if (!CopyLayerContent(source, index)) {
    // A failed copy removes the new layer again, so the stack is left as it was.
    Layers().Delete(index);
    return false;
  }
  RedrawAll(true);
  SetActiveLayer(flow, index);
  return true;
}

}  // namespace tf
