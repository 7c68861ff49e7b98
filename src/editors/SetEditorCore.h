// CSetEditorCore: a preset editor over one preset set that keeps its own file (the tone and
// gradient editors): the set's file name and modified flag, and the set commands with the set's
// own loads and saves.
#pragma once
// Set has FileName, IsModified, LoadFromFile(path, append), LoadWithDialog(append) and
// SaveWithDialog (CToneMngr, CGradMngr).
#include <cmath>
#include <cstdint>
#include <string>

#include "editors/PresetEditorCore.h"
#include "controls/NumMngr.h"

namespace tf {

// A control's value as a stored integer: trunc(v + 0.5).
inline int32_t RoundField(float v) { return static_cast<int32_t>(std::trunc(v + 0.5f)); }
// A number model's properties: the value (also the default) and its range, steps of 1.
inline SNumMngrProps EditorNumProps(float value, float minimum, float maximum) {
  SNumMngrProps p;
  p.value = p.valueDefault = value;
  p.valueMin = minimum;
  p.valueMax = maximum;
  p.amount = p.amountLow = p.amountHigh = 1;
  return p;
}

template <class Set>
class CSetEditorCore : public CPresetEditorCore {
 public:
  explicit CSetEditorCore(Set& set) : set_(set) {}

  std::string GetSetFileName() override { return set_.FileName(); }
  bool GetSetModified() override { return set_.IsModified(); }
  bool RevertSet(const std::string& path) override { return set_.LoadFromFile(path, false); }
  bool LoadSetWithDialog(bool append) override { return set_.LoadWithDialog(append); }
  bool SaveSetWithDialog() override { return set_.SaveWithDialog(); }

 protected:
  Set& set_;
};

}  // namespace tf
