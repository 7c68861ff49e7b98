// The document window's dialogs as its commands reach them: image size, resolution, JPEG options,
// new layer, rotation angle, layer and mask properties.
#pragma once
// The commands (docwindow/DrawWindowCommands.h) ask through this host so that they stay free of the
// window system. The Qt program installs the real dialogs (docwindow/qt/DocumentDialogs.h) at start-up;
// until one is installed every dialog answers cancelled and says so on the developer output.
// Tests install ScriptedDocumentDialogHost, which records what each dialog was given.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "docwindow/DocumentDialogValues.h"

namespace tf {

class CBlockVMTC;
class CBlockVCH;

class DocumentDialogHost {
 public:
  virtual ~DocumentDialogHost() = default;
  // Each answers true for OK with the record changed as the user left it.
  virtual bool ImageSize(TImageSizeValue& value, int32_t resolution) = 0;
  // mode 0 the document's resolution, 1 a layer's scale.
  virtual bool Resolution(TResolutionValue& value, uint8_t mode) = 0;
  virtual bool JpegOptions(TJpegOptionValue& value) = 0;
  virtual bool NewLayer(TNewLayerValue& value) = 0;
  virtual bool Rotation(float& angle) = 0;
  virtual bool LayerOptions(TLayerOptionValue& value, const CBlockVMTC& store, int32_t canvasW, int32_t canvasH) = 0;
  virtual bool MaskOptions(TMaskOptionValue& value, const CBlockVCH* store, int32_t canvasW, int32_t canvasH) = 0;
};

// Answers every dialog cancelled, with a developer-output line.
class NoDocumentDialogHost final : public DocumentDialogHost {
 public:
  bool ImageSize(TImageSizeValue&, int32_t) override { return Refuse("image size"); }
  bool Resolution(TResolutionValue&, uint8_t) override { return Refuse("resolution"); }
  bool JpegOptions(TJpegOptionValue&) override { return Refuse("JPEG options"); }
  bool NewLayer(TNewLayerValue&) override { return Refuse("new layer"); }
  bool Rotation(float&) override { return Refuse("rotation"); }
  bool LayerOptions(TLayerOptionValue&, const CBlockVMTC&, int32_t, int32_t) override { return Refuse("layer properties"); }
  bool MaskOptions(TMaskOptionValue&, const CBlockVCH*, int32_t, int32_t) override { return Refuse("mask properties"); }

 private:
  static bool Refuse(const char* dialog);
};

// Each dialog runs the test's editor over the record (none: cancelled) and keeps the names of the
// dialogs asked for.
class ScriptedDocumentDialogHost final : public DocumentDialogHost {
 public:
  bool ImageSize(TImageSizeValue& value, int32_t) override { return Run("image size", imageSize, value); }
  bool Resolution(TResolutionValue& value, uint8_t mode) override {
    lastResolutionMode = mode;
    return Run("resolution", resolution, value);
  }
  bool JpegOptions(TJpegOptionValue& value) override { return Run("jpeg", jpeg, value); }
  bool NewLayer(TNewLayerValue& value) override { return Run("new layer", newLayer, value); }
  bool Rotation(float& angle) override { return Run("rotation", rotation, angle); }
  bool LayerOptions(TLayerOptionValue& value, const CBlockVMTC&, int32_t, int32_t) override {
    return Run("layer options", layerOptions, value);
  }
  bool MaskOptions(TMaskOptionValue& value, const CBlockVCH*, int32_t, int32_t) override {
    return Run("mask options", maskOptions, value);
  }

  std::function<bool(TImageSizeValue&)> imageSize;
  std::function<bool(TResolutionValue&)> resolution;
  std::function<bool(TJpegOptionValue&)> jpeg;
  std::function<bool(TNewLayerValue&)> newLayer;
  std::function<bool(float&)> rotation;
  std::function<bool(TLayerOptionValue&)> layerOptions;
  std::function<bool(TMaskOptionValue&)> maskOptions;
  std::vector<std::string> asked;
  uint8_t lastResolutionMode = 0;

 private:
  template <class T>
  bool Run(const char* name, const std::function<bool(T&)>& editor, T& value) {
    asked.emplace_back(name);
    return editor ? editor(value) : false;
  }
};

// Installing null restores the default host. Returns the host installed before.
DocumentDialogHost* SetDocumentDialogHost(DocumentDialogHost* host);
DocumentDialogHost& GetDocumentDialogHost();

}  // namespace tf
