// The document window's commands: saving by kind, the dated bitmap, one layer, the clipboard,
// new documents from a picture and the wrappers of the document's commands.
#include "docwindow/DrawWindowCommands.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

#include "program/ActionTable.h"
#include "program/AppProfile.h"
#include "docwindow/DocumentDialogHost.h"
#include "docwindow/DrawWindow.h"
#include "program/RenderMode.h"
#include "docwindow/ToolWindow.h"
#include "document/LayerData.h"
#include "document/Mask.h"
#include "events/EventStream.h"
#include "events/OldEventPacket.h"
#include "files/ClipboardExchange.h"
#include "files/DocFile.h"
#include "files/FileKinds.h"
#include "files/ImageCodec.h"
#include "files/ImageFiles.h"
#include "files/JpegCodec.h"
#include "files/PngCodec.h"
#include "files/BmpCodec.h"
#include "files/PsdFile.h"
#include "paper/EventFileIO.h"
#include "paper/CanvasLayers.h"
#include "paper/LayerBuild.h"
#include "paper/PaperEventFile.h"
#include "platform/ClipboardFormats.h"
#include "platform/Confirm.h"
#include "platform/Debug.h"
#include "platform/FileDialog.h"
#include "platform/Host.h"
#include "platform/Memory.h"
#include "platform/ResourceText.h"
#include "platform/Stream.h"
#include "platform/Text.h"
#include "platform/Warning.h"
#include "playback/Player.h"
#include "raster/BmpData.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

// An empty name is refused before the filesystem is asked. The error_code overload makes a missing
// or unreadable folder read as false instead of throwing.
bool FolderExists(const std::string& folder) {
  std::error_code error;
  return !folder.empty() && fs::is_directory(folder, error);
}

// Returns the text before the last '/', without the slash: "/a/b.png" gives "/a". A name without a
// slash gives an empty folder, and so does "/x", because its slash sits at index 0.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Returns the text after the last '/': "/a/b.png" gives "b.png". A path without any slash comes
// back whole.
std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The flat picture of the flat saves and the copy: white paper while the canvas colour is hidden,
// the display buffer composed without grid; everything put back when the scope ends.
class FlatPictureScope {
 public:
  // The whole-canvas rectangle is kept for the compose step. The paper colour is swapped only
  // while the canvas colour is hidden, and the old colour is remembered so the destructor can
  // restore it.
  explicit FlatPictureScope(TPaper& paper) : paper_(paper) {
    whole_ = SRectWH{0, 0, paper.canvasWidth, paper.canvasHeight};
    if (paper.showCanvasColor == 0) {
      colourChanged_ = true;
      savedColour_ = paper.paperColor;
      paper.StorePaperColor(0xFFFFFF);
      paper.showCanvasColor = 1;
    }
    // The display buffer holds the composed picture already unless the paper or the grid differ.
    if (colourChanged_ || paper.gridVisible != 0) paper.ComposeRect(whole_, false);
  }
  // Undoes exactly what the constructor changed. A swapped colour is put back and hidden again,
  // then the document is redrawn (with grid if the grid is on) and all thumbnails are refreshed.
  // With only the grid on, a redraw with grid restores the view. With neither, the display buffer
  // was never touched and nothing runs.
  ~FlatPictureScope() {
    if (colourChanged_) {
      paper_.StorePaperColor(savedColour_);
      paper_.showCanvasColor = 0;
      paper_.RedrawAll(paper_.gridVisible != 0);
      paper_.UpdateThumbnailsAll(false, -1);
    } else if (paper_.gridVisible != 0) {
      paper_.RedrawAll(true);
    }
  }
  // A copy would restore the paper colour a second time from its own destructor, so copying is
  // refused.
  FlatPictureScope(const FlatPictureScope&) = delete;
  FlatPictureScope& operator=(const FlatPictureScope&) = delete;

 private:
  // Held by reference: the scope must end before the paper does.
  TPaper& paper_;
  SRectWH whole_{0, 0, 0, 0};
  // Tells the destructor whether savedColour_ must be written back.
  bool colourChanged_ = false;
  uint32_t savedColour_ = 0;
};

// A packed DIB's header and rows made by the raster routines, as the writers take it.
struct OwnedDib {
  // The header and the byte count the writers read. dib.borrowed points into bits, so dib is only
  // valid while this object lives.
  SDib dib;
  uint8_t* bits = nullptr;
  // The rows are owned here and released with FreeMem when the object is destroyed.
  ~OwnedDib() { FreeMem(bits); }
  // Takes ownership of rows. pixelBytes is the row length times the absolute height, so a top-down
  // header with height -100 counts 100 rows, the same as +100. The multiply is done in 64 bits.
  void Adopt(const SBitmapInfoHeader& header, uint8_t* rows) {
    bits = rows;
    dib.header = header;
    dib.borrowed = rows;
    dib.pixelBytes = static_cast<size_t>(DibRowLength(header.width, header.bitCount) *
                                         (header.height < 0 ? -int64_t{header.height} : int64_t{header.height}));
  }
};

// Packs the display buffer, at the document's resolution, into a 24-bit DIB. On failure out is
// left untouched and false is returned.
bool MakeDisplayDib24(TPaper& paper, OwnedDib& out) {
  SBitmapInfoHeader header{};
  uint8_t* bits = nullptr;
  if (!MakePackedDIB24(paper.DisplayBuffer(), paper.resolution, header, bits)) return false;
  out.Adopt(header, bits);
  return true;
}

// Fills a single string argument into the text with the given id.
std::string Format1(TextId id, const std::string& value) { return TxFormat(id, value.c_str()); }

// Shows nothing when showMessages is false. A success with an empty message also shows nothing. A
// failure with a message shows that message as a warning. A failure without one gets a generic
// text chosen by RefusesReplacing(path).
void Report(bool ok, bool showMessages, const std::string& message, const std::string& path) {
  if (!showMessages) return;
  if (ok) {
    if (!message.empty()) ShowInformation(message);
  } else if (!message.empty()) {
    ShowWarning(message);
  } else {
    // A read-only file is refused before anything is written: the reason goes with the path.
    ShowWarning(Format1(RefusesReplacing(path) ? TextId::SaveFailedReadOnly : TextId::SaveFailed, path));
  }
}

// The flow image as the pointer the document's commands take.
TFlowImage* Flow(TDrawWindow& w) { return &w.Flow(); }

// Runs only when the owner has a tool window. It updates the navigator, layer and mask panes, in
// that order.
void RefreshPanes(TDrawWindow& w) {
  if (ToolWindow* tool = w.Owner().Tool()) {
    tool->UpdateNaviImage();
    tool->UpdateLayerPane();
    tool->UpdateMaskPane();
  }
}

// The size refit after a size change: fit when the automatic fit is on, else the window to the
// picture; then the document redrawn and the panes.
void RefitAfterResize(TDrawWindow& w) {
  // ZoomToFit's second argument is true when bit 4 of AutoSizeAdjust is clear. For example,
  // AutoSizeAdjust 6 passes false and 2 passes true.
  w.UpdateCaption(false);
  if (w.IsAutoFitOn()) {
    w.ZoomToFit(true, (AppProfile().AutoSizeAdjust & 4) == 0);
  } else {
    w.FitWindowToImage(false);
  }
  w.RedrawDocument();
  RefreshPanes(w);
}

}  // namespace

