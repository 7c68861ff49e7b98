// What the lighting dialog builds and how its two views answer the mouse: the light record from
// the controls, the kinds' defaults, the top view's fit, hits and drags, the side view's, and the
// two lit pictures.
#pragma once
// The light record (56 bytes): int32 kind at 0, intensity 4, colour 8 (0xAARRGGBB), range 12;
// Single x and y fractions of the rectangle at 16 and 20; int32 height in percent at 24; Single
// direction and tilt in radians at 28 and 32; int32 spread in degrees at 36. The frame's inline
// bytes hold the ambient colour (0) and level (4).
#include <cstdint>

#include "filters/FilterBlocks.h"
#include "raster/Geometry.h"

namespace tf {

class TMTC;

struct SLightDialogValues {
  int32_t kind = 0;  // 0 point, 1 warm, 2 spot
  uint32_t colour = 0xFFFCF9E9u;
  float x = 0.5f;  // fractions of the rectangle (the sliders' position x 2 - 0.5)
  float y = 0.5f;
  float height = 50, intensity = 300, range = 100;
  float direction = 0;  // degrees, counter-clockwise from the right, screen up
  float tilt = 0;       // degrees
  float spread = 0;     // degrees
  uint32_t ambientColour = 0xFFFFFEC7u;
  float ambientLevel = 0;
};

// The kind's defaults (colour, height, intensity, range, direction, tilt, spread).
SLightDialogValues LightKindDefaults(int32_t kind);
// The record: the numbers rounded half away from zero, direction radians(-direction), tilt
// radians(tilt), spread rounded; direction, tilt and spread 0 for a point light.
void BuildLightRecord(const SLightDialogValues& v, uint8_t record[kLightingDataBytes]);
// The frame's inline ambient colour (alpha 255) and rounded level.
void BuildLightAmbient(const SLightDialogValues& v, uint8_t inlineBytes[SFilterParam50::kInlineSize]);
// OK: the remembered record (the direction in whole degrees), ambient values and preview switch.
void ConfirmLightingDialog(const SLightDialogValues& v, bool preview);

// ---- The top view

// The preview image's size for a rectangle: the longer side 160, the shorter round(160 x short /
// long), at least 1.
SSize LightPreviewSize(int32_t width, int32_t height);
enum class TLightDrag : int32_t { kNone = 0, kMove = 1, kAim = 2, kSpread = 3 };
// The drag a press starts at distance r from the marker (a point light is always moved).
TLightDrag LightPreviewHit(int32_t kind, double r);
// Moving: the light's offset from the image centre in image sizes (clamped to +-1.5) and the
// marker, kept within one image size of the centre.
struct SLightMove {
  double offsetX, offsetY;
  double markerX, markerY;
};
SLightMove LightPreviewMove(double mouseX, double mouseY, double centreX, double centreY, int32_t imageW, int32_t imageH);
// Aiming from the marker: direction in degrees and tilt from the distance (24 pixels: 90).
void LightPreviewAim(double mouseX, double mouseY, double markerX, double markerY, double& direction, double& tilt);
// Spreading: twice the angle between the direction and the mouse, clamped into 3..180.
double LightPreviewSpread(double mouseX, double mouseY, double markerX, double markerY, double direction);

// ---- The side view (track = control height - 76)

TLightDrag LightSideHit(int32_t kind, double r);
double LightSideDistance(double mouseY, int32_t track);
// The tilt from the mouse around the light, 0..90 (straight below 0, to the left 90).
double LightSideTilt(double mouseX, double mouseY, double lightX, double lightY);
double LightSideSpread(double mouseX, double mouseY, double lightX, double lightY, double tilt);

// ---- The two pictures

// The scaled rectangle lit by the record with the ambient offsets, drawn by its alpha over a
// checkerboard into out (the source's size).
bool RenderLitPreview(const TMTC& scaled, const uint8_t record[kLightingDataBytes], uint32_t ambientColour,
                      int32_t ambientLevel, TMTC& out);
// The side view: grey, lit by a white light of the kind in a square of side track / 3 seen from
// the side (intensity and range as fractions, distance 0..1).
bool RenderLightSideView(int32_t width, int32_t height, int32_t kind, double distance, double intensity,
                         double range, double tilt, double spread, TMTC& out);

}  // namespace tf
