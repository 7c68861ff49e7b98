// The document window's commands for the menus, the panes and the keys: saving by file kind,
// Save As, the dated bitmap, saving one layer, the clipboard, and the wrappers of the document's
// commands with their gates and refreshes.
#pragma once
// Each wrapper passes the window's command gate where it says so, calls one document command with
// recording on and refreshes the window and the tool window. Dialogs are asked through
// docwindow/DocumentDialogHost.h, file dialogs through platform/FileDialog.h, questions and messages
// through platform/Confirm.h and platform/Warning.h, so all of this runs headless in tests.
//
// New documents from a picture, the refresh after a document was read and the copy of the
// selected part are TDrawWindow's own (DrawWindow.h), implemented in DrawWindowCommands.cpp.
#include <cstdint>
#include <string>

#include "raster/Geometry.h"

namespace tf {

class TDrawWindow;
class TMTC;

// ---- saving ----
// Results of SaveJpeg.
enum JpegSaveResult : uint8_t { kJpegSaved = 0, kJpegFailed = 1, kJpegCancelled = 2 };

bool HasFileName(const TDrawWindow& window);
// The window has a ready document that is not protected, no playback runs and it is usable.
bool CanSave(TDrawWindow& window);
// Saves the document as the path's kind says (.tfi natively, .bmp/.jpg/.png as the flat picture
// over white when the canvas colour is hidden, .psd layered); the messages with showMessages;
// the path goes to the recent files on success. The paper colour, the canvas-colour display and
// the grid are put back in every case.
bool SaveByKind(TDrawWindow& window, const std::string& path, bool showMessages);
// The native file with layers and thumbnail, masks when there are any, events when they can be
// saved.
bool SaveNative(TDrawWindow& window, const std::string& path);
uint32_t NativeSaveFlags(TDrawWindow& window);
// The display buffer as a 24-bit PNG / a JPEG after the options dialog (JpegSaveResult).
bool SavePng(TDrawWindow& window, const std::string& path);
uint8_t SaveJpeg(TDrawWindow& window, const std::string& path);
// The layered PSD of the setting psdSaveVer; a failure is shown with its code.
bool SavePsd(TDrawWindow& window, const std::string& path);
// The save dialog, then SaveByKind; on success the window and the document take the path.
bool SaveAs(TDrawWindow& window);
// "y-m-d-n.bmp" in the document's folder (else the save or load folder) with the lowest free n.
bool SaveAutoNamedBmp(TDrawWindow& window);
// The name a dated bitmap of the day takes in the folder: the lowest n from 0 whose file does not
// exist, claimed by creating it exclusively (an empty file the save then replaces), so that two
// saves at once never take the same name and no file is ever replaced. Empty when none can be
// claimed.
std::string ClaimDatedBmpName(const std::string& folder, int32_t year, int32_t month, int32_t day);
// One layer's whole store with its alpha as .bmp (32 bits) or .png; the messages shown.
bool SaveLayer(TDrawWindow& window, const std::string& path, int32_t layer);
bool SaveLayerAs(TDrawWindow& window, int32_t layer);
// The default file name of a layer: "title[index](name)" or "名称未設定[index](name)" without a
// document path; a "/" of the layer name becomes "_", so the name never leads to another folder.
std::string LayerFileName(const std::string& documentPath, int32_t layer, const std::string& layerNameCp932);
// The folder of the document's file: the window's path, or, for a window that keeps none to save
// over (a picture cut to the canvas limit), the file its document came from; empty when untitled.
std::string DocumentFolder(const TDrawWindow& window);
// The folder the save dialogs start in (the document's folder when FileIODir bit 0 is set and it
// exists, else savePath or loadPath by bit 1), and where a chosen folder is stored.
std::string InitialSaveFolder(const TDrawWindow& window, bool documentFolderFirst);
void StoreSaveFolder(const std::string& folder);

// ---- clipboard ----
// The selection is on and the mask (-1 the active one) holds pixels.
bool HasActiveSelection(TDrawWindow& window, int32_t mask);
// The flat picture: with a selection 32 bits whose alpha is the selection, and the clip box;
// without one 24 bits and no clip box.
bool CopyImageToClipboard(TDrawWindow& window);
// The layer (-1 the active one) with its attributes; with a selection its selected part.
bool CopyLayerToClipboard(TDrawWindow& window, int32_t layer);
// The clipboard's picture into the active layer at the origin (recorded).
bool PasteToLayer(TDrawWindow& window);
// The clip box of a new document from the clipboard: the box moved by the attributes' offset and
// clipped to the image, in 64 bits; false for an empty or inverted box or one outside the image.
bool ClipBoxOnImage(const SRectWH& box, int32_t offsetX, int32_t offsetY, int32_t imageWidth, int32_t imageHeight,
                    SRectWH& out);

// ---- document command wrappers ----
bool NewLayer(TDrawWindow& window, int32_t blendMode);
bool NewLayerDialog(TDrawWindow& window);
bool DeleteLayer(TDrawWindow& window);
bool DuplicateLayer(TDrawWindow& window);
bool MergeDown(TDrawWindow& window, uint32_t mode);
bool SetAllLayersVisible(TDrawWindow& window, bool visible);
bool InvertLayerAlpha(TDrawWindow& window);
bool FillLayerAlpha(TDrawWindow& window, uint8_t alpha);
bool FillLayer(TDrawWindow& window, int32_t layer, uint32_t colour, bool gateAndRecord);
bool CanClearSelection(TDrawWindow& window);
bool ClearSelection(TDrawWindow& window, int32_t layer, uint32_t colour, bool record);
// Kinds 0 flip vertical, 1 flip horizontal, 2 turn right, 3 turn 180, 4 turn left, 5 invert.
bool TransformImage(TDrawWindow& window, int32_t kind, bool sizeChanged);
// Kinds 0, 1, 3 of the whole layer; 5 to 8 within the selection (invert, flip vertical, flip
// horizontal, turn 180).
bool TransformLayer(TDrawWindow& window, int32_t kind);
bool RotateLayerDialog(TDrawWindow& window);
bool ScaleLayerDialog(TDrawWindow& window);
bool ImageSizeDialog(TDrawWindow& window);
bool ResolutionDialog(TDrawWindow& window);
bool LayerOptionsDialog(TDrawWindow& window);
bool MaskOptionsDialog(TDrawWindow& window);
bool SetPaperColor(TDrawWindow& window, uint32_t colour);
bool CanUndo(TDrawWindow& window);
bool CanRedo(TDrawWindow& window);
bool Undo(TDrawWindow& window);
bool Redo(TDrawWindow& window);
bool ClearUndo(TDrawWindow& window);
bool SelectStrokeEngine(TDrawWindow& window, int32_t level);

// ---- recorded events ----
bool IsRecording(TDrawWindow& window);
bool IsEventStreamProtected(TDrawWindow& window);
// Recording, the stream not protected, the window usable.
bool CanSaveEvents(TDrawWindow& window);
// The event save dialog (its protect box starts as protect), then the file; with protect the
// stream is protected for the save and unprotected at once afterwards.
bool SaveEvents(TDrawWindow& window, bool protect);
// The protected save: asks first whether the recording may be protected (it cannot be appended
// to or uploaded afterwards); Yes runs SaveEvents with protect, No saves nothing.
bool SaveProtectedEvents(TDrawWindow& window);
// With ask: the stop question (OK goes on) and whether to save first. The recorder then discards
// its stream. True when the window does not record afterwards.
bool StopRecording(TDrawWindow& window, bool ask);

}  // namespace tf
