/*
 * Keeps the colour range dialog's state without widgets and runs its menu command. Setup and
 * SetSource call Resample, which takes the source area from the layer's store or the composed
 * display and scales it to the preview size. It then rebinds the colour mask to that preview
 * source, the settings and the coverage channel. AddColour and SetRange only change the list and
 * mark it stale; Update recomputes the channel and Render draws it. ColorRangeCommand checks the
 * window, the layer and the selection, runs the installed dialog, and passes the accepted list to
 * TPaper::ColorRangeSelect.
 */
#include "docwindow/ColorRangeDialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

#include "document/LayerData.h"
#include "document/Mask.h"
#include "filters/FilterContext.h"
#include "paper/DocumentWindow.h"
#include "paper/Paper.h"
#include "paint/Stroke.h"
#include "platform/Debug.h"
#include "platform/ResourceText.h"
#include "platform/Warning.h"
#include "raster/PixelOps.h"
#include "raster/ScaleImage.h"

namespace tf {

namespace {

// A function-local static is built on its first call, so the runner is constructed before any
// caller can install or read it.
ColorRangeDialogRunner& Runner() {
  static ColorRangeDialogRunner runner;
  return runner;
}

}  // namespace

SColorRangeMemory& ColorRangeMemory() {
  static SColorRangeMemory memory;
  return memory;
}

// The box's shorter side bounds both sides. For an area of 400 x 200 in a 120 x 100 box, side is
// 100 and the result is {100, trunc(200 / 400 x 100) = 50}. For an area of 1 x 10000 the short
// side truncates to 0 and is raised to 1.
SSize ColorRangePreviewSize(int32_t areaWidth, int32_t areaHeight, int32_t boxWidth, int32_t boxHeight) {
  const int32_t side = std::max(1, std::min(boxWidth, boxHeight));
  if (areaWidth <= 0 || areaHeight <= 0) return {1, 1};
  auto shorter = [side](int32_t s, int32_t l) {
    return std::max(1, static_cast<int32_t>(std::trunc(static_cast<double>(s) / l * side)));
  };
  if (areaWidth >= areaHeight) return {side, shorter(areaHeight, areaWidth)};
  return {shorter(areaWidth, areaHeight), side};
}

bool CColorRangeDialog::Setup(TPaper& paper, int32_t layer, int32_t source, int32_t boxWidth, int32_t boxHeight) {
  paper_ = &paper;
  layer_ = layer;
  boxWidth_ = std::max(1, boxWidth);
  boxHeight_ = std::max(1, boxHeight);
  // Settings are reset on each Setup, but range_ and mode_ carry over from earlier use.
  settings_ = SColorRangeSettings{};
  settings_.source = source == 1 ? 1 : 0;
  if (paper.GetLayer(layer) == nullptr) return false;
  return Resample();
}

bool CColorRangeDialog::SetSource(int32_t source) {
  settings_.source = source == 1 ? 1 : 0;
  // Resample leaves the channel sized for the new preview, so Update recomputes every entry rather
  // than layering onto old coverage.
  if (!Resample()) return false;
  FlagFull();
  Update();
  return true;
}

bool CColorRangeDialog::Resample() {
  const CLayerData* layer = paper_ != nullptr ? paper_->GetLayer(layer_) : nullptr;
  if (layer == nullptr || layer->Store() == nullptr) return false;
  const int32_t cw = paper_->canvasWidth, ch = paper_->canvasHeight;
  TMTC area;
  if (settings_.source == 1) {
    // The displayed picture, opaque.
    paper_->ComposeRect(SRectWH{0, 0, cw, ch}, false);
    const TMTC& display = paper_->DisplayBuffer();
    area_ = TRect{0, 0, std::min(cw, display.Width()), std::min(ch, display.Height())};
    if (area_.right <= 0 || area_.bottom <= 0 || !area.Resize(area_.right, area_.bottom)) return false;
    for (int32_t y = 0; y < area_.bottom; ++y)
      for (int32_t x = 0; x < area_.right; ++x) *area.Pixel(x, y) = *display.Pixel(x, y) | 0xFF000000u;
  } else {
    // The layer's store from the layer's offset, canvas-sized, clipped to the store.
    const int32_t left = std::clamp(layer->offsetX, 0, layer->StoreWidth());
    // The offset is clamped into the store. With offsetX 30, store width 500 and canvas 600, the
    // area runs from 30 to min(630, 500) = 500, giving 470 columns.
    const int32_t top = std::clamp(layer->offsetY, 0, layer->StoreHeight());
    area_ = TRect{left, top, std::min(left + cw, layer->StoreWidth()), std::min(top + ch, layer->StoreHeight())};
    const int32_t w = area_.right - area_.left, h = area_.bottom - area_.top;
    if (w <= 0 || h <= 0 || !area.Resize(w, h)) return false;
    TPoint at{0, 0};
    SRectWH from{area_.left, area_.top, w, h};
    if (!layer->Store()->CopyToImage(area, at, from, 255, false)) return false;
  }
  const SSize size = ColorRangePreviewSize(area.Width(), area.Height(), boxWidth_, boxHeight_);
  previewWidth_ = size.width;
  previewHeight_ = size.height;
  TMTC scaled(previewWidth_, previewHeight_);
  if (!scaled.IsValid() || !ScaleImageInto(scaled, area, false, 0)) return false;
  if (!previewSource_.Create(previewWidth_, previewHeight_) || !previewSource_.CopyAllFromImage(scaled, 0, 0, 255))
    return false;
  if (!channel_.Resize(previewWidth_, previewHeight_)) return false;
  // The mask is bound after the preview source and the channel take their new size, because it
  // works on both.
  mask_.Bind(settings_, &previewSource_, TPoint{0, 0}, nullptr, &channel_);
  FlagFull();
  return true;
}

void CColorRangeDialog::ResetColours(uint32_t strokeColour) {
  // range_ is already within 1..255 here because SetRange clamps it.
  std::fill(entries_.begin(), entries_.end(), SColorEntry{0, 0, 0, {0, 0}});
  settings_.count = 0;
  settings_.reserved = 0;
  entries_[0] = SColorEntry{strokeColour, 1, static_cast<uint8_t>(range_), {0, 0}};
  settings_.count = 1;
  channel_.Fill(0);
  FlagFull();
}

CColorRangeDialog::AddResult CColorRangeDialog::AddColour(uint32_t pixel) {
  // Fully transparent picks carry no colour, so they leave the list unchanged.
  if ((pixel >> 24) == 0) return AddResult::kIgnored;
  const uint8_t range = static_cast<uint8_t>(std::clamp(range_, 1, 255));
  // Only outOfDate_ is set here. Update then clears the channel for mode 0 and computes the single
  // entry.
  if (mode_ == 0) {
    std::fill(entries_.begin(), entries_.end(), SColorEntry{0, 0, 0, {0, 0}});
    entries_[0] = SColorEntry{pixel, 1, range, {0, 0}};
    settings_.count = 1;
    outOfDate_ = true;
    return AddResult::kAdded;
  }
  // Mode 1 makes add entries; every other mode makes remove entries (add 0).
  const uint8_t add = mode_ == 1 ? 1 : 0;
  for (int32_t i = 0; i < settings_.count; ++i) {
    const SColorEntry& e = entries_[i];
    // Colours match on RGB alone. Removing a matching entry sets full_ because its coverage is
    // already in the channel and only a full recompute takes it out.
    if (((e.colour ^ pixel) & 0x00FFFFFFu) == 0 && e.add == add) {
      std::copy(entries_.begin() + i + 1, entries_.begin() + settings_.count, entries_.begin() + i);
      --settings_.count;
      entries_[settings_.count] = SColorEntry{0, 0, 0, {0, 0}};
      full_ = true;
      break;
    }
  }
  // A match removed just above frees a slot, so picking the same colour again never gives kFull.
  if (settings_.count >= kMaxColorEntries) return AddResult::kFull;
  entries_[settings_.count++] = SColorEntry{pixel, add, range, {0, 0}};
  outOfDate_ = true;
  return AddResult::kAdded;
}

void CColorRangeDialog::SetRange(int32_t range, uint32_t now) {
  range_ = std::clamp(range, 1, 255);
  // Only the newest entry takes the new range. The recompute waits for RangeTimerDue.
  if (settings_.count > 0) entries_[settings_.count - 1].range = static_cast<uint8_t>(range_);
  lastChange_ = now;
  timerArmed_ = true;
}

bool CColorRangeDialog::RangeTimerDue(uint32_t now) {
  // The unsigned subtraction survives counter wrap. With lastChange_ 0xFFFFFF00 and now 0x100, the
  // difference is 0x200 = 512, so the timer is due.
  if (!timerArmed_ || now - lastChange_ < kRangeDelayMs) return false;
  timerArmed_ = false;
  FlagFull();
  Update();
  return true;
}

void CColorRangeDialog::Update() {
  if (!outOfDate_) return;
  outOfDate_ = false;
  // A full pass rebuilds the channel from all entries. Otherwise only the last entry is computed
  // over the existing channel.
  if (full_) {
    channel_.Fill(0);
    mask_.Compute(entries_.data(), settings_.count);
    full_ = false;
    return;
  }
  if (mode_ == 0) channel_.Fill(0);
  // With no entries the channel is left as it is.
  if (settings_.count > 0) mask_.Compute(&entries_[settings_.count - 1], 1);
}

void CColorRangeDialog::Render(int32_t display, TMTC& picture) const {
  // If the picture cannot take the preview size, it is left unchanged.
  if ((picture.Width() != previewWidth_ || picture.Height() != previewHeight_) &&
      !picture.Resize(previewWidth_, previewHeight_))
    return;
  for (int32_t y = 0; y < previewHeight_; ++y)
    for (int32_t x = 0; x < previewWidth_; ++x) {
      const uint32_t v = channel_.GetPixel(x, y);
      uint32_t* p = picture.Pixel(x, y);
      // Grey spreads the coverage into all three colour channels: v 128 gives 0xFF808080.
      if (display == 0) {
        *p = 0xFF000000u | v * 0x010101u;
      } else {
        *p = display == 1 ? 0xFFFFFFFFu : 0xFF000000u;
        // Display 1 and 2 blend the opaque source colour over white or black, using the coverage
        // as alpha.
        PixelBlendSourceAlpha(p, previewSource_.GetPixel(x, y) | 0xFF000000u, static_cast<int32_t>(v));
      }
    }
}

uint32_t CColorRangeDialog::PreviewPixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= previewWidth_ || y >= previewHeight_) return 0;
  return previewSource_.GetPixel(x, y);
}

