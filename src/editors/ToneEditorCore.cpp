// The tone editor's logic.
#include "editors/ToneEditorCore.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <new>

#include "program/AppProfile.h"
#include "toolwindow/ToneListCore.h"
#include "files/ImageFiles.h"
#include "paint/ScreenTone.h"
#include "paint/ToneSet.h"
#include "paper/Paper.h"
#include "paper/PaperEventFile.h"
#include "platform/FileDialog.h"
#include "platform/ResourceText.h"
#include "platform/Text.h"
#include "platform/Warning.h"
#include "controls/Appearance.h"

namespace tf {

namespace {

// The file name without folder and extension, as code page 932.
std::string StemCp932(const std::string& path) {
  // The stem drops the folder and the last extension: "pics/dot.png" gives "dot".
  return Utf8ToCp932(std::filesystem::path(path).stem().string());
}

}  // namespace

std::string ToneAutoName(int32_t shape, float lineWidth, float degree, float density, float blur) {
  char width[32];
  // Writes at most 31 characters and keeps the last byte for the terminator; with four significant
  // digits, 8.0 gives "8" and 12.5 gives "12.5".
  const auto r = std::to_chars(width, width + sizeof(width) - 1, lineWidth, std::chars_format::general, 4);
  *r.ptr = '\0';
  // "%s %1.4gpx %d%s %d, %d%%" with the degree sign of code page 932.
  return FormatC("%s %spx %d\x81\x8B %d, %d%%", ToneShapeName(shape), width, static_cast<int32_t>(degree),
                 static_cast<int32_t>(density), static_cast<int32_t>(blur));
}

void DrawBitmapPreview(const TChannel& channel, TMTC& box) {
  if (!channel.IsValid() || !box.IsValid()) return;
  const int64_t w = channel.Width(), h = channel.Height();
  const int64_t bw = box.Width(), bh = box.Height();
  if (w <= 0 || h <= 0 || bw <= 0 || bh <= 0) return;
  int64_t dw = w, dh = h;
  // Only shrinks: a channel no larger than the box keeps its size.
  if (w > bw || h > bh) {
    // Compares the aspect ratios by cross-multiplying; for a 400 x 200 channel in a 100 x 100 box,
    // 20000 < 40000, so the width limits: 100 x 50, drawn at top 25.
    if (bw * h < bh * w) {
      dw = bw;
      dh = bw * h / w;
    } else {
      dw = bh * w / h;
      dh = bh;
    }
  }
  // A very flat or very thin channel still gets a pixel each way.
  dw = std::max<int64_t>(dw, 1);
  dh = std::max<int64_t>(dh, 1);
  const int64_t left = (bw - dw) / 2, top = (bh - dh) / 2;
  // The source step per box pixel in 1/1024 units; the 400 x 200 example gives 4096 both ways, or
  // four source pixels.
  const int64_t sx = w * 1024 / dw, sy = h * 1024 / dh;
  const SDibView& src = channel.View();
  const SDibView& dst = box.View();
  for (int64_t y = 0; y < dh; ++y) {
    uint32_t* row = PixelAddr32(dst, static_cast<int32_t>(left), static_cast<int32_t>(top + y));
    for (int64_t x = 0; x < dw; ++x) {
      int32_t sum = 0;
      for (int64_t i = 0; i < 4; ++i) {
        // Four rows at quarter steps within the source span; the clamp keeps rounding at the far
        // edge inside the channel.
        const int64_t py = std::clamp<int64_t>((sy * y + (sy / 4) * i) / 1024, 0, h - 1);
        const uint8_t* line = PixelAddr8(src, 0, static_cast<int32_t>(py));
        for (int64_t j = 0; j < 4; ++j) {
          const int64_t px = std::clamp<int64_t>((sx * x + (sx / 4) * j) / 1024, 0, w - 1);
          sum += line[px];
        }
      }
      // The mean of the 16 samples is inverted, so a channel value of 255 draws black.
      const uint32_t v = 255u - static_cast<uint32_t>(sum / 16);
      // The same grey in all three colour bytes, with full alpha.
      row[x] = 0xFF000000u | (v << 16) | (v << 8) | v;
    }
  }
}


CToneEditorCore::CToneEditorCore(CToneMngr& set, TPaper* document) : CSetEditorCore(set), document_(document) {
  // Every model gets steps of 1; its first value is also its default, which ToneSelected loads in
  // bitmap mode.
  numScale.Load(EditorNumProps(100, 1, 200));
  numLeft.Load(EditorNumProps(0, 0, 99));
  numTop.Load(EditorNumProps(0, 0, 99));
  numLineWidth.Load(EditorNumProps(8, 4, 128));
  numDensity.Load(EditorNumProps(10, 1, 99));
  numDegree.Load(EditorNumProps(0, 0, 90));
  numBlur.Load(EditorNumProps(10, 0, 40));
  const std::pair<TNumMngr*, Sender> models[] = {
      {&numScale, Sender::kScale},         {&numLeft, Sender::kLeft},       {&numTop, Sender::kTop},
      {&numLineWidth, Sender::kLineWidth}, {&numDensity, Sender::kDensity}, {&numDegree, Sender::kDegree},
      {&numBlur, Sender::kBlur}};
  for (const auto& [model, sender] : models) {
    // Each lambda gets its own sender by value, so each control reports itself.
    const Sender s = sender;
    model->OnChange = [this, s](TNumMngr*) { ValueChange(s); };
  }
  // The pattern before any entry is loaded: a 300 / 55 round tone named from its values.
  SToneAttr start;
  InitToneAttr(start);
  start.shape = 0;
  start.resolution = 300;
  start.ruling = 55;
  start.density = 10;
  start.angle = 0;
  start.spread = 10;
  start.toneSwitch = 1;
  // Built with the editor's start values, so WorkingPattern has a pattern before Bind loads an
  // entry.
  working_ = set_.NewTone(start, true, nullptr);
  ClearBox();
}

void CToneEditorCore::Bind(CToneListCore& list) {
  list_ = &list;
  SetListView(&list);
  // Loads the list's current entry into the controls and the working pattern.
  ToneSelected();
  UpdatePathLabel();
}

CToneEditorCore::~CToneEditorCore() {
  // The callbacks are cleared first, so no model reaches ValueChange on a half-destroyed editor.
  for (TNumMngr* m : {&numScale, &numLeft, &numTop, &numLineWidth, &numDensity, &numDegree, &numBlur})
    m->OnChange = nullptr;
  Close();
}

void CToneEditorCore::SetBoxSize(int32_t width, int32_t height) {
  // Zero or negative sizes and unchanged sizes are ignored; if Resize fails, the old picture
  // stays.
  if (width < 1 || height < 1 || (box_.Width() == width && box_.Height() == height)) return;
  if (!box_.Resize(width, height)) return;
  ClearBox();
  // The resized box is redrawn only in bitmap mode.
  if (!toneMode_ && bitmap_) DrawBitmapPreview(*bitmap_, box_);
}

void CToneEditorCore::ClearBox() {
  // The face colour is made opaque by forcing the alpha byte.
  if (box_.IsValid()) box_.FillValue(AppearanceColors[static_cast<size_t>(acBtnFace)] | 0xFF000000u);
}

void CToneEditorCore::Changed() {
  if (OnChanged) OnChanged();
}

SToneAttr CToneEditorCore::AttrFromControls() const {
  SToneAttr a;
  InitToneAttr(a);
  a.shape = static_cast<uint8_t>(shape_);
  // Stored as line width times 40 over 40 lines, so ToneSelected's resolution / ruling gives the
  // width back: 8 px is stored as 320 / 40.
  a.resolution = numLineWidth.Value() * kToneEditorLines;
  a.ruling = kToneEditorLines;
  a.density = numDensity.Value();
  a.angle = numDegree.Value();
  a.spread = RoundField(numBlur.Value());
  a.toneSwitch = autoName_ ? 1 : 0;
  a.name = name_;
  return a;
}

void CToneEditorCore::SetShape(int32_t shape) {
  // Shapes outside 0 to kToneShapeCount - 1, and the current shape, change nothing.
  if (shape < 0 || shape >= kToneShapeCount || shape == shape_) return;
  shape_ = shape;
  ValueChange(Sender::kShape);
}

void CToneEditorCore::SetInvert(bool invert) {
  if (invert == invert_) return;
  invert_ = invert;
  ValueChange(Sender::kInvert);
}

void CToneEditorCore::SetAutoName(bool autoName) {
  if (autoName == autoName_) return;
  autoName_ = autoName;
  ValueChange(Sender::kAutoName);
}

void CToneEditorCore::SetName(const std::string& cp932, bool typed) {
  // Names the editor pushes to the name field while loading are ignored, so they never end
  // automatic naming.
  if (busy_) return;
  // A typed name turns automatic naming off, so Rebuild keeps it.
  if (typed) autoName_ = false;
  name_ = cp932;
  ValueChange(Sender::kName);
}

void CToneEditorCore::ValueChange(Sender) {
  // Model changes made from inside Rebuild (range clamps) come back here and return, so rebuilding
  // never recurses.
  if (busy_) return;
  ScopedBusy busy(busy_);
  Rebuild();
  SetApplyEnabled(working_ != nullptr);
  Changed();
}

void CToneEditorCore::LoadModel(TNumMngr& model, float value) {
  // Setting a value under the busy flag keeps the model's OnChange from rebuilding for each value
  // loaded.
  ScopedBusy busy(busy_);
  model.SetValue(value);
}

void CToneEditorCore::SetRangeKeeping(TNumMngr& model, float minimum, float maximum) {
  ScopedBusy busy(busy_);
  // The current value is clamped into the new range: 150 with a maximum of 120 becomes 120.
  model.SetRange(nullptr, std::clamp(model.Value(), minimum, maximum), minimum, maximum);
}

void CToneEditorCore::Rebuild() {
  // Recomputed on every rebuild while automatic naming is on, overwriting any earlier name.
  if (autoName_)
    name_ = ToneAutoName(shape_, numLineWidth.Value(), numDegree.Value(), numDensity.Value(), numBlur.Value());
  if (toneMode_) {
    // A tone the screen cannot build (128 px at 30 degrees snaps past 128 pixels) leaves no
    // pattern: an empty preview and nothing to apply until a change builds one.
    working_ = set_.NewTone(AttrFromControls(), true, nullptr);
  } else {
    // No bitmap means no pattern; a bitmap pattern starts at scale 100 and takes the editor's
    // name.
    working_ = bitmap_ && bitmap_->IsValid() ? set_.NewPattern(*bitmap_, 100, nullptr) : nullptr;
    if (working_) working_->SetName(name_);
  }
  // Without a pattern, the ranges and the controls' values stay as they were.
  if (!working_) return;
  int32_t minimum = 100, maximum = 100;
  working_->GetScaleRange(minimum, maximum);
  // The minimum is capped at 100 and the maximum held between 100 and 200: a pattern range of 50
  // to 400 gives 50 to 200, and 120 to 150 gives 100 to 150.
  SetRangeKeeping(numScale, static_cast<float>(std::min(minimum, 100)),
                  static_cast<float>(std::min(std::max(maximum, 100), 200)));
  const SSize size = working_->GetSize();
  SetRangeKeeping(numLeft, 0, static_cast<float>(std::max(size.width, 0)));
  SetRangeKeeping(numTop, 0, static_cast<float>(std::max(size.height, 0)));
  // Set after the ranges, so the clamped values are the ones used.
  working_->SetInverted(invert_);
  working_->SetOffsets(RoundField(numLeft.Value()), RoundField(numTop.Value()));
  working_->SetScale(RoundField(numScale.Value()));
}

void CToneEditorCore::ToneSelected() {
  // Ignored while Apply inserts and deletes, after Close, and before Bind.
  if (applying_ || closed_ || list_ == nullptr) return;
  CPat8* entry = list_->GetCurrentPattern();
  // No selection: only the view is told; the working pattern stays.
  if (entry == nullptr) {
    Changed();
    return;
  }
  {
    ScopedBusy busy(busy_);
    toneMode_ = entry->Kind() == kPatternTone;
    if (toneMode_) {
      const SToneAttr& a = static_cast<const CPat8Tone*>(entry)->Attr();
      // A stored shape outside the known ones is clamped into range.
      shape_ = std::clamp<int32_t>(a.shape, 0, kToneShapeCount - 1);
      // A zero ruling would divide by zero, so the default width is used for it.
      LoadModel(numLineWidth, a.ruling != 0.0f ? a.resolution / a.ruling : numLineWidth.ValueDefault());
      LoadModel(numDensity, a.density);
      LoadModel(numDegree, a.angle);
      LoadModel(numBlur, static_cast<float>(a.spread));
      autoName_ = a.toneSwitch != 0;
      name_ = entry->Name();
    } else {
      ClearBox();
      // The entry's own tile: the working copy's is already at the entry's scale.
      bitmap_.reset(new (std::nothrow) TChannel(entry->Tile()));
      if (bitmap_) DrawBitmapPreview(*bitmap_, box_);
      // Automatic naming goes first, so that the pattern keeps its name.
      autoName_ = false;
      name_ = entry->Name();
      shape_ = 0;
      // The tone controls go back to their defaults, so a later switch to tone mode starts from
      // them.
      for (TNumMngr* m : {&numLineWidth, &numDensity, &numDegree, &numBlur}) LoadModel(*m, m->ValueDefault());
    }
    invert_ = entry->Inverted();
    int32_t minimum = 100, maximum = 100;
    entry->GetScaleRange(minimum, maximum);
    // Loaded through SetRange while busy, so the entry's own scale and offsets are shown before
    // Rebuild applies them.
    numScale.SetRange(nullptr, static_cast<float>(entry->Scale()), static_cast<float>(std::min(minimum, 100)),
                      static_cast<float>(std::min(std::max(maximum, 100), 200)));
    const SSize size = entry->GetSize();
    numLeft.SetRange(nullptr, static_cast<float>(entry->OffsetX()), 0, static_cast<float>(std::max(size.width, 0)));
    numTop.SetRange(nullptr, static_cast<float>(entry->OffsetY()), 0, static_cast<float>(std::max(size.height, 0)));
    Rebuild();
  }
  // The working pattern matches the entry it was loaded from, so Apply waits for a change.
  SetApplyEnabled(false);
  Changed();
}

bool CToneEditorCore::WriteWorkingCopy() {
  if (closed_ || !working_ || list_ == nullptr) return false;
  const int32_t index = set_.CurrentIndex();
  std::unique_ptr<CPat8> copy;
  try {
    // A tone is copied through its own type, so its tone attributes come along.
    if (working_->Kind() == kPatternTone)
      copy = CPat8Tone::CreateCopy(*static_cast<const CPat8Tone*>(working_.get()));
    else
      copy = CPat8::CreateCopy(*working_);
  } catch (const std::bad_alloc&) {
    copy.reset();
  }
  // An allocation failure and a current index outside the set both leave the set untouched.
  if (copy == nullptr || !set_.InRange(index)) return false;
  // The copy goes in front of the entry, which then goes: a failed insert leaves the set as it was.
  applying_ = true;
  const bool ok = list_->PutPattern(index, std::move(copy), true);
  // The old entry, moved to index + 1 by the insert, is removed.
  if (ok) list_->DeleteItem(index + 1, true);
  applying_ = false;
  if (!ok) return false;
  // The set's working copy is rebuilt from the newly placed entry.
  set_.GetWorkingPattern();
  list_->EnsureCurrentVisible(true);
  Changed();
  return true;
}

void CToneEditorCore::Close() {
  // Close runs once; the destructor calls it again after the widget has.
  if (closed_) return;
  closed_ = true;
  // The editor's tones set up the set's maker: the working copy is built again from the entry.
  set_.GetWorkingPattern();
}

bool CToneEditorCore::SetPatternFromPicture(const TMTC* picture, const std::string& nameCp932) {
  if (picture == nullptr || !picture->IsValid() || closed_) return false;
  const int32_t w = picture->Width(), h = picture->Height();
  // The sizes are checked before the luminance is taken.
  if (w < 1 || h < 1 || w > kMaxPatternSide || h > kMaxPatternSide) return false;
  std::unique_ptr<TChannel> channel(new (std::nothrow) TChannel());
  if (!channel || !channel->Resize(w, h)) return false;
  if (!picture->LuminanceToChannel(*channel)) return false;
  const SDibView& v = channel->View();
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = PixelAddr8(v, 0, y);
    // XOR with 0xFF inverts each value, so white (255) becomes 0.
    for (int32_t x = 0; x < w; ++x) row[x] ^= 0xFF;
  }
  std::unique_ptr<CPat8> pattern = set_.NewPattern(*channel, 100, nullptr);
  // A failure here leaves the editor in its previous mode and state.
  if (!pattern) return false;
  {
    // Under the busy flag, the name and mode changes trigger no rebuild; the new pattern is kept
    // as built.
    ScopedBusy busy(busy_);
    working_ = std::move(pattern);
    working_->SetName(nameCp932);
    name_ = nameCp932;
    bitmap_ = std::move(channel);
    ClearBox();
    DrawBitmapPreview(*bitmap_, box_);
    toneMode_ = false;
  }
  // A new picture always differs from the entry, so Apply is enabled at once.
  SetApplyEnabled(true);
  Changed();
  return true;
}

