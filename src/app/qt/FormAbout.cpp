/*
 * Builds a frameless, always-on-top about box. It shows the loaded picture, a bold caption line,
 * three rows of memory figures and an illustrator credit laid over the picture's bottom edge.
 * Every way of leaving goes through CloseWithOk: a press on the form or on any child (caught by an
 * event filter), Return, Enter, Escape, or losing activation. CloseWithOk releases the mouse grab
 * and ends the box with result 1. The grab is taken on WindowActivate and released in done,
 * hideEvent and the destructor, with grabbing_ keeping take and release paired. closing_ is set in
 * done and cleared in showEvent, so the deactivation caused by the box's own hiding does not end
 * it a second time.
 */
#include "app/qt/FormAbout.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "app/AboutBox.h"
#include "docwindow/MainFormCore.h"
#include "platform/MemoryStatus.h"
#include "platform/ResourceText.h"
#include "controls/Appearance.h"
#include "controls/qt/MemoryGraphicQt.h"

namespace tf {

namespace {

// Gap between the form edge and the picture. It is also the outer margin used when the fixed size
// is computed.
constexpr int kMargin = 8;

QString Q(const std::string& text) { return QString::fromStdString(text); }

QLabel* MakeLabel(QWidget* parent, const QString& text, Qt::Alignment alignment) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(alignment | Qt::AlignVCenter);
  return label;
}

// The picture box: paints the surface at its top-left corner.
class AboutPictureBox : public QWidget {
 public:
  // The box keeps a reference to the form's picture_, so it paints whatever picture_ holds at
  // paint time.
  AboutPictureBox(const TMemoryGraphic& picture, QWidget* parent) : QWidget(parent), picture_(picture) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    // When loading failed the box is given zero height, and nothing is drawn.
    if (!picture_.IsValid()) return;
    QPainter painter(this);
    Draw(picture_, painter, 0, 0, picture_.Width(), picture_.Height());
  }

 private:
  const TMemoryGraphic& picture_;
};

}  // namespace

TFormAbout::TFormAbout(bool renderMode, QWidget* parent) : TDialogBaseForm(parent) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setWindowTitle(QString::fromUtf8(Tx(TextId::AboutCaption)));
  ButtonOK()->hide();
  ButtonCancel()->hide();
  QPalette pal = palette();
  // The mask keeps the low 24 bits as the RGB value and drops any top byte.
  pal.setColor(QPalette::Window, QColor::fromRgb(AppearanceColors[acWindow] & 0xFFFFFF));
  setPalette(pal);
  setAutoFillBackground(true);

  const bool pictureMade = LoadAboutPicture(picture_);
  const int pictureWidth = kAboutPictureWidth;
  // A missing picture collapses its space. The caption then sits at y 8 instead of 8 plus the
  // picture height plus 6.
  const int pictureHeight = pictureMade ? kAboutPictureHeight : 0;
  BoxImage = new AboutPictureBox(picture_, this);
  BoxImage->setGeometry(kMargin, kMargin, pictureWidth, pictureHeight);

  // y is the running top of the next row, and it ends as the form's content height.
  int y = kMargin + pictureHeight + (pictureMade ? 6 : 0);
  LblVersion = MakeLabel(this, Q(MainCaption(renderMode)), Qt::AlignHCenter);
  QFont bold = font();
  // A font given in pixels reports a point size of -1, so the one-unit bump goes to whichever size
  // is set.
  if (bold.pointSizeF() > 0) bold.setPointSizeF(bold.pointSizeF() + 1);
  else bold.setPixelSize(bold.pixelSize() + 1);
  bold.setBold(true);
  LblVersion->setFont(bold);
  LblVersion->setGeometry(kMargin, y, pictureWidth, 22);
  y += 26;

  // Each row binds a caption text, the matching string in lines, and the member that receives the
  // value label.
  const SAboutMemoryLines lines = AboutMemoryLines(ReadMemoryStatus());
  struct Row {
    TextId caption;
    const std::string& value;
    QLabel** label;
  } rows[] = {{TextId::AboutPhysical, lines.physical, &LblPhys},
              {TextId::AboutVirtual, lines.virtualMemory, &LblVirtual},
              {TextId::AboutPageFile, lines.pageFile, &LblPageFile}};
  // Captions fill the left half less 8 px and values fill the right half. For example, with a
  // picture width of 300, captions span x 8 to 150 and values span x 158 to 308.
  const int captionWidth = pictureWidth / 2;
  for (const Row& row : rows) {
    QLabel* caption = MakeLabel(this, QString::fromUtf8(Tx(row.caption)), Qt::AlignRight);
    caption->setGeometry(kMargin, y, captionWidth - 8, 18);
    *row.label = MakeLabel(this, Q(row.value), Qt::AlignRight);
    (*row.label)->setGeometry(kMargin + captionWidth, y, pictureWidth - captionWidth, 18);
    // Rows are spaced 20 px apart with 18 px labels, leaving a 2 px gap.
    y += 20;
  }

  // The credit: white over a dark shadow one pixel down and right, at the picture's bottom right.
  const QString credit = pictureMade ? Q(TxFormat(TextId::AboutIllustrated, kAboutIllustrator)) : QString();
  // Both credit labels are children of BoxImage, so their coordinates are relative to the picture.
  // The shadow is created first so that the white label, a later sibling, stacks above it.
  LabelShadow = MakeLabel(BoxImage, credit, Qt::AlignRight);
  LabelIllustrator = MakeLabel(BoxImage, credit, Qt::AlignRight);
  QPalette white = LabelIllustrator->palette();
  white.setColor(QPalette::WindowText, Qt::white);
  LabelIllustrator->setPalette(white);
  QPalette shadow = LabelShadow->palette();
  shadow.setColor(QPalette::WindowText, QColor(0x40, 0x40, 0x40));
  LabelShadow->setPalette(shadow);
  // The credit sits 20 px above the picture's bottom and ends 6 px short of its right edge. The
  // shadow copy is offset by (1, 1).
  LabelIllustrator->setGeometry(0, pictureHeight - 20, pictureWidth - 6, 16);
  LabelShadow->setGeometry(1, pictureHeight - 19, pictureWidth - 6, 16);
  LabelIllustrator->setVisible(pictureMade);
  LabelShadow->setVisible(pictureMade);

  // A press on any part closes the box.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  // The height is the final running y plus the bottom margin.
  setFixedSize(pictureWidth + 2 * kMargin, y + kMargin);
}

