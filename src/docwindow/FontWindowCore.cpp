/*
 * Keeps the text tool's font choice and its text in code page 932, shows a live preview and
 * commits the text into the document. SetText converts and stores the text. SetPosition and
 * Refresh call Preview, which renders into the flow image's working channel and composites that
 * over backing_, a copy of the display buffer that the document window is told to show instead.
 * shown_ and shownRect_ remember the preview's rectangle, so a later Preview, ClearPreview, Commit
 * or the destructor first copies that rectangle back from the display buffer. Commit renders
 * through TPaper::CommitText at the same canvas point and then shows the display buffer again.
 */
#include "docwindow/FontWindowCore.h"

#include <algorithm>
#include <new>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "paint/CoverageComposite.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"
#include "paper/FlowImage.h"
#include "paper/Paper.h"
#include "platform/Debug.h"
#include "platform/Text.h"
#include "raster/Composite.h"

namespace tf {

namespace {

// A rectangle with zero or negative width or height counts as empty, e.g. {3, 4, 0, 10}.
bool IsEmpty(const SRectWH& r) { return r.width <= 0 || r.height <= 0; }

// The smallest rectangle holding both (either may be empty).
SRectWH Union(const SRectWH& a, const SRectWH& b) {
  // An empty side adds nothing, so UnionRect only ever sees two real rectangles; Union of an empty
  // rectangle and {2, 2, 5, 5} is {2, 2, 5, 5}.
  if (IsEmpty(a)) return b;
  if (IsEmpty(b)) return a;
  SRectWH u = a;
  UnionRect(u, b);
  return u;
}

// Adapts BlendColor to the PixelOp form that ScopedColourWriter installs for CompositeCoverage.
void BlendColourWriter(uint32_t* pixel, uint32_t colour, int32_t alpha) { BlendColor(pixel, colour, alpha); }

}  // namespace

CFontWindowCore::CFontWindowCore(TDrawWindow* window) : window_(window) {}

// The preview is restored before the window stops showing a preview source, and the working
// channel is zeroed so no preview glyphs stay in it.
CFontWindowCore::~CFontWindowCore() {
  if (window_ == nullptr) return;
  ClearPreview();
  if (window_->Document().HasViewSource()) window_->ShowPreviewSource(nullptr, SRectWH{0, 0, 0, 0});
  TChannel& channel = window_->Flow().WorkChannel();
  if (channel.IsValid()) channel.Fill(0);
}

// ---- settings ----

void CFontWindowCore::LoadSettings(const CAppProfile& profile, const std::string& defaultFace,
                                   int32_t defaultSize, int32_t defaultCharset) {
  const SFontSettings& f = profile.font;
  face = f.face.empty() ? defaultFace : f.face;
  // A missing size falls back to the default, itself raised to at least 1: point 0 with default 0
  // gives 1.
  size = f.point >= 1 ? f.point : std::max(defaultSize, 1);
  const int32_t c = f.charset >= 0 ? f.charset : defaultCharset;
  // Out-of-range values are pinned, not refused: a charset of 300 becomes 255, and a spacing of
  // 1500 becomes 999.
  charset = static_cast<uint8_t>(std::clamp(c, 0, 255));
  spacing = std::clamp(f.spacing, -999, 999);
  leading = std::clamp(f.leading, -999, 999);
  italic = f.italic;
  bold = f.bold;
  vertical = f.vertical;
  useFont = f.useFont;
  preview = f.usePreview;
}

void CFontWindowCore::SaveSettings(CAppProfile& profile) const {
  SFontSettings& f = profile.font;
  f.face = face;
  f.point = size;
  f.charset = charset;
  f.spacing = spacing;
  f.leading = leading;
  f.italic = italic;
  f.bold = bold;
  f.vertical = vertical;
  f.useFont = useFont;
  f.usePreview = preview;
}

// ---- font ----

std::vector<std::string> CFontWindowCore::FaceList() const { return ListFontFaces(vertical); }

std::vector<uint8_t> CFontWindowCore::CharsetList() const { return ListFontCharsets(face); }

bool CFontWindowCore::VerticalAvailable() const { return HasVerticalFace(face); }

SFontRequest CFontWindowCore::Font() const {
  SFontRequest r;
  // The "@" prefix asks for the vertical form; face itself is stored without it.
  r.face = vertical ? "@" + face : face;
  r.pointSize = size;
  r.charset = charset;
  r.bold = bold;
  r.italic = italic;
  return r;
}

// ---- text ----

CFontWindowCore::TextResult CFontWindowCore::ToCp932(std::string_view utf8, std::string& cp932) {
  // Line ends are normalised before conversion: "a\rb", "a\nb" and "a\r\nb" all become "a\r\nb".
  // The reserve leaves room for added CRs.
  std::string lines;
  lines.reserve(utf8.size() + utf8.size() / 8);
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == '\0') return TextResult::kRefused;  // the text ends at its first zero
    if (c == '\r') {
      lines += "\r\n";
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      lines += "\r\n";
    } else {
      lines += c;
    }
  }
  bool ok = true;
  std::string out = Utf8ToCp932(lines, &ok);
  if (!ok) return TextResult::kRefused;
  // A text within the limit is kept whole. At 65534 bytes or more it is cut to a length
  // Cp932FitLength picks within kTextByteLimit and reported as kCut.
  if (out.size() <= kTextByteLimit) {
    cp932 = std::move(out);
    return TextResult::kOk;
  }
  out.resize(Cp932FitLength(out, kTextByteLimit));
  if (!out.empty() && out.back() == '\r') out.pop_back();  // no line end cut in half
  cp932 = std::move(out);
  return TextResult::kCut;
}

