// The document window's dialogs as the Qt program shows them (docwindow/qt/DocumentDialogs.h).
#pragma once
#include <QPointer>
#include <QWidget>

#include "docwindow/DocumentDialogHost.h"

namespace tf {

// A DocumentDialogHost in which every override runs the Qt dialog with owner_ as its owner widget.
class QtDocumentDialogHost final : public DocumentDialogHost {
 public:
  explicit QtDocumentDialogHost(QWidget* owner) : owner_(owner) {}
  bool ImageSize(TImageSizeValue& value, int32_t resolution) override;
  bool Resolution(TResolutionValue& value, uint8_t mode) override;
  bool JpegOptions(TJpegOptionValue& value) override;
  bool NewLayer(TNewLayerValue& value) override;
  bool Rotation(float& angle) override;
  bool LayerOptions(TLayerOptionValue& value, const CBlockVMTC& store, int32_t canvasW, int32_t canvasH) override;
  bool MaskOptions(TMaskOptionValue& value, const CBlockVCH* store, int32_t canvasW, int32_t canvasH) override;

 private:
  // Being a QPointer, it reads as null once the owner widget has been destroyed instead of
  // dangling, and the dialogs are then given a null owner.
  QPointer<QWidget> owner_;
};

}  // namespace tf