// ---- saving ----

bool HasFileName(const TDrawWindow& window) { return !window.DocumentPath().empty(); }

// Saving needs all four: a ready document, no protection, no playback running, and a usable
// window.
bool CanSave(TDrawWindow& window) {
  TPaper& paper = window.Document();
  return paper.ready != 0 && paper.protectedDocument == 0 && !window.IsPlaying() && window.IsUsable();
}

// Starts from 5. It adds 2 when the paper has more than one mask or an active mask, and adds 8
// when recorded events can be saved. For example, one active mask while recording gives 5|2|8 =
// 15; neither gives 5.
uint32_t NativeSaveFlags(TDrawWindow& window) {
  TPaper& paper = window.Document();
  uint32_t flags = 5;
  if (paper.GetMaskCount() > 1 || paper.HasActiveMask()) flags |= 2;
  if (CanSaveEvents(window)) flags |= 8;
  return flags;
}

// The document file takes the layered paper itself, not the flat display picture.
bool SaveNative(TDrawWindow& window, const std::string& path) {
  return SaveDocFile(path, window.Document(), NativeSaveFlags(window));
}

// Writes the display buffer as 24 bits, so the caller must already hold a FlatPictureScope for the
// picture to be the flat one.
bool SavePng(TDrawWindow& window, const std::string& path) {
  OwnedDib dib;
  if (!MakeDisplayDib24(window.Document(), dib)) return false;
  return pngSaveImage(path, dib.dib, -1) == kImageOk;
}

// Has three outcomes. kJpegCancelled means the options dialog was dismissed before any pixels were
// packed. The booleans become -1 or 0. Smoothing counts as on only above 0, so smoothing 0 gives
// smoothingOn 0 and strength 0.
uint8_t SaveJpeg(TDrawWindow& window, const std::string& path) {
  TJpegOptionValue value;
  if (!GetDocumentDialogHost().JpegOptions(value)) return kJpegCancelled;
  SJpegOptions options;
  options.progressive = value.progressive ? -1 : 0;
  options.greyscale = value.grayscale ? -1 : 0;
  options.smoothingOn = value.smoothing > 0 ? -1 : 0;
  options.quality = value.quality;
  options.smoothing = value.smoothing;
  OwnedDib dib;
  if (!MakeDisplayDib24(window.Document(), dib)) return kJpegFailed;
  return jpegSaveImage(path, dib.dib, options) == kImageOk ? kJpegSaved : kJpegFailed;
}

// ExportPsdFile reports 0 for success. Any other code is shown in a warning here, which is why
// SaveByKind returns without a message of its own.
bool SavePsd(TDrawWindow& window, const std::string& path) {
  const uint8_t code = ExportPsdFile(path, window.Document(), AppProfile().psdSaveVer, true);
  if (code == 0) return true;
  ShowWarning(TxFormat(TextId::SavePsdFailed, "PSD ", static_cast<int>(code)));
  return false;
}

// GetFileKind picks the writer from the path. Every kind except the native document gets a
// FlatPictureScope, because those writers read the display buffer. The scope lives in the inner
// block, so the paper's colour and grid are put back before the message appears and the recent
// list changes. The early returns also unwind the scope through the unique_ptr.
bool SaveByKind(TDrawWindow& window, const std::string& path, bool showMessages) {
  WaitCursor busy;
  TPaper& paper = window.Document();
  const PathKind kind = GetFileKind(path);
  bool ok = false;
  std::string message;
  {
    std::unique_ptr<FlatPictureScope> flat;
    if (kind != kPathDocument) flat = std::make_unique<FlatPictureScope>(paper);
    switch (kind) {
      // The older document format is refused with a message, so ok stays false and Report shows it
      // as a warning.
      case kPathOldDocument: message = Tx(TextId::SaveKindUnsupported); break;
      case kPathDocument:
        ok = SaveNative(window, path);
        if (ok) {
          message = Format1(TextId::SaveSavedAs, path);
          // Only the native save clears the modified mark; saves of the flat picture leave it as
          // it was.
          window.SetModified(false);
        }
        break;
      case kPathBmp:
        // BMP is written straight from the display buffer at the document's resolution, with no
        // OwnedDib in between.
        ok = SaveBMP24(paper.DisplayBuffer(), path, paper.resolution);
        if (ok) message = Tx(TextId::SaveBitmapDone);
        break;
      case kPathJpeg: {
        const uint8_t result = SaveJpeg(window, path);
        // Returning here skips Report and the recent-file entry, but the unique_ptr still restores
        // the paper.
        if (result == kJpegCancelled) return false;  // cancelled: no message at all
        ok = result == kJpegSaved;
        if (ok) message = Tx(TextId::SaveJpegDone);
        break;
      }
      case kPathPng:
        ok = SavePng(window, path);
        if (ok) message = Format1(TextId::SaveFormatDone, "PNG");
        break;
      case kPathPsd:
        ok = SavePsd(window, path);
        if (ok) {
          message = Format1(TextId::SaveSavedAs, path);
        } else {
          return false;  // SavePsd showed its code
        }
        break;
      // An unknown kind carries a message naming the path, so Report warns with that message.
      default: message = Format1(TextId::ImageFormatUnsupported, path); break;
    }
  }
  Report(ok, showMessages, message, path);
  // Only a successful save enters the recent-file list.
  if (ok) window.Owner().AddRecentFile(path);
  return ok;
}

// The window's path comes first and the paper's filePath is the fallback. A name without a '/'
// gives an empty folder.
std::string DocumentFolder(const TDrawWindow& window) {
  return FolderOf(window.DocumentPath().empty() ? window.Document().filePath : window.DocumentPath());
}

// The document's own folder is used only when asked for and present on disk. Otherwise bit 2 of
// FileIODir chooses savePath over loadPath. For example, FileIODir 3 with a missing document
// folder gives savePath.
std::string InitialSaveFolder(const TDrawWindow& window, bool documentFolderFirst) {
  const CAppProfile& profile = AppProfile();
  const std::string own = DocumentFolder(window);
  if (documentFolderFirst && FolderExists(own)) return own;
  return (profile.FileIODir & 2) != 0 ? profile.savePath : profile.loadPath;
}

// Writes the same field InitialSaveFolder reads, so the next dialog opens where this save went.
void StoreSaveFolder(const std::string& folder) {
  CAppProfile& profile = AppProfile();
  ((profile.FileIODir & 2) != 0 ? profile.savePath : profile.loadPath) = folder;
}

namespace {

// The name a save dialog offers: the document's file name, or an untitled document's title, so
// that the dialog never proposes a bare extension.
std::string OfferedFileName(TDrawWindow& window) {
  return FileNameOf(window.DocumentPath().empty() ? window.Document().filePath : window.DocumentPath());
}

}  // namespace

