// The levels dialog with its histogram and sliders, and the colour adjustment dialogs:
// brightness/contrast, colour balance, hue/saturation, gradient map, posterize and threshold.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "filters/FilterBlocks.h"
#include "filters/FilterCommands.h"
#include "filters/Histogram.h"
#include "filters/qt/FormFilter.h"
#include "controls/qt/GraphicControl.h"

class QCheckBox;
class QImage;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;

namespace tf {

class CGradMngr;
class TMTC;
class TGraphicTrackbar;
class TNumEdit;
class TNumMngr;

// The histogram control: a CHistogramData drawn into the control's surface.
class CHistogram : public GraphicControl {
  Q_OBJECT
 public:
  CHistogram(const QRect& bounds, QWidget* parent);
  // Takes the bounds and parent of a placeholder.
  explicit CHistogram(QWidget* placeholder);
  bool SetSource(const CBlockVMTC* image, int32_t offsetX, int32_t offsetY, const TRect& rect, const CMaskData* mask);
  void SetDisplayChannel(int32_t channel);
  int32_t DisplayChannel() const { return display_; }
  const CHistogramData& Data() const { return data_; }

 protected:
  void RenderGraphic() override;

 private:
  CHistogramData data_;
  int32_t display_ = 0;
};

// The levels slider: three knobs (input) or two over a coloured ramp (output).
class TLevelsTrackbar : public GraphicControl {
  Q_OBJECT
 public:
  explicit TLevelsTrackbar(QWidget* parent = nullptr);

  TLevelsTrackbarType TrackbarType() const { return logic_.type; }
  void SetTrackbarType(TLevelsTrackbarType type);
  TLevelsChannel Channel() const { return channel_; }
  void SetChannel(TLevelsChannel channel);
  float PositionMin() const { return logic_.min; }
  float PositionMax() const { return logic_.max; }
  float PositionMid() const { return logic_.mid; }
  void SetPositionMin(float v) { SetPart(TLevelsTrackbarPart::ltpMin, v); }
  void SetPositionMid(float v) { SetPart(TLevelsTrackbarPart::ltpMid, v); }
  void SetPositionMax(float v) { SetPart(TLevelsTrackbarPart::ltpMax, v); }
  void SetFocusControls(QWidget* min, QWidget* mid, QWidget* max);
  TLevelsTrackbarPart ChangePart() const { return changePart_; }
  TLevelsTrackbarPart Dragging() const { return logic_.drag; }
  TRect TrackRect() const { return track_; }
  const CLevelsTrackbarLogic& Logic() const { return logic_; }

  std::function<void(TLevelsTrackbar* sender)> OnChange;

 protected:
  virtual void DoChange(TLevelsTrackbarPart part);
  virtual void SetPart(TLevelsTrackbarPart part, float value);
  void RenderGraphic() override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void LayOut();

  CLevelsTrackbarLogic logic_;
  TLevelsChannel channel_ = TLevelsChannel::lcRGB;
  TLevelsTrackbarPart changePart_ = TLevelsTrackbarPart::ltpNone;
  TRect track_{3, 0, 4, 3};
  QWidget* focus_[3] = {nullptr, nullptr, nullptr};
};

// One number of a dialog: its manager, edit and slider.
struct SAdjustNumber {
  std::unique_ptr<TNumMngr> num;
  TNumEdit* edit = nullptr;
  TGraphicTrackbar* track = nullptr;
  QLabel* label = nullptr;
};

// The properties of a dialog's number (wrap > 0: wrapping into -wrap..wrap; centre: the
// default is the slider's middle).
struct SNumMngrProps;
SNumMngrProps AdjustNumberProps(float min, float max, float def, float step = 1, bool centre = false, float wrap = 0);
// A picture as a QImage (straight BGRA rows).
QImage PictureImage(const TMTC& picture);

// Makes a number's manager, label, edit (the format given) and slider at (left, top); the
// slider's and the number's changes go to changed.
struct SNumMngrProps;
void MakeAdjustNumber(SAdjustNumber& n, QWidget* parent, const char* caption, const char* unit,
                      const SNumMngrProps& props, const char* format, bool centreLine, int32_t left, int32_t top,
                      const std::function<void(const void* sender)>& changed);
// The slider from its number (and the number from its slider); true when sender was either.
bool FollowAdjustNumber(SAdjustNumber& n, const void* sender);
void ReleaseAdjustNumber(SAdjustNumber& n);

class TFormLevels4 : public TFormFilter {
  Q_OBJECT
 public:
  explicit TFormLevels4(QWidget* parent = nullptr);
  ~TFormLevels4() override;

  const void* GetParams() const override { return current_; }
  const void* GetAppliedParams() const override { return applied_; }
  int32_t GetParamSize() const override { return 24; }
  void SetAppliedParams(const void* block) override;
  bool NeedsUpdate() const override;
  void ReadControls() override;
  void LoadControls() override;
  int32_t ControlChanged(const void* sender) override;

  QComboBox* CmbC() const { return cmbC_; }
  QCheckBox* ChkL() const { return chkL_; }
  QPushButton* ButtonD() const { return buttonD_; }
  QPushButton* ButtonA() const { return buttonA_; }
  TNumMngr& NumIMin() { return *numIMin_; }
  TNumMngr& NumIMid() { return *numIMid_; }
  TNumMngr& NumIMax() { return *numIMax_; }
  TNumMngr& NumOMin() { return *numOMin_; }
  TNumMngr& NumOMax() { return *numOMax_; }
  TNumEdit* EditIMin() const { return editIMin_; }
  TNumEdit* EditIMax() const { return editIMax_; }
  TLevelsTrackbar* InputSlider() const { return input_; }
  TLevelsTrackbar* OutputSlider() const { return output_; }
  CHistogram* Histogram() const { return histogram_; }
  // Leaving the minimum (true) or maximum edit.
  void EditIExit(bool minimum);
  void CmbCChange();