bool CToneEditorCore::CreateFromDocument() {
  if (document_ == nullptr) return false;
  // The canvas as composed without the grid.
  CPaperEventFileDocument file(*document_);
  const TMTC* picture = file.BeginThumbnailPicture();
  const bool ok = SetPatternFromPicture(picture, StemCp932(document_->filePath));
  // Ended only when a picture was begun.
  if (picture != nullptr) file.EndThumbnailPicture();
  return ok;
}

bool CToneEditorCore::LoadPictureFile(WindowHandle owner) {
  std::string path;
  // A cancelled dialog returns false without a warning.
  if (!ExecuteFileDialog(path, kFileDialogOpenImage, std::string(), &AppProfile().loadPath, nullptr, owner)) {
    return false;
  }
  std::unique_ptr<TMTC> picture = LoadImageFile(path);
  if (!picture) {
    // The warning names the file that could not be read.
    ShowWarningBox(FormatC(Tx(TextId::OpenImageFailed), path.c_str()), owner, nullptr);
    return false;
  }
  return SetPatternFromPicture(picture.get(), StemCp932(path));
}

void CToneEditorCore::RemoveBitmap() {
  // Tone mode and a closed editor are left alone.
  if (toneMode_ || closed_) return;
  {
    ScopedBusy busy(busy_);
    toneMode_ = true;
    bitmap_.reset();
    ClearBox();
    autoName_ = true;
  }
  // Run after the busy block ends, so it rebuilds a tone from the controls with a fresh automatic
  // name.
  ValueChange(Sender::kAutoName);
}

}  // namespace tf