bool ColorRangeSourceWindow(TPaper& paper, int32_t layerIndex, int32_t source, const TRect& window, TMTC& image) {
  const CLayerData* layer = paper.GetLayer(layerIndex);
  if (layer == nullptr || layer->Store() == nullptr) return false;
  const int32_t w = window.right - window.left, h = window.bottom - window.top;
  if (w <= 0 || h <= 0) return false;
  if ((image.Width() != w || image.Height() != h) && !image.Resize(w, h)) return false;
  // Cleared to 0 first, so parts the source does not reach stay transparent, even when the
  // function returns early.
  image.FillAll(0);
  if (source == 1) {
    // Only the canvas: the display is no larger than it.
    const TRect canvas{0, 0, paper.canvasWidth, paper.canvasHeight};
    const TRect r{std::max(window.left, canvas.left), std::max(window.top, canvas.top),
                  std::min(window.right, canvas.right), std::min(window.bottom, canvas.bottom)};
    // A window entirely off the canvas succeeds with an empty image.
    if (r.right <= r.left || r.bottom <= r.top) return true;
    const TMTC& display = paper.DisplayRect(SRectWH{r.left, r.top, r.right - r.left, r.bottom - r.top});
    if (!display.IsValid()) return false;
    const uint32_t opaque = paper.showCanvasColor != 0 ? 0xFF000000u : 0u;
    // The loops are also bounded by the display's size.
    for (int32_t y = r.top; y < std::min(r.bottom, display.Height()); ++y)
      for (int32_t x = r.left; x < std::min(r.right, display.Width()); ++x)
        *image.Pixel(x - window.left, y - window.top) = *display.Pixel(x, y) | opaque;
    return true;
  }
  // The store's part under the window.
  const int32_t left = std::max(window.left + layer->offsetX, 0), top = std::max(window.top + layer->offsetY, 0);
  const int32_t right = std::min(window.right + layer->offsetX, layer->StoreWidth());
  const int32_t bottom = std::min(window.bottom + layer->offsetY, layer->StoreHeight());
  if (right <= left || bottom <= top) return true;
  TPoint at{left - layer->offsetX - window.left, top - layer->offsetY - window.top};
  SRectWH from{left, top, right - left, bottom - top};
  return layer->Store()->CopyToImage(image, at, from, 255, false);
}

