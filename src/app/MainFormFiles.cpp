#include "app/MainFormFiles.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string_view>
#include <system_error>

#include "app/MRUFileList.h"
#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "docwindow/DrawWindowCommands.h"
#include "docwindow/MainFormCore.h"
#include "events/OldEventPacket.h"
#include "files/DocFile.h"
#include "files/FileKinds.h"
#include "files/ImageFiles.h"
#include "files/OldDocument.h"
#include "files/PsdFile.h"
#include "paper/CanvasLayers.h"
#include "platform/Confirm.h"
#include "platform/Debug.h"
#include "platform/FileDialog.h"
#include "platform/ResourceText.h"
#include "platform/Stream.h"
#include "platform/Text.h"
#include "platform/Warning.h"

namespace tf {

namespace {

SDocumentCommandHooks& Hooks() {
  static SDocumentCommandHooks hooks;
  return hooks;
}

// A regular file (a folder is not a file to open).
bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The busy cursor for the life of the scope, restored also on failure.
class BusyScope {
 public:
  explicit BusyScope(MainFormFilesHost& host) : host_(host) { host_.SetBusy(true); }
  ~BusyScope() { host_.SetBusy(false); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  MainFormFilesHost& host_;
};

// Counts the warnings shown while it lives, passing each on to the host installed before: a
// document that said itself why it could not be made (out of memory) is not followed by a
// second box for the same failure. Held, the boxes wait until Release: a window that is freed
// first never stands empty behind them.
class WarningsSeen final : public WarningHost {
 public:
  explicit WarningsSeen(bool hold = false) : before_(&GetWarningHost()), hold_(hold) { SetWarningHost(this); }
  ~WarningsSeen() override { SetWarningHost(before_); }
  WarningsSeen(const WarningsSeen&) = delete;
  WarningsSeen& operator=(const WarningsSeen&) = delete;

  void ShowWarning(std::string_view text) override { ShowWarningBox(text, 0, nullptr); }
  void ShowWarningBox(std::string_view text, WindowHandle owner, const char* caption) override {
    ++count_;
    if (!hold_) {
      before_->ShowWarningBox(text, owner, caption);
      return;
    }
    // Over no owner when shown: the window it was said over may be gone by then.
    held_.push_back({Held::kWarning, std::string(text), caption != nullptr, caption != nullptr ? caption : ""});
  }
  void ShowInformation(std::string_view text) override {
    if (!hold_) return before_->ShowInformation(text);
    held_.push_back({Held::kInformation, std::string(text), false, {}});
  }
  void ShowMessage(std::string_view text) override {
    if (!hold_) return before_->ShowMessage(text);
    held_.push_back({Held::kMessage, std::string(text), false, {}});
  }
  int32_t Count() const { return count_; }
  // Puts the host before back and shows the held boxes over it, in order.
  void Release() {
    SetWarningHost(before_);
    for (const Held& box : held_) {
      switch (box.kind) {
        case Held::kWarning:
          before_->ShowWarningBox(box.text, 0, box.hasCaption ? box.caption.c_str() : nullptr);
          break;
        case Held::kInformation: before_->ShowInformation(box.text); break;
        case Held::kMessage: before_->ShowMessage(box.text); break;
      }
    }
    held_.clear();
  }

