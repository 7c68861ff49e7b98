// CSetEditorCore: a preset editor over one preset set that keeps its own file (the tone and
// gradient editors): the set's file name and modified flag, and the set commands with the set's
// own loads and saves.
#pragma once
// Set has FileName, IsModified, LoadFromFile(path, append), LoadWithDialog(append) and
// SaveWithDialog (CToneMngr, CGradMngr).
#include <string>

#include "app/PresetEditorCore.h"

namespace tf {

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
