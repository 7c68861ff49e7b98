/*
 * Implements each DocumentDialogHost call by passing it on, with the same arguments, to the
 * matching Exec…Dialog function of docwindow/qt/DocumentDialogs.h, with the owner widget added as
 * the last argument. Each call returns that function's bool unchanged. The value references are
 * passed through, so the dialog reads and writes the caller's values in place.
 */
#include "docwindow/qt/QtDocumentDialogHost.h"

#include "docwindow/qt/DocumentDialogs.h"

namespace tf {

bool QtDocumentDialogHost::ImageSize(TImageSizeValue& value, int32_t resolution) {
  return ExecImageSizeDialog(value, resolution, owner_);
}
bool QtDocumentDialogHost::Resolution(TResolutionValue& value, uint8_t mode) {
  return ExecResolutionDialog(value, mode, owner_);
}
bool QtDocumentDialogHost::JpegOptions(TJpegOptionValue& value) { return ExecJpegOptionDialog(value, owner_); }
bool QtDocumentDialogHost::NewLayer(TNewLayerValue& value) { return ExecNewLayerDialog(value, owner_); }
bool QtDocumentDialogHost::Rotation(float& angle) { return ExecRotationDialog(angle, owner_); }
// The layer and mask dialogs also get the block store and the canvas size; the mask store is a
// pointer and is passed on as it is.
bool QtDocumentDialogHost::LayerOptions(TLayerOptionValue& value, const CBlockVMTC& store, int32_t canvasW,
                                        int32_t canvasH) {
  return ExecLayerOptionDialog(value, store, canvasW, canvasH, owner_);
}
bool QtDocumentDialogHost::MaskOptions(TMaskOptionValue& value, const CBlockVCH* store, int32_t canvasW,
                                       int32_t canvasH) {
  return ExecMaskOptionDialog(value, store, canvasW, canvasH, owner_);
}

}  // namespace tf