 private:
  struct Held {
    enum Kind { kWarning, kInformation, kMessage } kind;
    std::string text;
    bool hasCaption;
    std::string caption;
  };
  WarningHost* before_;
  bool hold_;
  int32_t count_ = 0;
  std::vector<Held> held_;
};

// The out-of-memory text of the document commands.
void SayOutOfMemory() { ShowWarning(Tx(TextId::PaperCommandOutOfMemory)); }

}  // namespace

SDocumentCommandHooks SetDocumentCommandHooks(SDocumentCommandHooks hooks) {
  SDocumentCommandHooks before = std::move(Hooks());
  Hooks() = std::move(hooks);
  return before;
}

const SDocumentCommandHooks& DocumentCommandHooks() { return Hooks(); }

bool NewDocumentFromPictureCommand(TDrawWindow& window, const TMTC& picture, const std::string& name,
                                   int32_t resolution, const SClipLayerAttr* attributes, const SRectWH* clipBox) {
  return window.NewDocumentFromImage(name.empty() ? nullptr : &name, picture, resolution, attributes != nullptr,
                                     clipBox != nullptr);
}

bool NewDocumentTakingPictureCommand(TDrawWindow& window, TMTC& picture, const std::string& name,
                                     int32_t resolution) {
  return window.NewDocumentFromImage(name.empty() ? nullptr : &name, picture, resolution, false, false, &picture);
}

std::string CanonicalDocumentPath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  if (ec) return path;
  return p.string();
}

void CMainFormFiles::Warn(const std::string& text) {
  failureReported_ = true;
  ShowWarning(text);
}

void CMainFormFiles::Fail(TDrawWindow* window) {
  if (window != nullptr) host_.FreeDrawWindow(window);
}

bool CMainFormFiles::CanOpenDocument() {
  if (host_.RenderOrViewerMode() && !host_.DocumentWindows().empty()) return false;
  TDrawWindow* active = host_.ActiveDocumentWindow();
  return active == nullptr || !active->IsInKeyMoveMode();
}

bool CMainFormFiles::CanRunOnActive() {
  TDrawWindow* active = host_.ActiveDocumentWindow();
  return active == nullptr || !active->IsInKeyMoveMode();
}

TDrawWindow* CMainFormFiles::OpenFile(const std::string& given) {
  failureReported_ = false;
  refused_ = false;
  pictureCut_.reset();
  const std::string path = CanonicalDocumentPath(given);
  if (!FileExists(path)) {
    Warn(FormatC(Tx(TextId::OpenPathLine), Tx(TextId::OpenFileNotFound), given.c_str()));
    return nullptr;
  }
  if (!CanOpenDocument()) {
    refused_ = true;
    return nullptr;
  }
  const int32_t kind = GetFileKind(path);
  // A window showing this file already (exact comparison): by its path, or a picture cut to the
  // canvas limit, which keeps no path, by the name its document keeps of the file.
  const bool picture = kind == kPathBmp || kind == kPathJpeg || kind == kPathPng;
  TDrawWindow* reloadOf = nullptr;
  for (TDrawWindow* window : host_.DocumentWindows()) {
    const bool shows = window->DocumentPath() == path ||
                       (picture && window->DocumentPath().empty() && window->Document().filePath == path);
    if (!shows) continue;
    host_.AddRecentFile(path);
    host_.FocusDrawWindow(window);
    if (!window->IsModified()) return window;
    if (AskConfirm(TxFormat(TextId::OpenDiscardChanges, path.c_str()), kButtonsYesNo) != kResultYes) return window;
    // Read into a new window; the changed one goes only once the file has been read again.
    reloadOf = window;
    break;
  }
  TDrawWindow* window = nullptr;
  {
    BusyScope busy(host_);
    window = OpenByKind(path, kind);
  }
  if (window == nullptr) {
    if (reloadOf != nullptr) host_.FocusDrawWindow(reloadOf);
    if (host_.RenderOrViewerMode()) host_.ReportOpenFailure();
    return nullptr;
  }
  if (reloadOf != nullptr) {
    reloadOf->SetModified(false);
    host_.FreeDrawWindow(reloadOf);
    host_.FocusDrawWindow(window);
  }
  // A picture cut to the canvas limit is not the file: the window keeps no path to save over, so
  // the cut never replaces the whole picture unless the user names that file himself. The
  // document keeps the file's name as its title.
  if (kind != kPathOldDocument && kind != kPathOldEvents && !pictureCut_) window->SetDocumentPath(path);
  window->Document().filePath = path;
  window->UpdateCaption(false);
  host_.AddRecentFile(path);
  if (pictureCut_ && !host_.RenderOrViewerMode()) {
    const SPictureCut& cut = *pictureCut_;
    ShowWarning(TxFormat(TextId::OpenPictureCut, static_cast<int>(cut.width), static_cast<int>(cut.height),
                         static_cast<int>(cut.keptWidth), static_cast<int>(cut.keptHeight), path.c_str()));
  }
  return window;
}

bool CMainFormFiles::OpenRecentFile(TMRUFileList& list, const std::string& entry) {
  if (OpenFile(entry) != nullptr) return true;
  if (!refused_) list.RemoveItem(entry);
  return false;
}

TDrawWindow* CMainFormFiles::OpenByKind(const std::string& path, int32_t kind) {
  switch (kind) {
    case kPathOldDocument: return OpenOldDocument(path);
    case kPathOldEvents: {
      // The older player says nothing of its own: the one text is said here.
      TDrawWindow* window = host_.OpenEventWindow(path, kind);
      if (window == nullptr) {
        if (!host_.RenderOrViewerMode()) Warn(Tx(TextId::OpenNotEventFile));
        failureReported_ = true;
      }
      return window;
    }
    case kPathEvents2:
    case kPathEvents3:
    case kPathEvents4: {
      TDrawWindow* window = host_.OpenEventWindow(path, kind);
      if (window == nullptr) failureReported_ = true;  // the recorder's message was shown
      return window;
    }
    case kPathDocument: return OpenDocumentFile(path, false);
    case kPathPsd: return OpenDocumentFile(path, true);
    case kPathBmp:
    case kPathJpeg:
    case kPathPng: return OpenPicture(path);
    default: Warn(TxFormat(TextId::ImageFormatUnsupported, path.c_str())); return nullptr;
  }
}

bool CMainFormFiles::FinishLoadedWindow(TDrawWindow* window) {
  TPaper& paper = window->Document();
  if (paper.ready == 0) return false;
  if (!paper.CreateStrokeMngr()) return false;
  paper.SelectStrokeEngine(window->ChosenStrokeEngine());
  paper.SyncStrokeState(true);
  window->FitWindowToImage(true);
  window->PlaceCanvas();
  window->RefreshView(true);
  window->UpdateCaption(false);
  host_.BindToolWindow(window);
  return true;
}

TDrawWindow* CMainFormFiles::OpenDocumentFile(const std::string& path, bool psd) {
  TDrawWindow* window = host_.CreateDrawWindow();
  if (window == nullptr) {
    Warn(Tx(TextId::DrawWindowCreateFailed));
    return nullptr;
  }
  // The new window's recording has no new-document packet for what is read into it: it stops
  // first, without asking. A document with a recording of its own records on in that one.
  StopRecording(*window, false);
  const uint8_t code = psd ? ImportPsdFile(path, window->Document()) : LoadDocFile(path, window->Document());
  if (code != 0) {
    Warn(TxFormat(TextId::OpenFailedErr, path.c_str(), static_cast<int32_t>(code)));
    Fail(window);
    return nullptr;
  }
  if (!FinishLoadedWindow(window)) {
    Warn(TxFormat(TextId::OpenFailedErr, path.c_str(), 1));
    Fail(window);
    return nullptr;
  }
  return window;
}

namespace {

// A limit with its thousands marked (1,000,000).
std::string GroupedDigits(int64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && digits[i - 1] != '-' && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

// The refusal of a picture too large even to be read cut: its declared size, then both limits
// written alike, with their thousands marked. The path ends the text when there is one.
std::string PictureTooLargeText(const SPictureTopLeft& read, const std::string* path) {
  const std::string width = std::to_string(read.declaredWidth);
  const std::string height = std::to_string(read.declaredHeight);
  const std::string side = GroupedDigits(kPictureSourceBounds.maxSide);
  const std::string pixels = GroupedDigits(read.limitPixels);
  if (path == nullptr)
    return TxFormat(TextId::NewPictureTooLarge, width.c_str(), height.c_str(), side.c_str(), pixels.c_str());
  return TxFormat(TextId::OpenPictureTooLarge, width.c_str(), height.c_str(), side.c_str(), pixels.c_str(),
                  path->c_str());
}

// The refusal of a picture that could not be read, from its file (the path ends the text) or
// from the clipboard. A picture that could not be held is no damaged one: memory is named.
std::string PictureUnreadText(uint8_t result, const std::string* path) {
  if (result == kImageNoMemory) return Tx(TextId::PaperCommandOutOfMemory);
  if (path == nullptr) return Tx(TextId::PasteNoBitmap);
  return TxFormat(TextId::OpenImageFailed, path->c_str());
}

}  // namespace

TDrawWindow* CMainFormFiles::OpenPicture(const std::string& path) {
  // Only the top left the canvas keeps is decoded.
  SPictureTopLeft read;
  const uint8_t result = LoadPictureTopLeft(path, kMaxCanvasSide, kMaxCanvasSide, read);
  if (result == kImageTooLarge) {
    if (!host_.RenderOrViewerMode()) {
      Warn(PictureTooLargeText(read, &path));
    }
    failureReported_ = true;
    return nullptr;
  }
  if (result != kImageOk || read.picture == nullptr) {
    if (!host_.RenderOrViewerMode()) Warn(PictureUnreadText(result, &path));
    failureReported_ = true;
    return nullptr;
  }
  TMTC& picture = *read.picture;
  const SDocumentCommandHooks& hooks = Hooks();
  if (!hooks.newFromImage && !hooks.newFromReadPicture) {
    DebugOutF("A document from a picture: no document command is installed; \"%s\" was not opened.\n",
              path.c_str());
    return nullptr;
  }
  TDrawWindow* window = host_.CreateDrawWindow();
  if (window == nullptr) {
    Warn(Tx(TextId::DrawWindowCreateFailed));
    return nullptr;
  }
  bool made = false;
  bool said = false;
  {
    WarningsSeen seen;
    try {
      // The picture is needed no more once the document holds it: it may be taken over.
      made = hooks.newFromReadPicture ? hooks.newFromReadPicture(*window, picture, path, read.resolution)
                                      : hooks.newFromImage(*window, picture, path, read.resolution, nullptr, nullptr);
      read.picture.reset();
    } catch (const std::bad_alloc&) {
      SayOutOfMemory();
    }
    said = seen.Count() > 0;
  }
  if (!made) {
    // What was read did not become the document (too large a picture, memory): no window is kept,
    // so nothing blank can be saved over the file. It goes before the message is shown, unless
    // the document said why already.
    Fail(window);
    if (!host_.RenderOrViewerMode() && !said) Warn(TxFormat(TextId::OpenImageFailed, path.c_str()));
    failureReported_ = true;
    return nullptr;
  }
  // The document is the file as it stands: closing it at once asks nothing, as after a .tfi.
  window->SetModified(false);
  // A side above the canvas limit was cut: the document holds only the top left of the picture.
  const TPaper& paper = window->Document();
  // Its window gives up the path the document command gave it (OpenFile says why).
  if (paper.canvasWidth < read.width || paper.canvasHeight < read.height) {
    pictureCut_ = SPictureCut{read.width, read.height, paper.canvasWidth, paper.canvasHeight};
    window->SetDocumentPath(std::string());
  }
  host_.BindToolWindow(window);
  return window;
}

TDrawWindow* CMainFormFiles::OpenOldDocument(const std::string& path) {
  char magic[4] = {};
  {
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.read(magic, 4)) {
      // Unreadable or shorter than its magic: said once, as for a picture.
      if (!host_.RenderOrViewerMode()) Warn(TxFormat(TextId::OpenImageFailed, path.c_str()));
      failureReported_ = true;
      return nullptr;
    }
  }
  const bool first = std::memcmp(magic, "WPB ", 4) == 0;
  const bool second = std::memcmp(magic, "WPB2", 4) == 0;
  if (!first && !second) {
    Warn(Tx(TextId::OldDocumentUnknownFormat));
    return nullptr;
  }
  TDrawWindow* window = host_.CreateDrawWindow();
  if (window == nullptr) {
    Warn(Tx(TextId::DrawWindowCreateFailed));
    return nullptr;
  }
  window->PaintNow();
  TEventPacket packets;
  const bool read = first ? window->Document().ReadOldDocumentV1()
                          : LoadOldDocument(window->Document(), &window->Flow(), path, packets);
  // The older document's events are not appended to, and the window's own recording never saw
  // the document being made: it stops without asking.
  if (!read || !StopRecording(*window, false) || !FinishLoadedWindow(window)) {
    Warn(TxFormat(TextId::OpenFailedErr, path.c_str(), 1));
    Fail(window);
    return nullptr;
  }
  ShowWarning(Tx(TextId::OpenOldEventsIgnored));
  packets.Clear();
  return window;
}

bool CMainFormFiles::OpenFromDialog() {
  CAppProfile& profile = AppProfile();
  std::string path;
  if (!ExecuteFileDialog(path, 0, std::string(), &profile.loadPath, &profile.pictLoadExtIdx)) return false;
  return OpenFile(path) != nullptr;
}

bool CMainFormFiles::OpenEventFromDialog() {
  if (!CanOpenDocument()) return false;
  CAppProfile& profile = AppProfile();
  std::string path;
  bool paused = false;
  std::string* folder = (profile.FileIODir & 2) != 0 ? &profile.eventPath : &profile.loadPath;
  if (!OpenEventFileDialog(path, paused, std::string(), &profile.eventLoadExtIdx, folder)) return false;
  failureReported_ = false;
  if (!FileExists(path)) {
    Warn(FormatC(Tx(TextId::OpenPathLine), Tx(TextId::OpenFileNotFound), path.c_str()));
    return false;
  }
  const int32_t kind = GetFileKind(path);
  if (kind != kPathOldEvents && kind != kPathEvents2 && kind != kPathEvents3 && kind != kPathEvents4) return false;
  TDrawWindow* window = nullptr;
  {
    BusyScope busy(host_);
    window = host_.OpenEventWindow(CanonicalDocumentPath(path), kind);
  }
  if (window == nullptr) {
    Warn(Tx(TextId::OpenNotEventFile));
    return false;
  }
  window->SetPlaybackPause(paused);
  // The first progress report: nothing of 100 played yet.
  window->Owner().ShowPlaybackProgress(0, 100, window->PlaybackStartTime());
  host_.AddRecentFile(CanonicalDocumentPath(path));
  return true;
}

void CMainFormFiles::OpenDroppedFiles(const std::vector<std::string>& paths) {
  {
    BusyScope busy(host_);
    for (const std::string& path : paths) {
      if (!FileExists(path)) {
        Warn(FormatC(Tx(TextId::OpenPathLine), Tx(TextId::OpenFileNotFound), path.c_str()));
        continue;
      }
      if (OpenFile(path) == nullptr && !failureReported_ && !host_.RenderOrViewerMode()) {
        Warn(TxFormat(TextId::OpenImageFailed, path.c_str()));
      }
    }
  }
  host_.BringToFront();
}

bool CMainFormFiles::OpenFromSecondStart(const std::string& path) {
  if (OpenFile(path) == nullptr) return false;
  host_.BringToFront();
  return true;
}

bool CMainFormFiles::NewDocumentWindow(int32_t width, int32_t height, const std::string& name, bool transparent,
                                       int32_t creationFlag, int32_t resolution) {
  TDrawWindow* window = nullptr;
  bool made = false;
  bool said = false;
  {
    // The document's own boxes wait until a window it could not fill is gone.
    WarningsSeen seen(true);
    try {
      window = host_.CreateDrawWindow();
      made = window != nullptr &&
             window->InitNewDocument(name, width, height, transparent, resolution, creationFlag);
    } catch (const std::bad_alloc&) {
      SayOutOfMemory();
    }
    said = seen.Count() > 0;
    if (!made) Fail(window);
    seen.Release();
  }
  if (made) {
    host_.BindToolWindow(window);
    return true;
  }
  // One box: a document that said why it could not be made (memory) is not followed by another.
  if (!said) ShowWarning(Tx(TextId::DrawWindowCreateFailed));
  return false;
}

bool CMainFormFiles::NewDocumentFromDialog() {
  TNewDocumentValue value;
  const std::string untitled = MakeUntitledName();
  value.name = untitled;
  if (!host_.RunNewDocumentDialog(value)) return false;
  if (value.name.empty()) value.name = untitled;
  return NewDocumentWindow(value.width, value.height, value.name, value.transparent, 0, value.resolution);
}

bool CMainFormFiles::NewFromClipboard() {
  SClipLayerAttr attributes{};
  SRectWH clipBox{};
  bool hasAttributes = false;
  bool hasClipBox = false;
  SPictureTopLeft read;
  // Only the top left the canvas keeps is decoded.
  const uint8_t result = host_.ClipboardPicture(attributes, hasAttributes, clipBox, hasClipBox, kMaxCanvasSide,
                                                kMaxCanvasSide, read);
  if (result == kImageTooLarge) {
    ShowWarning(PictureTooLargeText(read, nullptr));
    return false;
  }
  // Nothing on the clipboard to make a document of: the command says nothing.
  if (result == kImageMissing) return false;
  if (result != kImageOk || read.picture == nullptr) {
    ShowWarning(PictureUnreadText(result, nullptr));
    return false;
  }
  const TMTC& picture = *read.picture;
  const SDocumentCommandHooks& hooks = Hooks();
  if (!hooks.newFromImage) {
    DebugOut("A document from the clipboard: no document command is installed; nothing was made.\n");
    return false;
  }
  TDrawWindow* window = host_.CreateDrawWindow();
  if (window == nullptr) {
    ShowWarning(Tx(TextId::DrawWindowCreateFailed));
    return false;
  }
  // No name: the window names it untitled once the document stands, so a refused picture uses
  // up no untitled number.
  if (!MakeFromPicture(*window, [&] {
        return hooks.newFromImage(*window, picture, std::string(), 0, hasAttributes ? &attributes : nullptr,
                                  hasClipBox ? &clipBox : nullptr);
      }))
    return false;
  host_.BindToolWindow(window);
  SayIfCut(std::max(read.width, picture.Width()), std::max(read.height, picture.Height()), picture);
  return true;
}

bool CMainFormFiles::NewFromPicture(const TMTC& picture, int32_t resolution, int32_t fromWidth,
                                    int32_t fromHeight) {
  const SDocumentCommandHooks& hooks = Hooks();
  if (!hooks.newFromImage) {
    DebugOut("A document from a picture: no document command is installed; nothing was made.\n");
    return false;
  }
  TDrawWindow* window = host_.CreateDrawWindow();
  if (window == nullptr) {
    ShowWarning(Tx(TextId::DrawWindowCreateFailed));
    return false;
  }
  if (!MakeFromPicture(*window,
                       [&] { return hooks.newFromImage(*window, picture, std::string(), resolution, nullptr, nullptr); }))
    return false;
  host_.BindToolWindow(window);
  SayIfCut(std::max(fromWidth, picture.Width()), std::max(fromHeight, picture.Height()), picture);
  return true;
}

bool CMainFormFiles::MakeFromPicture(TDrawWindow& window, const std::function<bool()>& make) {
  bool made = false;
  bool said = false;
  {
    // The document's own boxes wait until the window it could not fill is gone.
    WarningsSeen seen(true);
    try {
      made = make();
    } catch (const std::bad_alloc&) {
      SayOutOfMemory();
    }
    said = seen.Count() > 0;
    if (!made) Fail(&window);
    seen.Release();
  }
  if (made) return true;
  // One box: a document that said why it could not be made (memory) is not followed by another.
  if (!said) ShowWarning(Tx(TextId::DrawWindowCreateFailed));
  return false;
}

void CMainFormFiles::SayIfCut(int32_t width, int32_t height, const TMTC& kept) {
  // A new document keeps at most the canvas limit of each side, from the top left: a larger
  // picture from the clipboard or the scanner loses the rest, which the user is told. There is
  // no file it came from to save over.
  const int32_t keptWidth = std::min(kept.Width(), kMaxCanvasSide);
  const int32_t keptHeight = std::min(kept.Height(), kMaxCanvasSide);
  if (keptWidth == width && keptHeight == height) return;
  ShowWarning(TxFormat(TextId::NewPictureCut, static_cast<int>(width), static_cast<int>(height),
                       static_cast<int>(keptWidth), static_cast<int>(keptHeight)));
}

bool CMainFormFiles::SaveActive() {
  TDrawWindow* window = host_.ActiveDocumentWindow();
  if (window == nullptr) return false;
  if (window->IsStrokeActive()) return true;
  const SDocumentCommandHooks& hooks = Hooks();
  const std::string path = window->DocumentPath();
  if (path.empty()) {
    if (!hooks.saveAs) {
      DebugOut("Save as: no save-as command is installed; nothing was saved.\n");
      return false;
    }
    return hooks.saveAs(*window);
  }
  const bool silent = AppProfile().silentFileIO;
  if (!silent && AskConfirm(TxFormat(TextId::SaveOverAsk, path.c_str()), kButtonsYesNo) != kResultYes) return false;
  if (!hooks.saveByKind) {
    DebugOut("Save: no save command is installed; nothing was saved.\n");
    return false;
  }
  if (!hooks.saveByKind(*window, path)) {
    // A read-only file is refused before anything is written: say so, with the path.
    ShowWarning(RefusesReplacing(path) ? TxFormat(TextId::SaveOverReadOnly, path.c_str())
                                       : Tx(TextId::SaveOverFailed));
    return false;
  }
  const std::string done = TxFormat(TextId::SaveOverDone, path.c_str());
  if (silent) {
    host_.SetStatusText(done, kPanelHint);
  } else {
    ShowInformation(done);
  }
  return true;
}

bool CMainFormFiles::CloseActive() {
  TDrawWindow* window = host_.ActiveDocumentWindow();
  if (window == nullptr) return false;
  window->Site().RequestClose();
  return true;
}

}  // namespace tf
