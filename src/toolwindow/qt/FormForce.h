// TFormForce: the navigator's maximum-size dialog (width and height, 16 to 256 pixels, each typed
// or slid), and EditNavigatorMaxSize, which runs it over a size.
#pragma once
#include <QLabel>
#include <cstdint>
#include <functional>

#include "controls/NumMngr.h"
#include "controls/qt/BaseForm.h"

namespace tf {

class TGraphicTrackbar;
class TNumEdit;

class TFormForce : public TDialogBaseForm {
  Q_OBJECT
 public:
  explicit TFormForce(QWidget* parent = nullptr);
  ~TFormForce() override;

  TNumMngr NumWidth;
  TNumMngr NumHeight;
  TNumEdit* EdtWidth = nullptr;
  TNumEdit* EdtHeight = nullptr;
  QWidget* BoxWidth = nullptr;
  QWidget* BoxHeight = nullptr;
  TGraphicTrackbar* TrackWidth() const { return tracks_[0]; }
  TGraphicTrackbar* TrackHeight() const { return tracks_[1]; }

  // A number moved: its track bar follows; a track bar moved: its number follows.
  void ValueChange(const void* sender);

 private:
  TGraphicTrackbar* tracks_[2] = {};
  bool inChange_ = false;
};

// The dialog over the size: on OK (true) the size becomes the entered numbers rounded to whole
// pixels. hook (tests) replaces the modal run: it gets the form and answers OK or not.
bool EditNavigatorMaxSize(int32_t& width, int32_t& height, QWidget* owner = nullptr);
using ForceDialogHook = std::function<bool(TFormForce& form)>;
ForceDialogHook SetForceDialogHook(ForceDialogHook hook);

}  // namespace tf
