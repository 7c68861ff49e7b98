// The main window's one road for files: opening any kind by path (dialogs, recent files, drops,
// second starts, the command line and reloads all come here), new documents from the dialog and
// the clipboard, and saving the active document over its file.
#pragma once
// CMainFormFiles decides and calls; MainFormFilesHost is what it needs of the main window (the Qt
// main window implements it, tests script it). Paths are made canonical (weakly_canonical) and
// compared exactly: on Linux two names differing in case are two files. The recent-file list
// keeps that form.
//
// The document window's own commands (a document from a picture, saving by kind, the save-as
// dialog) come with the document window's command set; until it installs them through
// SetDocumentCommandHooks they refuse with a developer-output line.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/NewDocumentModel.h"
#include "document/ClipLayerAttr.h"
#include "files/ImageCodec.h"
#include "files/ImageFiles.h"
#include "raster/FlatImage.h"
#include "raster/Geometry.h"

namespace tf {

class TDrawWindow;
class TMRUFileList;

// The document window's commands this road uses.
struct SDocumentCommandHooks {
  // Makes the window's document from a picture, named name (empty: untitled, the number taken
  // only once the document stands), at the resolution (0: none); with the clipboard's layer
  // attributes and clip box when given.
  std::function<bool(TDrawWindow& window, const TMTC& picture, const std::string& name, int32_t resolution,
                     const SClipLayerAttr* attributes, const SRectWH* clipBox)>
      newFromImage;
  // Saves the document to its path by the path's kind, without messages of its own.
  std::function<bool(TDrawWindow& window, const std::string& path)> saveByKind;
  // The save-as dialog of a window without a path; true when it saved.
  std::function<bool(TDrawWindow& window)> saveAs;
  // newFromImage for a picture read from a file and needed no more: the document may take it
  // over as its layer reads it (it holds nothing afterwards). Empty: newFromImage serves.
  std::function<bool(TDrawWindow& window, TMTC& picture, const std::string& name, int32_t resolution)>
      newFromReadPicture;
};
// The document window's own picture command, the main window's newFromImage: the window's
// document made from the picture (a new untitled name when name is empty); false when the window
// refused it, so that no blank document stands in the picture's place.
bool NewDocumentFromPictureCommand(TDrawWindow& window, const TMTC& picture, const std::string& name,
                                   int32_t resolution, const SClipLayerAttr* attributes, const SRectWH* clipBox);
// NewDocumentFromPictureCommand taking the picture over, the main window's newFromReadPicture:
// the layer reads the picture a band at a time and each band's pages go back as it goes, so that
// the picture and the document never stand whole side by side.
bool NewDocumentTakingPictureCommand(TDrawWindow& window, TMTC& picture, const std::string& name, int32_t resolution);
// Installs the hooks (empty members keep refusing); returns the ones before.
SDocumentCommandHooks SetDocumentCommandHooks(SDocumentCommandHooks hooks);
const SDocumentCommandHooks& DocumentCommandHooks();

class MainFormFilesHost {
 public:
  virtual ~MainFormFilesHost() = default;
  // The document windows in the frame's child order, and the active one (null for none).
  virtual std::vector<TDrawWindow*> DocumentWindows() = 0;
  virtual TDrawWindow* ActiveDocumentWindow() = 0;
  // A new, empty document window (maximised as the setting says); null when none could be made.
  virtual TDrawWindow* CreateDrawWindow() = 0;
  // Closes and frees a window without asking.
  virtual void FreeDrawWindow(TDrawWindow* window) = 0;
  virtual void FocusDrawWindow(TDrawWindow* window) = 0;
  virtual bool RenderOrViewerMode() const = 0;
  virtual void AddRecentFile(const std::string& path) = 0;
  // The recorded-event rows (kinds 2, 4, 5, 6): a window playing the file, or null (the window
  // made for it is gone and the failure was reported).
  virtual TDrawWindow* OpenEventWindow(const std::string& path, int32_t kind) = 0;
  // The busy cursor on and off.
  virtual void SetBusy(bool busy) { (void)busy; }
  // The tool window is bound to the window.
  virtual void BindToolWindow(TDrawWindow* window) { (void)window; }
  // In render or viewer mode: the run's failure marker for a file that did not open.
  virtual void ReportOpenFailure() {}
  virtual void SetStatusText(const std::string& text, int32_t panel) {
    (void)text;
    (void)panel;
  }
  virtual void BringToFront() {}
  // The clipboard's picture cut to its top left keepWidth x keepHeight (ReadClipboardPictureTopLeft:
  // the declared size with it), its layer attributes and clip box (when they came with it). 0
  // with the picture, kImageMissing when the clipboard holds none, or another ImageResult
  // (kImageTooLarge with the declared size and the limit).
  virtual uint8_t ClipboardPicture(SClipLayerAttr& attributes, bool& hasAttributes, SRectWH& clipBox, bool& hasClipBox,
                                   int32_t keepWidth, int32_t keepHeight, SPictureTopLeft& picture) {
    (void)attributes;
    (void)clipBox;
    (void)keepWidth;
    (void)keepHeight;
    (void)picture;
    hasAttributes = hasClipBox = false;
    return kImageMissing;
  }
  // The new-document dialog over the record; true on OK.
  virtual bool RunNewDocumentDialog(TNewDocumentValue& value) = 0;
};

// The path as the road keeps it: weakly canonical, absolute.
std::string CanonicalDocumentPath(const std::string& path);

class CMainFormFiles {
 public:
  explicit CMainFormFiles(MainFormFilesHost& host) : host_(host) {}

