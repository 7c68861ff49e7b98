// The brush and nib editor's logic: the nib frame (CNibFrameCore), the brush frame
// (CBrushFrameCore) and the editor over the tool window's brush set (CBrushEditorCore).
#pragma once
// The frames edit the fields of a TPaintParam through number models (TNumMngr) and a few plain
// fields; the widgets (editors/qt/BrushEditor.h) bind their edits to the models and mirror the
// rest (slider positions, the falloff pad, the kind buttons, which size edit shows, enabled rows)
// when OnRefresh fires. Every handled change runs ValueChange with its sender, then OnChange
// (the editor's FrameChanged). Loads raise OnChange too; the editor ignores it while busy.
//
// The editor edits one working TPaintParam. Brush mode: its list is a CPenMethodListCore bound to
// the tool window's brush set (never the set's change callback, which stays the tool window's);
// Apply writes the working copy into the selected brush. The brush frame writes before the nib
// frame (its kind reset clears the nib fields). Nib mode: its list is a CPenNibListCore bound to
// the tool window's nib set, without the own-nib item; only the nib frame edits, and Apply writes
// the working copy's nib into the selected nib of the set (marked modified).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "editors/PresetEditorCore.h"
#include "controls/NumMngr.h"

namespace tf {

class CPenMethodListCore;
class CPenMethodMngr;
class CPenNibListCore;
class CPenShapeMngr;
class TChannel;
class TMTC;
class TPaintParam;

// ---------------------------------------------------------------------------------------------
// Nib frame

enum class NibFrameSender : uint8_t {
  kRadius,
  kScale,
  kMinRad,
  kAspect,
  kDegree,
  kSizeSlider,
  kMinSlider,
  kAspectSlider,
  kDegreeDial,
  kFlat,
  kAdd,
  kPad,
  kKindButton,
  kAntiAlias,
  kOther,
};

// The falloff kinds that have a button (kind 2 has none).
inline constexpr uint8_t kNibKindButtons[6] = {0, 1, 3, 4, 5, 6};

class CNibFrameCore {
 public:
  CNibFrameCore();
  ~CNibFrameCore();
  CNibFrameCore(const CNibFrameCore&) = delete;
  CNibFrameCore& operator=(const CNibFrameCore&) = delete;

  TNumMngr numRadius, numScale, numMinRad, numAspect, numDegree, numFlat, numAdd;

  // The mirrored controls.
  float sizeSlider = 0, minSlider = 0, aspectSlider = 0, degreeDial = 0;
  uint8_t padKind = 0;
  float padX = 0, padY = 0;
  // The kind of the button that is down.
  uint8_t buttonKind = 0;
  bool antiAlias = true;
  // False for a stored image nib whose size gives no scale range: the scale cannot be edited.
  bool scaleEditable = true;

  // A bitmap nib is set: the scale edit shows instead of the radius edit (unit "%", else "px").
  bool HasImage() const { return channel_ != nullptr; }
  const TChannel* Channel() const { return channel_.get(); }
  // A picture replaced (or removed) the bitmap nib since the last load or the last call: the nib
  // written is another picture and needs a new serial id (a recording keys nib pictures by it).
  bool TakeImageReplaced() {
    const bool replaced = imageReplaced_;
    imageReplaced_ = false;
    return replaced;
  }

  bool LoadFromParam(const TPaintParam* param);
  bool SaveToParam(TPaintParam* param);
  // The picture's luminance becomes the nib (scale range not rounded, value 100 clamped in);
  // null clears it. False (nothing changed) when the picture is empty or its size gives no scale
  // range.
  bool SetImageFromPicture(const TMTC* picture);
  // Inverted bytes of a stored nib (rounded range, value kept); none or a zero size clears it.
  void SetImageFromBytes(const uint8_t* bytes, int32_t width, int32_t height);

  // The change handler of every control; the widget sets the mirrored field first (a slider's
  // position, the pad's kind and point, the kind button's kind, the check box).
  void ValueChange(NibFrameSender sender);

  // The bitmap box's picture, the box less 4 pixels each way: the appearance background (button
  // face) with the bitmap nib scaled to fit and centred on it. Rebuilt whenever the nib or the box
  // changes; empty until the box's size is given.
  const TMTC& Preview() const { return *preview_; }
  // The box's new size; smaller than 5 x 5 keeps the picture as it is.
  void SetBoxSize(int32_t width, int32_t height);

  std::function<void()> OnChange;
  std::function<void()> OnRefresh;

 private:
  void ClearImage();
  void Refresh();
  void RebuildPreview();

  std::unique_ptr<TChannel> channel_;
  std::unique_ptr<TMTC> preview_;
  bool imageReplaced_ = false;
  bool busy_ = false;
};

// ---------------------------------------------------------------------------------------------
// Brush frame

enum class BrushFrameSender : uint8_t {
  kType,
  kDensity,
  kSpace,
  kEffect1,
  kEffect2,
  kEffect3,
  kGamma,
  kDensitySlider,
  kSpaceSlider,
  kEffect1Slider,
  kEffect2Slider,
  kEffect3Slider,
  kCurve,
  kName,
  kPrsDensity,
  kPrsRadius,
  kOther,
};

class CBrushFrameCore {
 public:
  CBrushFrameCore();
  ~CBrushFrameCore();
  CBrushFrameCore(const CBrushFrameCore&) = delete;
  CBrushFrameCore& operator=(const CBrushFrameCore&) = delete;

