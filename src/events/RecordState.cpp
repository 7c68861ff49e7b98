// CEventMngr: the state groups written before each command, and the command frame every
// recording operation shares.
#include <cmath>
#include <cstring>

#include "events/EventStream.h"
#include "events/RecordSources.h"
#include "platform/Debug.h"

namespace tf {
namespace {

// Copies the colour's three low bytes, lowest first, and drops the top byte; 0x00AABBCC gives rgb
// {0xCC, 0xBB, 0xAA}.
void LowBytes(uint32_t color, uint8_t rgb[3]) {
  rgb[0] = static_cast<uint8_t>(color);
  rgb[1] = static_cast<uint8_t>(color >> 8);
  rgb[2] = static_cast<uint8_t>(color >> 16);
}

// Writes one state record; stored is where the manager keeps the last one written. The record
// that did not change is told here, by a compare of its known size, before the general write.
template <typename T>
bool Put(CEventMngr& m, uint8_t code, const T& stored, const T& record) {
  // The active-layer record skips the compare and always reaches writeStateRecord. Any other code
  // is skipped, and counts as success, when its snapshot is valid and the stored bytes match the
  // new record byte for byte.
  if (code != kStActiveLayer && m.isSnapshotValid(code) && std::memcmp(&stored, &record, sizeof record) == 0)
    return true;
  // Any outcome of writeStateRecord other than kFailed counts as success.
  return m.writeStateRecord(code, &record, sizeof record) != StateWrite::kFailed;
}

}  // namespace

// Copies the gradation option into its record field by field; repeatCount keeps only its low 16
// bits, as int16_t.
SGradOptionsRecord GradOptionsRecordOf(const SGradOption& option) {
  SGradOptionsRecord r{};
  r.shape = option.shape;
  r.repeat1 = option.mirror;
  r.repeat2 = option.endless;
  r.repeatCount = static_cast<int16_t>(option.repeatCount);
  return r;
}

// Logs which source is absent and returns false, so a caller can end with `return
// missingSource(...)`.
bool CEventMngr::missingSource(const char* what) const {
  DebugOutF("event recorder: no %s to record from", what);
  return false;
}

// Fails with nothing written when there is no stroke source. The opacity rule below is applied
// after the source has filled s, so it overrides the source's value.
bool CEventMngr::readStroke(SRecordedStroke& s) const {
  if (!stroke) return missingSource("stroke");
  stroke->recordedStroke(s);
  // The pen's opacity as this document paints with it: full under the oldest engine. Read from
  // the document itself, not from whichever window drew last.
  if (document_ && document_->strokeEngine() == 0) s.opacity = 1.0f;
  return true;
}

bool CEventMngr::writeDocState() {
  // While not recording, this and the three functions below succeed without reading any source.
  if (state != kEventRecording) return true;
  SRecordedStroke s;
  return readStroke(s) && writeDocGroup(s);
}

bool CEventMngr::writeStrokeState() {
  if (state != kEventRecording) return true;
  SRecordedStroke s;
  return readStroke(s) && writeStrokeGroup(s);
}

bool CEventMngr::writePenState() {
  if (state != kEventRecording) return true;
  SRecordedStroke s;
  return readStroke(s) && writePenGroup(s);
}

bool CEventMngr::writeAllState() {
  if (state != kEventRecording) return true;
  SRecordedStroke s;
  return readStroke(s) && writeAllGroups(s);
}

// Writes the groups in the order document, stroke, pen, and stops at the first group that fails;
// groups already written stay written.
bool CEventMngr::writeAllGroups(const SRecordedStroke& s) {
  return writeDocGroup(s) && writeStrokeGroup(s) && writePenGroup(s);
}

// Every record goes through Put, so only records that changed since the last valid snapshot are
// written. The first failing record ends the group.
bool CEventMngr::writeDocGroup(const SRecordedStroke& s) {
  if (!document_) return missingSource("document");
  const IRecordedDocument& doc = *document_;

  SAppStateRecord app{};
  app.major = kAppVersionMajor;
  app.minor = kAppVersionMinor;
  if (!Put(*this, kStAppState, records.app, app)) return false;

  SColorRecord paper{};
  LowBytes(doc.paperColor(), paper.rgb);
  if (!Put(*this, kStPaperColor, records.paperColor, paper)) return false;

  SColorRecord background{};
  LowBytes(s.secondColor, background.rgb);
  // Bit kBackgroundCanvasHidden is set when the canvas colour is not shown; kBackgroundPattern is
  // set when the document has a background pattern.
  background.flags = static_cast<uint8_t>((doc.showCanvasColor() ? 0 : kBackgroundCanvasHidden) |
                                          (doc.backgroundPattern() ? kBackgroundPattern : 0));
  if (!Put(*this, kStBackground, records.background, background)) return false;

  TPoint start{}, end{};
  doc.gradationPoints(start, end);
  SGradPointsRecord points{};
  points.start.x = start.x;
  points.start.y = start.y;
  points.end.x = end.x;
  points.end.y = end.y;
  if (!Put(*this, kStGradPoints, records.gradPoints, points)) return false;

  if (!Put(*this, kStGradOptions, records.gradOptions, GradOptionsRecordOf(doc.gradationOptions()))) return false;

  SActiveLayerRecord active{};
  // Both indices are cut to 16 bits.
  active.layer = static_cast<int16_t>(doc.activeLayerIndex());
  active.mask = static_cast<int16_t>(doc.activeMaskIndex());
  if (!Put(*this, kStActiveLayer, records.activeLayer, active)) return false;

  SFlagWordRecord flags{};
  flags.flags = static_cast<uint16_t>((doc.selectionEnabled() ? kFlagSelectionEnabled : 0) |
                                      (s.useTone ? kFlagTone : 0) | (s.useGradation ? kFlagGradation : 0));
  if (!Put(*this, kStFlagWord, records.flagWord, flags)) return false;

  // The tone and gradient colours are written only after the flag word, each one only when its bit
  // is set in the stored flag word in records.flagWord.
  const uint16_t written = records.flagWord.flags;
  if ((written & kFlagTone) && !writeTone()) return false;
  if ((written & kFlagGradation) && !writeGradientColors(false)) return false;
  return true;
}

bool CEventMngr::writeStrokeGroup(const SRecordedStroke& s) {
  SPressureRecord pressure{};
  // Bits: 0x01 pressure to size, 0x02 pressure to opacity, 0x04 edge; size with edge gives 0x05.
  pressure.flags = static_cast<uint16_t>((s.pressureToSize ? 0x01 : 0) | (s.pressureToOpacity ? 0x02 : 0) |
                                         (s.edge ? 0x04 : 0));
  if (!Put(*this, kStPressure, records.pressure, pressure)) return false;

  SPenColorRecord color{};
  LowBytes(s.color, color.rgb);
  color.penType = s.penType;
  color.opacity = s.opacity;
  if (!Put(*this, kStPenColor, records.penColor, color)) return false;

  SPenSizeRecord size{};
  size.width = s.width;
  size.minimumSize = s.minimumSize;
  if (!Put(*this, kStPenSize, records.penSize, size)) return false;

  SPenDynamicsRecord dynamics{};
  dynamics.effect = s.effect;
  dynamics.env = s.env;
  dynamics.speed = s.speed;
  dynamics.gamma = s.gamma;
  dynamics.spacing = s.spacing;
  dynamics.mapSelector = s.mapSelector;
  // Needs no document or pen source, so it only fails when a write fails.
  return Put(*this, kStPenDynamics, records.penDynamics, dynamics);
}

// The renderer and the document are both checked before any record is written, so a missing source
// writes nothing from this group.
bool CEventMngr::writePenGroup(const SRecordedStroke& s) {
  if (!pen_) return missingSource("pen renderer");
  if (!document_) return missingSource("document");
  SRecordedPen p;
  pen_->recordedPen(p);

  SNibFalloffRecord falloff{};
  falloff.kind = p.falloffKind;
  falloff.value1 = p.falloffValue1;
  falloff.value2 = p.falloffValue2;
  if (!Put(*this, kStNibFalloff, records.nibFalloff, falloff)) return false;

  SNibColorsRecord colors{};
  colors.color1 = p.color1;
  colors.color2 = p.color2;
  if (!Put(*this, kStNibColors, records.nibColors, colors)) return false;

  SRecordedNib nib;
  SNibShapeRecord shape{};
  shape.nib0 = p.nibValues[0];
  shape.nib3 = p.nibValues[3];
  shape.nib1 = p.nibValues[1];
  shape.nib2 = p.nibValues[2];
  // imageNib fills nib when the document has an image nib. Both the shape record's flag and the
  // pen-shape call below depend on that answer.
  const bool imageNib = document_->imageNib(nib);
  shape.imageNib = imageNib ? 1 : 0;
  if (!Put(*this, kStNibShape, records.nibShape, shape)) return false;

  SNibFlagsRecord nibFlags{};
  nibFlags.flags = p.nibFlags;
  if (!Put(*this, kStNibFlags, records.nibFlags, nibFlags)) return false;

  // The image nib is passed only when the document reported one; otherwise null is passed.
  if (!writePenShapeOf(imageNib ? &nib : nullptr)) return false;

  SPenParamsARecord a{};
  // The first three parameter bytes are copied as they are; byte 3 only says whether it is
  // nonzero.
  a.byte3Set = p.penParams[3] != 0 ? 1 : 0;
  std::memcpy(a.params, p.penParams, 3);
  if (!Put(*this, kStPenParamsA, records.penParamsA, a)) return false;

  SPenParamsBRecord b{};
  // The remaining twelve bytes become three 32-bit words: bytes 4–7, 8–11 and 12–15.
  for (int i = 0; i < 3; ++i) b.words[i] = LoadU32(p.penParams + 4 * (i + 1));
  if (!Put(*this, kStPenParamsB, records.penParamsB, b)) return false;

  SPaintSwitchesRecord switches{};
  // Bits: 0x01 gradation, 0x02 tone.
  switches.flags = static_cast<uint16_t>((s.useGradation ? 0x01 : 0) | (s.useTone ? 0x02 : 0));
  if (!Put(*this, kStPaintSwitches, records.paintSwitches, switches)) return false;

  // The stroke manager's integers, as their low 16 bits.
  const SRecordedStrokeParams& sp = p.strokeParams;
  SStrokeDynamicsRecord dyn{};
  dyn.flags = static_cast<uint16_t>((sp.pressureToSize ? 0x01 : 0) | (sp.pressureToOpacity ? 0x02 : 0));
  // A value above 65535 wraps; 70000 is recorded as 4464.
  dyn.opacity1000 = static_cast<uint16_t>(sp.opacity1000);
  dyn.gamma100 = static_cast<uint16_t>(sp.gamma100);
  dyn.spacing1000 = static_cast<uint16_t>(sp.spacing1000);
  dyn.value5 = static_cast<uint16_t>(sp.sizeThreshold1);
  dyn.value6 = static_cast<uint16_t>(sp.sizeThreshold2);
  return Put(*this, kStStrokeDynamics, records.strokeDynamics, dyn);
}

// Only kNone, kDocument and kAll are handled; any other value returns false without writing.
bool CEventMngr::writeGroup(RecordGroup group) {
  switch (group) {
    case RecordGroup::kNone: return true;
    case RecordGroup::kDocument: return writeDocState();
    case RecordGroup::kAll: return writeAllState();
  }
  return false;
}

bool CEventMngr::recordCommand(RecordGroup group, uint8_t cls, uint8_t code, const void* payload,
                               uint32_t payloadLen, const void* trailing, uint32_t trailingLen) {
  // While not recording, a command is accepted and nothing is written.
  if (state != kEventRecording) return true;
  if (!writeGroup(group)) return false;
  // The state group goes out before the step, so a player sees the state the command needs first.
  // If either write fails, afterCommand is not called.
  if (!appendStep(cls, code, payload, payloadLen, trailing, trailingLen)) return false;
  afterCommand(cls, code);
  return true;
}

void CEventMngr::afterCommand(uint8_t cls, uint8_t code) {
  // Commands that change the layer or mask structure: the next step names the active layer
  // and mask again.
  bool structure = false;
  switch (cls) {
    case kPcLayer:
      // Layer codes 0, 1, 3–5, 10, 11 and 18 count; code 2, for example, leaves the remembered
      // active layer in place.
      structure = code <= 1 || (code >= 3 && code <= 5) || code == 10 || code == 11 || code == 18;
      break;
    case kPcMask:
      structure = code == 0 || code == 2 || code == 4 || code == 5 || code == 7 || code == 9 || code == 11 ||
                  code == 22 || code == 24;
      break;
    case kPcPaper: structure = code >= 24 && code <= 26; break;
    case kPcImage:
    // Every image and channel command counts, whatever its code.
    case kPcChannel: structure = true; break;
    default: break;
  }
  // Forgetting the active layer makes the next state group write the layer and mask again.
  if (structure) forgetActiveLayer();
}

}  // namespace tf
