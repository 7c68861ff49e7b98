// The tone editor's logic (CToneEditorCore): one working pattern edited against the tool window's
// tone set, shown in a list bound to that set; the widget is editors/qt/ToneEditor.h.
#pragma once
// The working pattern is either a screen tone built from the tone controls (tone mode) or a plain
// pattern made from the bitmap channel (bitmap mode). Apply puts a copy of it in place of the
// selected entry. Building a tone sets up the set's shared screen maker, which the set's working
// copy paints through: Close (the widget calls it however the dialog ends) rebuilds the working
// copy from the set's current entry, so unapplied edits never reach the canvas.
//
// The core never sets the set's change callback (that is the tool window's); it answers the
// list's OnChange (ToneSelected) and tells its view through OnChanged after every change.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "editors/SetEditorCore.h"
#include "paint/ToneSet.h"
#include "raster/FlatImage.h"
#include "controls/NumMngr.h"
#include "platform/Window.h"

namespace tf {

class CPat8;
class CToneListCore;
class TPaper;
struct SToneAttr;

// Tone distances are stored as resolution / lines with this many lines.
inline constexpr float kToneEditorLines = 40.0f;

// The name of a tone from its values (code page 932): "Round 8px 45° 10, 10%"; the width with up
// to four significant digits and "." in every locale, the angle, density and blur truncated.
std::string ToneAutoName(int32_t shape, float lineWidth, float degree, float density, float blur);

// The channel shrunk into the box image (4 x 4 samples a pixel, inverted, opaque grey) and
// centred; a channel that fits is shown at its size. Nothing for an empty channel or box.
void DrawBitmapPreview(const TChannel& channel, TMTC& box);

class CToneEditorCore : public CSetEditorCore<CToneMngr> {
 public:
  // What changed, for ValueChange.
  enum class Sender : uint8_t { kLineWidth, kDensity, kDegree, kBlur, kScale, kLeft, kTop, kName, kInvert, kAutoName, kShape };

  // document is the active document when the dialog opens (null: no "create from picture").
  CToneEditorCore(CToneMngr& set, TPaper* document);
  ~CToneEditorCore() override;
  // The editor's list, bound to the set; loads its selected entry.
  void Bind(CToneListCore& list);
  CToneEditorCore(const CToneEditorCore&) = delete;
  CToneEditorCore& operator=(const CToneEditorCore&) = delete;

  TNumMngr numScale, numLeft, numTop, numLineWidth, numDensity, numDegree, numBlur;

  int32_t Shape() const { return shape_; }
  bool Invert() const { return invert_; }
  bool AutoName() const { return autoName_; }
  // Code page 932.
  const std::string& Name() const { return name_; }
  bool ToneMode() const { return toneMode_; }
  bool CanCreateFromDocument() const { return document_ != nullptr; }
  const CPat8* WorkingPattern() const { return working_.get(); }
  // Null while no picture is loaded.
  const TChannel* BitmapChannel() const { return bitmap_.get(); }
  // The bitmap box's picture (the widget sets its size).
  const TMTC& BoxImage() const { return box_; }
  void SetBoxSize(int32_t width, int32_t height);
  // The tone attributes the controls give.
  SToneAttr AttrFromControls() const;

  // Control input (each runs ValueChange unless the value is the same).
  void SetShape(int32_t shape);
  void SetInvert(bool invert);
  void SetAutoName(bool autoName);
  // typed: the user typed it, which ends automatic naming.
  void SetName(const std::string& cp932, bool typed);

  // The change handler of every control: the name, the working pattern, the ranges of scale and
  // offsets, Apply enabled when a pattern was built.
  void ValueChange(Sender sender);
  // Loads the list's selected entry (the list's change callback).
  void ToneSelected();
  // Apply's write: a copy of the working pattern replaces the selected entry; false (nothing
  // changed) when it cannot.
  bool WriteWorkingCopy() override;
  // Rebuilds the set's working copy from its current entry.
  void Close();

  // Bitmap mode with the picture's inverted luminance; false (nothing changed) for no picture or
  // one no pattern can be made of.
  bool SetPatternFromPicture(const TMTC* picture, const std::string& nameCp932);
  // The document's canvas without the grid, named after its file.
  bool CreateFromDocument();
  // The picture open dialog (starting in the picture folder) over the editor's window, then
  // SetPatternFromPicture; a file that cannot be read is warned about over the same window.
  bool LoadPictureFile(WindowHandle owner = 0);
  // Back to tone mode with an automatic name (bitmap mode only).
  void RemoveBitmap();

  std::function<void()> OnChanged;

 private:
  void Rebuild();
  void ClearBox();
  void Changed();
  void LoadModel(TNumMngr& model, float value);
  void SetRangeKeeping(TNumMngr& model, float minimum, float maximum);

  CToneListCore* list_ = nullptr;
  TPaper* document_;
  std::unique_ptr<CPat8> working_;
  std::unique_ptr<TChannel> bitmap_;
  TMTC box_;
  int32_t shape_ = 0;
  bool invert_ = false;
  bool autoName_ = true;
  std::string name_;
  bool toneMode_ = true;
  bool busy_ = false;
  bool applying_ = false;
  bool closed_ = false;
};

}  // namespace tf
