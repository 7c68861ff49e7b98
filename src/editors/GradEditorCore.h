// The gradient editor's logic (CGradEditorCore): the stops of the selected gradient in the bar,
// the control point and joined point controls, the options, the stop commands, Apply into the
// tool window's gradient set; the widget is editors/qt/GradEditor.h.
#pragma once
// Every change writes the bar's stops and the name into the set's working copy (what the
// renderer reads and the preview shows); Apply copies the working copy into the selected
// gradient. Close (the widget calls it however the dialog ends) assigns the working copy from
// the current gradient again, so unapplied edits never reach the canvas. Option changes go
// through the list at once (the set's shared options when the gradient has none of its own).
//
// The bar belongs to the widget (TGradientEdit's stops; a test's own CGradientStops): the owner
// passes the bar's change event to ValueChange(kBar). The core never sets the set's change
// callback; it answers the list's OnChange (GradientSelected).
#include <cstdint>
#include <functional>
#include <string>

#include "editors/SetEditorCore.h"
#include "paint/GradientSet.h"
#include "paint/Gradient.h"
#include "controls/ColorValue.h"
#include "controls/NumMngr.h"

namespace tf {

class CGradObj;
class CGradientListCore;
class CGradientStops;

// Stops the bar may hold, ends included.
inline constexpr int32_t kGradEditorStopCapacity = 256;
// The custom split count's largest value.
inline constexpr int32_t kGradEditorMaxSplit = 16;

// The split count asker: gets the limit (at most 16), answers true with the count.
using SplitCountAsker = std::function<bool(int32_t limit, int32_t& count)>;

class CGradEditorCore : public CSetEditorCore<CGradMngr> {
 public:
  enum class Sender : uint8_t {
    kBar, kPosition, kLeftCell, kLeftFixed, kLeftFore, kLeftBack, kLeftOpacity, kLeftSlider,
    kRightCell, kRightFixed, kRightFore, kRightBack, kRightOpacity, kRightSlider,
    kShape, kAround, kRepeat, kInfinity, kUnique, kName
  };
  // The colour copy and exchange actions: the control point's (1) or the joined point's (2)
  // from the left or the right.
  enum class CopySide : uint8_t { kL1, kR1, kL2, kR2 };

  // What the controls show and which of them are enabled, after UpdateStopControls.
  struct SControls {
    bool positionRow = false;  // position label, edit, unit and "move to the middle"
    bool leftRow = false;      // control point kind radios and opacity row
    bool leftCell = false;
    bool unionLeft = false, unionRight = false;
    bool joint = false;        // joined point radios, opacity row, copy menu, "unjoin"
    bool rightCell = false;
    bool hasGradient = false;  // name, flip
    uint8_t leftKind = 0, rightKind = 0;
    SColorValue leftColour, rightColour;
    float leftSlider = 1.0f, rightSlider = 1.0f;
  };

  // foreground and background are the tool window's two colours (stops of those kinds show them).
  CGradEditorCore(CGradMngr& set, const SColorValue& foreground, const SColorValue& background);
  ~CGradEditorCore() override;
  // The editor's list, bound to the set, and its bar; loads the list's selected gradient. Nothing
  // of the editor works before.
  void Bind(CGradientListCore& list, CGradientStops& bar);
  CGradEditorCore(const CGradEditorCore&) = delete;
  CGradEditorCore& operator=(const CGradEditorCore&) = delete;

  TNumMngr numRepeat, numPosition, numLOpaque, numROpaque;

  const SControls& Controls() const { return controls_; }
  // Code page 932.
  const std::string& Name() const { return name_; }
  uint8_t Shape() const { return shape_; }
  bool Around() const { return around_; }
  bool Infinity() const { return infinity_; }
  bool Unique() const { return unique_; }
  // The gradient the preview shows (the set's working copy), or null.
  const CGradObj* Working() const;
  // The selected stop with a joined pair's right stop taken as its left one, and its join state.
  void SelectedStop(int32_t& s, uint8_t& join) const;
  SGradOption OptionsFromControls() const;

  // Control input; each runs ValueChange.
  void SetName(const std::string& cp932);
  void SetShape(int32_t shape);
  void SetAround(bool on);
  void SetInfinity(bool on);
  void SetUnique(bool on);
  void SetLeftKind(uint8_t kind);
  void SetRightKind(uint8_t kind);
  void SetLeftColour(const SColorValue& colour);
  void SetRightColour(const SColorValue& colour);
  void SetLeftSlider(float position);
  void SetRightSlider(float position);

  void ValueChange(Sender sender);
  void UpdateStopControls();
  // The list's change callback.
  void GradientSelected();
  // Apply's write: the selected gradient takes a copy of the working copy; false (nothing changed)
  // when it cannot.
  bool WriteWorkingCopy() override;
  // The set's working copy assigned from its current gradient again.
  void Close();

  // Stop commands.
  void UnionLeft();
  void UnionRight();
  void Disunion();
  void Center();
  void Flip();
  bool CanSplit(int32_t parts) const;
  void Split(int32_t parts);
  // Asks for the count (limit min(16, 256 - count)); nothing when cancelled.
  bool SplitCustom();
  bool CanCopy(CopySide side) const;
  void CopyColour(CopySide side);
  void ExchangeColour(CopySide side);
  // The target and source stops of an action; false when either is no stop.
  bool CopyStops(CopySide side, int32_t& target, int32_t& source) const;

  SplitCountAsker askSplitCount;
  std::function<void()> OnChanged;

 private:
  void Changed();
  void LoadOptions(const SGradOption& options);
  void WriteWorking();

  CGradientListCore* list_ = nullptr;
  CGradientStops* bar_ = nullptr;
  SColorValue foreground_, background_;
  SControls controls_;
  std::string name_;
  uint8_t shape_ = 0;
  bool around_ = false;
  bool infinity_ = false;
  bool unique_ = false;
  bool busy_ = false;
  bool applying_ = false;
  bool closed_ = false;
};

}  // namespace tf
