// Small helpers of the owner-drawn controls: showing a 32-bit picture (TMTC), a one-line text
// narrowed to its room, and a hint.
#pragma once
#include <QRect>
#include <QString>
#include <QWidget>
#include <string>

#include "raster/FlatImage.h"

class QFontMetrics;
class QPainter;

namespace tf {

// Copies the picture's top-left block at (0, 0), opaque (alpha ignored).
void DrawPicture(QPainter& painter, const TMTC& picture);
// How much narrower than the font's own a one-line text is drawn in a room that wide: 1 when it
// fits; a text wider than its room (a narrow field in a wide font) is narrowed to the room rather
// than cut.
qreal FittedTextScale(const QFontMetrics& metrics, const QString& text, int room);
// The text in the room with the alignment, in the painter's font, narrowed as FittedTextScale
// says (then it fills the room whatever the horizontal alignment).
void DrawFittedText(QPainter& painter, const QRect& room, Qt::Alignment align, const QString& text);
// A hint "tooltip|status text": the text before "|" becomes the control's tooltip (the one on
// screen is cancelled first), the whole hint its status tip, which the main window splits at "|"
// for its hint panel; with now it is also sent at once, so a hint that changes under the pointer
// shows.
void ShowControlHint(QWidget* control, const std::string& hint, bool now = true);
// The cursor of a code: 0 the arrow, 1 the pointing hand, 2 the I-beam.
void SetControlCursor(QWidget* control, int32_t code);

}  // namespace tf
