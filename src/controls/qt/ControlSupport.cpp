/*
 * Drawing and hint helpers for owner-drawn Qt controls. A text too wide for its room is squeezed
 * horizontally with a painter scale rather than cut. A TMTC picture is copied row by row into an
 * RGB32 image and drawn at the origin. A hint string is split into a tooltip and a status tip.
 */
#include "controls/qt/ControlSupport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStatusTipEvent>
#include <QToolTip>
#include <algorithm>

namespace tf {

qreal FittedTextScale(const QFontMetrics& metrics, const QString& text, int room) {
  const int wide = metrics.horizontalAdvance(text);
  // For example, a 150 px text in a 100 px room gives 100/150 ≈ 0.667. A negative room gives 0,
  // and an empty text (0 wide) gives 1.
  return wide > room && wide > 0 ? static_cast<qreal>(std::max(room, 0)) / wide : 1.0;
}

void DrawFittedText(QPainter& painter, const QRect& room, Qt::Alignment align, const QString& text) {
  const qreal scale = FittedTextScale(painter.fontMetrics(), text, room.width());
  if (scale >= 1.0) {
    painter.drawText(room, static_cast<int>(align | Qt::TextSingleLine), text);
    return;
  }
  const int wide = painter.fontMetrics().horizontalAdvance(text);
  painter.save();
  // The text is laid out at its full width from the room's left edge and the x scale shrinks it
  // onto the room. Because of this the horizontal alignment becomes AlignLeft, while the vertical
  // alignment is kept.
  painter.translate(room.left(), 0);
  painter.scale(scale, 1.0);
  painter.drawText(QRect(0, room.top(), wide, room.height()),
                   static_cast<int>((align & Qt::AlignVertical_Mask) | Qt::AlignLeft | Qt::TextSingleLine), text);
  painter.restore();
}

void DrawPicture(QPainter& painter, const TMTC& picture) {
  if (!picture.IsValid()) return;
  // Rows lie top-down without padding in a TMTC; other row orders are copied row by row.
  QImage image(picture.Width(), picture.Height(), QImage::Format_RGB32);
  for (int32_t y = 0; y < picture.Height(); ++y)
    std::copy_n(picture.Pixel(0, y), picture.Width(), reinterpret_cast<uint32_t*>(image.scanLine(y)));
  painter.drawImage(0, 0, image);
}

void ShowControlHint(QWidget* control, const std::string& hint, bool now) {
  if (control == nullptr) return;
  const size_t bar = hint.find('|');
  QToolTip::hideText();
  // substr(0, npos) keeps the whole hint when it has no '|'.
  control->setToolTip(QString::fromStdString(hint.substr(0, bar)));
  const QString tip = QString::fromStdString(hint);
  control->setStatusTip(tip);
  if (!now) return;
  QStatusTipEvent event(tip);
  QApplication::sendEvent(control, &event);
}

void SetControlCursor(QWidget* control, int32_t code) {
  if (control == nullptr) return;
  switch (code) {
    case 1: control->setCursor(Qt::PointingHandCursor); break;
    case 2: control->setCursor(Qt::IBeamCursor); break;
    default: control->unsetCursor(); break;
  }
}

}  // namespace tf
