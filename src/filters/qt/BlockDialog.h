// TBlockDialog: a filter dialog whose block is a plain run of bytes (8, 16 or 24): its current
// and applied blocks, its caption from the filter's row, and the layer's alpha protection.
#pragma once
#include <QString>
#include <algorithm>
#include <cstring>
#include <memory>

#include "document/LayerData.h"
#include "filters/FilterCommands.h"
#include "filters/FilterCore.h"
#include "filters/qt/FormFilter.h"

namespace tf {

// Base is TFormFilter (the canvas previews) or TFormFilterPreview (the frame previews too).
template <class Base>
class TBlockDialog : public Base {
 public:
  TBlockDialog(FilterKey key, QWidget* parent, const char* caption = nullptr) : Base(parent), key_(key) {
    this->setWindowTitle(QString::fromUtf8(caption != nullptr ? caption : FilterRow(key).name));
  }
  FilterKey Key() const { return key_; }
  const void* GetParams() const override { return current_; }
  const void* GetAppliedParams() const override { return applied_; }
  int32_t GetParamSize() const override { return std::min(FilterRow(key_).blockSize, 24); }
  void SetAppliedParams(const void* block) override {
    std::memcpy(applied_, block, static_cast<size_t>(GetParamSize()));
  }

 protected:
  // The layer's alpha protection now (0 without a core).
  uint8_t AlphaProtect() const {
    return this->HasCore() && this->Core()->Layer() != nullptr ? this->Core()->Layer()->alphaProtect : 0;
  }
  // The check box beside the buttons of a form without a preview frame.
  void PlaceCheckBoxBesideButtons() { this->CheckBoxPreview()->move(this->width() - 104, 72); }

  FilterKey key_;
  uint8_t current_[24]{};
  uint8_t applied_[24]{};
};

// Runs a dialog made for a core (parented to the core's document window) and frees it.
template <class Dialog, class... Args>
bool RunBlockDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block, Args&&... args) {
  auto dialog = std::make_unique<Dialog>(std::forward<Args>(args)..., FilterDialogParent(core));
  return RunFormFilter(*dialog, core, runner, block);
}

}  // namespace tf