bool SaveAs(TDrawWindow& window) {
  // Refused while a stroke is in progress. Bit 1 of FileIODir decides whether the document's
  // folder is tried first.
  if (window.IsStrokeActive()) return false;
  std::string folder = InitialSaveFolder(window, (AppProfile().FileIODir & 1) != 0);
  std::string path;
  // The dialog takes the folder by pointer and may change it. A cancelled dialog returns false
  // without touching the caption.
  if (!ExecuteFileDialog(path, kFileDialogSaveDocument, OfferedFileName(window), &folder, nullptr)) return false;
  const bool saved = SaveByKind(window, path, true);
  // The new path is stored in both the window and the paper, because DocumentFolder and
  // OfferedFileName fall back from one to the other.
  if (saved) {
    window.SetDocumentPath(path);
    window.Document().filePath = path;
    StoreSaveFolder(FolderOf(path));
  }
  // The caption is refreshed whether or not the save succeeded.
  window.UpdateCaption(false);
  return saved;
}

// Builds "<folder>/<year>-<month>-<day>-<n>.bmp" and counts n up from 0. A trailing '/' on the
// folder is not doubled, and an empty folder gives a relative name.
std::string ClaimDatedBmpName(const std::string& folder, int32_t year, int32_t month, int32_t day) {
  char stem[64];
  std::snprintf(stem, sizeof stem, "%d-%d-%d-", year, month, day);
  const std::string base = (folder.empty() || folder.back() == '/' ? folder : folder + "/") + stem;
  for (int32_t n = 0; n < 100000; ++n) {
    const std::string path = base + std::to_string(n) + ".bmp";
    // O_EXCL creates the file only if no file has that name, so finding a free n and reserving it
    // is one step. Two callers can never get the same name. The file is left empty with mode 0644,
    // less the umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // EEXIST moves on to the next n. Any other error, such as a missing folder or no permission,
    // gives up at once with an empty name. So does running through all 100000 numbers.
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

bool SaveAutoNamedBmp(TDrawWindow& window) {
  // Uses the same gate as other saves, then the document's folder first and the profile's folder
  // second.
  if (!CanSave(window)) return false;
  const std::string folder = InitialSaveFolder(window, true);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
  const std::string path = ClaimDatedBmpName(folder, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  // An empty name means no file could be created; the warning names the folder that was tried.
  if (path.empty()) {
    ShowWarning(Format1(TextId::SaveFailed, folder));
    return false;
  }
  // SaveByKind chooses the writer from the claimed name.
  const bool saved = SaveByKind(window, path, true);
  if (saved) {
    StoreSaveFolder(FolderOf(path));
  } else {
    // The claimed name is given back when nothing was written into it.
    std::error_code error;
    // The reserved file is removed only while it is still empty, so a file that received bytes is
    // never deleted here.
    if (fs::exists(path, error) && fs::file_size(path, error) == 0) fs::remove(path, error);
  }
  return saved;
}

// Converts the CP932 layer name to UTF-8 and turns each '/' into '_', so the name cannot become a
// folder step. A titled document gives its event-file title followed by, for layer 3 named "a/b",
// the suffix "[3](a_b)".
std::string LayerFileName(const std::string& documentPath, int32_t layer, const std::string& layerNameCp932) {
  std::string name = Cp932ToUtf8(layerNameCp932);
  std::replace(name.begin(), name.end(), '/', '_');
  if (documentPath.empty()) return TxFormat(TextId::SaveLayerUntitled, static_cast<int>(layer), name.c_str());
  char index[16];
  std::snprintf(index, sizeof index, "[%d](", static_cast<int>(layer));
  return EventFileTitle(documentPath) + index + name + ")";
}

// Writes one layer at its store size, not the canvas size, as a 32-bit DIB. Unlike SaveByKind, it
// always shows its own message.
bool SaveLayer(TDrawWindow& window, const std::string& path, int32_t layer) {
  WaitCursor busy;
  TPaper& paper = window.Document();
  CLayerData* data = paper.GetLayer(layer);
  const std::string extension = LowerExtension(path);
  // LowerExtension makes the test case-insensitive. Any extension other than bmp or png is warned
  // about by name, before anything is read.
  if (extension != "bmp" && extension != "png") {
    ShowWarning(Format1(TextId::ImageFormatUnsupported, extension));
    return false;
  }
  bool ok = false;
  bool memory = false;
  // The flow image is synchronised with the layer first, because MakeDIB32Rect reads the flow
  // image and not the store. A missing layer or store falls through to the generic failure.
  if (data != nullptr && data->Store() != nullptr && paper.SyncFlowImage(Flow(window), layer, true)) {
    SRectWH rect{0, 0, data->StoreWidth(), data->StoreHeight()};
    SBitmapInfoHeader header{};
    uint8_t* bits = nullptr;
    // The header and the writers take the size in 64 bits and refuse what they cannot hold.
    if (MakeDIB32Rect(window.Flow().Image(), paper.resolution, rect, header, bits)) {
      OwnedDib dib;
      dib.Adopt(header, bits);
      const uint8_t result = extension == "bmp" ? bmpSaveImage(path, dib.dib) : pngSaveImage(path, dib.dib, -1);
      ok = result == kImageOk;
    } else {
      // When packing fails, a pixel count within kMaxBmpPixels is reported as out of memory, and a
      // larger one as a plain failure. For example, 1000x1000 is 1000000 pixels, tested in 64 bits
      // so that large sides cannot overflow.
      memory = int64_t{rect.width} * rect.height <= kMaxBmpPixels;
    }
  }
  if (ok) {
    ShowInformation(Tx(TextId::SaveLayerDone));
  } else {
    ShowWarning(Tx(memory ? TextId::PaperCommandOutOfMemory : TextId::SaveLayerFailed));
  }
  return ok;
}

bool SaveLayerAs(TDrawWindow& window, int32_t layer) {
  if (!CanSave(window)) return false;
  // The layer is checked before the dialog, so a missing layer returns false without showing
  // anything.
  const CLayerData* data = window.Document().GetLayer(layer);
  if (data == nullptr) return false;
  std::string folder = InitialSaveFolder(window, true);
  std::string path;
  if (!ExecuteFileDialog(path, kFileDialogExportPicture, LayerFileName(window.DocumentPath(), layer, data->name),
                         &folder, nullptr))
    return false;
  const bool saved = SaveLayer(window, path, layer);
  // The folder is remembered only after a successful write.
  if (saved) StoreSaveFolder(FolderOf(path));
  return saved;
}

// ---- clipboard ----

bool HasActiveSelection(TDrawWindow& window, int32_t mask) {
  TPaper& paper = window.Document();
  // A negative mask selects the active mask. The answer is true only when selection is enabled,
  // the mask is allocated, and GetBounds reports bounds.
  const CMaskData* data = mask < 0 ? paper.GetActiveMask() : paper.GetMask(mask);
  TRect bounds{0, 0, 0, 0};
  return paper.selectionEnabled != 0 && CMaskData::IsAllocated(data) && data->GetBounds(bounds);
}

namespace {

// Empties the clipboard unless this program owns it; a stale entry of ours is replaced then.
bool OpenClipboardForCopy(WindowHandle handle) {
  // ClipboardEmpty is asked only when the clipboard is not ours, thanks to the short-circuit.
  // False therefore means either our own entry is there or emptying failed, and callers then
  // overwrite or clear their entries one by one.
  const bool emptied = !ClipboardOwned(handle) && ClipboardEmpty(handle, false);
  return emptied;
}

}  // namespace

bool CopyImageToClipboard(TDrawWindow& window) {
  WaitCursor busy;
  TPaper& paper = window.Document();
  // Nothing is copied from a document that is not ready.
  if (paper.ready == 0) return false;
  const WindowHandle handle = window.Handle();
  const bool emptied = OpenClipboardForCopy(handle);
  // When the clipboard was not emptied, the layer-attribute entry is overwritten with nothing, so
  // that older attributes do not travel with a flat picture.
  if (!emptied) ClipboardSetData(handle, kClipLayerAttrFormat, {});
  // Held until return, so both branches read the flat picture, and the paper is restored on every
  // exit, including a failed Resize.
  FlatPictureScope flat(paper);
  const SRectWH whole{0, 0, paper.canvasWidth, paper.canvasHeight};
  if (HasActiveSelection(window, -1)) {
    const CMaskData& mask = *paper.GetActiveMask();
    TRect bounds{0, 0, 0, 0};
    mask.GetBounds(bounds);
    // The selection's bounds are clamped to the canvas. For example, left -5 and right 50 on a
    // canvas 40 wide become 0 and 40.
    const TRect clipped{std::max(bounds.left, 0), std::max(bounds.top, 0), std::min(bounds.right, paper.canvasWidth),
                        std::min(bounds.bottom, paper.canvasHeight)};
    // A private copy of the display buffer is made, because its alpha bytes are rewritten below.
    TMTC picture;
    if (!picture.Resize(paper.canvasWidth, paper.canvasHeight)) return false;
    const TMTC& shown = paper.DisplayBuffer();
    for (int32_t y = 0; y < paper.canvasHeight; ++y)
      std::copy_n(shown.Pixel(0, y), paper.canvasWidth, picture.Pixel(0, y));
    // False when the selection lies wholly outside the canvas. No box is put then, and the picture
    // keeps full alpha everywhere.
    const bool inside = clipped.left < clipped.right && clipped.top < clipped.bottom;
    if (inside) {
      PutClipBox(handle, SRectWH{clipped.left, clipped.top, clipped.right - clipped.left, clipped.bottom - clipped.top});
    } else if (!emptied) {
      ClearClipBox(handle);
    }
    // The alpha is the selection: 0 outside it.
    for (int32_t y = 0; y < paper.canvasHeight; ++y) {
      uint32_t* row = picture.Pixel(0, y);
      // Every pixel is made opaque first, so the picture is fully opaque even when no mask value
      // is written.
      for (int32_t x = 0; x < paper.canvasWidth; ++x) row[x] |= 0xFF000000u;
    }
    if (inside) {
      for (int32_t y = 0; y < paper.canvasHeight; ++y) {
        uint32_t* row = picture.Pixel(0, y);
        for (int32_t x = 0; x < paper.canvasWidth; ++x) {
          // The mask value at each canvas point becomes the alpha; a negative value is taken as 0.
          const int32_t m = mask.ValueAtCanvas(x, y);
          row[x] = (row[x] & 0x00FFFFFFu) | (static_cast<uint32_t>(m < 0 ? 0 : m) << 24);
        }
      }
    }
    // The whole canvas goes out as 32 bits. The clip box alone tells a reader where the selection
    // lies.
    return PutClipboardImage32(handle, picture, whole);
  }
  // Without a selection, no box from an earlier copy should remain, and the picture goes out as 24
  // bits.
  if (!emptied) ClearClipBox(handle);
  return PutClipboardImage24(handle, paper.DisplayBuffer(), whole);
}

bool CopyLayerToClipboard(TDrawWindow& window, int32_t layer) {
  TPaper& paper = window.Document();
  // A negative layer means the active layer.
  if (layer < 0) layer = paper.GetActiveLayerIndex();
  // With a selection, the copy is handed to CopySelectionToClipboard with the active mask.
  if (HasActiveSelection(window, -1)) return window.CopySelectionToClipboard(layer, paper.GetActiveMaskIndex());
  CLayerData* data = paper.GetLayer(layer);
  if (data == nullptr || data->Store() == nullptr) return false;
  WaitCursor busy;
  const WindowHandle handle = window.Handle();
  const bool emptied = OpenClipboardForCopy(handle);
  // The whole layer is copied, so any old clip box is cleared.
  if (!emptied) ClearClipBox(handle);
  // The layer's attributes are put before the pixels. A failure below therefore leaves the
  // attributes on the clipboard without a picture.
  PutClipLayerAttr(handle, *data);
  // SyncFlowImage and CommitFlowImage run before the store is read, and a failed sync stops the
  // copy.
  if (!paper.SyncFlowImage(Flow(window), layer, false)) return false;
  paper.CommitFlowImage(Flow(window), layer, true);
  TMTC picture;
  if (!picture.Resize(data->StoreWidth(), data->StoreHeight())) return false;
  if (!data->Store()->CopyAllToImage(picture, 0, 0, 255, false)) return false;
  // The rectangle is the store's own size, not the canvas size.
  return PutClipboardImage32(handle, picture, SRectWH{0, 0, data->StoreWidth(), data->StoreHeight()});
}

// Copies only the pixels of the layer that lie inside the given mask, with a negative mask meaning
// the active one. The attributes go out as those of the source layer.
bool TDrawWindow::CopySelectionToClipboard(int32_t layer, int32_t mask) {
  TPaper& paper = *paper_;
  if (!HasActiveSelection(*this, mask)) return false;
  CLayerData* data = paper.GetLayer(layer);
  const CMaskData* coverage = mask < 0 ? paper.GetActiveMask() : paper.GetMask(mask);
  if (data == nullptr || data->Store() == nullptr || coverage == nullptr) return false;
  WaitCursor busy;
  // CopyLayerInMask builds a separate layer, so the document's layer is only read.
  std::unique_ptr<CLayerData> copy = CopyLayerInMask(*data, *coverage);
  if (copy == nullptr || copy->Store() == nullptr) return false;
  const WindowHandle handle = Handle();
  const bool emptied = OpenClipboardForCopy(handle);
  PutClipLayerAttr(handle, *data);
  // The clip box: the store's rectangle (canvas coordinates) within the selection's bounds.
  TRect bounds{0, 0, 0, 0};
  coverage->GetBounds(bounds);
  // The store covers canvas points -offset up to size - offset, and the box is its intersection
  // with the selection, worked in 64 bits. For example, bounds 10..60 with offsetX 20 and store
  // width 40 give left max(10, -20) = 10 and right min(60, 20) = 20, a box 10 wide.
  const int64_t left = std::max<int64_t>(bounds.left, -int64_t{data->offsetX});
  const int64_t top = std::max<int64_t>(bounds.top, -int64_t{data->offsetY});
  const int64_t right = std::min<int64_t>(bounds.right, int64_t{data->StoreWidth()} - data->offsetX);
  const int64_t bottom = std::min<int64_t>(bounds.bottom, int64_t{data->StoreHeight()} - data->offsetY);
  if (left < right && top < bottom) {
    PutClipBox(handle, SRectWH{static_cast<int32_t>(left), static_cast<int32_t>(top),
                               static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)});
  } else if (!emptied) {
    ClearClipBox(handle);
  }
  TMTC picture;
  // The chain stops at the first step that fails, and put stays false.
  bool put = picture.Resize(copy->StoreWidth(), copy->StoreHeight()) &&
             copy->Store()->CopyAllToImage(picture, 0, 0, 255, false) &&
             PutClipboardImage32(handle, picture, SRectWH{0, 0, copy->StoreWidth(), copy->StoreHeight()});
  // The working copy goes back to the active layer.
  paper.SyncFlowImage(flow_.get(), paper.GetActiveLayerIndex(), true);
  return put;
}

// Pastes the clipboard picture into the active layer with no name and no attributes.
bool PasteToLayer(TDrawWindow& window) {
  TPaper& paper = window.Document();
  std::unique_ptr<TMTC> image = GetClipboardImage(window.Handle());
  if (image == nullptr) {
    ShowWarning(Tx(TextId::PasteNoBitmap));
    return false;
  }
  const bool pasted =
      paper.PasteImageToLayer(Flow(window), paper.GetActiveLayerIndex(), true, std::string(), nullptr, *image);
  // The caption and view are refreshed even when the paste failed.
  window.UpdateCaption(false);
  window.RefreshView(true);
  return pasted;
}

// Shifts the box by the layer offset and clips it to the image, in 64 bits so that left + offset +
// width cannot wrap. For example, box {5,5,100,100} with offset (10,0) on an 80x200 image gives
// left 15, top 5, right min(115,80) = 80 and bottom min(105,200) = 105, so {15,5,65,100}. An empty
// box, or one wholly outside the image, gives false.
bool ClipBoxOnImage(const SRectWH& box, int32_t offsetX, int32_t offsetY, int32_t imageWidth, int32_t imageHeight,
                    SRectWH& out) {
  if (box.width <= 0 || box.height <= 0) return false;
  const int64_t left = std::max<int64_t>(int64_t{box.left} + offsetX, 0);
  const int64_t top = std::max<int64_t>(int64_t{box.top} + offsetY, 0);
  const int64_t right = std::min<int64_t>(int64_t{box.left} + offsetX + box.width, imageWidth);
  const int64_t bottom = std::min<int64_t>(int64_t{box.top} + offsetY + box.height, imageHeight);
  if (left >= right || top >= bottom) return false;
  out = SRectWH{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                static_cast<int32_t>(bottom - top)};
  return true;
}

bool TDrawWindow::NewDocumentFromImage(const std::string* name, const TMTC& image, int32_t resolution,
                                       bool useLayerAttr, bool useClipBox, TMTC* handOver) {
  // Each side is capped at kMaxCanvasSide. A zero-sized picture makes no document.
  const int32_t width = std::min(image.Width(), kMaxCanvasSide);
  const int32_t height = std::min(image.Height(), kMaxCanvasSide);
  if (width <= 0 || height <= 0) return false;
  // An untitled document's number is taken below, once the document stands.
  const std::string title = name != nullptr ? *name : NextUntitledName();
  SClipLayerAttr attributes{};
  std::string layerName;
  // Clipboard attributes are read only when asked for. When they are present, their offsets shift
  // the clip box.
  const bool haveAttributes = useLayerAttr && GetClipLayerAttr(Handle(), attributes, layerName);
  int32_t canvasWidth = width, canvasHeight = height;
  SRectWH box{0, 0, 0, 0}, onImage{0, 0, 0, 0};
  bool boxed = false;
  // A usable clip box shrinks the canvas to the box, while the layer keeps the picture's full
  // size.
  if (useClipBox && GetClipBox(Handle(), box)) {
    boxed = ClipBoxOnImage(box, haveAttributes ? attributes.offsetX : 0, haveAttributes ? attributes.offsetY : 0, width,
                           height, onImage);
    if (boxed) {
      canvasWidth = onImage.width;
      canvasHeight = onImage.height;
    }
  }
  // The layer is sized from the picture (height, width) and the canvas from the box or the
  // picture. Failure returns before any stroke setup.
  if (!paper_->InitDocument(title, flow_.get(), false, false, resolution, height, width, canvasHeight, canvasWidth))
    return false;
  // The stroke manager must exist before a stroke engine is chosen and the state synchronised.
  if (!paper_->CreateStrokeMngr()) return false;
  paper_->SelectStrokeEngine(owner_.StrokeEngine());
  paper_->SyncStrokeState(true);
  BindToolWindow(true);
  const int32_t active = paper_->GetActiveLayerIndex();
  if (boxed) {
    // The layer is placed at the box position on the picture. When no attributes came from the
    // clipboard, defaults are filled in.
    attributes.offsetX = onImage.left;
    attributes.offsetY = onImage.top;
    attributes.flags = static_cast<uint16_t>(attributes.flags | 0x40);
    if (!haveAttributes) {
      attributes.flags = static_cast<uint16_t>(attributes.flags | 1);  // visible
      attributes.blendMode = 3;
      attributes.opacity = 255;
    }
  }
  const bool withAttributes = haveAttributes || boxed;
  // A picture the layer does not take leaves a blank document: that is no document of the picture.
  const std::string& pastedName = haveAttributes ? layerName : std::string();
  const SClipLayerAttr* pastedAttributes = withAttributes ? &attributes : nullptr;
  // When the caller hands over the picture itself, PastePictureToLayer receives it. Otherwise the
  // picture is passed as a const image to PasteImageToLayer.
  if (handOver == &image ? !paper_->PastePictureToLayer(flow_.get(), active, true, pastedName, pastedAttributes, *handOver)
                         : !paper_->PasteImageToLayer(flow_.get(), active, true, pastedName, pastedAttributes, image))
    return false;
  // The layer that received the paste is made active again.
  paper_->SetActiveLayer(flow_.get(), active);
  if (withAttributes) {
    // The attributes, including the box offset, are applied to the layer after the paste.
    if (CLayerData* layer = paper_->GetLayer(active)) ApplyClipLayerAttr(*layer, attributes, layerName);
  }
  paper_->RedrawAll(paper_->gridVisible != 0);
  paper_->UpdateThumbnailsAll(false, -1);
  // The display is composed once, just above: sizing the window does not compose it again (a
  // large picture costs a full compose each time).
  SizeToLoadedPicture();
  paper_->UpdateThumbnailsAll(false, paper_->GetActiveLayerIndex());
  RefreshPanes(*this);
  RefreshAfterEdit(false, true, true);
  // The display was composed whole for the first view; what the view does not show goes back
  // (composed again where it is next read).
  paper_->GiveBackDisplay();
  // A named document takes the name as its path. An untitled one gets its name only now that the
  // document stands.
  if (name != nullptr) {
    documentPath_ = *name;
    paper_->filePath = *name;
  } else {
    MakeUntitledName();
  }
  UpdateCaption(false);
  return true;
}

void TDrawWindow::AfterLoadRefresh() {
  // Sizes the window, then redraws the document and refreshes the panes, in that order.
  SizeToLoadedPicture();
  RedrawDocument();
  RefreshPanes(*this);
}

void TDrawWindow::SizeToLoadedPicture() {
  Invalidate(false);
  UpdateCaption(false);
  bool fitted = false;
  // Zooming to fit happens only in a maximised window with automatic fit on. fitted records
  // CanZoomToFit as it was before the zoom.
  if (site_.IsMaximized() && IsAutoFitOn()) {
    const bool before = CanZoomToFit();
    ZoomToFit(false, (AppProfile().AutoSizeAdjust & 4) == 0);
    fitted = before;
  } else {
    FitWindowToImage(true);
  }
  // When no fit took place, PlaceCanvas positions the canvas before the view is refreshed.
  if (!fitted) PlaceCanvas();
  RefreshView(true);
}

// ---- document command wrappers ----

bool NewLayer(TDrawWindow& window, int32_t blendMode) {
  TPaper& paper = window.Document();
  // The new layer goes directly above the active one, at the canvas size and opacity 255.
  if (!paper.CanAddLayer(-1)) return false;
  if (!paper.NewLayer(Flow(window), paper.GetActiveLayerIndex() + 1, true, true, std::string(), 0x00FFFFFF, 255,
                      blendMode, paper.canvasHeight, paper.canvasWidth))
    return false;
  window.RefreshAfterEdit(false, true, true);
  return true;
}

bool NewLayerDialog(TDrawWindow& window) {
  // Each command goes through PrepareCommand first; a refusal returns before the dialog opens.
  if (!window.PrepareCommand(false, true)) return false;
  TPaper& paper = window.Document();
  if (!paper.CanAddLayer(-1)) return false;
  TNewLayerValue value;
  // The proposed name is converted so the dialog can compare it with what comes back.
  const std::string proposed = Cp932ToUtf8(paper.Layers().MakeName(1));
  value.name = proposed;
  if (!GetDocumentDialogHost().NewLayer(value)) return false;
  // A name left as proposed is given empty: the document names the layer itself.
  const std::string name = value.name == proposed ? std::string() : Utf8ToCp932(value.name);
  // Opacity is clamped into a byte, so 300 becomes 255 and -4 becomes 0.
  if (!paper.NewLayer(Flow(window), paper.GetActiveLayerIndex() + 1, true, true, name, value.color,
                      static_cast<uint8_t>(std::clamp(value.opacity, 0, 255)), value.blendMode, paper.canvasHeight,
                      paper.canvasWidth))
    return false;
  window.RefreshAfterEdit(false, true, true);
  return true;
}

bool DeleteLayer(TDrawWindow& window) {
  if (!window.PrepareCommand(false, true)) return false;
  TPaper& paper = window.Document();
  // CanDeleteLayer is asked before DeleteLayer, and the view is refreshed only after a deletion.
  if (!paper.CanDeleteLayer() || !paper.DeleteLayer(Flow(window), paper.GetActiveLayerIndex(), true)) return false;
  window.RefreshAfterEdit(false, true, true);
  return true;
}

bool DuplicateLayer(TDrawWindow& window) {
  if (!window.PrepareCommand(false, true)) return false;
  TPaper& paper = window.Document();
  if (!paper.DuplicateLayer(Flow(window), paper.GetActiveLayerIndex(), true)) return false;
  window.RefreshAfterEdit(false, true, true);
  return true;
}

bool MergeDown(TDrawWindow& window, uint32_t mode) {
  if (!window.PrepareCommand(false, true)) return false;
  TPaper& paper = window.Document();
  const int32_t active = paper.GetActiveLayerIndex();
  if (!paper.CanMergeDown(active)) return false;
  // A non-zero mode binds with the lower layer through BindLowerLayer; mode 0 does a plain merge
  // down.
  const bool done = mode != 0 ? paper.BindLowerLayer(Flow(window), active, true, mode)
                              : paper.MergeDown(Flow(window), active, true);
  if (done) window.RefreshAfterEdit(false, true, true);
  return done;
}

bool SetAllLayersVisible(TDrawWindow& window, bool visible) {
  if (!window.PrepareCommand(false, true)) return false;
  TPaper& paper = window.Document();
  // The view is refreshed only when some visibility actually changed.
  const bool changed = paper.SetAllLayersVisible(paper.GetActiveLayerIndex(), visible, true);
  if (changed) window.RefreshAfterEdit(false, true, true);
  return changed;
}

bool InvertLayerAlpha(TDrawWindow& window) {
  if (!window.PrepareCommand(false, true)) return false;
  TPaper& paper = window.Document();
  return paper.InvertLayerAlpha(Flow(window), paper.GetActiveLayerIndex(), true);
}

bool FillLayerAlpha(TDrawWindow& window, uint8_t alpha) {
  if (!window.PrepareCommand(false, true)) return false;
  TPaper& paper = window.Document();
  return paper.FillLayerAlpha(Flow(window), paper.GetActiveLayerIndex(), true, alpha);
}

bool FillLayer(TDrawWindow& window, int32_t layer, uint32_t colour, bool gateAndRecord) {
  // Without gateAndRecord, PrepareCommand is skipped and false goes to the document as its record
  // flag.
  if (gateAndRecord && !window.PrepareCommand(false, true)) return false;
  const bool done = window.Document().FillLayer(Flow(window), layer, gateAndRecord, true, colour);
  if (done) window.RefreshView(true);
  return done;
}

bool CanClearSelection(TDrawWindow& window) {
  // Refused while the window is in key-move mode, even if the document allows it.
  return window.Document().CanClearSelection() && !window.IsInKeyMoveMode();
}

bool ClearSelection(TDrawWindow& window, int32_t layer, uint32_t colour, bool record) {
  if (!CanClearSelection(window)) return false;
  const bool done = window.Document().ClearSelection(Flow(window), layer, colour, record);
  if (done) window.RefreshView(true);
  return done;
}

bool TransformImage(TDrawWindow& window, int32_t kind, bool sizeChanged) {
  if (!window.PrepareCommand(false, true)) return false;
  TPaper& paper = window.Document();
  TFlowImage* flow = Flow(window);
  bool done = false;
  // Kinds 0 to 5 map to the document's image commands. Kinds 2 and 4 are both RotateCanvas90,
  // differing only in the second argument. An unknown kind returns before any undo handling.
  switch (kind) {
    case 0: done = paper.FlipImageVertical(flow, true); break;
    case 1: done = paper.FlipImageHorizontal(flow, true); break;
    case 2: done = paper.RotateCanvas90(flow, true, true); break;
    case 3: done = paper.RotateImage180(flow, true); break;
    case 4: done = paper.RotateCanvas90(flow, false, true); break;
    case 5: done = paper.InvertImage(flow, true); break;
    default: return false;
  }
  // When the paper reports no document undo, all undo history is cleared after the change.
  if (!paper.HasDocumentUndo()) paper.ClearAllUndo();
  // Only the two 90-degree rotations refresh the caption. sizeChanged is passed to
  // RefreshAfterEdit as given, and the refresh runs even when done is false.
  if (kind == 2 || kind == 4) window.UpdateCaption(false);
  window.RefreshAfterEdit(sizeChanged, true, true);
  return done;
}

bool TransformLayer(TDrawWindow& window, int32_t kind) {
  if (!window.PrepareCommand(false, true)) return false;
  TPaper& paper = window.Document();
  TFlowImage* flow = Flow(window);
  const int32_t active = paper.GetActiveLayerIndex();
  bool done = false;
  // Layer kinds are 0, 1, 3 and 5 to 8. Kinds 2 and 4 have no layer form and return false. Kinds 5
  // to 8 pass fixed arguments to TransformInSelection.
  switch (kind) {
    case 0: done = paper.FlipLayerVertical(flow, active, true); break;
    case 1: done = paper.FlipLayerHorizontal(flow, active, true); break;
    case 3: done = paper.RotateLayer180(flow, active, true); break;
    case 5: done = paper.TransformInSelection(flow, active, true, false, 9, -1); break;
    case 6: done = paper.TransformInSelection(flow, active, true, true, 8, -1); break;
    case 7: done = paper.TransformInSelection(flow, active, true, true, 7, -1); break;
    case 8: done = paper.TransformInSelection(flow, active, true, true, 10, -1); break;
    default: return false;
  }
  // Only the navigator and layer panes are updated, not the mask pane.
  if (ToolWindow* tool = window.Owner().Tool()) {
    tool->UpdateNaviImage();
    tool->UpdateLayerPane();
  }
  window.RefreshView(true);
  return done;
}

bool RotateLayerDialog(TDrawWindow& window) {
  if (!window.PrepareCommand(false, true)) return false;
  float angle = 0.0f;
  // A dismissed dialog returns false before the paper is touched.
  if (!GetDocumentDialogHost().Rotation(angle)) return false;
  TPaper& paper = window.Document();
  const bool done = paper.RotateLayerFree(Flow(window), paper.GetActiveLayerIndex(), true, angle);
  if (done) window.RefreshAfterEdit(false, true, true);
  return done;
}

bool ScaleLayerDialog(TDrawWindow& window) {
  if (!window.PrepareCommand(false, true)) return false;
  TPaper& paper = window.Document();
  const CLayerData* layer = paper.GetActiveLayer();
  if (layer == nullptr || layer->Store() == nullptr) return false;
  // The dialog starts from the layer's store size and the document resolution; mode 1 is passed as
  // given.
  TResolutionValue value{layer->StoreWidth(), layer->StoreHeight(), paper.resolution};
  if (!GetDocumentDialogHost().Resolution(value, 1)) return false;
  const bool done = paper.ScaleLayer(Flow(window), paper.GetActiveLayerIndex(), true, value.width, value.height);
  if (done) window.RefreshAfterEdit(false, true, true);
  return done;
}

bool ImageSizeDialog(TDrawWindow& window) {
  TPaper& paper = window.Document();
  TImageSizeValue value{paper.canvasWidth, paper.canvasHeight, 4};
  if (!GetDocumentDialogHost().ImageSize(value, paper.resolution)) return false;
  window.Invalidate(false);
  WaitCursor busy;
  // The dialog's anchor is clamped to 0..8 before ConvertOldAnchor, so 12 becomes 8.
  const uint8_t anchor = ConvertOldAnchor(static_cast<uint8_t>(std::clamp(value.anchor, 0, 8)));
  const bool done = paper.ResizeCanvas(Flow(window), value.width, true, false, anchor, value.height);
  // The refit runs whether or not the resize succeeded.
  RefitAfterResize(window);
  return done;
}

bool ResolutionDialog(TDrawWindow& window) {
  TPaper& paper = window.Document();
  TResolutionValue value{paper.canvasWidth, paper.canvasHeight, paper.resolution};
  if (!GetDocumentDialogHost().Resolution(value, 0)) return false;
  // A changed pixel size goes through ChangeResolution. The new resolution is stored only when
  // that succeeds.
  if (value.width != paper.canvasWidth || value.height != paper.canvasHeight) {
    WaitCursor busy;
    const bool done = paper.ChangeResolution(Flow(window), value.width, true, false, value.height);
    if (done) paper.resolution = value.resolution;
    RefitAfterResize(window);
    return done;
  }
  // The resolution alone is the document's own value: neither recorded nor undone.
  paper.resolution = value.resolution;
  return true;
}

bool LayerOptionsDialog(TDrawWindow& window) {
  if (!window.PrepareCommand(false, true)) return false;
  TPaper& paper = window.Document();
  const int32_t index = paper.GetActiveLayerIndex();
  const CLayerData* layer = paper.GetLayer(index);
  if (layer == nullptr || layer->Store() == nullptr) return false;
  // Captures the layer's current values, so that only fields the dialog changed are applied.
  TLayerOptionValue before;
  before.x = layer->offsetX;
  before.y = layer->offsetY;
  before.crop = false;
  before.name = Cp932ToUtf8(layer->name);
  before.blendMode = layer->blendMode;
  before.opacity = layer->opacity;
  before.dither = layer->dissolve != 0;
  before.ditherStrength = layer->dissolveThreshold;
  TLayerOptionValue value = before;
  if (!GetDocumentDialogHost().LayerOptions(value, *layer->Store(), paper.canvasWidth, paper.canvasHeight))
    return false;
  TFlowImage* flow = Flow(window);
  if (value.name != before.name) {
    std::string name = Utf8ToCp932(value.name);
    // The converted name is cut to what Cp932FitLength allows within 32766 bytes.
    name.resize(Cp932FitLength(name, 32766));
    paper.RenameLayer(flow, index, true, name);
  }
  if (value.opacity != before.opacity)
    paper.SetLayerOpacity(index, static_cast<uint8_t>(std::clamp(value.opacity, 0, 255)), true);
  if (value.dither != before.dither || value.ditherStrength != before.ditherStrength)
    paper.SetLayerDissolve(index, value.dither, true, static_cast<uint8_t>(std::clamp(value.ditherStrength, 0, 255)));
  if (value.blendMode != before.blendMode) paper.SetLayerBlendMode(index, value.blendMode, true);
  // The trim runs before the move and may change the layer's offset.
  if (value.crop) paper.TrimLayer(flow, index, true);
  if (value.x != before.x || value.y != before.y) {
    // The offset is read again after the trim. The move is the current offset minus the wanted
    // one, passed y first. For example, x now 10 and wanted 4 passes 6.
    const CLayerData* now = paper.GetLayer(index);
    const int32_t x = now != nullptr ? now->offsetX : before.x;
    const int32_t y = now != nullptr ? now->offsetY : before.y;
    paper.OffsetLayer(flow, index, true, y - value.y, x - value.x);
  }
  window.RefreshAfterEdit(false, true, true);
  return true;
}

bool MaskOptionsDialog(TDrawWindow& window) {
  TPaper& paper = window.Document();
  const int32_t maskIndex = paper.GetActiveMaskIndex();
  CMaskData* mask = paper.GetActiveMask();
  const CLayerData* layer = paper.GetActiveLayer();
  if (mask == nullptr || layer == nullptr) return false;
  // An unallocated mask is treated as an empty rectangle at 0,0.
  const TRect rect = mask->IsAllocated() ? mask->GetRect() : TRect{0, 0, 0, 0};
  TMaskOptionValue before;
  // The dialog shows the negated rectangle origin: left -12 is shown as x 12.
  before.x = -rect.left;
  before.y = -rect.top;
  before.name = Cp932ToUtf8(mask->name);
  TMaskOptionValue value = before;
  if (!GetDocumentDialogHost().MaskOptions(value, mask->Store(), layer->StoreWidth(), layer->StoreHeight()))
    return false;
  TFlowImage* flow = Flow(window);
  const int32_t active = paper.GetActiveLayerIndex();
  if (value.name != before.name) paper.RenameMask(flow, active, true, Utf8ToCp932(value.name), maskIndex);
  // Cropping and moving apply only to an allocated mask.
  if (mask->IsAllocated()) {
    if (value.crop) paper.TrimOutMask(flow, active, true, maskIndex);
    // The move passes before minus after, x first. The window is invalidated only when OffsetMask
    // reports success.
    if ((value.x != before.x || value.y != before.y) &&
        paper.OffsetMask(flow, active, true, before.x - value.x, before.y - value.y))
      window.Invalidate(false);
  }
  return true;
}

bool SetPaperColor(TDrawWindow& window, uint32_t colour) {
  // The view is refreshed only when the document accepted the colour.
  const bool done = window.Document().SetPaperColor(colour, true);
  if (done) window.RefreshAfterEdit(false, true, true);
  return done;
}

bool CanUndo(TDrawWindow& window) {
  // Asking also runs PrepareCommand, so the answer is false whenever the window refuses commands.
  return window.PrepareCommand(false, true) && window.Document().CanUndo(window.Document().GetActiveLayerIndex());
}

bool CanRedo(TDrawWindow& window) {
  return window.PrepareCommand(false, true) && window.Document().CanRedo(window.Document().GetActiveLayerIndex());
}

bool Undo(TDrawWindow& window) {
  // Refused during a stroke. The rectangle the document fills in is not used here.
  if (window.IsStrokeActive() || !CanUndo(window)) return false;
  SRectWH rect{0, 0, 0, 0};
  return window.Document().Undo(Flow(window), window.Document().GetActiveLayerIndex(), rect);
}

bool Redo(TDrawWindow& window) {
  if (window.IsStrokeActive() || !CanRedo(window)) return false;
  SRectWH rect{0, 0, 0, 0};
  return window.Document().Redo(Flow(window), window.Document().GetActiveLayerIndex(), rect);
}

bool ClearUndo(TDrawWindow& window) {
  // Refused during a stroke or playback, and then only after a Yes.
  if (window.IsStrokeActive() || window.IsPlaying()) return false;
  if (AskConfirm(Tx(TextId::ClearUndoQuestion), kButtonsYesNo) != kResultYes) return false;
  window.Document().ClearUndo();
  return true;
}

bool SelectStrokeEngine(TDrawWindow& window, int32_t level) {
  // Refused during a stroke or playback; otherwise the document's answer is returned.
  if (window.IsStrokeActive() || window.IsPlaying()) return false;
  return window.Document().SelectStrokeEngine(level);
}

// ---- recorded events ----

bool IsRecording(TDrawWindow& window) {
  // A document being played back never counts as recording, even if its manager records.
  const CEventMngr* events = window.Document().EventMngr();
  return !window.IsPlaying() && events != nullptr && events->isRecording();
}

bool IsEventStreamProtected(TDrawWindow& window) {
  const CEventMngr* events = window.Document().EventMngr();
  return events != nullptr && events->protectedStream != 0;
}

bool CanSaveEvents(TDrawWindow& window) {
  // Also decides the events bit in NativeSaveFlags, so the document file carries events under the
  // same conditions.
  return IsRecording(window) && !IsEventStreamProtected(window) && window.IsUsable();
}

bool SaveEvents(TDrawWindow& window, bool protect) {
  if (!CanSaveEvents(window) || window.IsStrokeActive()) return false;
  const CAppProfile& profile = AppProfile();
  const std::string offered = OfferedFileName(window);
  // The offered name gets the .te4 extension. An empty name stays empty rather than becoming a
  // bare extension.
  const std::string name = offered.empty() ? std::string() : ReplaceExtension(offered, ".te4");
  const std::string own = DocumentFolder(window);
  // Same rule as InitialSaveFolder, but bit 2 of FileIODir picks eventPath over loadPath.
  std::string folder = (profile.FileIODir & 1) != 0 && FolderExists(own)
                           ? own
                           : ((profile.FileIODir & 2) != 0 ? profile.eventPath : profile.loadPath);
  std::string path;
  bool protectChosen = protect;
  if (!SaveEventFileDialog(path, protectChosen, name, nullptr, &folder)) return false;
  TPaper& paper = window.Document();
  CPlayer flags(paper, nullptr);
  // Protection is queried first. A stream that is already protected is refused, then the
  // protection is set before writing.
  if (protectChosen) {
    bool already = false;
    if (!flags.setProtected(FlagWalkMode::kQuery, &already)) {
      ShowWarning(Tx(TextId::EventsProtectQueryFailed));
      return false;
    }
    if (already) {
      ShowWarning(Tx(TextId::EventsAlreadyProtected));
      return false;
    }
    if (!flags.setProtected(FlagWalkMode::kSet, nullptr)) {
      ShowWarning(Tx(TextId::EventsProtectFailed));
      return false;
    }
  }
  CPaperEventFileDocument file(paper);
  const bool saved = SaveEventFile(path, file, true, -1, -1, true);
  // The protection is cleared again whether or not the file was written.
  if (protectChosen && !flags.setProtected(FlagWalkMode::kClear, nullptr))
    ShowWarning(Tx(TextId::EventsUnprotectFailed));
  // Nothing written (a full disk, a read-only file, a name that is no regular file): said as a
  // picture's save says it, or the recording would seem saved (the stop question discards it next).
  if (!saved) ShowWarning(Format1(RefusesReplacing(path) ? TextId::SaveFailedReadOnly : TextId::SaveFailed, path));
  // The folder is remembered only after a successful save.
  if (saved) {
    CAppProfile& writable = AppProfile();
    ((writable.FileIODir & 2) != 0 ? writable.eventPath : writable.loadPath) = FolderOf(path);
  }
  return saved;
}

bool SaveProtectedEvents(TDrawWindow& window) {
  if (!CanSaveEvents(window) || window.IsStrokeActive()) return false;
  // Asks first, then saves with protection chosen.
  if (AskConfirm(TxFormat(TextId::MenuSaveLockQuestion, WebSiteName()), kButtonsYesNo) != kResultYes) return false;
  return SaveEvents(window, true);
}

bool StopRecording(TDrawWindow& window, bool ask) {
  // Nothing to stop counts as success.
  if (!IsRecording(window)) return true;
  if (ask) {
    // Cancelling the stop question returns false with the recording kept. The save question only
    // offers a save, and its result does not stop the reset.
    if (AskConfirm(Tx(TextId::EventsStopQuestion), kButtonsOkCancel) != kResultOk) return false;
    if (AskConfirm(Tx(TextId::EventsSaveQuestion), kButtonsYesNo) == kResultYes) SaveEvents(window, false);
  }
  CEventMngr* events = window.Document().EventMngr();
  // Success means the manager exists and reset its stream.
  return events != nullptr && events->resetStream();
}

}  // namespace tf
