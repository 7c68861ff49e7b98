// TFormLighting4: the lighting filter's dialog, with its top view (TLightPreview: the light moved
// and aimed on the lit rectangle) and side view (TLightControl: height, tilt and spread).
#pragma once
#include <functional>
#include <memory>

#include "filters/LightingDialogValues.h"
#include "filters/qt/AdjustDialogs.h"
#include "filters/qt/FormFilter.h"
#include "raster/FlatImage.h"

class QComboBox;
class QPushButton;

namespace tf {

class TPickerColorCell;

class TLightPreview : public QWidget {
  Q_OBJECT
 public:
  explicit TLightPreview(QWidget* parent = nullptr);
  // The core's filter rectangle scaled into at most 160 x 160; false when it is empty.
  bool SetSource(CFlt4Core& core);
  // The light as the dialog has it (x and y fractions, degrees); notify fires OnChange.
  void SetLight(const SLightDialogValues& v, bool notify);
  const SLightDialogValues& Light() const { return light_; }
  double OffsetX() const { return light_.x - 0.5; }
  double OffsetY() const { return light_.y - 0.5; }
  QPointF Marker() const { return marker_; }
  QRect ImageRect() const;
  TLightDrag Drag() const { return drag_; }
  const TMTC& LitImage() const { return lit_; }
  std::function<void()> OnChange;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void PlaceMarker();
  void Render();
  void DragTo(QPointF p);

  TMTC scaled_;
  TMTC lit_;
  SLightDialogValues light_;
  QPointF marker_;
  TLightDrag drag_ = TLightDrag::kNone;
};

class TLightControl : public QWidget {
  Q_OBJECT
 public:
  explicit TLightControl(QWidget* parent = nullptr);
  // Every value through one setter; a point light has no tilt or spread. OnChange when one moved.
  void SetAll(double spread, double tilt, double range, double intensity, double distance);
  void SetKind(int32_t kind);
  double Distance() const { return distance_; }
  double Pitch() const { return tilt_; }
  double Diffuse() const { return spread_; }
  int32_t Track() const { return height() - 76; }
  QPointF LightCentre() const;
  TLightDrag Drag() const { return drag_; }
  std::function<void()> OnChange;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void DragTo(QPointF p);

  int32_t kind_ = 0;
  double distance_ = 0.5, intensity_ = 3, range_ = 1, tilt_ = 0, spread_ = 45;
  TMTC view_;
  TLightDrag drag_ = TLightDrag::kNone;
};

class TFormLighting4 : public TFormFilter {
  Q_OBJECT
 public:
  explicit TFormLighting4(QWidget* parent = nullptr);
  ~TFormLighting4() override;

  const void* GetParams() const override { return &current_; }
  const void* GetAppliedParams() const override { return &applied_; }
  int32_t GetParamSize() const override { return kBlock50; }
  void SetAppliedParams(const void* block) override;
  bool NeedsUpdate() const override;
  bool Attach(CFlt4Core* core) override;
  void ReadControls() override;
  void LoadControls() override;
  int32_t ControlChanged(const void* sender) override;

  enum Number { kX, kY, kD, kI, kR, kH, kP, kF, kL, kNumbers };
  TNumMngr& Num(int32_t i) { return *numbers_[i].num; }
  QComboBox* CmbK() const { return cmbK_; }
  QPushButton* ButtonD() const { return buttonD_; }
  TLightPreview* Preview() const { return preview_; }
  TLightControl* Side() const { return side_; }
  const uint8_t* Record() const { return record_; }
  SLightDialogValues Values() const;

 protected:
  void Confirmed() override;

 private:
  void LoadKind(int32_t kind, bool notify);
  void SideFromNumbers();

  SAdjustNumber numbers_[kNumbers];
  QComboBox* cmbK_;
  TPickerColorCell* colour_;
  TPickerColorCell* ambient_;
  TLightPreview* preview_;
  TLightControl* side_;
  QPushButton* buttonD_;
  uint8_t record_[kLightingDataBytes]{};
  uint8_t appliedRecord_[kLightingDataBytes]{};
  SFilterParam50 current_{};
  SFilterParam50 applied_{};
};

bool RunLightingDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block);

}  // namespace tf
