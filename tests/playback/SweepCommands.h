// The wider command set of the undo and redo sweep: every command the recorder can write, made
// from a seed. The kept paintings (SceneSteps, RecordPainting) do not use it, so their bytes stay
// as they were; only the sweeps that ask for it draw from these makers.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "document/Clipboard.h"
#include "document/ColorMask.h"
#include "filters/FilterCommands.h"
#include "filters/OlderFilterRunners.h"
#include "paint/GradientSet.h"
#include "paint/Text.h"
#include "platform/AddressSpace.h"
#include "platform/Font.h"
#include "paint/Gradient.h"
#include "paper/PaperTestSupport.h"
#include "playback/PlaybackTestSupport.h"

namespace tf::test {

// The face the text makers draw with (scripts/deps.sh installs it); without it they draw nothing.
inline constexpr const char* kSweepFace = "DejaVu Sans";
// Opens the face by name and accepts it only when the returned family is exactly kSweepFace. A
// substitute face with another family counts as missing, so a test can skip instead of comparing
// text drawn with a different font.
inline bool HaveSweepFace() {
  SFontRequest r;
  r.face = kSweepFace;
  const auto face = CFontFace::Open(r);
  return face != nullptr && face->Family() == kSweepFace;
}

// The clipboard the paste command reads: one picture for the whole sweep.
inline ScriptedClipboardHost& SweepClipboard() {
  // A function-local static set up once by a lambda that is called immediately. Every call returns
  // the same host, so each paste in a sweep, and in later tests of the same process, reads the
  // same 23x17 picture.
  static ScriptedClipboardHost host = [] {
    ScriptedClipboardHost h;
    // Each pixel has the high bit set and a low value that grows with x and y. For example, pixel
    // (2, 1) is 0x80000000 | 318, so no two rows are alike.
    h.PutImage(23, 17, [](int32_t x, int32_t y) { return 0x80000000u | static_cast<uint32_t>(x * 9 + y * 300); });
    h.hasAttributes = true;
    h.attributes.flags = kClipLayerVisible;
    h.attributes.opacity = 180;
    h.name = "pasted";
    return h;
  }();
  return host;
}

// A shape stroke is drawn as the shape tools draw it: points as given, no interpolation, no
// pressure to size or opacity; ShapeStrokeScope sets that up and puts the settings back.
struct ShapeStrokeScope {
  // Does nothing when on is false, so callers can always construct it from a switch bit. When on,
  // it sets the TStroke and, if the paper has a stroke manager, that manager too. The manager's
  // parameters are read first, so only ifSize and ifTransparency change.
  ShapeStrokeScope(RecordingDocument& d, bool on) : d_(d), on_(on) {
    if (!on_) return;
    TStroke& s = d_.stroke;
    s.SetIfSize(false);
    s.SetIfTransparency(false);
    s.SetProgramDriven(true);
    s.SetShapeStroke(true);
    s.SetRawPoints(true);
    if (CStrokeMngr* manager = d_.Paper().StrokeMngr()) {
      SStrokeParam params{};
      manager->GetStrokeParams(params);
      params.ifSize = 0;
      params.ifTransparency = 0;
      manager->SetStrokeParams(params);
      // Interpolation is off while the scope lasts, so the manager draws the points exactly as
      // given.
      manager->SetInterpolateMode(0);
    }
  }
  // Puts back only the program-driven, shape and raw-points flags and the manager's interpolation.
  // The size and opacity switches it cleared are set back by the callers themselves after the
  // stroke.
  ~ShapeStrokeScope() {
    if (!on_) return;
    TStroke& s = d_.stroke;
    s.SetProgramDriven(false);
    s.SetShapeStroke(false);
    s.SetRawPoints(false);
    if (CStrokeMngr* manager = d_.Paper().StrokeMngr()) manager->SetInterpolateMode(1);
  }
  // A reference: the scope must end before the document it was given.
  RecordingDocument& d_;
  bool on_;
};

// A stroke of the first engine, recorded: the pen type, its switches and count points; the
// paper goes back to the newest engine afterwards.
inline bool RecordOlderStroke(RecordingDocument& d, SceneRng& rng, uint8_t penType, uint32_t switches,
                              int32_t count) {
  TPaper& paper = d.Paper();
  // Selects engine 1 before any setting is touched. If the engine cannot be selected, it returns
  // false at once and draws nothing from rng.
  if (!paper.SelectStrokeEngine(1)) return false;
  TStroke& s = d.stroke;
  s.SetPenType(penType);
  // The settings are drawn from rng in a fixed order, so one seed always gives the same stroke.
  // Adding or reordering a draw here changes this stroke and every later value the sweep draws.
  s.SetColor(rng.Next() & 0xFFFFFFu);
  s.SetBackColor(rng.Next() & 0xFFFFFFu);
  s.SetOpacity(0.3f + 0.7f * rng.Unit());
  s.SetWidth(static_cast<float>(rng.Range(1, 14)));
  s.SetMin(rng.Unit());
  s.SetEffect(rng.Unit());
  s.SetEnv(rng.Unit());
  s.SetSpeed(rng.Unit());
  s.SetGamma(0.5f + rng.Unit());
  s.SetSpacing(0.05f + 0.5f * rng.Unit());
  // The switch bits are 0x01 pressure to size, 0x02 pressure to opacity, 0x04 edge, 0x08
  // gradation, 0x10 keep alpha and 0x20 shape stroke. For example, 0x0A turns on pressure to
  // opacity and the gradation only.
  s.SetIfSize((switches & 0x01) != 0);
  s.SetIfTransparency((switches & 0x02) != 0);
  s.SetIfEdge((switches & 0x04) != 0);
  s.SetUseGradation((switches & 0x08) != 0, false);
  s.SetKeepAlpha((switches & 0x10) != 0, false);
  s.SetLayerIndex(paper.GetActiveLayerIndex());
  // The scope lives until the function returns. The shape settings therefore stay in force through
  // EndStroke and are put back only after the engine switch below.
  const ShapeStrokeScope shape(d, (switches & 0x20) != 0);
  // The start may lie a few pixels outside the canvas on any side, so some strokes enter from off
  // the canvas.
  float x = static_cast<float>(rng.Range(-4, paper.canvasWidth + 3));
  float y = static_cast<float>(rng.Range(-4, paper.canvasHeight + 3));
  // If BeginStroke fails, no points and no end are sent and ok stays false. The settings below are
  // still reset.
  bool ok = paper.BeginStroke(d.Flow(), s, true, x, y, rng.Unit());
  if (ok) {
    for (int32_t i = 1; i < count; ++i) {
      // Each point moves up to 7 pixels either way, in steps of a hundredth. A draw of -350 moves
      // the point 3.5 pixels.
      x += static_cast<float>(rng.Range(-700, 700)) / 100.0f;
      y += static_cast<float>(rng.Range(-700, 700)) / 100.0f;
      paper.StrokeTo(d.Flow(), s, true, 0, x, y, rng.Unit());
    }
    SRectWH rect{};
    // The result is EndStroke's; the StrokeTo results are not looked at.
    ok = paper.EndStroke(d.Flow(), s, true, rect, 0);
  }
  // The newest engine's settings come back for the strokes after it.
  s.SetIfSize(false);
  s.SetIfTransparency(false);
  s.SetIfEdge(false);
  s.SetUseGradation(false, false);
  s.SetKeepAlpha(false, false);
  // The engine goes back to 2 even when the stroke failed. This call's own result is ignored.
  paper.SelectStrokeEngine(2);
  return ok;
}

// A stroke of the newest engine with the render type and every switch of the bits on: pressure to
// size (0x01) and opacity (0x02), the gradation (0x08), keep alpha (0x10), a shape stroke (0x20).
inline bool RecordNewerStroke(RecordingDocument& d, SceneRng& rng, uint8_t renderType, uint32_t switches,
                              int32_t count) {
  TPaper& paper = d.Paper();
  // The pen parameters come from rng. The channel and both options are one bit each; effect, env
  // and speed are drawn from 0 to 255.
  SPenParam p{};
  p.type = renderType;
  p.channel = static_cast<uint8_t>(rng.Next() & 1);
  p.option1 = static_cast<uint8_t>(rng.Next() & 1);
  p.option2 = static_cast<uint8_t>(rng.Next() & 1);
  p.effect = static_cast<uint16_t>(rng.Range(0, 255));
  p.env = static_cast<uint16_t>(rng.Range(0, 255));
  p.speed = static_cast<uint16_t>(rng.Range(0, 255));
  d.renderer.SetPenParams(p, 7);
  // The nib size is drawn from 2 to 16, and its minimum ratio from rng.Unit().
  SNibShape nib{};
  nib.Init(static_cast<float>(rng.Range(2, 16)));
  nib.SetMinRatio(rng.Unit());
  d.renderer.SetNibShape(nib);
  SGradeMap grade{};
  grade.Init();
  // The grade map is initialised first and then given a kind drawn from 0 to 3.
  grade.kind = static_cast<uint8_t>(rng.Range(0, 3));
  d.renderer.SetGradeMap(grade);
  TStroke& s = d.stroke;
  s.SetColor(rng.Next() & 0xFFFFFFu);
  s.SetBackColor(rng.Next() & 0xFFFFFFu);
  s.SetOpacity(0.3f + 0.7f * rng.Unit());
  s.SetIfSize((switches & 0x01) != 0);
  s.SetIfTransparency((switches & 0x02) != 0);
  s.SetUseGradation((switches & 0x08) != 0, false);
  s.SetKeepAlpha((switches & 0x10) != 0, false);
  // The first two values repeat switch bits 0x01 and 0x02, so the manager's size and opacity
  // switches agree with the TStroke's. A braced initialiser evaluates its elements left to right,
  // so the four ranged draws happen in the order written.
  SStrokeParam params{static_cast<uint8_t>(switches & 0x01), static_cast<uint8_t>((switches >> 1) & 1),
                      {0, 0},
                      rng.Range(200, 1000),
                      rng.Range(50, 200),
                      rng.Range(40, 300),
                      rng.Range(0, 3),
                      rng.Range(0, 3)};
  paper.StrokeMngr()->SetStrokeParams(params);
  bool ok = false;
  {
    const ShapeStrokeScope shape(d, (switches & 0x20) != 0);
    // RecordStroke's count is taken as success only when it is above 0.
    ok = RecordStroke(d, rng, count) > 0;
  }
  s.SetIfSize(false);
  s.SetIfTransparency(false);
  s.SetUseGradation(false, false);
  s.SetKeepAlpha(false, false);
  return ok;
}

// The keep-alpha value a filter whose packet does not carry it ran with: the layer's alpha
// protection, which is what its replay takes.
inline int32_t LayerKeepsAlpha(RecordingDocument& d, int32_t layer) {
  // Returns 1 only for a layer that exists and is alpha-protected. A missing layer, such as an
  // index past the end, gives 0.
  const CLayerData* data = d.Paper().GetLayer(layer);
  return data != nullptr && data->alphaProtect != 0 ? 1 : 0;
}

// The first-generation filters, run as a recording program of that time ran them.
struct OlderFilterMaker {
  // cls and id are passed on as the second and third values of the SceneStep that SweepExtraSteps
  // builds from this maker. run returns whether the filter ran.
  const char* name;
  uint8_t cls, id;
  bool (*run)(RecordingDocument& d, SceneRng& rng, int32_t layer);
};

inline const std::vector<OlderFilterMaker>& OlderFilterMakers() {
  // Built once, in a fixed order. The random "older filter" step picks by index into this vector,
  // so reordering it changes which filter a seed picks.
  static const std::vector<OlderFilterMaker> makers = {
      {"older blur", 32, 0,
       [](RecordingDocument& d, SceneRng&, int32_t layer) {
         return ReplayBlurV1(d.Paper(), d.Flow(), layer, true, LayerKeepsAlpha(d, layer));
       }},
      {"older blur more", 32, 1,
       [](RecordingDocument& d, SceneRng&, int32_t layer) {
         return ReplayBlurMoreV1(d.Paper(), d.Flow(), layer, true, LayerKeepsAlpha(d, layer));
       }},
      {"older motion blur", 33, 2,
       [](RecordingDocument& d, SceneRng& rng, int32_t layer) {
         // A new BackupRef for each run; nothing carries over from one run to the next.
         BackupRef backup;
         // The distance is drawn before the angle, and both are drawn before the call.
         const int32_t distance = rng.Range(1, 12);
         const float angle = static_cast<float>(rng.Range(-180, 180));
         return ReplayMotionBlurV1(d.Paper(), d.Flow(), layer, backup, true, distance, angle,
                                   LayerKeepsAlpha(d, layer));
       }},
      {"older zoom blur", 34, 3,
       [](RecordingDocument& d, SceneRng& rng, int32_t layer) {
         BackupRef backup;
         const int32_t amount = rng.Range(1, 60);
         // The zoom centre can be anywhere from 0 to the canvas size in each direction. The last
         // argument is one random bit.
         const int32_t x = rng.Range(0, d.Paper().canvasWidth);
         const int32_t y = rng.Range(0, d.Paper().canvasHeight);
         return ReplayZoomBlurV1(d.Paper(), d.Flow(), layer, backup, true, amount, x, y,
                                 static_cast<int32_t>(rng.Next() & 1));
       }},
      {"older sharpen", 32, 8,
       [](RecordingDocument& d, SceneRng&, int32_t layer) {
         BackupRef backup;
         return ReplaySharpenV1(d.Paper(), d.Flow(), layer, backup, true);
       }},
      {"older sharpen more", 32, 9,
       [](RecordingDocument& d, SceneRng&, int32_t layer) {
         BackupRef backup;
         return ReplaySharpenMoreV1(d.Paper(), d.Flow(), layer, backup, true);
       }},
      {"older levels", 35, 16,
       [](RecordingDocument& d, SceneRng& rng, int32_t layer) {
         BackupRef backup;
         // The five levels values are drawn in a fixed order from ranges that overlap. For
         // example, low can come out above middle.
         const int32_t low = rng.Range(0, 100);
         const int32_t middle = rng.Range(50, 200);
         const int32_t high = rng.Range(150, 255);
         const int32_t outLow = rng.Range(0, 60);
         const int32_t outHigh = rng.Range(180, 255);
         return ReplayLevelsV1(d.Paper(), d.Flow(), layer, backup, true, low, middle, high, outLow, outHigh);
       }},
      {"older colour balance", 34, 24,
       [](RecordingDocument& d, SceneRng& rng, int32_t layer) {
         SFilterRecordedValues values;
         values.wordCount = 4;
         // The loop draws four values, and then words[0] is drawn again from 0 to 2. Each run
         // therefore takes five draws from rng, not four.
         for (int32_t k = 0; k < 4; ++k) values.words[k] = rng.Range(-60, 60);
         values.words[0] = rng.Range(0, 2);
         return ReplayColorBalanceV1(d.Paper(), d.Flow(), layer, values, true, LayerKeepsAlpha(d, layer));
       }},
      {"older contrast", 33, 18,
       [](RecordingDocument& d, SceneRng& rng, int32_t layer) {
         BackupRef backup;
         const int32_t contrast = rng.Range(-80, 80);
         const int32_t brightness = rng.Range(-80, 80);
         return ReplayBrightnessContrastV1(d.Paper(), d.Flow(), layer, backup, true, contrast, brightness);
       }},
      {"older hue", 34, 19,
       [](RecordingDocument& d, SceneRng& rng, int32_t layer) {
         BackupRef backup;
         const int32_t hue = rng.Range(-180, 180);
         const int32_t saturation = rng.Range(-100, 100);
         const int32_t lightness = rng.Range(-100, 100);
         return ReplayHueSaturationV1(d.Paper(), d.Flow(), layer, backup, true, hue, saturation, lightness);
       }},
      {"older grey", 32, 20,
       [](RecordingDocument& d, SceneRng&, int32_t layer) { return CmdGrayscale(d.Paper(), d.Flow(), layer); }},
      {"older posterize", 33, 21,
       [](RecordingDocument& d, SceneRng& rng, int32_t layer) {
         BackupRef backup;
         // The posterize level count is drawn from 2 to 12.
         return ReplayPosterizeV1(d.Paper(), d.Flow(), layer, backup, true, rng.Range(2, 12));
       }},
      {"older noise", 33, 22,
       [](RecordingDocument& d, SceneRng& rng, int32_t layer) {
         BackupRef backup;
         const int32_t monochrome = static_cast<int32_t>(rng.Next() & 1);
         return ReplayNoiseV1(d.Paper(), d.Flow(), layer, backup, true, monochrome, rng.Range(1, 100));
       }},
      {"older mosaic", 33, 23,
       [](RecordingDocument& d, SceneRng& rng, int32_t layer) {
         BackupRef backup;
         const int32_t cell = rng.Range(2, 12);
         // The mosaic cell is drawn from 2 to 12; the last argument is one random bit.
         return ReplayMosaicV1(d.Paper(), d.Flow(), layer, backup, true, cell, static_cast<int32_t>(rng.Next() & 1));
       }},
      {"older luminance to alpha", 33, 63,
       [](RecordingDocument& d, SceneRng&, int32_t layer) {
         // Takes no values and no keep-alpha argument, and draws nothing.
         return ReplayLuminanceToAlphaWithoutColour(d.Paper(), d.Flow(), layer, true);
       }},
      {"older wave", 33, 69,
       [](RecordingDocument& d, SceneRng& rng, int32_t layer) {
         SFilterRecordedValues values;
         values.wordCount = 2;
         values.words[0] = rng.Range(1, 30);
         values.words[1] = rng.Range(1, 30);
         // Both wave steps draw two words from 1 to 30 and differ only in the variant index, 0
         // here and 1 in the next step.
         return ReplayWaveVariant(0, d.Paper(), d.Flow(), layer, values, true, LayerKeepsAlpha(d, layer));
       }},
      {"older wave, second form", 33, 80,
       [](RecordingDocument& d, SceneRng& rng, int32_t layer) {
         SFilterRecordedValues values;
         values.wordCount = 2;
         values.words[0] = rng.Range(1, 30);
         values.words[1] = rng.Range(1, 30);
         return ReplayWaveVariant(1, d.Paper(), d.Flow(), layer, values, true, LayerKeepsAlpha(d, layer));
       }},
  };
  return makers;
}

// The host of the wider sweep: the test host with the tool window's two colours and a gradient
// set whose current entry the gradient map takes; installed for a test's lifetime (after its
// PaperTestScope, whose settings it takes over).
class SweepPaperHost : public TestPaperHost {
 public:
  // The paper asks the host for its gradient manager, and this host answers with its own member.
  // The gradient map therefore takes the entry set as current in SweepHostScope.
  CGradMngr* MainGradMngr() override { return &gradients; }
  CGradMngr gradients{true};
};

struct SweepHostScope {
  // Copies the settings of the host in force, adds the tool window's two colours, makes gradient
  // entry 0 current and installs itself, keeping the host it replaced. The destructor puts that
  // host back. Declaring it after PaperTestScope makes it end first.
  explicit SweepHostScope(const TestPaperHost& base) {
    host.settings = base.settings;
    host.hasToolColours = true;
    host.toolForeground = 0x203060u;
    host.toolBackground = 0xF0E0C0u;
    host.gradients.SetCurrent(0);
    previous = SetPaperHost(&host);
  }
  ~SweepHostScope() { SetPaperHost(previous); }
  // Copying is deleted so that the previous host is put back by one destructor only.
  SweepHostScope(const SweepHostScope&) = delete;
  SweepHostScope& operator=(const SweepHostScope&) = delete;
  SweepPaperHost host;
  PaperHost* previous = nullptr;
};

// The window's clipboard taking the cut (a headless window has none): put in place for the cut
// only.
class SweepClipboardWindow : public HeadlessDocumentWindow {
 public:
  // Claims the copy succeeded without copying anything, so CutSelection goes on to remove the
  // selection in a headless run.
  bool CopySelectionToClipboard(int32_t, int32_t) override { return true; }
};

// The settings the seed fills read (tolerance, layer or composed picture), set as a user would
// between fills.
inline void SweepFillSettings(SceneRng& rng, bool wand) {
  // When the installed host is not a TestPaperHost, it returns before any draw. The rng sequence
  // then differs from a run with a test host.
  auto* host = dynamic_cast<TestPaperHost*>(&GetPaperHost());
  if (host == nullptr) return;
  const bool target = (rng.Next() & 1) != 0;
  // When a draw from 0 to 3 gives 0, the limit is drawn from 0 to 500; otherwise it is drawn from
  // 0 to 60. Two draws are made either way.
  const int32_t limit = rng.Range(0, 3) == 0 ? rng.Range(0, 500) : rng.Range(0, 60);
  if (wand) {
    host->settings.wandTarget = target;
    host->settings.wandLimit = limit;
  } else {
    host->settings.fillTarget = target;
    host->settings.fillLimit = limit;
  }
}

// The end of the folder whose row is index: the first layer after it that lies no deeper than it.
inline int32_t FolderEnd(TPaper& paper, int32_t index) {
  // Scans down from index + 1 while layers are deeper. For example, with depths 0, 1, 1, 0 and
  // index 0, the result is 3. A layer with nothing deeper after it gives index + 1.
  const int32_t depth = paper.GetLayer(index)->GroupDepth();
  int32_t end = index + 1;
  while (end < paper.GetLayerCount() && paper.GetLayer(end)->GroupDepth() > depth) ++end;
  return end;
}

// Makes the layer at index a folder row (the layer above it put into its folder when it has none);
// false when it cannot.
inline bool MakeFolderAt(RecordingDocument& d, int32_t index) {
  TPaper& paper = d.Paper();
  // Layers enough for a folder and one more beside it.
  while (paper.GetLayerCount() < index + 3)
    if (!paper.AddLayer(d.Flow(), paper.GetLayerCount(), true, true, 230, 3, paper.canvasHeight, paper.canvasWidth))
      return false;
  // The index is checked only after the adding, so a negative index can still add layers before
  // returning false.
  if (index < 0) return false;
  // The layer is already a folder row when the layers after it run deeper; nothing is changed
  // then.
  if (FolderEnd(paper, index) > index + 1) return true;
  // Moves the layer just after the row one level deeper, then checks that this really made a
  // folder.
  return paper.ChangeGroupDepth(d.Flow(), index + 1, true, true) && FolderEnd(paper, index) > index + 1;
}

// A layer whose store reaches past the canvas moves a step inside it, growing nothing (with the
// selection, or plainly); a store no larger than the canvas is scaled past it first.
inline bool MoveWithinStore(RecordingDocument& d, int32_t index, bool inMask) {
  TPaper& p = d.Paper();
  int32_t dx = 0, dy = 0;
  // Sets dx to +1 when offsetX is positive, to -1 when the store reaches past the right edge, and
  // to 0 otherwise; dy works the same way. For example, with a canvas 100 wide, a store 110 wide
  // and offsetX 0, 110 - 0 > 100 gives dx = -1.
  auto step = [&] {
    const CLayerData& layer = *p.GetLayer(index);
    dx = layer.offsetX > 0 ? 1 : layer.StoreWidth() - layer.offsetX > p.canvasWidth ? -1 : 0;
    dy = layer.offsetY > 0 ? 1 : layer.StoreHeight() - layer.offsetY > p.canvasHeight ? -1 : 0;
  };
  step();
  if (dx == 0 && dy == 0) {
    // A store that does not reach past the canvas is scaled to 9 columns and 7 rows beyond it. The
    // step is then measured again, and false is returned if it is still zero.
    if (!p.ScaleLayer(d.Flow(), index, true, p.canvasWidth + 9, p.canvasHeight + 7)) return false;
    step();
    if (dx == 0 && dy == 0) return false;
  }
  // The two calls take the step differently: OffsetLayerInMask takes a point of (dx, dy), while
  // OffsetLayer takes dy before dx.
  if (inMask) return p.OffsetLayerInMask(d.Flow(), index, true, TPoint{dx, dy}, -1);
  return p.OffsetLayer(d.Flow(), index, true, dy, dx);
}

// The makers the kept paintings do not have. everyFilterApart: one step for each filter (the
// coverage sweep walks them all); otherwise one step picks a filter at random.
inline std::vector<SceneStep> SweepExtraSteps(bool everyFilterApart) {
  // These helpers are captured by copy into the steps below, so the steps stay usable after this
  // function returns.
  auto active = [](RecordingDocument& d) { return d.Paper().GetActiveLayerIndex(); };
  auto layerIndex = [](RecordingDocument& d, SceneRng& rng) {
    // Draws any existing layer index; the upper bound is the last index.
    return rng.Range(0, d.Paper().GetLayerCount() - 1);
  };
  // Points can lie up to 8 pixels outside the canvas on each side, so commands also get arguments
  // past the edges.
  auto point = [](RecordingDocument& d, SceneRng& rng) {
    return TPoint{rng.Range(-8, d.Paper().canvasWidth + 8), rng.Range(-8, d.Paper().canvasHeight + 8)};
  };
  auto mode = [](SceneRng& rng) { return rng.Range(kMaskReplace, kMaskIntersect); };
  std::vector<SceneStep> steps = {
      // Strokes of both engines: every pen type, every switch on.
      {"older stroke", kPcStrokeStart2, 0,
       [](RecordingDocument& d, SceneRng& rng) {
         const auto type = static_cast<uint8_t>(rng.Range(0, kPenTypeCount - 1));
         // The mask 0x1F leaves out the shape-stroke bit 0x20; only the "every switch" steps turn
         // it on.
         const uint32_t switches = rng.Next() & 0x1Fu;
         return RecordOlderStroke(d, rng, type, switches, rng.Range(2, 40));
       }},
      {"older stroke, every switch", kPcStrokeStart2i, 0,
       [](RecordingDocument& d, SceneRng& rng) {
         const auto type = static_cast<uint8_t>(rng.Range(0, kPenTypeCount - 1));
         return RecordOlderStroke(d, rng, type, 0x3Fu, rng.Range(2, 40));
       }},
      {"stroke, every switch", kPcStrokeStart4i, 0,
       [](RecordingDocument& d, SceneRng& rng) {
         const auto type = static_cast<uint8_t>(rng.Range(kRenderPaint, kRenderBurnDodge));
         // Half the time every switch is on; otherwise a random set without the shape bit. One or
         // two bit draws are taken before the stroke's own draws.
         const uint32_t switches = (rng.Next() & 1) != 0 ? 0x3Fu : (rng.Next() & 0x1Fu);
         return RecordNewerStroke(d, rng, type, switches, rng.Range(2, 40));
       }},
      // Strokes that paint nothing: a click far off the canvas, a first-engine click.
      {"empty stroke", kPcStrokeStart4, 0,
       [](RecordingDocument& d, SceneRng& rng) {
         TPaper& paper = d.Paper();
         // The click lies at least 500 pixels right of the canvas and 500 above it. It is begun
         // and ended with no points in between.
         const float x = static_cast<float>(paper.canvasWidth + 500 + rng.Range(0, 9));
         if (!paper.BeginStrokeMngr(d.Flow(), d.stroke, true, x, -500.0f, rng.Unit())) return false;
         SRectWH rect{};
         return paper.EndStrokeMngr(d.Flow(), d.stroke, true, rect, 0);
       }},
      {"older click", kPcStrokeStart2, 0,
       [](RecordingDocument& d, SceneRng& rng) {
         // With a count of 1, RecordOlderStroke's point loop never runs, so the stroke is a begin
         // and an end only.
         return RecordOlderStroke(d, rng, static_cast<uint8_t>(rng.Range(0, kPenTypeCount - 1)), 0, 1);
       }},
      // An undo and a redo asked for while a stroke is open (a key pressed mid-stroke).
      {"undo during a stroke", kPcStrokeStart4, 0,
       [](RecordingDocument& d, SceneRng& rng) {
         TPaper& paper = d.Paper();
         float x = static_cast<float>(rng.Range(0, paper.canvasWidth - 1));
         float y = static_cast<float>(rng.Range(0, paper.canvasHeight - 1));
         if (!paper.BeginStrokeMngr(d.Flow(), d.stroke, true, x, y, rng.Unit())) return false;
         const int32_t count = rng.Range(2, 30);
         for (int32_t i = 1; i < count; ++i) {
           x += static_cast<float>(rng.Range(-600, 600)) / 100.0f;
           y += static_cast<float>(rng.Range(-600, 600)) / 100.0f;
           paper.StrokeToMngr(d.Flow(), d.stroke, true, 0, x, y, rng.Unit());
           // At the middle point an undo or a redo, chosen by one bit, is asked for while the
           // stroke is open. Its result is ignored, and the stroke goes on and is ended. With
           // count 2, this happens at the single point, i == 1.
           if (i == count / 2) {
             SRectWH rect{};
             if ((rng.Next() & 1) != 0)
               paper.Undo(d.Flow(), paper.GetActiveLayerIndex(), rect);
             else
               paper.Redo(d.Flow(), paper.GetActiveLayerIndex(), rect);
           }
         }
         SRectWH rect{};
         return paper.EndStrokeMngr(d.Flow(), d.stroke, true, rect, 0);
       }},
      // Commands refused for their arguments: nothing recorded, nothing pushed.
      {"refused command", kPcLayer, 4,
       [=](RecordingDocument& d, SceneRng& rng) {
         TPaper& p = d.Paper();
         // Each case passes an index or count that lies past what the document holds: a place 3
         // past the end, a layer past the end, a folder of 0, or a mask 5 past the count. The
         // paper call's result is the step's result.
         switch (rng.Next() % 4) {
           case 0: return p.MoveLayer(d.Flow(), 0, true, p.GetLayerCount() + 3);
           case 1: return p.DeleteLayer(d.Flow(), p.GetLayerCount() + 1, true);
           case 2: return p.MergeGroup(d.Flow(), active(d), true, 0);
           default: return p.SetActiveMask(d.Flow(), active(d), true, p.GetMaskCount() + 5);
         }
       }},
      // Text, drawn and as a selection.
      {"text", kPcChannel, 16,
       [](RecordingDocument& d, SceneRng& rng) {
         STextJob job;
         job.font.face = kSweepFace;
         job.font.pointSize = rng.Range(6, 24);
         job.font.bold = (rng.Next() & 1) != 0;
         // One of the two texts holds a CR LF pair, so the text runs over two lines.
         job.text = (rng.Next() & 1) != 0 ? "Tf\r\nab" : "wave";
         job.x = rng.Range(-10, d.Paper().canvasWidth);
         job.y = rng.Range(0, d.Paper().canvasHeight + 10);
         d.stroke.SetColor(rng.Next() & 0xFFFFFFu);
         // The fourth argument chooses a drawn text (false) or a selection (true), as in the next
         // step. A positive return counts as done.
         return d.Paper().CommitText(d.Flow(), d.stroke, job, false, true) > 0;
       }},
      {"text selection", kPcChannel, 17,
       [](RecordingDocument& d, SceneRng& rng) {
         STextJob job;
         job.font.face = kSweepFace;
         job.font.pointSize = rng.Range(8, 30);
         job.text = "Sel";
         job.x = rng.Range(-10, d.Paper().canvasWidth);
         job.y = rng.Range(0, d.Paper().canvasHeight + 10);
         return d.Paper().CommitText(d.Flow(), d.stroke, job, true, true) > 0;
       }},
      // The wand and the seed fills, in every mode and both forms.
      {"magic wand, every mode", kPcChannel, 3,
       [=](RecordingDocument& d, SceneRng& rng) {
         // The fill settings are drawn before the anti-alias bit, the mode and the point. That
         // order fixes which values a seed gives.
         SweepFillSettings(rng, true);
         const bool antiAlias = (rng.Next() & 1) != 0;
         const int32_t how = mode(rng);
         return d.Paper().MagicWand(d.Flow(), active(d), true, antiAlias, how, point(d, rng));
       }},
      {"bucket eraser", kPcChannel, 2,
       [=](RecordingDocument& d, SceneRng& rng) {
         SweepFillSettings(rng, false);
         const bool antiAlias = (rng.Next() & 1) != 0;
         // The fourth argument, true here, is the eraser choice; the "bucket fill, every mode"
         // step passes false.
         return d.Paper().BucketFill(d.Flow(), active(d), true, true, antiAlias, point(d, rng));
       }},
      {"colour range", kPcChannel, 32,
       [=](RecordingDocument& d, SceneRng& rng) {
         SColorRangeSettings s;
         SColorEntry entries[3];
         // From one to three entries, which fits the three-element array. Each colour is either
         // random or, half the time when the layer has a store, a pixel read from a random place
         // in that store.
         s.count = rng.Range(1, 3);
         s.source = static_cast<int32_t>(rng.Next() & 1);
         const CLayerData* layer = d.Paper().GetLayer(active(d));
         for (int32_t k = 0; k < s.count; ++k) {
           uint32_t colour = rng.Next();
           if (layer != nullptr && layer->Store() != nullptr && (rng.Next() & 1) != 0)
             colour = layer->Store()->GetPixel(rng.Range(0, layer->StoreWidth() - 1),
                                               rng.Range(0, layer->StoreHeight() - 1));
           entries[k].colour = colour;
           // The first entry always adds; each later one adds on a one-bit draw.
           entries[k].add = static_cast<uint8_t>(k == 0 || (rng.Next() & 1) != 0);
           entries[k].range = static_cast<uint8_t>(rng.Range(0, 120));
         }
         return d.Paper().ColorRangeSelect(active(d), true, s, entries, -1);
       }},
      // Selections and masks the kept paintings do not make.
      {"bucket fill, every mode", kPcChannel, 0,
       [=](RecordingDocument& d, SceneRng& rng) {
         SweepFillSettings(rng, false);
         const bool antiAlias = (rng.Next() & 1) != 0;
         return d.Paper().BucketFill(d.Flow(), active(d), true, false, antiAlias, point(d, rng));
       }},
      {"bucket fill past the layer's store", kPcChannel, 2,
       [=](RecordingDocument& d, SceneRng& rng) {
         // The composed picture reaches past the active layer's store where another layer's
         // store is larger: the fill grows the layer.
         TPaper& p = d.Paper();
         SweepFillSettings(rng, false);
         // The target is forced on after SweepFillSettings has drawn it, so the number of draws is
         // unchanged.
         if (auto* host = dynamic_cast<TestPaperHost*>(&GetPaperHost())) host->settings.fillTarget = true;
         // Makes sure a second layer exists. The other layer is 1 when the active one is 0, and 0
         // otherwise.
         if (p.GetLayerCount() < 2 && !p.AddLayer(d.Flow(), p.GetLayerCount(), true, true, 255, 3, p.canvasHeight,
                                                   p.canvasWidth))
           return false;
         const int32_t at = active(d);
         const int32_t other = at == 0 ? 1 : 0;
         const CLayerData& mine = *p.GetLayer(at);
         const CLayerData& theirs = *p.GetLayer(other);
         // When the other store is no larger in either direction, it is scaled 4 to 20 pixels past
         // the active store in each direction. For example, with both at 100x80, the other becomes
         // between 104x84 and 120x100.
         if (theirs.StoreWidth() <= mine.StoreWidth() && theirs.StoreHeight() <= mine.StoreHeight() &&
             !p.ScaleLayer(d.Flow(), other, true, mine.StoreWidth() + rng.Range(4, 20),
                           mine.StoreHeight() + rng.Range(4, 20)))
           return false;
         const bool eraser = (rng.Next() & 1) != 0;
         const bool antiAlias = (rng.Next() & 1) != 0;
         return p.BucketFill(d.Flow(), active(d), true, eraser, antiAlias, point(d, rng));
       }},
      {"cut selection", kPcLayer, 9,
       [=](RecordingDocument& d, SceneRng&) {
         // The local window is the draw window only for the cut, and d.window is put back before
         // the local one is destroyed.
         SweepClipboardWindow clipboard;
         d.Paper().SetDrawWindow(&clipboard);
         const bool ok = d.Paper().CutSelection(d.Flow(), active(d), true, -1);
         d.Paper().SetDrawWindow(&d.window);
         return ok;
       }},
      {"selection shown", kPcMask, 13,
       [=](RecordingDocument& d, SceneRng&) {
         // Flips the current state: true is passed when selectionVisible is 0. A nonzero return
         // counts as done.
         return d.Paper().SetSelectionVisible(d.Flow(), active(d), true, d.Paper().selectionVisible == 0) != 0;
       }},
      {"selection in force", kPcMask, 14,
       [=](RecordingDocument& d, SceneRng&) {
         return d.Paper().SetSelectionEnabled(d.Flow(), active(d), true, d.Paper().selectionEnabled == 0) != 0;
       }},
      {"merge down, any", kPcLayer, 5,
       [=](RecordingDocument& d, SceneRng& rng) {
         const int32_t index = layerIndex(d, rng);
         // CanMergeDown is checked first, so MergeDown is called only where merging is possible.
         return d.Paper().CanMergeDown(index) && d.Paper().MergeDown(d.Flow(), index, true);
       }},
      {"merge visible, any", kPcPaper, 10,
       [](RecordingDocument& d, SceneRng& rng) {
         const bool composite = (rng.Next() & 1) != 0;
         // A single layer gives false without calling the merge. The composite bit also chooses
         // the last argument.
         return d.Paper().GetLayerCount() > 1 &&
                d.Paper().MergeVisibleLayers(d.Flow(), composite, true, composite ? 0x30003u : 1u);
       }},
      {"clear selection", kPcFill, 5,
       [=](RecordingDocument& d, SceneRng& rng) {
         return d.Paper().ClearSelection(d.Flow(), active(d), rng.Next() & 0xFFFFFFu, true);
       }},
      {"select ellipse, older", kPcMask, 19,
       [=](RecordingDocument& d, SceneRng& rng) {
         const int32_t how = mode(rng);
         const TPoint a = point(d, rng);
         const TPoint b = point(d, rng);
         return d.Paper().SelectEllipse(d.Flow(), active(d), true, how, a, b, false);
       }},
      {"fill ellipse, older", kPcFill, 3,
       [=](RecordingDocument& d, SceneRng& rng) {
         const TPoint b = point(d, rng);
         return d.Paper().FillEllipse(d.Flow(), active(d), true, point(d, rng),
                                      SPointF{static_cast<float>(b.x), static_cast<float>(b.y)}, false);
       }},
      {"flip selection left-right", kPcLayer, 48,
       [=](RecordingDocument& d, SceneRng&) { return d.Paper().FlipSelectionHorizontal(d.Flow(), active(d), true); }},
      {"flip selection top-bottom", kPcLayer, 48,
       [=](RecordingDocument& d, SceneRng&) { return d.Paper().FlipSelectionVertical(d.Flow(), active(d), true); }},
      {"invert selected colours", kPcLayer, 48,
       [=](RecordingDocument& d, SceneRng&) { return d.Paper().InvertSelectionColors(d.Flow(), active(d), true); }},
      {"turn selection 180", kPcLayer, 48,
       [=](RecordingDocument& d, SceneRng&) { return d.Paper().RotateSelection180(d.Flow(), active(d), true); }},
      {"rename mask", kPcMask, 12,
       [=](RecordingDocument& d, SceneRng& rng) {
         const int32_t n = d.Paper().GetMaskCount();
         // The name is "mask" followed by 0 to 49. With no masks, max(0, n - 1) makes the index 0.
         return d.Paper().RenameMask(d.Flow(), active(d), true, "mask " + std::to_string(rng.Next() % 50),
                                     rng.Range(0, std::max(0, n - 1)));
       }},
      {"move mask", kPcMask, 7,
       [=](RecordingDocument& d, SceneRng& rng) {
         const int32_t n = d.Paper().GetMaskCount();
         // With fewer than two masks, it returns before drawing from or to.
         if (n < 2) return false;
         const int32_t from = rng.Range(0, n - 1);
         const int32_t to = rng.Range(0, n - 1);
         return d.Paper().MoveMask(d.Flow(), active(d), true, from, to);
       }},
      {"trim mask", kPcMask, 6,
       [=](RecordingDocument& d, SceneRng&) { return d.Paper().TrimOutMask(d.Flow(), active(d), true, -1); }},
      {"grow selection in store", kPcMask, 10,
       [=](RecordingDocument& d, SceneRng& rng) {
         return d.Paper().GrowSelectionOnePixelInStore(d.Flow(), active(d), true, (rng.Next() & 1) != 0, -1);
       }},
      // Layers: moves of every form, the paste, the clipboard.
      {"add layer above", kPcLayer, 0,
       [](RecordingDocument& d, SceneRng& rng) { return d.Paper().AddLayerAboveActive(d.Flow(), rng.Range(0, 3), true); }},
      {"move layer plainly", kPcLayer, 6,
       [=](RecordingDocument& d, SceneRng& rng) {
         const int32_t index = layerIndex(d, rng);
         const int32_t dy = rng.Range(-12, 12);
         const int32_t dx = rng.Range(-12, 12);
         return d.Paper().OffsetLayer(d.Flow(), index, true, dy, dx);
       }},
      {"move layer within its store", kPcLayer, 6,
       [=](RecordingDocument& d, SceneRng& rng) { return MoveWithinStore(d, layerIndex(d, rng), false); }},
      {"move layer in selection within its store", kPcLayer, 12,
       [=](RecordingDocument& d, SceneRng& rng) { return MoveWithinStore(d, layerIndex(d, rng), true); }},
      {"move layer in selection, grown", kPcLayer, 13,
       [=](RecordingDocument& d, SceneRng& rng) {
         TPaper& p = d.Paper();
         const TPoint delta{rng.Range(-12, 12), rng.Range(-12, 12)};
         // The overflow bits are worked out for the active layer and this delta, then passed with
         // the same delta to the grown move.
         const int32_t bits = p.GetOffsetOverflow(*p.GetLayer(active(d)), delta.x, delta.y);
         return p.OffsetLayerInMaskGrow(d.Flow(), active(d), true, delta, -1, bits);
       }},
      {"paste", kPcImage, 1,
       [](RecordingDocument& d, SceneRng&) {
         // The sweep's clipboard is installed only for the paste, and the previous host is put
         // back after it, whatever the result.
         ClipboardHost* previous = SetClipboardHost(&SweepClipboard());
         const bool ok = d.Paper().PasteClipboardAsLayer(d.Flow(), true);
         SetClipboardHost(previous);
         return ok;
       }},
      {"bind lower layer", kPcLayer, 10,
       [=](RecordingDocument& d, SceneRng& rng) {
         const int32_t index = layerIndex(d, rng);
         // Binding is tried only where a merge down is possible; one bit chooses the last
         // argument.
         return d.Paper().CanMergeDown(index) &&
                d.Paper().BindLowerLayer(d.Flow(), index, true, (rng.Next() & 1) != 0 ? 0x30003u : 0x10001u);
       }},
      {"image flip 12", kPcPaper, 32,
       [](RecordingDocument& d, SceneRng&) { return d.Paper().ApplyImageToAll(d.Flow(), 12, true); }},
      {"image flip 13", kPcPaper, 33,
       [](RecordingDocument& d, SceneRng&) { return d.Paper().ApplyImageToAll(d.Flow(), 13, true); }},
      {"image flip 14", kPcPaper, 34,
       [](RecordingDocument& d, SceneRng&) { return d.Paper().ApplyImageToAll(d.Flow(), 14, true); }},
      {"image flip 15", kPcPaper, 35,
       [](RecordingDocument& d, SceneRng&) { return d.Paper().ApplyImageToAll(d.Flow(), 15, true); }},
      {"visible flip 12", kPcPaper, 16,
       [](RecordingDocument& d, SceneRng&) { return d.Paper().ApplyImageToVisible(d.Flow(), 12, true); }},
      {"visible flip 13", kPcPaper, 17,
       [](RecordingDocument& d, SceneRng&) { return d.Paper().ApplyImageToVisible(d.Flow(), 13, true); }},
      {"visible flip 14", kPcPaper, 18,
       [](RecordingDocument& d, SceneRng&) { return d.Paper().ApplyImageToVisible(d.Flow(), 14, true); }},
      {"visible flip 15", kPcPaper, 19,
       [](RecordingDocument& d, SceneRng&) { return d.Paper().ApplyImageToVisible(d.Flow(), 15, true); }},
      {"turn canvas, either way", kPcPaper, 5,
       [](RecordingDocument& d, SceneRng& rng) {
         return d.Paper().RotateCanvas90(d.Flow(), (rng.Next() & 1) != 0, true);
       }},
      {"sampled resolution", kPcPaper, 3,
       [](RecordingDocument& d, SceneRng& rng) {
         TPaper& p = d.Paper();
         // Three draws in four return false before any other draw.
         if ((rng.Next() % 4) != 0) return false;
         // The width is scaled to 70 to 130 percent and clamped to 7..400. For example, 300 at 130
         // percent gives 390, and 400 at 120 percent gives 480, which is clamped to 400. The draws
         // come in the order width, flag, height.
         const int32_t width = std::clamp(p.canvasWidth * rng.Range(70, 130) / 100, 7, 400);
         const bool flag = (rng.Next() & 1) != 0;
         const int32_t height = std::clamp(p.canvasHeight * rng.Range(70, 130) / 100, 7, 400);
         return p.ChangeResolutionSampled(d.Flow(), width, true, flag, height);
       }},
      // Folders: blocks moved, merged, deleted, shown, moved on the canvas.
      {"out of folder", kPcLinkGroup, 1,
       [=](RecordingDocument& d, SceneRng& rng) {
         const int32_t index = layerIndex(d, rng);
         // Makes sure a folder row is at index, then moves the layer just inside it one level out.
         return MakeFolderAt(d, index) && d.Paper().ChangeGroupDepth(d.Flow(), index + 1, true, false);
       }},
      {"into folder, twice", kPcLinkGroup, 0,
       [=](RecordingDocument& d, SceneRng& rng) {
         const int32_t index = layerIndex(d, rng);
         // Moves the layer at index one level deeper, then the one above it, or layer 0 again when
         // index is 0. The second call is made only if the first succeeds.
         return d.Paper().ChangeGroupDepth(d.Flow(), index, true, true) &&
                d.Paper().ChangeGroupDepth(d.Flow(), std::max(0, index - 1), true, true);
       }},
      {"move folder", kPcLinkGroup, 11,
       [=](RecordingDocument& d, SceneRng& rng) {
         TPaper& p = d.Paper();
         const int32_t from = layerIndex(d, rng);
         if (!MakeFolderAt(d, from)) return false;
         // The block size is the folder's size as the paper counts it, taken after MakeFolderAt.
         const int32_t count = p.GetGroupSize(from);
         // A place the block may go to, looked for from a place drawn at random.
         const int32_t n = p.GetLayerCount() + 1;
         const int32_t start = rng.Range(0, n - 1);
         // Tries every place from 0 to the layer count, starting at a random one and wrapping
         // around. For example, with n 5 and start 3, the order is 3, 4, 0, 1, 2. The first place
         // CanMoveBlock allows is used.
         for (int32_t k = 0; k < n; ++k) {
           const int32_t to = (start + k) % n;
           if (p.Layers().CanMoveBlock(to, from, true, count)) return p.MoveLayerGroup(d.Flow(), from, true, to, count);
         }
         return false;
       }},
      {"merge folder", kPcLinkGroup, 12,
       [=](RecordingDocument& d, SceneRng& rng) {
         TPaper& p = d.Paper();
         const int32_t index = layerIndex(d, rng);
         return MakeFolderAt(d, index) && p.MergeGroup(d.Flow(), index, true, p.GetGroupSize(index));
       }},
      {"delete folder", kPcLinkGroup, 13,
       [=](RecordingDocument& d, SceneRng& rng) {
         TPaper& p = d.Paper();
         const int32_t index = layerIndex(d, rng);
         // CanDeleteGroup is checked before DeleteGroup, and both take the folder's size as the
         // paper counts it.
         return MakeFolderAt(d, index) && p.CanDeleteGroup(index) &&
                p.DeleteGroup(d.Flow(), index, true, p.GetGroupSize(index));
       }},
      {"delete folder row", kPcLinkGroup, 8,
       [=](RecordingDocument& d, SceneRng& rng) {
         const int32_t index = layerIndex(d, rng);
         // The layer count is checked first, so with two layers or fewer no layers are added for
         // the folder.
         return d.Paper().GetLayerCount() > 2 && MakeFolderAt(d, index) &&
                d.Paper().DeleteFolderRow(d.Flow(), index, true);
       }},
      {"show folder", kPcLinkGroup, 16,
       [=](RecordingDocument& d, SceneRng& rng) {
         const int32_t index = layerIndex(d, rng);
         return MakeFolderAt(d, index) &&
                d.Paper().SetGroupVisible(index, d.Paper().GetGroupSize(index), true, (rng.Next() & 1) != 0);
       }},
      {"move folder on canvas", kPcLinkGroup, 9,
       [=](RecordingDocument& d, SceneRng& rng) {
         TPaper& p = d.Paper();
         const int32_t index = layerIndex(d, rng);
         const TPoint delta{rng.Range(-10, 10), rng.Range(-10, 10)};
         // The block runs from index, one layer up to all the layers from index on.
         return p.OffsetGroup(d.Flow(), index, true, delta, rng.Range(1, std::max(1, p.GetLayerCount() - index)));
       }},
      {"move folder in selection", kPcLinkGroup, 10,
       [=](RecordingDocument& d, SceneRng& rng) {
         TPaper& p = d.Paper();
         const int32_t index = layerIndex(d, rng);
         const TPoint delta{rng.Range(-10, 10), rng.Range(-10, 10)};
         const int32_t count = rng.Range(1, std::max(1, p.GetLayerCount() - index));
         return p.OffsetGroupInMask(d.Flow(), index, true, delta, count, -1);
       }},
  };
  // The older filters.
  for (const OlderFilterMaker& maker : OlderFilterMakers()) {
    // When every filter is not kept apart, the loop stops before adding anything; one random step
    // is added below instead.
    if (!everyFilterApart) break;
    // The maker's function pointer is copied, so the step's lambda holds the pointer itself and
    // not the maker.
    auto* const run = maker.run;
    steps.push_back({maker.name, maker.cls, maker.id,
                     [=](RecordingDocument& d, SceneRng& rng) { return run(d, rng, d.Paper().GetActiveLayerIndex()); }});
  }
  if (!everyFilterApart)
    steps.push_back({"older filter", kPcFilter0, 0, [](RecordingDocument& d, SceneRng& rng) {
                       const auto& makers = OlderFilterMakers();
                       // Picks a maker with one draw, and the maker then draws its own values.
                       const OlderFilterMaker& maker = makers[rng.Next() % makers.size()];
                       return maker.run(d, rng, d.Paper().GetActiveLayerIndex());
                     }});
  // The filters of today, through their commands with the values they remember.
  std::vector<FilterKey> keys;
  // Only catalogue rows with a proc become steps.
  for (const SFilterCatalogueRow& row : FilterCatalogue())
    if (row.proc != nullptr) keys.push_back(row.key);
  if (everyFilterApart) {
    for (const FilterKey key : keys)
      steps.push_back({FilterRow(key).keyName, FilterClassOfId(FilterRow(key).eventId), FilterRow(key).eventId,
                       [=](RecordingDocument& d, SceneRng&) {
                         return RunFilterCommand(key, d.Paper(), d.Flow(), d.Paper().GetActiveLayerIndex(), true);
                       }});
  } else {
    steps.push_back({"filter", kPcFilter0, 0, [=](RecordingDocument& d, SceneRng& rng) {
                       // One draw picks the filter; the command then runs with the values it
                       // remembers, without drawing.
                       const FilterKey key = keys[rng.Next() % keys.size()];
                       return RunFilterCommand(key, d.Paper(), d.Flow(), d.Paper().GetActiveLayerIndex(), true);
                     }});
  }
  return steps;
}

// ---- Orders: runs of commands (with undo between) that once parted a recording from its replay ----

// Gradient options drawn at random: any shape, mirrored or not, endless or not, repeated.
inline SGradOption SweepGradOptions(SceneRng& rng) {
  SGradOption o{};
  // ownOptions is 0. The shape is drawn from kGradLinear to kGradCircular, mirror and endless are
  // one bit each, and the repeat count is 1 to 3.
  o.ownOptions = 0;
  o.shape = static_cast<uint8_t>(rng.Range(kGradLinear, kGradCircular));
  o.mirror = static_cast<uint8_t>(rng.Next() & 1);
  o.endless = static_cast<uint8_t>(rng.Next() & 1);
  o.repeatCount = rng.Range(1, 3);
  return o;
}

// The tool's gradient options in force for the scope (the host's, as the tool window offers
// them), put back afterwards.
struct SweepGradOptionsScope {
  // The options are drawn before the host is checked. The rng therefore advances the same whether
  // or not a test host is installed.
  explicit SweepGradOptionsScope(SceneRng& rng) : host(dynamic_cast<TestPaperHost*>(&GetPaperHost())) {
    const SGradOption drawn = SweepGradOptions(rng);
    if (host == nullptr) return;
    before = host->gradOptions;
    host->gradOptions = drawn;
  }
  // Puts back the options kept at construction, and only when a test host was found.
  ~SweepGradOptionsScope() {
    if (host != nullptr) host->gradOptions = before;
  }
  // Copying is deleted so that the options are put back once.
  SweepGradOptionsScope(const SweepGradOptionsScope&) = delete;
  SweepGradOptionsScope& operator=(const SweepGradOptionsScope&) = delete;
  TestPaperHost* host;
  SGradOption before{};
};

// The gradient tool's release in the document: the tool's gradient and options, then the line
// (and the fill unless only the line is set).
inline bool SweepGradientTool(RecordingDocument& d, SceneRng& rng, bool onlyTheLine) {
  TPaper& p = d.Paper();
  // Both ends may lie up to 8 pixels outside the canvas, so a line can start or end off the
  // canvas.
  const TPoint a{rng.Range(-8, p.canvasWidth + 8), rng.Range(-8, p.canvasHeight + 8)};
  const TPoint b{rng.Range(-8, p.canvasWidth + 8), rng.Range(-8, p.canvasHeight + 8)};
  // The gradation is brought up to date before the fill, so the fill uses the stops and options in
  // force now.
  p.UpdateGradation();
  return p.GradientFillLayer(d.Flow(), p.GetActiveLayerIndex(), true, onlyTheLine, a,
                             SPointF{static_cast<float>(b.x), static_cast<float>(b.y)});
}

// A stroke with the gradation on: the first engine with pen type 5 or 0, or the newest engine.
inline bool SweepGradationStroke(RecordingDocument& d, SceneRng& rng) {
  const int32_t which = rng.Range(0, 2);
  // The gradation bit 0x08 is always set. The other bits come from 0x17, which covers size,
  // opacity, edge and keep alpha but never the shape bit.
  const uint32_t switches = 0x08u | (rng.Next() & 0x17u);
  if (which == 2) {
    const auto type = static_cast<uint8_t>(rng.Range(kRenderPaint, kRenderBurnDodge));
    return RecordNewerStroke(d, rng, type, switches, rng.Range(2, 40));
  }
  // which 0 gives pen type 5 and which 1 gives pen type 0, both on the first engine.
  return RecordOlderStroke(d, rng, which == 0 ? 5 : 0, switches, rng.Range(2, 40));
}

inline bool SweepUndo(RecordingDocument& d) {
  SRectWH rect{};
  TPaper& p = d.Paper();
  // When there is nothing to undo on the active layer, it returns false without calling Undo.
  return p.CanUndo(p.GetActiveLayerIndex()) && p.Undo(d.Flow(), p.GetActiveLayerIndex(), rect);
}

// Text placed at one edge of the active layer's store (its canvas place), so that its ink lands
// partly or wholly outside the layer; drawn or as a selection.
inline int32_t SweepTextAtLayerEdge(RecordingDocument& d, SceneRng& rng, bool asSelection) {
  TPaper& p = d.Paper();
  const CLayerData* layer = p.GetLayer(p.GetActiveLayerIndex());
  if (layer == nullptr) return 0;
  // The store's place on the canvas: its left edge is at -offsetX. For example, offsetX 5 and a
  // store 100 wide give left -5 and right 95.
  const int32_t left = -layer->offsetX, top = -layer->offsetY;
  const int32_t right = left + layer->StoreWidth(), bottom = top + layer->StoreHeight();
  STextJob job;
  job.font.face = kSweepFace;
  job.font.pointSize = rng.Range(6, 60);
  job.font.bold = (rng.Next() & 1) != 0;
  static const char* const texts[] = {"Tinta", "Tg\r\nab", "W", ".", "Sel"};
  job.text = texts[rng.Next() % 5];
  // The text can be placed up to three times its point size from an edge. For example, 20 points
  // gives 60 pixels to the left of the left edge.
  const int32_t reach = job.font.pointSize * 3;
  // x and y are drawn for every edge choice, even the edges that replace one of them. Each call
  // therefore takes the same number of draws.
  const int32_t x = rng.Range(left - 4, right);
  const int32_t y = rng.Range(top, bottom + 4);
  switch (rng.Next() % 4) {
    case 0: job.x = rng.Range(left - reach, left + 4); job.y = y; break;    // the left edge
    case 1: job.x = rng.Range(right - reach / 2, right + 6); job.y = y; break;  // the right edge
    case 2: job.x = x; job.y = rng.Range(top - reach / 2, top + reach / 3); break;  // the top
    default: job.x = x; job.y = rng.Range(bottom - 4, bottom + reach); break;  // the bottom
  }
  d.stroke.SetColor(rng.Next() & 0xFFFFFFu);
  d.stroke.SetOpacity(0.3f + 0.7f * rng.Unit());
  // Returns CommitText's value unchanged; the steps below count it as done when it is positive.
  return p.CommitText(d.Flow(), d.stroke, job, asSelection, true);
}

// The orders: each runs several commands, with undo steps among them where the order asks.
inline std::vector<SceneStep> SweepOrderSteps() {
  auto active = [](RecordingDocument& d) { return d.Paper().GetActiveLayerIndex(); };
  auto point = [](RecordingDocument& d, SceneRng& rng) {
    return TPoint{rng.Range(-8, d.Paper().canvasWidth + 8), rng.Range(-8, d.Paper().canvasHeight + 8)};
  };
  return {
      // The gradient tool (a fill, or its line alone) with options of its own, the fill undone,
      // the tool's options put back; then a gradation stroke of either engine.
      {"gradient fill undone, then a gradation stroke", kPcFill, 2,
       [](RecordingDocument& d, SceneRng& rng) {
         {
           const SweepGradOptionsScope options(rng);
           const bool onlyTheLine = rng.Range(0, 3) == 0;
           // The fill is undone only when the tool succeeded, was a full fill and not only its
           // line, and a draw of four says so. The block closes before the stroke, so the host's
           // options are already back.
           if (SweepGradientTool(d, rng, onlyTheLine) && !onlyTheLine && (rng.Next() % 4) != 0) SweepUndo(d);
         }
         return SweepGradationStroke(d, rng);
       }},
      // A gradient fill in another open document (its own gradient, its own options), then a
      // gradation stroke in this one while the other is still open.
      {"gradient fill in another document, then a gradation stroke", kPcFill, 2,
       [](RecordingDocument& d, SceneRng& rng) {
         // The other document has a random size of 7 to 120 each way. It lives until the lambda
         // returns, so it is still open during this document's stroke.
         RecordingDocument other(rng.Range(7, 120), rng.Range(7, 120));
         if (!other.ok) return false;
         // Its own gradient: three fixed colours the painting's gradient does not have.
         other.window.gradientStops = (rng.Next() & 1) != 0 ? &ThreeFixedStops(90) : d.window.gradientStops;
         {
           const SweepGradOptionsScope options(rng);
           SweepGradientTool(other, rng, false);
           if ((rng.Next() & 1) != 0) SweepUndo(other);
         }
         if ((rng.Next() % 3) == 0) {
           // The other document's stroke draws from a separate generator seeded by one draw.
           // However many values that stroke takes, this rng advances by one.
           SceneRng strokes(rng.Next());
           SweepGradationStroke(other, strokes);
         }
         return SweepGradationStroke(d, rng);
       }},
      {"text drawn at the layer's edge", kPcChannel, 16,
       [](RecordingDocument& d, SceneRng& rng) { return SweepTextAtLayerEdge(d, rng, false) > 0; }},
      {"text selection at the layer's edge", kPcChannel, 17,
       [](RecordingDocument& d, SceneRng& rng) { return SweepTextAtLayerEdge(d, rng, true) > 0; }},
      // A selection, turns, resolution changes and masks from layers, some of them undone; then
      // the selection grown or shrunk in its store.
      {"turns undone, then grow in store", kPcMask, 10,
       [=](RecordingDocument& d, SceneRng& rng) {
         TPaper& p = d.Paper();
         // Half the time a rectangle or ellipse selection is made first, in a random mode.
         if ((rng.Next() & 1) != 0) {
           const TPoint a = point(d, rng);
           const TPoint b = point(d, rng);
           if ((rng.Next() & 1) != 0)
             p.SelectRect(d.Flow(), active(d), true, rng.Range(kMaskReplace, kMaskIntersect), a, b);
           else
             p.SelectEllipse(d.Flow(), active(d), true, rng.Range(kMaskReplace, kMaskIntersect), a, b,
                             (rng.Next() & 1) != 0);
         }
         // One to four commands, each chosen from six. done counts only those that succeeded.
         const int32_t n = rng.Range(1, 4);
         int32_t done = 0;
         for (int32_t k = 0; k < n; ++k) {
           bool ok = false;
           switch (rng.Next() % 6) {
             case 0: ok = p.RotateCanvas90(d.Flow(), (rng.Next() & 1) != 0, true); break;
             case 1: ok = p.RotateLayer90(d.Flow(), rng.Range(0, p.GetLayerCount() - 1), true, (rng.Next() & 1) != 0); break;
             case 2: {
               const int32_t width = std::clamp(p.canvasWidth * rng.Range(70, 130) / 100, 7, 400);
               const bool flag = (rng.Next() & 1) != 0;
               const int32_t height = std::clamp(p.canvasHeight * rng.Range(70, 130) / 100, 7, 400);
               ok = p.ChangeResolution(d.Flow(), width, true, flag, height);
               break;
             }
             case 3: {
               const int32_t width = std::clamp(p.canvasWidth * rng.Range(70, 130) / 100, 7, 400);
               const bool flag = (rng.Next() & 1) != 0;
               const int32_t height = std::clamp(p.canvasHeight * rng.Range(70, 130) / 100, 7, 400);
               ok = p.ChangeResolutionSampled(d.Flow(), width, true, flag, height);
               break;
             }
             case 4: ok = p.NewMaskFromLayer(d.Flow(), active(d), true, 0, rng.Range(0, 1), -1); break;
             default: ok = p.RotateLayerFree(d.Flow(), active(d), true, static_cast<float>(rng.Range(-170, 170))); break;
           }
           done += ok ? 1 : 0;
         }
         // From one to done + 2 undos, so the undos can reach commands made before this step.
         // SweepUndo stops quietly when nothing is left.
         const int32_t back = rng.Range(1, done + 2);
         for (int32_t k = 0; k < back; ++k) SweepUndo(d);
         const int32_t grows = rng.Range(1, 2);
         bool any = false;
         for (int32_t k = 0; k < grows; ++k)
           any = p.GrowSelectionOnePixelInStore(d.Flow(), active(d), true, (rng.Next() & 1) != 0, -1) || any;
         return any;
       }},
      // A fill while the platform refuses commits past a budget: refused, it takes its step back.
      {"fill under a commit budget", kPcFill, 0,
       [=](RecordingDocument& d, SceneRng& rng) {
         TPaper& p = d.Paper();
         // kind picks one of seven fills. Every value the kinds might need is drawn before the
         // budget is set, so each kind takes the same draws.
         const int32_t kind = static_cast<int32_t>(rng.Next() % 7);
         const TPoint a = point(d, rng);
         const TPoint b = point(d, rng);
         const SPointF bf{static_cast<float>(b.x), static_cast<float>(b.y)};
         const uint32_t colour = rng.Next();
         const bool flag = (rng.Next() & 1) != 0;
         const int32_t tiles = rng.Range(0, 24);
         TPoint poly[5];
         for (TPoint& q : poly) q = point(d, rng);
         // The budget allows the bytes already committed plus tiles times 4096. For example, 10
         // tiles allows 40960 more bytes; with 0 tiles, nothing more is allowed.
         SetCommitBudget(CommittedBytesTotal() + static_cast<uint64_t>(tiles) * 4096u);
         bool ok = false;
         switch (kind) {
           case 0: ok = p.FillLayer(d.Flow(), active(d), true, true, colour); break;
           case 1: ok = p.FillRect(d.Flow(), active(d), true, true, a, bf); break;
           case 2: p.UpdateGradation(); ok = p.GradientFillLayer(d.Flow(), active(d), true, false, a, bf); break;
           case 3: ok = p.BucketFill(d.Flow(), active(d), true, flag, true, a); break;
           case 4: ok = p.FillEllipse(d.Flow(), active(d), true, a, bf, flag); break;
           case 5: ok = p.FillPolygon(d.Flow(), active(d), true, 5, poly); break;
           default: ok = p.ClearSelection(d.Flow(), active(d), colour & 0xFFFFFFu, true); break;
         }
         // The budget is set back to 0 after the fill, whichever kind ran and whatever it
         // returned.
         SetCommitBudget(0);
         // Setting TF_UNDO_SWEEP_TRACE prints each fill's kind, budget and result to stderr.
         if (std::getenv("TF_UNDO_SWEEP_TRACE") != nullptr)
           std::fprintf(stderr, "  fill kind %d under a budget of %d tiles: %d\n", kind, tiles, ok);
         return ok;
       }},
  };
}

// Every command of the kept paintings and the makers above.
inline std::vector<SceneStep> SweepSteps(bool everyFilterApart) {
  // The kept paintings' steps come first, so their indexes stay the same; the extra makers follow.
  std::vector<SceneStep> steps = SceneSteps();
  for (SceneStep& step : SweepExtraSteps(everyFilterApart)) steps.push_back(std::move(step));
  return steps;
}

}  // namespace tf::test