  // The window that shows the file, or null (every failure reported, no window left behind). A
  // picture with a side above the canvas limit opens cut to its top left (only that part is
  // decoded), with a warning that says both sizes; its window keeps no path, so it is saved only
  // under a name the user gives, yet opening the file again finds it by its document's name. A
  // picture too large even to be read cut is refused with its size and the limit.
  TDrawWindow* OpenFile(const std::string& path);
  bool CanOpenDocument();
  bool CanRunOnActive();
  // A click on a recent file: the file opens, or the entry leaves the list (a file moved, deleted
  // or unreadable fails at once and never again). An open the road refused without trying (a
  // window in its key-move mode) keeps the entry. True when it opened.
  bool OpenRecentFile(TMRUFileList& list, const std::string& entry);
  // File > Open (and a double click on the empty frame): the preview open dialog.
  bool OpenFromDialog();
  // The event-file open dialog; the window starts paused when the dialog says so.
  bool OpenEventFromDialog();
  // Dropped files, in the order given: each tested, then opened.
  void OpenDroppedFiles(const std::vector<std::string>& paths);
  // A second start's file; true when it opened (the main window then comes forward).
  bool OpenFromSecondStart(const std::string& path);
  // A new window with a new document (false, with the warning, when it could not be made).
  bool NewDocumentWindow(int32_t width, int32_t height, const std::string& name, bool transparent,
                         int32_t creationFlag, int32_t resolution);
  bool NewDocumentFromDialog();
  // A new untitled document of the clipboard's picture. False without a word when the clipboard
  // holds no picture; every other failure says why: too large (with its size), memory, a picture
  // that cannot be read, a window or document that cannot be made.
  bool NewFromClipboard();
  // A new untitled document of a picture (the scanner's): false when it could not be made. A
  // picture kept from a larger one names that one's size (0: the picture's own), so the cut is
  // told.
  bool NewFromPicture(const TMTC& picture, int32_t resolution, int32_t fromWidth = 0, int32_t fromHeight = 0);
  // Saves the active document over its file; false without a window or when it did not save.
  bool SaveActive();
  bool CloseActive();
  // Whether the last OpenFile reported its failure itself.
  bool LastFailureReported() const { return failureReported_; }
  // Whether the last OpenFile opened a picture cut to the canvas limit.
  bool LastPictureCut() const { return pictureCut_.has_value(); }

 private:
  TDrawWindow* OpenByKind(const std::string& path, int32_t kind);
  TDrawWindow* OpenOldDocument(const std::string& path);
  TDrawWindow* OpenDocumentFile(const std::string& path, bool psd);
  TDrawWindow* OpenPicture(const std::string& path);
  bool FinishLoadedWindow(TDrawWindow* window);
  void Fail(TDrawWindow* window);
  void Warn(const std::string& text);
  // Says when a new document from a picture of width x height kept only its top left (a side
  // above the canvas limit); kept: the picture the document was made of.
  // Runs make (the window's document from a picture); on failure frees the window and, unless the
  // document said why itself, says the window could not be made. True when made.
  bool MakeFromPicture(TDrawWindow& window, const std::function<bool()>& make);
  void SayIfCut(int32_t width, int32_t height, const TMTC& kept);

  // A picture's size and the size its document kept.
  struct SPictureCut {
    int32_t width, height, keptWidth, keptHeight;
  };

  MainFormFilesHost& host_;
  std::optional<SPictureCut> pictureCut_;  // the last OpenFile's picture was cut
  bool failureReported_ = false;
  bool refused_ = false;  // the last OpenFile was refused before it tried the file
};

}  // namespace tf
