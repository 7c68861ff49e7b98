/*
 * Bridges TMemoryGraphic surfaces and Qt painting. SurfaceImage lets QPainter write straight into
 * a surface, and BlockCopy copies a clipped block into a separate QImage for drawing onto other
 * devices. DrawBlend blends bytes directly when the target is a plain 32-bit image, and otherwise
 * maps the colour operation onto a composition mode. DrawText converts the draw-text flags through
 * QtTextFlags and both measures and paints text, and DrawCaption builds a fixed 18-pixel caption
 * bar from fills, that text and the caption glyph.
 */
#include "controls/qt/MemoryGraphicQt.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "controls/Appearance.h"
#include "controls/qt/UiAppearance.h"

namespace tf {

// The QImage points at the surface's own pixels without copying, so it must not outlive the
// surface buffer; an invalid surface gives a null image.
QImage SurfaceImage(TMemoryGraphic& graphic, QImage::Format format) {
  if (!graphic.IsValid()) return QImage();
  return QImage(reinterpret_cast<uchar*>(graphic.Pixels()), graphic.Width(), graphic.Height(),
                static_cast<qsizetype>(graphic.Stride()), format);
}

namespace {

// The clipped block of the surface as an image of its own (alpha forced when opaque).
QImage BlockCopy(const TMemoryGraphic& graphic, int32_t left, int32_t top, int32_t width, int32_t height,
                 bool opaque) {
  int32_t x = left, y = top, w = width, h = height;
  // ClipBounds narrows x, y, w and h to the surface in place; false means nothing of the block
  // lies on it.
  if (!graphic.ClipBounds(x, y, w, h)) return QImage();
  QImage block(w, h, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
  if (block.isNull()) return block;
  for (int32_t j = 0; j < h; ++j) {
    const uint32_t* src = graphic.ScanLine(y + j) + x;
    auto* dst = reinterpret_cast<uint32_t*>(block.scanLine(j));
    // Opaque copies force the alpha byte to 0xFF, e.g. 0x00112233 becomes 0xFF112233.
    for (int32_t i = 0; i < w; ++i) dst[i] = opaque ? src[i] | 0xFF000000u : src[i];
  }
  return block;
}

}  // namespace

bool Draw(const TMemoryGraphic& graphic, QPainter& painter, int32_t x, int32_t y, int32_t width, int32_t height) {
  // Always copies from the surface origin and uses Source mode, so the target pixels are replaced
  // rather than blended.
  const QImage block = BlockCopy(graphic, 0, 0, width, height, true);
  if (block.isNull()) return false;
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(x, y, block);
  painter.restore();
  return true;
}

bool DrawBlend(const TMemoryGraphic& graphic, QPainter& painter, int32_t x, int32_t y, int32_t width,
               int32_t height, int32_t sourceLeft, int32_t sourceTop, SChannelOps ops) {
  if (!graphic.IsValid()) return false;
  // An image target without transformation: the exact blit on its own bytes.
  auto* image = painter.device() && painter.device()->devType() == QInternal::Image
                    ? static_cast<QImage*>(painter.device())
                    : nullptr;
  // The direct path needs an image device, no transform, no clip and a 32-bit format; any other
  // case falls through to the QPainter path below.
  if (image && painter.transform().isIdentity() && !painter.hasClipping() &&
      (image->format() == QImage::Format_ARGB32 || image->format() == QImage::Format_RGB32)) {
    painter.beginNativePainting();
    const bool drawn = TMemoryGraphic::BlendBits(reinterpret_cast<uint32_t*>(image->bits()), x, y, width, height,
                                                 image->width(), image->height(), graphic.Pixels(), sourceLeft,
                                                 sourceTop, graphic.Width(), graphic.Height(), ops);
    if (drawn && image->format() == QImage::Format_RGB32) {
      // RGB32 keeps 0xFF in the byte Qt ignores.
      for (int32_t j = std::max(0, y); j < std::min(image->height(), y + height); ++j) {
        auto* row = reinterpret_cast<uint32_t*>(image->scanLine(j));
        for (int32_t i = std::max(0, x); i < std::min(image->width(), x + width); ++i) row[i] |= 0xFF000000u;
      }
    }
    painter.endNativePainting();
    return drawn;
  }
  // A window: what it shows is opaque, so only the colour operation shows.
  if (ops.color == ChannelKeep) return true;
  const QImage block = BlockCopy(graphic, sourceLeft, sourceTop, width, height, ops.color == ChannelCopy);
  if (block.isNull()) return false;
  // When the source start is negative, BlockCopy starts at column 0, so the target is shifted by
  // the same amount: sourceLeft = -3 draws at x + 3.
  const int32_t dx = x + std::max(0, -sourceLeft), dy = y + std::max(0, -sourceTop);
  painter.save();
  painter.setCompositionMode(ops.color == ChannelMultiply ? QPainter::CompositionMode_Multiply
                             : ops.color == ChannelCopy   ? QPainter::CompositionMode_Source
                                                          : QPainter::CompositionMode_SourceOver);
  painter.drawImage(dx, dy, block);
  painter.restore();
  return true;
}

int QtTextFlags(uint32_t format) {
  int flags = 0;
  // Centre wins over right; with neither flag the text is left-aligned.
  if (format & kDtCenter) {
    flags |= Qt::AlignHCenter;
  } else if (format & kDtRight) {
    flags |= Qt::AlignRight;
  } else {
    flags |= Qt::AlignLeft;
  }
  // Vertical alignment applies only to single-line text; multi-line text is always top-aligned.
  if (format & kDtSingleLine) {
    flags |= Qt::TextSingleLine;
    flags |= (format & kDtVCenter) ? Qt::AlignVCenter : (format & kDtBottom) ? Qt::AlignBottom : Qt::AlignTop;
  } else {
    flags |= Qt::AlignTop;
  }
  if (format & kDtWordBreak) flags |= Qt::TextWordWrap;
  if (format & kDtNoClip) flags |= Qt::TextDontClip;
  // Unless kDtNoPrefix is set, an ampersand marks the next character as a mnemonic.
  flags |= (format & kDtNoPrefix) ? 0 : Qt::TextShowMnemonic;
  return flags;
}

bool DrawText(TMemoryGraphic& graphic, std::string_view text, TRect& rect, uint32_t format, uint32_t colour,
              const QFont& font) {
  if (!graphic.IsValid()) return false;
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const int flags = QtTextFlags(format);
  if (format & kDtCalcRect) {
    const QFontMetrics metrics(font);
    // Only word-break text wraps at the rect's width (at least 1); otherwise 1 << 20 leaves the
    // width effectively unbounded. Empty text still measures one font line high.
    const int width = (format & kDtWordBreak) ? std::max(1, rect.right - rect.left) : 1 << 20;
    const QRect bounds = metrics.boundingRect(QRect(rect.left, rect.top, width, 1 << 20), flags, s);
    rect.right = rect.left + bounds.width();
    rect.bottom = rect.top + (s.isEmpty() ? metrics.height() : bounds.height());
    return true;
  }
  TRect box = rect;
  {
    // RGB32: antialiased edges mix colour bytes only; the alpha byte is set below.
    QImage view = SurfaceImage(graphic, QImage::Format_RGB32);
    // The painter is scoped so it finishes writing before FillRect touches the alpha bytes.
    QPainter painter(&view);
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(colour & 0xFFFFFF));
    const QRect target(box.left, box.top, box.right - box.left, box.bottom - box.top);
    if (!(format & kDtNoClip)) painter.setClipRect(target);
    painter.drawText(target, flags, s);
  }
  // Copies only BGRAWhite's alpha into the box and keeps the drawn colour bytes.
  graphic.FillRect(box, BGRAWhite, {ChannelKeep, ChannelCopy});
  return true;
}

bool DrawCaption(TMemoryGraphic& graphic, std::string_view text, TRect& rect, bool active, uint32_t format) {
  QFont font = DefaultFormFont();
  if (format & kDtCalcRect) {
    // Measuring starts from {0, 0, 1, 1}; the text width gets 21 pixels added and the height is
    // fixed at 18, e.g. text 50 wide gives right = 71.
    rect = {0, 0, 1, 1};
    if (!DrawText(graphic, text, rect, format, BGRABlack, font)) return false;
    rect.bottom = 18;
    rect.right += 21;
    return true;
  }
  TRect r;
  // Each step below returns false on the first failed draw and leaves whatever is already drawn in
  // place.
  if (!graphic.ClipRectOut(rect, r)) return false;
  r.bottom = r.top + 18;
  rect = r;
  const int32_t R = r.right;
  const SChannelOps copy{ChannelCopy, ChannelCopy};
  const uint32_t* colours = AppearanceColors.data();
  if (!graphic.FillRect({9, 0, R - 1, 1}, colours[acWindowFrame], copy)) return false;
  // Row 0 is the frame, row 1 is highlight when active and face otherwise, and rows 2 to 17 are
  // face; the 9-pixel ends come from the glyph, the left from its column 0 and the right from its
  // column 9.
  if (!graphic.FillRect({9, 1, R - 1, 2}, colours[active ? acBtnHighlight : acBtnFace], copy)) return false;
  if (!graphic.FillRect({9, 2, R - 1, 18}, colours[acBtnFace], copy)) return false;
  TRect textRect{11, 2, R - 1, 18};
  if (!DrawText(graphic, text, textRect, format, colours[acWindowText], font)) return false;
  const TMemoryGraphic& cap = AppearanceManager().GetCaptionGlyph(active ? 1 : 0);
  if (!graphic.DrawGraphic(0, 0, 9, 18, cap, 0, 0, copy)) return false;
  if (!graphic.DrawGraphic(R - 9, 0, 9, 18, cap, 9, 0, copy)) return false;
  // An inactive caption gets a frame line on row 16 and a highlight line on row 17.
  if (!active) {
    if (!graphic.FillRect({9, 17, R - 1, 18}, colours[acBtnHighlight], copy)) return false;
    if (!graphic.FillRect({9, 16, R - 1, 17}, colours[acWindowFrame], copy)) return false;
  }
  return true;
}

}  // namespace tf
