/*
 * Connects Qt to the program's appearance. It picks a user-interface font from a fixed list of
 * families and registers font substitutions, reads cursor and window-frame positions, and draws
 * one- and two-ring bevelled frames with a QPainter. It also fills the program's colour table from
 * a Qt palette. LoadAppearanceFromApplication sends the application palette through
 * SystemColorsFromPalette into the appearance manager, and AppearanceColor reads that table back,
 * so DrawSunkenFrame and DrawRaisedFrame draw with the colours of the last load.
 */
#include "controls/qt/UiAppearance.h"

#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include "controls/Appearance.h"
#include "controls/ToolGlyphs.h"

namespace tf {

bool IsFontInstalled(const QString& name, int32_t charset) {
  // Shift-JIS limits the search to families that support the Japanese writing system; every other
  // charset searches all families.
  const QFontDatabase::WritingSystem system =
      charset == kShiftJisCharset ? QFontDatabase::Japanese : QFontDatabase::Any;
  for (const QString& family : QFontDatabase::families(system)) {
    if (family.compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

bool SetDefaultUIFont(QFont& font, int32_t charset) {
  struct Candidate {
    const char* name;
    int pixels;
  };
  // The candidates are tried in order, and the first installed one sets both the family and its
  // own pixel size.
  static const Candidate candidates[] = {
      {"Tahoma", 11}, {"Microsoft Sans Serif", 11}, {"MS UI Gothic", 12}, {"ＭＳ Ｐゴシック", 12}, {"Arial", 11},
  };
  for (const Candidate& c : candidates) {
    const QString name = QString::fromUtf8(c.name);
    if (IsFontInstalled(name, charset)) {
      font.setFamily(name);
      font.setPixelSize(c.pixels);
      return true;
    }
  }
  return false;
}

void InstallFontSubstitutions() {
  const QString japanese = QStringLiteral("IPAPGothic");
  const QString latin = QStringLiteral("DejaVu Sans");
  for (const char* name : {"MS UI Gothic", "ＭＳ Ｐゴシック", "ＭＳ ゴシック"}) {
    QFont::insertSubstitutions(QString::fromUtf8(name), {japanese, QStringLiteral("IPAGothic"), latin});
  }
  for (const char* name : {"Tahoma", "Microsoft Sans Serif", "Arial"}) {
    QFont::insertSubstitutions(QString::fromUtf8(name), {latin, japanese});
  }
}

QFont DefaultFormFont() {
  QFont font(QStringLiteral("MS UI Gothic"));
  font.setPixelSize(12);
  SetDefaultUIFont(font, kShiftJisCharset);
  return font;
}

void GetCursorPosIn(const QWidget* control, QPoint& point) {
  point = QCursor::pos();
  if (control != nullptr && control->parentWidget() != nullptr) {
    // Mapping into the parent and then subtracting the control's position gives control-local
    // coordinates: with the parent at screen (100, 50), the control at (10, 20) and the cursor at
    // (130, 80), the result is (20, 10).
    point = control->parentWidget()->mapFromGlobal(point) - control->pos();
  }
}

bool GetWindowFrameSize(QSize& size, const QWidget* form) {
  if (form == nullptr || !form->isWindow()) return false;
  const QRect outer = form->frameGeometry();
  // frameGeometry includes the window manager's decoration, so an 810 x 630 outer rectangle around
  // an 800 x 600 client gives a frame size of 10 x 30.
  size = QSize(outer.width() - form->width(), outer.height() - form->height());
  return true;
}

void DrawFrame3D(QPainter& canvas, const QRect& rect, const QColor& topLeft, const QColor& bottomRight,
                 std::optional<QColor> fill) {
  // Pixel edges: r is rect with its right and bottom moved in by one.
  const int l = rect.left(), t = rect.top(), r = rect.left() + rect.width() - 1,
            b = rect.top() + rect.height() - 1;
  canvas.save();
  // Antialiasing is off so that each one-pixel line falls on whole pixels instead of being smeared
  // over two.
  canvas.setRenderHint(QPainter::Antialiasing, false);
  canvas.setPen(topLeft);
  canvas.drawLine(l, b, l, t);
  canvas.drawLine(l, t, r, t);
  // The bottom-right colour is drawn second, so it also takes the top-right and bottom-left corner
  // pixels; for rect (0, 0, 10, 10) the edges are 0 and 9 and the fill covers (1, 1) to (8, 8).
  canvas.setPen(bottomRight);
  canvas.drawLine(r, t, r, b);
  canvas.drawLine(r, b, l, b);
  if (fill) canvas.fillRect(QRect(QPoint(l + 1, t + 1), QPoint(r - 1, b - 1)), *fill);
  canvas.restore();
}

void DrawDoubleFrame3D(QPainter& canvas, const QRect& rect, const QColor& outerTopLeft,
                       const QColor& outerBottomRight, const QColor& innerTopLeft, const QColor& innerBottomRight,
                       std::optional<QColor> fill) {
  DrawFrame3D(canvas, rect, outerTopLeft, outerBottomRight, std::nullopt);
  // The inner ring lies one pixel inside the outer ring on each side, and only the inner call
  // fills, so the fill covers what lies inside both rings.
  DrawFrame3D(canvas, rect.adjusted(1, 1, -1, -1), innerTopLeft, innerBottomRight, fill);
}

SystemColorTable SystemColorsFromPalette(const QPalette& palette) {
  // The table holds window-system colours: red in the low byte.
  auto colour = [&](QPalette::ColorGroup group, QPalette::ColorRole role) {
    // The palette's alpha is dropped, so every entry has a zero top byte.
    const QColor c = palette.color(group, role);
    return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
           static_cast<uint32_t>(c.blue()) << 16;
  };
  auto active = [&](QPalette::ColorRole role) { return colour(QPalette::Active, role); };
  auto inactive = [&](QPalette::ColorRole role) { return colour(QPalette::Inactive, role); };
  SystemColorTable t{};
  t[ac3DDkShadow] = active(QPalette::Shadow);
  t[acBtnFace] = active(QPalette::Button);
  t[acBtnHighlight] = active(QPalette::Light);
  t[ac3DLight] = active(QPalette::Midlight);
  t[acBtnShadow] = active(QPalette::Dark);
  t[acActiveBorder] = active(QPalette::Window);
  t[acActiveCaption] = active(QPalette::Highlight);
  t[acAppWorkspace] = active(QPalette::Dark);
  t[acBackground] = active(QPalette::Dark);
  t[acBtnText] = active(QPalette::ButtonText);
  t[acCaptionText] = active(QPalette::HighlightedText);
  t[acGradientActiveCaption] = active(QPalette::Highlight);
  t[acGradientInactiveCaption] = inactive(QPalette::Mid);
  t[acGrayText] = colour(QPalette::Disabled, QPalette::Text);
  t[acHighlight] = active(QPalette::Highlight);
  t[acHighlightText] = active(QPalette::HighlightedText);
  t[acHotLight] = active(QPalette::Link);
  t[acInactiveBorder] = inactive(QPalette::Window);
  t[acInactiveCaption] = inactive(QPalette::Mid);
  // The window text reads on the mid tone of light and dark palettes alike; the window colour
  // (the classic scheme's light grey) reads only where the window is much lighter than the mid.
  t[acInactiveCaptionText] = inactive(QPalette::WindowText);
  t[acInfoBk] = active(QPalette::ToolTipBase);
  t[acInfoText] = active(QPalette::ToolTipText);
  t[acMenu] = active(QPalette::Window);
  t[acMenuText] = active(QPalette::WindowText);
  t[acScrollBar] = active(QPalette::Button);
  t[acWindow] = active(QPalette::Base);
  t[acWindowFrame] = active(QPalette::Shadow);
  t[acWindowText] = active(QPalette::Text);
  // This runs last because it compares each text colour with the ground colour already stored in
  // the table.
  MakeTextsReadable(t);
  return t;
}

void LoadAppearanceFromApplication() {
  // The colour table is reset before the glyph manager, since the glyphs are tinted from the new
  // table.
  ResetAppearanceManager(SystemColorsFromPalette(QApplication::palette()));
  ResetGlyphManager();  // the tool glyphs are tinted with the table
}

QColor AppearanceColor(int32_t index) {
  // An index outside the table gives 0, which fromRgba turns into transparent black.
  const uint32_t p = index >= 0 && index < kAppearanceColorCount ? AppearanceColors[index] : 0;
  return QColor::fromRgba(p);  // both are 0xAARRGGBB
}

void DrawSunkenFrame(QPainter& canvas, const QRect& rect, std::optional<QColor> fill) {
  // The outer ring is shadow above and highlight below, which reads as sunken; the inner ring is
  // window frame on all four sides.
  DrawDoubleFrame3D(canvas, rect, AppearanceColor(acBtnShadow), AppearanceColor(acBtnHighlight),
                    AppearanceColor(acWindowFrame), AppearanceColor(acWindowFrame), fill);
}

void DrawRaisedFrame(QPainter& canvas, const QRect& rect, std::optional<QColor> fill) {
  DrawFrame3D(canvas, rect, AppearanceColor(acBtnHighlight), AppearanceColor(acBtnShadow), fill);
}

}  // namespace tf
