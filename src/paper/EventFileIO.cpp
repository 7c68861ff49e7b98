/*
 * Saves and loads a document's event files through CEventFileDocument. A save empties both redo
 * lists and appends an end marker. It then writes an optional thumbnail and the event data through
 * an atomic writer, which commits only when every chunk wrote, and removes the marker again. The
 * thumbnail is the composed picture reduced to fit 256x256, read a band of rows at a time and made
 * opaque. Loads check the file and the recorder before reading one event chunk, and exceptions
 * become kFileException.
 */
#include "paper/EventFileIO.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "events/EventFile.h"
#include "events/EventStream.h"
#include "paper/EventFileDocument.h"
#include "platform/Debug.h"
#include "platform/Host.h"
#include "platform/Progress.h"
#include "platform/Stream.h"
#include "platform/Warning.h"
#include "raster/Drawing.h"
#include "raster/ImageChunk.h"

namespace tf {

namespace {

// Texts of the progress dialog and the warning.
constexpr const char* kSavingTitle = "%s保存中 (%s)";
constexpr const char* kLoadingTitle = "%sロード中 (%s)";
constexpr const char* kSavingStep = "%sを保存しています...";
constexpr const char* kLoadingStep = "%sをロードしています...";
constexpr const char* kEventWord = "イベント";
constexpr const char* kThumbnailWord = "サムネイル";
constexpr const char* kEventDataWord = "イベントデータ";
constexpr const char* kRemoveFinFailedText = "Alert: failed to remove EventFin!";

// Thumbnails fit this box.
constexpr int32_t kThumbnailBox = 256;
// Thumbnails above this level are written with the byte pass.
constexpr int32_t kPlainThumbnailLevel = 15;

// The result is cut at 1023 characters; a format with a single %s ignores the second argument.
std::string Format(const char* format, const char* a, const std::string& b = std::string()) {
  char text[1024];
  std::snprintf(text, sizeof text, format, a, b.c_str());
  return text;
}

// Keeps only the last path component, so the dialog titles show the file's name without its
// folders.
std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

uint8_t WriteThumbnail(Stream& stream, CEventFileDocument& document, bool scrambled) {
  try {
    const SSize canvas = document.CanvasSize();
    SRectWH fit{};
    // A canvas that cannot be fitted is reported as kFileNoMemory, which the save treats as a
    // thumbnail merely skipped.
    if (!FitSizeInBox(fit, SSize{kThumbnailBox, kThumbnailBox}, canvas)) return kFileNoMemory;
    TMTC image(fit.width, fit.height);
    if (!image.IsValid()) return kFileNoMemory;
    const TMTC* picture = document.BeginThumbnailPicture();
    if (picture == nullptr) {
      DebugOut("WriteThumbnail: the document has no composed picture");
      // End is paired with Begin even when no picture came back.
      document.EndThumbnailPicture();
      return kFileException;
    }
    // The callback tells the document which rows the reduction reads next, so a picture composed
    // on demand need compose only that band.
    Reduce4x4To(*picture, image,
                [&](int32_t first, int32_t last) { document.ReadyThumbnailRows(first, last); });
    document.EndThumbnailPicture();
    // The reduction's alpha is dropped: every thumbnail pixel is written opaque.
    image.SetAlphaAll(255);
    return WritePictureChunk(stream, canvas, image, scrambled);
  } catch (...) {
    return kFileException;
  }
}

bool ThumbnailWriteFailed(uint8_t code) {
  // Only codes outside these three fail the save; with these, the events are still written after
  // the thumbnail.
  return code != kFileOk && code != kFileNoMemory && code != kFileException;
}

uint8_t WriteEventChunk(Stream& stream, CEventFileDocument& document, TProgressDlg* dialog) {
  return WriteGuarded(stream, [&]() -> uint8_t {
    CEventMngr* manager = document.EventManager();
    if (manager == nullptr) return kFileNoEventManager;
    return WriteEventData(stream, *manager, document.CanvasSize(), kMaxEventFileLevel, dialog, -1);
  });
}

uint8_t ReadEventChunkAt(Stream& stream, CEventFileDocument& document, TProgressDlg* dialog) {
  // A negative start means the position is not known, and then a failed read is not rewound.
  const int64_t start = stream.Position();
  uint8_t code = kFileException;
  try {
    code = ReadEventChunk(stream, document.EventManager(), dialog);
  } catch (...) {
    code = kFileException;
  }
  // On failure the stream goes back to where the chunk began.
  if (code != kFileOk && start >= 0) stream.SetPosition(start);
  return code;
}

bool SaveEventFile(const std::string& path, CEventFileDocument& document, bool withThumbnail, int32_t flagWord,
                   int32_t level, bool fullForm) {
  CEventMngr* manager = document.EventManager();
  if (manager == nullptr || !manager->isRecording()) return false;
  // Both redo lists are emptied before the end marker is appended; if the marker cannot be
  // written, no file is opened.
  document.ClearDocumentRedo();
  manager->clearRedo();
  if (!manager->writeEventFin()) return false;

  bool saved = false;
  {
    WaitCursor busy;
    std::unique_ptr<TProgressDlg> dialog;
    try {
      const std::string name = FileNameOf(path);
      // The dialog counts one step for the thumbnail, when there is one, plus one per event block.
      dialog = CreateProgressDlg(0, (withThumbnail ? 1 : 0) + manager->getBlockCount(),
                                 Format(kSavingTitle, kEventWord, name), "");
      AtomicFileWriter writer;
      if (writer.Begin(path)) {
        Stream& file = writer.GetStream();
        uint8_t code = kFileOk;
        if (withThumbnail) {
          ProgressSetStatus(dialog.get(), Format(kSavingStep, kThumbnailWord));
          // A thumbnail that cannot be made leaves no bytes and the events still are written; one
          // the file refused fails the save, so that the old file stays whole.
          if (const uint8_t made = WriteThumbnail(file, document, level > kPlainThumbnailLevel)) {
            DebugOutF("SaveEventFile: thumbnail not written (%d)", made);
            if (ThumbnailWriteFailed(made)) code = made;
          }
          ProgressStepBy(dialog.get(), 1);
        }
        ProgressSetStatus(dialog.get(), Format(kSavingStep, kEventDataWord));
        // The events are written only when the thumbnail did not fail the save; fullForm chooses
        // the levelled data over the plain stream.
        if (code == kFileOk)
          code = fullForm ? WriteEventData(file, *manager, document.CanvasSize(), level, dialog.get(), flagWord)
                          : WriteEventStream(file, *manager, document.CanvasSize());
        // Nothing replaces the old file unless every chunk wrote and the commit succeeded.
        saved = code == kFileOk && writer.Commit();
        if (!saved) writer.Abandon();
      }
    } catch (...) {
      saved = false;
    }
    dialog.reset();
    // Runs on every path once the marker was written, thrown ones included, since the catch lies
    // inside this block.
    if (!manager->removeEventFin()) ShowWarning(kRemoveFinFailedText);
  }
  return saved;
}

uint8_t LoadEventFile(const std::string& path, CEventFileDocument& document) {
  try {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return kFileMissing;
    CEventMngr* manager = document.EventManager();
    if (manager == nullptr || !manager->isReady()) return kFileNoEventManager;
    std::unique_ptr<TProgressDlg> dialog = CreateProgressDlg(
        0, 1, Format(kLoadingTitle, kEventWord, FileNameOf(path)), Format(kLoadingStep, kEventDataWord));
    FileStream file;
    if (!file.OpenRead(path)) return kFileOpenFailed;
    return ReadEventChunk(file, manager, dialog.get());
  } catch (...) {
    return kFileException;
  }
}

}  // namespace tf
