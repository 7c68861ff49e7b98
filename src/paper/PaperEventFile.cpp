/*
 * Forwards the event-file calls to the wrapped TPaper and brackets a thumbnail read. With the grid
 * shown, BeginThumbnailPicture recomposes the whole canvas with the flag false, and
 * EndThumbnailPicture recomposes it with true. When rows are given back, each ReadyThumbnailRows
 * call composes only its rows, and End gives the last rows back.
 */
#include "paper/PaperEventFile.h"

#include "paper/Paper.h"
#include "platform/Debug.h"

namespace tf {

CEventMngr* CPaperEventFileDocument::EventManager() { return paper_.EventMngr(); }

SSize CPaperEventFileDocument::CanvasSize() const { return SSize{paper_.canvasWidth, paper_.canvasHeight}; }

void CPaperEventFileDocument::ClearDocumentRedo() { paper_.ClearRedo(); }

const TMTC* CPaperEventFileDocument::BeginThumbnailPicture() {
  if (paper_.GetGridVisible() &&
      !paper_.ComposeRect(SRectWH{0, 0, paper_.canvasWidth, paper_.canvasHeight}, false))
    return nullptr;
  // In row mode an empty rectangle is composed, so no rows stand until ReadyThumbnailRows asks for
  // them.
  return rowsGivenBack_ ? &paper_.DisplayRect(SRectWH{0, 0, 0, 0}) : &paper_.DisplayBuffer();
}

void CPaperEventFileDocument::ReadyThumbnailRows(int32_t first, int32_t last) {
  if (!rowsGivenBack_ || last < first) return;
  paper_.GiveBackDisplay();
  // The row count is inclusive: rows 10..19 compose 10 rows.
  paper_.DisplayRect(SRectWH{0, first, paper_.canvasWidth, last - first + 1});
}

void CPaperEventFileDocument::EndThumbnailPicture() {
  if (rowsGivenBack_) paper_.GiveBackDisplay();
  if (paper_.GetGridVisible()) paper_.ComposeRect(SRectWH{0, 0, paper_.canvasWidth, paper_.canvasHeight}, true);
}

}  // namespace tf