  TNumMngr numDensity, numSpace, numEffect1, numEffect2, numEffect3, numGamma;

  // Combo item 0..8 (kinds 9..17).
  int32_t typeIndex = 0;
  bool typeEnabled = true;
  std::string name;  // code page 932, as the brush keeps it
  bool prsDensity = false;
  bool prsRadius = false;
  // Mirrored controls.
  float sliders[5] = {};  // density, space, effect 1..3
  float curveGamma = 1;
  // The kind's effect labels (UTF-8), which rows are enabled, the effect glyph's paint kind.
  std::string effectLabels[3];
  bool effectEnabled[3] = {};

  uint8_t GetKind() const { return static_cast<uint8_t>(typeIndex + 9); }
  bool OwnTexture() const { return ownTexture_; }
  // The texture shown: the own copy, else the kind's built-in one (null when it has none).
  const TMTC* Texture() const;

  bool LoadFromParam(const TPaintParam* param);
  bool SaveToParam(TPaintParam* param);
  // An own texture (a copy) / back to the kind's built-in one.
  bool SetOwnTexture(const TMTC* picture);
  void RemoveOwnTexture();
  void UpdateKindControls();
  // The texture box's picture, the box less 4 pixels each way: the appearance background with the
  // texture scaled to fit and centred on it (shown only while a texture is held).
  const TMTC& Preview() const { return *preview_; }
  // The box's new size; smaller than 5 x 5 keeps the picture as it is.
  void SetBoxSize(int32_t width, int32_t height);

  void ValueChange(BrushFrameSender sender);

  std::function<void()> OnChange;
  std::function<void()> OnRefresh;

 private:
  void RebuildPreview();

  std::unique_ptr<TMTC> texture_;
  std::unique_ptr<TMTC> preview_;
  bool ownTexture_ = false;
  bool busy_ = false;
};

// The gamma model's centred steps: 0.01 below 1, 0.05 above.
void SetupGammaModel(TNumMngr& gamma);

// ---------------------------------------------------------------------------------------------
// The editor

class CBrushEditorCore : public CPresetEditorCore {
 public:
  enum class Mode : uint8_t { kNone, kBrush, kNib };

  // The working param starts as a copy of the tool list's item settings; the brush set is the
  // tool list's, the nib set the tool window's (null: nib mode refuses).
  explicit CBrushEditorCore(CPenMethodListCore& toolList, CPenShapeMngr* nibSet = nullptr);
  ~CBrushEditorCore() override;

  CNibFrameCore nibFrame;
  CBrushFrameCore brushFrame;

  CPenMethodMngr* BrushSet() const { return brushSet_; }
  CPenShapeMngr* NibSet() const { return nibSet_; }
  TPaintParam& Working() { return *working_; }
  Mode GetMode() const { return mode_; }
  // The frames can be edited (false while the selected brush could not be read).
  bool FramesEnabled() const { return framesEnabled_; }

  // Brush mode over the editor's own brush list (show-all, options 385, style 3): binds it to
  // the set and loads the selected brush. The list stays the caller's.
  void SetBrushMode(CPenMethodListCore* list);
  // Nib mode over the editor's own nib list (no own-nib item, options 385, style 4): binds it to
  // the nib set, gives it the current brush's nib as its own nib and loads the selected nib. The
  // list stays the caller's. False (nothing changed) without a nib set.
  bool SetNibMode(CPenNibListCore* list);
  // Unbinds the list of the mode (before it is freed).
  void Unbind();

  // The brush list's change callback.
  void PenMethodSelected();
  // The nib list's change callback.
  void PenNibSelected();
  // The frames' change callback.
  void FrameChanged();

  std::function<void()> OnLoaded;  // frames and preview to refresh

  // ---- CPresetEditorCore ----
  std::string GetSetFileName() override;
  bool GetSetModified() override;
  bool RevertSet(const std::string& path) override;
  bool LoadSetWithDialog(bool append) override;
  bool SaveSetWithDialog() override;
  bool WriteWorkingCopy() override;

 private:
  // fn(set, list) over the set of the mode and its list here: the nib set in nib mode, else the
  // brush set (either may be null).
  template <typename Fn>
  auto WithModeSet(Fn&& fn);
  bool WriteBrush();
  bool WriteNib();

  CPenMethodListCore* brushList_ = nullptr;
  CPenMethodMngr* brushSet_ = nullptr;
  CPenNibListCore* nibList_ = nullptr;
  CPenShapeMngr* nibSet_ = nullptr;
  std::unique_ptr<TPaintParam> working_;
  Mode mode_ = Mode::kNone;
  bool busy_ = false;
  bool framesEnabled_ = true;
};

}  // namespace tf