// Releases the mouse if the box is destroyed while still holding it.
TFormAbout::~TFormAbout() { ReleaseGrab(); }

void TFormAbout::CloseWithOk() {
  ReleaseGrab();
  // A box already closing (its own hide deactivates it) keeps the result it closes with.
  if (isVisible() && !closing_) done(1);
}

void TFormAbout::ReleaseGrab() {
  // grabbing_ makes repeated calls harmless and pairs each releaseMouse with one grabMouse.
  if (!grabbing_) return;
  grabbing_ = false;
  releaseMouse();
}

void TFormAbout::done(int result) {
  // closing_ is set before the base done hides the box. The WindowDeactivate raised by that hide
  // then reaches CloseWithOk and does not call done again.
  closing_ = true;
  ReleaseGrab();
  TDialogBaseForm::done(result);
}

void TFormAbout::showEvent(QShowEvent* e) {
  // Clears closing_ so a box shown again can close normally.
  closing_ = false;
  TDialogBaseForm::showEvent(e);
}

bool TFormAbout::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) {
    // Grabs once per activation, and only while shown, so the next click anywhere reaches this
    // box.
    if (!grabbing_ && isVisible()) {
      grabMouse();
      grabbing_ = true;
    }
  } else if (e->type() == QEvent::WindowDeactivate) {
    CloseWithOk();
  }
  return TDialogBaseForm::event(e);
}

void TFormAbout::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      CloseWithOk();
      return;
    default:
      TDialogBaseForm::keyPressEvent(e);
  }
}

void TFormAbout::mousePressEvent(QMouseEvent*) { CloseWithOk(); }

bool TFormAbout::eventFilter(QObject* watched, QEvent* e) {
  // The press is swallowed so the child under it does nothing besides closing the box.
  if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
    CloseWithOk();
    return true;
  }
  return TDialogBaseForm::eventFilter(watched, e);
}

void TFormAbout::hideEvent(QHideEvent* e) {
  ReleaseGrab();
  TDialogBaseForm::hideEvent(e);
}

void TFormAbout::paintEvent(QPaintEvent* e) {
  // The border is drawn after the base paint so it lies on top of the filled background.
  TDialogBaseForm::paintEvent(e);
  // The thin border of a borderless pop-up.
  QPainter painter(this);
  painter.setPen(QColor::fromRgb(AppearanceColors[acGrayText] & 0xFFFFFF));
  // The rectangle is shrunk by one so the 1 px pen stays inside the widget on the right and bottom
  // edges.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool ShowAboutBox(bool renderMode) {
  TFormAbout form(renderMode, nullptr);
  // CloseWithOk always ends with 1. Any other result from exec gives false.
  return form.exec() == 1;
}

}  // namespace tf