CFontWindowCore::TextResult CFontWindowCore::SetText(std::string_view utf8) {
  std::string cp932;
  const TextResult result = ToCp932(utf8, cp932);
  // On kRefused, text_ keeps its previous value; a cut text is still stored.
  if (result != TextResult::kRefused) text_ = std::move(cp932);
  return result;
}

std::string CFontWindowCore::TextUtf8() const {
  const std::string utf8 = Cp932ToUtf8(text_);
  std::string out;
  out.reserve(utf8.size());
  // Reverses ToCp932's line ends: CR LF and a lone CR each become "\n".
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
    out += utf8[i] == '\r' ? '\n' : utf8[i];
  }
  return out;
}

// ---- preview ----

bool CFontWindowCore::PrepareBacking() {
  // The backing copy is reused while it is valid and the display buffer's size is unchanged.
  // Otherwise it is resized and refilled from the whole display buffer, and the shown state is
  // reset because the new copy holds no preview.
  const TMTC& display = window_->Document().DisplayBuffer();
  if (!display.IsValid()) return false;
  if (backingValid_ && backing_.IsValid() && backing_.Width() == display.Width() &&
      backing_.Height() == display.Height())
    return true;
  backingValid_ = false;
  if (!backing_.Resize(display.Width(), display.Height()) || !backing_.IsValid()) return false;
  if (!backing_.CopyFromRaw(display, TPoint{0, 0}, SRectWH{0, 0, display.Width(), display.Height()}))
    return false;
  backingValid_ = true;
  shown_ = false;
  shownRect_ = SRectWH{0, 0, 0, 0};
  return true;
}

void CFontWindowCore::RestoreBacking(const SRectWH& rect) {
  // Copies the rectangle from the display buffer back into backing_, erasing the preview drawn
  // there; nothing happens before a successful PrepareBacking.
  if (!backingValid_ || IsEmpty(rect)) return;
  TPoint at{rect.left, rect.top};
  SRectWH source = rect;
  backing_.CopyFrom(window_->Document().DisplayBuffer(), at, source);
}

void CFontWindowCore::SetPosition(const TPoint& canvas) {
  position_ = canvas;
  if (preview) Preview();
}

void CFontWindowCore::Refresh() {
  if (preview) Preview();
}