// The previous runner is returned so the caller can put it back.
ColorRangeDialogRunner SetColorRangeDialogRunner(ColorRangeDialogRunner runner) {
  ColorRangeDialogRunner previous = std::move(Runner());
  Runner() = std::move(runner);
  return previous;
}

bool ColorRangeCommand(TPaper& paper, TFlowImage* flow, int32_t layer) {
  DocumentWindow* window = paper.GetDrawWindow();
  if (window == nullptr || !window->PrepareCommand(false, true)) return false;
  const CLayerData* source = paper.GetLayer(layer);
  if (source == nullptr) return false;
  TRect overlap;
  // When the layer and the active mask do not meet, the dialog is never opened.
  if (!GetMaskedLayerRect(*source, paper.GetActiveMask(), overlap)) {
    ShowWarning(Tx(TextId::ColorRangeNoSelection));
    return false;
  }
  if (!Runner()) {
    DebugOut("select: the colour range dialog is not installed (no window system)\n");
    return false;
  }
  try {
    SColorRangeSettings settings{};
    std::vector<SColorEntry> entries;
    if (!Runner()(paper, flow, layer, settings, entries)) return false;
    // The count is checked against the list's size before the list's data is passed on.
    if (settings.count < 0 || settings.count > static_cast<int32_t>(entries.size())) return false;
    return paper.ColorRangeSelect(layer, true, settings, entries.data(), -1);
  } catch (const std::bad_alloc&) {
    ShowCommandOutOfMemory();
  } catch (const std::exception& e) {
    ShowCommandException(e.what());
  }
  return false;
}

}  // namespace tf