 protected:
  void Confirmed() override;

 private:
  void Reset();
  void LoadChannelEdits(int32_t channel);
  void SlidersFromEdits();

  QComboBox* cmbC_;
  QCheckBox* chkL_;
  QPushButton* buttonD_;
  QPushButton* buttonA_;
  std::unique_ptr<TNumMngr> numIMin_, numIMid_, numIMax_, numOMin_, numOMax_;
  TNumEdit *editIMin_, *editIMid_, *editIMax_, *editOMin_, *editOMax_;
  TLevelsTrackbar* input_;
  TLevelsTrackbar* output_;
  CHistogram* histogram_;
  uint8_t current_[24]{};
  uint8_t applied_[24]{};
};

// Brightness/contrast, colour balance, hue/saturation, posterize and threshold: one to three
// numbers with their sliders, and their check boxes and buttons.
class TFormColorAdjust : public TFormFilter {
  Q_OBJECT
 public:
  TFormColorAdjust(FilterKey key, QWidget* parent = nullptr);
  ~TFormColorAdjust() override;

  const void* GetParams() const override { return current_; }
  const void* GetAppliedParams() const override { return applied_; }
  int32_t GetParamSize() const override;
  void SetAppliedParams(const void* block) override;
  bool NeedsUpdate() const override;
  void ReadControls() override;
  void LoadControls() override;
  int32_t ControlChanged(const void* sender) override;
  bool Attach(CFlt4Core* core) override;
  void UpdatePreview(bool force) override;

  FilterKey Key() const { return key_; }
  TNumMngr& Num(int32_t i) { return *numbers_[i].num; }
  TGraphicTrackbar* Track(int32_t i) const { return numbers_[i].track; }
  TNumEdit* Edit(int32_t i) const { return numbers_[i].edit; }
  int32_t NumberCount() const { return count_; }
  QCheckBox* Check() const { return check_; }     // synchronise, monotone
  QCheckBox* ChkL() const { return chkL_; }       // linear
  QPushButton* ButtonD() const { return buttonD_; }
  QPushButton* ButtonA() const { return buttonA_; }
  CHistogram* Histogram() const { return histogram_; }
  class TPreviewFilter* Preview() const { return preview_; }

 protected:
  void Confirmed() override;

 private:
  void AddNumber(const char* caption, float min, float max, float def, float step, const char* format, bool centre,
                 bool wrap, int32_t top);
  void SetNumbers(float a, float b, float c);

  FilterKey key_;
  SAdjustNumber numbers_[3];
  int32_t count_ = 0;
  QCheckBox* check_ = nullptr;
  QCheckBox* chkL_ = nullptr;
  QPushButton* buttonD_ = nullptr;
  QPushButton* buttonA_ = nullptr;
  CHistogram* histogram_ = nullptr;
  class TPreviewFilter* preview_ = nullptr;  // posterize previews in the dialog
  uint8_t current_[16]{};
  uint8_t applied_[16]{};
};

// The gradient list the gradient map dialog shows (the gradient pane's list view fills it): what
// the dialog asks of it.
class IGradientMapList {
 public:
  virtual ~IGradientMapList() = default;
  virtual QWidget* Widget() = 0;
  virtual void BindSet(CGradMngr* gradients) = 0;
  // Bit 0: the selected index is the set's current index.
  virtual void SetOptions(uint32_t options) = 0;
  virtual int32_t GetSelected() const = 0;
  virtual void SetDisplayStyle(int32_t style) = 0;
  virtual int32_t DisplayStyle() const = 0;
  std::function<void()> OnChange;
};
using GradientMapListFactory = std::function<std::unique_ptr<IGradientMapList>(QWidget* parent, QMenu* popup)>;
// Installed by the gradient pane's list; until then the gradient map dialog refuses to open.
void SetGradientMapListFactory(GradientMapListFactory factory);

class TFormGradientMap4 : public TFormFilterPreview {
  Q_OBJECT
 public:
  TFormGradientMap4(std::unique_ptr<IGradientMapList> list, QMenu* popup, QWidget* parent = nullptr);
  ~TFormGradientMap4() override;

  const void* GetParams() const override { return &current_; }
  const void* GetAppliedParams() const override { return &applied_; }
  int32_t GetParamSize() const override { return kBlockGradientMap; }
  void SetAppliedParams(const void* block) override;
  bool NeedsUpdate() const override;
  void ReadControls() override;
  void LoadControls() override;
  int32_t ControlChanged(const void* sender) override;

  QCheckBox* ChkR() const { return chkR_; }
  IGradientMapList* List() const { return list_.get(); }
  QMenu* PopMenu() const { return popMenu_; }

 protected:
  void Confirmed() override;

 private:
  std::unique_ptr<IGradientMapList> list_;
  QMenu* popMenu_;
  QCheckBox* chkR_;
  int32_t keptIndex_ = -1;
  SGradientMapBlock current_{};
  SGradientMapBlock applied_{};
};

// The run functions of the filter host.
bool IsAdjustDialogKey(FilterKey key);
bool RunAdjustDialog(FilterKey key, CFlt4Core& core, const FilterModalRunner& runner, void* block);

}  // namespace tf
