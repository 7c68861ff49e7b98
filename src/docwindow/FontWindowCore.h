// The text tool's window without its widgets: the font chosen, the text typed, the live preview
// on the document window and the commit on OK.
#pragma once
// The text is kept in code page 932 with CR LF line ends (RenderText breaks lines at CR; the
// recording carries the text as it is). Characters without a code page 932 form are refused, and
// the text stops at 65533 bytes, the most a recorded text packet carries.
//
// Placement: the text position is one canvas point. The preview lays the text out at that point
// into the working channel and paints it over a copy of the document's picture (the backing
// image), which the document window then shows in place of its display buffer; OK hands the same
// point to TPaper::CommitText, which adds the layer's offset itself. So the preview shows what OK
// commits, also on a moved layer. Per keystroke only the old and the new preview rectangles of
// the backing image are touched.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "paint/Text.h"
#include "platform/Font.h"
#include "raster/FlatImage.h"
#include "raster/Geometry.h"

namespace tf {

class CAppProfile;
class TDrawWindow;

class CFontWindowCore {
 public:
  static constexpr size_t kTextByteLimit = 65533;
  enum class TextResult : uint8_t {
    kOk,       // taken as it is
    kCut,      // taken up to the byte limit (Text() holds what was kept)
    kRefused,  // a character has no code page 932 form: the text stays as it was
  };

  // The target document window (null: previews answer -1 and OK does nothing).
  explicit CFontWindowCore(TDrawWindow* window);
  // Clears a preview still shown and the document's working channel.
  ~CFontWindowCore();
  CFontWindowCore(const CFontWindowCore&) = delete;
  CFontWindowCore& operator=(const CFontWindowCore&) = delete;

  TDrawWindow* Window() const { return window_; }

  // ---- settings ----
  // The font section; a face left empty, a size below 1 or a charset below 0 take the defaults
  // given (the window's own font).
  void LoadSettings(const CAppProfile& profile, const std::string& defaultFace, int32_t defaultSize,
                    int32_t defaultCharset);
  void SaveSettings(CAppProfile& profile) const;

  // ---- font ----
  std::string face;  // without the "@"
  int32_t size = 12;
  int32_t spacing = 0;
  int32_t leading = 0;
  uint8_t charset = kCharsetDefault;
  bool italic = false;
  bool bold = false;
  bool vertical = false;
  bool useFont = true;
  bool preview = true;
  bool asSelection = false;

  // The face list (vertical: the faces with a vertical form) and the charsets of the face.
  std::vector<std::string> FaceList() const;
  std::vector<uint8_t> CharsetList() const;
  // "@" + face exists for the face.
  bool VerticalAvailable() const;
  // The font asked for: "@" + face when vertical, the size, charset, italic and bold.
  SFontRequest Font() const;

  // ---- text ----
  // The UTF-8 text of the text box: "\n" becomes CR LF.
  TextResult SetText(std::string_view utf8);
  const std::string& Text() const { return text_; }
  // The kept text as the text box shows it (UTF-8, "\n" line ends).
  std::string TextUtf8() const;
  static TextResult ToCp932(std::string_view utf8, std::string& cp932);

  // ---- placement and preview ----
  const TPoint& Position() const { return position_; }
  // Stores the canvas point; previews when the preview is on.
  void SetPosition(const TPoint& canvas);
  // Lays the text out and shows it on the document window. The glyphs drawn; 0 for an empty
  // text (the preview is cleared); -1 without a window or a font.
  int32_t Preview();
  // Preview when the preview is on (a change of style, size, spacing, leading or charset).
  void Refresh();
  // Shows the document's picture again (nothing when no preview is shown).
  void ClearPreview();
  bool PreviewShown() const { return shown_; }
  // The canvas rectangle the preview covers (empty when none).
  const SRectWH& PreviewRect() const { return shownRect_; }
  const TMTC& BackingImage() const { return backing_; }

  // ---- OK ----
  // Renders the text at the position through TPaper::CommitText (recorded: text drawn, or text
  // selected for the text selection tool) and shows the document. The glyphs drawn; 0: nothing
  // drawn, nothing recorded; -1: no window, layer or font.
  int32_t Commit();
  bool Committed() const { return committed_; }

 private:
  bool PrepareBacking();
  void RestoreBacking(const SRectWH& rect);

  TDrawWindow* window_;
  TMTC backing_;
  bool backingValid_ = false;
  bool shown_ = false;
  bool committed_ = false;
  SRectWH shownRect_{0, 0, 0, 0};
  TPoint position_{0, 0};
  std::string text_;
};

}  // namespace tf
