/*
 * Builds the tool cursors from 32 x 32 character art and keeps them, with one cursor read from a
 * file, in function-local statics for the life of the process. LoadToolCursors fills the slot
 * array once. LoadCursorFile replaces the file cursor only when both the directory check and the
 * image decode succeed. ToolCursor maps a slot number to either store, falling back to the arrow,
 * so LoadToolCursors must run first or every tool slot gives the arrow.
 */
#include "docwindow/qt/CursorSlots.h"

#include <QBitmap>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <array>
#include <memory>

#include "docwindow/CursorFile.h"

namespace tf {

namespace {

// Null until LoadToolCursors runs; ToolCursor reads that null as "not loaded" and answers with the
// arrow.
std::unique_ptr<std::array<QCursor, kCursorSlotCount>>& Cursors() {
  static std::unique_ptr<std::array<QCursor, kCursorSlotCount>> cursors;
  return cursors;
}

QCursor MakeCursor(const SCursorArt& art) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  for (int y = 0; y < 32; ++y) {
    const char* row = art.rows[y];
    // A row may end early at its terminating zero; the rest of that row, like every '.' and any
    // other character, stays transparent.
    for (int x = 0; x < 32 && row[x] != 0; ++x) {
      if (row[x] == '#') image.setPixel(x, y, 0xFF000000u);
      if (row[x] == 'o') image.setPixel(x, y, 0xFFFFFFFFu);
    }
  }
  return QCursor(QPixmap::fromImage(image), art.hotX, art.hotY);
}

std::unique_ptr<QCursor>& FileCursor() {
  static std::unique_ptr<QCursor> cursor;
  return cursor;
}

}  // namespace

bool LoadCursorFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return false;
  // At most 16 MiB is read, so a longer file is parsed from its first 16 MiB only.
  const QByteArray data = file.read(16 * 1024 * 1024);
  SCursorEntry entry;
  // The directory check supplies the hot spot; on failure the previous file cursor is left in
  // place.
  if (!ReadCursorDirectory(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size()), entry))
    return false;
  // The toolkit reads the pixels; the hot spot comes from the checked directory.
  QImage image;
  // The bytes are tried as CUR first, then as ICO; either decode is enough.
  if (!image.loadFromData(data, "CUR") && !image.loadFromData(data, "ICO")) return false;
  if (image.isNull()) return false;
  // Only the upper bound is clamped: a hot spot of 40 on a 32-pixel-wide image becomes 31.
  const int hotX = std::min(entry.hotX, image.width() - 1);
  const int hotY = std::min(entry.hotY, image.height() - 1);
  FileCursor() = std::make_unique<QCursor>(QPixmap::fromImage(image), hotX, hotY);
  return true;
}

void LoadToolCursors() {
  // A second call does nothing, so the cursors are built once.
  if (Cursors()) return;
  auto cursors = std::make_unique<std::array<QCursor, kCursorSlotCount>>();
  // Array index i holds slot kCursorSlotFirst + i: index 0 is crSelect (5), index 32 is
  // crDetailAnd (37).
  for (int32_t i = 0; i < kCursorSlotCount; ++i) (*cursors)[static_cast<size_t>(i)] = MakeCursor(kCursorArt[i]);
  Cursors() = std::move(cursors);
}

QCursor ToolCursor(int32_t slot) {
  // Slot 38 lies outside the array's 5..37, so it is checked first; until a file loads it gives
  // the arrow.
  if (slot == kCursorSlotFile) return FileCursor() ? *FileCursor() : QCursor(Qt::ArrowCursor);
  if (!Cursors() || slot < kCursorSlotFirst || slot > kCursorSlotLast) return QCursor(Qt::ArrowCursor);
  // For example crDrag (9) reads index 9 - 5 = 4.
  return (*Cursors())[static_cast<size_t>(slot - kCursorSlotFirst)];
}

}  // namespace tf
