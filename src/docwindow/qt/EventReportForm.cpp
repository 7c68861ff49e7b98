/*
 * Builds the modal report dialog shown when a playback ends and fills it from a TEventReportParam.
 * The constructor lays out the fixed-size form and its labels, and adds a paint box the size of
 * the index surface. Fill writes the state, file name, time and step texts, and hands the index
 * pictures to DrawIndex. DrawIndex draws them into the memory surface and asks the paint box to
 * repaint. The box's paintEvent then copies that surface through BoxIndexPaint. ShowEventReport
 * ties these steps together: it creates the form, fills it, runs it modally and deletes it.
 */
#include "docwindow/qt/EventReportForm.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <new>

#include "platform/Debug.h"
#include "platform/ResourceText.h"
#include "controls/Appearance.h"
#include "controls/qt/MemoryGraphicQt.h"

namespace tf {

namespace {

// Passing the size converts the whole string, rather than stopping at a zero byte.
QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

}  // namespace

// The paint box of the index pictures.
class BoxIndexWidget final : public QWidget {
 public:
  BoxIndexWidget(TFormEventReport* form, QWidget* parent) : QWidget(parent), form_(form) {}

 protected:
  // Painting goes through the form, which owns the surface; the box only shows it.
  void paintEvent(QPaintEvent*) override { form_->BoxIndexPaint(this); }

 private:
  TFormEventReport* form_;
};

TFormEventReport::TFormEventReport(QWidget* parent)
    : TDialogBaseForm(parent), surface_(kReportIndexWidth, kReportIndexHeight, AppearanceColors[acBtnFace]) {
  setWindowTitle(QString::fromUtf8(Tx(TextId::ReportCaption)));
  setFixedSize(544, 351);
  auto label = [this](const char* text, int x, int y, int w, Qt::Alignment align) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setGeometry(x, y, w, 16);
    l->setAlignment(align | Qt::AlignVCenter);
    return l;
  };
  lblState_ = label(Tx(TextId::ReportFinished), 16, 8, 512, Qt::AlignHCenter);
  lblFileName_ = label(Tx(TextId::ReportDefaultFileName), 16, 32, 512, Qt::AlignHCenter);
  boxIndex_ = new BoxIndexWidget(this, this);
  boxIndex_->setGeometry(16, 55, kReportIndexWidth, kReportIndexHeight);
  staticTime_ = label(Tx(TextId::ReportTimeCaption), 16, 275, 248, Qt::AlignRight);
  staticStep_ = label(Tx(TextId::ReportStepCaption), 16, 299, 248, Qt::AlignRight);
  lblTime_ = label(Tx(TextId::ReportNoValue), 280, 275, 248, Qt::AlignLeft);
  lblStep_ = label(Tx(TextId::ReportNoValue), 280, 299, 248, Qt::AlignLeft);
  ButtonOK()->setText(QString::fromUtf8(Tx(TextId::ReportClose)));
  ButtonOK()->move(440, 323);
  ButtonCancel()->setText(QString());
  ButtonCancel()->move(16, 323);
  // Close alone: Esc clicks it.
  SetButtonMode(0);
  surface_.Clear();
}

TFormEventReport::~TFormEventReport() = default;

void TFormEventReport::Fill(const TEventReportParam& report) {
  lblState_->setText(Q(ReportStateText(report.state)));
  lblFileName_->setText(Q(ReportFileNameText(report.fileName, report.appendable != 0)));
  DrawIndex(report.indexPictures);
  lblTime_->setText(Q(ReportTimeText(report.elapsed)));
  lblStep_->setText(Q(ReportStepText(report.steps)));
}

void TFormEventReport::DrawIndex(const std::array<const TMTC*, kReportIndexSlots>& pictures) {
  tf::DrawIndex(surface_, pictures, AppearanceColors[acWindowFrame]);
  // Drawing only changes the surface; update() schedules the box's paint so the new pictures
  // appear.
  boxIndex_->update();
}

void TFormEventReport::BoxIndexPaint(QWidget* box) {
  QPainter painter(box);
  Draw(surface_, painter, 0, 0, surface_.Width(), surface_.Height());
}

bool ShowEventReport(const TEventReportParam& report, QWidget* parent) {
  // With nothrow, a failed allocation yields null instead of throwing, so the caller gets false.
  TFormEventReport* form = new (std::nothrow) TFormEventReport(parent);
  if (form == nullptr) {
    DebugOut("ShowEventReport: the report form could not be made\n");
    return false;
  }
  form->Fill(report);
  form->exec();
  // The form is freed as soon as exec returns; otherwise a parent would keep it until the parent
  // itself is deleted.
  delete form;
  return true;
}

}  // namespace tf