int32_t CFontWindowCore::Preview() {
  if (window_ == nullptr) return -1;
  // An empty text means no preview at all, answered with 0 rather than -1.
  if (text_.empty()) {
    ClearPreview();
    return 0;
  }
  TPaper& paper = window_->Document();
  const int32_t index = paper.GetActiveLayerIndex();
  if (paper.GetLayer(index) == nullptr) return -1;
  TFlowImage& flow = window_->Flow();
  // The flow image is synced to the active layer before its working channel is used as the render
  // target.
  paper.SyncFlowImage(&flow, index, false);
  TChannel& channel = flow.WorkChannel();
  if (!channel.IsValid() || !PrepareBacking()) return -1;

  // The old rectangle is restored before rendering, so backing_ holds at most one preview.
  const SRectWH old = shown_ ? shownRect_ : SRectWH{0, 0, 0, 0};
  RestoreBacking(old);
  // Laid out at the canvas point; the channel is painted onto the canvas at its origin.
  STextJob job;
  job.font = Font();
  job.text = text_;
  job.target = &channel;
  job.x = position_.x;
  job.y = position_.y;
  job.spacing = spacing;
  job.leading = leading;
  int32_t count = -1;
  try {
    // RenderText returns the glyph count and sets job.drawn; an allocation failure counts as -1,
    // like a missing font.
    count = RenderText(job);
  } catch (const std::bad_alloc&) {
    DebugOut("CFontWindowCore::Preview: out of memory\n");
    count = -1;
  }
  SRectWH drawn{0, 0, 0, 0};
  if (count > 0) {
    drawn = job.drawn;
    // The drawn area is clipped to the backing size; text lying wholly off the canvas leaves drawn
    // empty, and nothing is composited.
    if (!ClipRectToSize(drawn, SSize{backing_.Width(), backing_.Height()})) drawn = SRectWH{0, 0, 0, 0};
  }
  if (!IsEmpty(drawn)) {
    TStroke* stroke = window_->CurrentStroke();
    const uint32_t colour = stroke != nullptr ? stroke->GetColor() : 0;
    // The opacity in this window's own document, whichever window drew last.
    const int32_t opacity = stroke != nullptr ? stroke->GetOpacity255In(&paper.StrokeSide()) : 255;
    // Plain first stage and BlendColor for the time of the paint.
    const ImageStage1 stage = SetImageStage1(nullptr);
    {
      ScopedColourWriter writer(PixelOp{&BlendColourWriter});
      CompositeCoverage(backing_, channel, TPoint{drawn.left, drawn.top}, opacity, colour, drawn);
    }
    // The previous first stage is put back only after the writer's scope has ended, so the blend
    // writer and the plain stage cover exactly the composite.
    SetImageStage1(stage);
  }
  // The channel is left clean where the text went (the rest is clean already).
  if (count > 0) {
    // The unclipped job.drawn is zeroed, which also clears glyphs that fell outside the backing
    // area.
    SRectWH used = job.drawn;
    channel.FillRect(used, 0);
  }
  shownRect_ = drawn;
  shown_ = !IsEmpty(drawn);
  // The union makes the window repaint both the old and the new preview areas; with nothing drawn
  // it shows the display buffer instead of backing_.
  window_->ShowPreviewSource(shown_ ? &backing_ : nullptr, Union(old, drawn));
  return count;
}

void CFontWindowCore::ClearPreview() {
  // Does nothing without a window or a shown preview, so repeated calls are harmless.
  if (window_ == nullptr || !shown_) return;
  const SRectWH old = shownRect_;
  RestoreBacking(old);
  shown_ = false;
  shownRect_ = SRectWH{0, 0, 0, 0};
  window_->ShowPreviewSource(nullptr, old);
}

// ---- OK ----

int32_t CFontWindowCore::Commit() {
  if (window_ == nullptr) return -1;
  TStroke* stroke = window_->CurrentStroke();
  if (stroke == nullptr) return -1;
  TPaper& paper = window_->Document();
  // The preview is removed from backing_ first, so it cannot appear beside the committed text.
  const SRectWH old = shown_ ? shownRect_ : SRectWH{0, 0, 0, 0};
  RestoreBacking(old);
  shown_ = false;
  shownRect_ = SRectWH{0, 0, 0, 0};
  STextJob job;
  job.font = Font();
  job.text = text_;
  job.x = position_.x;
  job.y = position_.y;
  job.spacing = spacing;
  job.leading = leading;
  int32_t count = -1;
  try {
    count = paper.CommitText(&window_->Flow(), *stroke, job, asSelection, true);
  } catch (const std::bad_alloc&) {
    DebugOut("CFontWindowCore::Commit: out of memory\n");
    count = -1;
  }
  // The display buffer holds the committed text now: show it again where the preview was.
  window_->ShowPreviewSource(nullptr, old);
  // Only a commit that drew glyphs marks the tool committed and the document modified; 0 and -1
  // leave both untouched.
  if (count > 0) {
    committed_ = true;
    window_->SetModified(true);
  }
  return count;
}

}  // namespace tf
