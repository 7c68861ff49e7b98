// What the painting engine asks of the document it paints into: PaintDocument, and the mask and
// tone samplers of the pixel writers.
#pragma once
// The document window and its document (TPaper) sit above the painting engine, so the engine
// reaches them through these interfaces, which it owns: the document object implements
// PaintDocument; the mask of the selection (CMaskData.ValueAt) and the screen tones
// (CToneMngr.ToneValueAt) implement the two samplers. Tests use fakes.
#include <cstdint>

#include "raster/ColorMath.h"
#include "raster/Geometry.h"

namespace tf {

// A mask value source for the writers' first stage.
class MaskSampler {
 public:
  virtual ~MaskSampler() = default;
  // The mask holds a pixel store.
  virtual bool IsAllocated() const = 0;
  // The mask value at (x, y) of the mask's store scaled by value / 255 (0 outside).
  virtual int32_t ValueAt(int32_t x, int32_t y, int32_t value) const = 0;
};

// A screen tone source for the writers' first stage.
class ToneSampler {
 public:
  virtual ~ToneSampler() = default;
  // The tone's value at pixel (x, y) scaled by value / 255.
  virtual int32_t ToneValueAt(int32_t x, int32_t y, int32_t value) const = 0;
};

// A document window with its document, as the stroke state and the pixel writers see them.
class PaintDocument {
 public:
  virtual ~PaintDocument() = default;
  // False while the document replays a recording of the older version (stroke engine 0).
  virtual bool HasModernEngine() const = 0;
  // The window is locked for playback.
  virtual bool IsLockedForPlayback() const = 0;
  // The document has at least one layer.
  virtual bool HasLayers() const = 0;
  // The active layer's alpha protection.
  virtual bool ActiveLayerKeepsAlpha() const = 0;
  // The blend mode of the layer at the index; false when there is no such layer.
  virtual bool GetLayerBlendMode(int32_t layerIndex, uint32_t& mode) const = 0;
  // The document's selection-enabled flag.
  virtual bool IsSelectionEnabled() const = 0;
  // The active mask (the selection), or null.
  virtual MaskSampler* GetActiveMask() = 0;
  // The active mask's offset and the active layer's offset (where the canvas lies in each store).
  virtual TPoint GetActiveMaskOrigin() const = 0;
  virtual TPoint GetActiveLayerOffset() const = 0;
  // The screen tones this window paints with (the recorder's while it plays back), or null.
  virtual ToneSampler* GetToneSampler() = 0;
  // The colour of the document's gradient at a pixel (red in the low byte, alpha in byte 3).
  virtual uint32_t GradationColorAt(int32_t x, int32_t y) = 0;
  // The same for count pixels of row y from column x, in pixel byte order (blue in the low
  // byte): out[i] = the colour at (x + i, y) with red and blue exchanged.
  virtual void GradationPixelRow(int32_t x, int32_t y, int32_t count, uint32_t* out) {
    for (int32_t i = 0; i < count; ++i) out[i] = ColorToPixel(GradationColorAt(x + i, y));
  }
  // The air-map kind (0..4) whose table a stroke of a kind that builds none (127, 255) paints
  // with in this document: the one a replay of its recording has in force; without a recording,
  // the one its own last stroke painted with. -1 when it knows none (the table in force then
  // stays).
  virtual int32_t AirMapTableInForce() const { return -1; }
};

}  // namespace tf
