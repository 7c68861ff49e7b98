// Every dialog and pane built offscreen in the program's font: each caption (label, check box,
// radio button, push button, group title) is shown whole by its control, each number field shows
// its widest values whole, and no two sibling controls lie over each other but those listed.
#include <gtest/gtest.h>

// The filter test documents first: their fields are named like Qt keywords.
#include "filters/FilterRunSupport.h"
#include "support/qt/PaletteOwner.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/FormAbout.h"
#include "app/qt/FormNew.h"
#include "app/qt/FormPreference.h"
#include "app/qt/FormPrint.h"
#include "app/qt/FormValue.h"
#include "controls/NumMngr.h"
#include "controls/qt/ColorPickerForm.h"
#include "controls/qt/NumEdits.h"
#include "controls/qt/NumSpin.h"
#include "controls/qt/UiAppearance.h"
#include "controls/qt/UiHosts.h"
#include "docwindow/qt/ColorMaskDialog.h"
#include "docwindow/qt/DocumentDialogs.h"
#include "docwindow/qt/EventReportForm.h"
#include "app/qt/MainForm.h"
#include "app/qt/MainStatusBar.h"
#include "docwindow/qt/DrawWindowWidget.h"
#include "docwindow/qt/FontWindow.h"
#include "platform/Debug.h"
#include "platform/Registry.h"
#include "support/TempFolder.h"
#include "support/qt/MouseDriver.h"
#include "controls/qt/ProgressWindow.h"
#include "editors/qt/BrushEditor.h"
#include "editors/qt/GradEditor.h"
#include "editors/qt/PresetFileDialog.h"
#include "editors/qt/ToneEditor.h"
#include "paint/ToneSet.h"
#include "platform/qt/QtPrinter.h"
#include "toolwindow/PenMethodListCore.h"
#include "toolwindow/ToolFormCore.h"
#include "toolwindow/qt/PenMethodListView.h"
#include <QPrinter>
#include "files/FilePreview.h"
#include "files/qt/FileDialogs.h"
#include "filters/FilterCommands.h"
#include "filters/qt/AdjustDialogs.h"
#include "filters/qt/FilterDialogsQt.h"
#include "paint/GradientSet.h"
#include "paper/DocumentWindow.h"
#include "toolwindow/qt/ToolWindowParts.h"
#include "toolwindow/qt/ToolBox.h"
#include "toolwindow/ToolSelect.h"
#include "program/AppProfile.h"
#include "toolwindow/qt/ColourPanes.h"
#include "toolwindow/qt/EventLogPane.h"
#include "toolwindow/qt/FormForce.h"
#include "toolwindow/qt/ToolForm.h"

namespace tf {
namespace {

// A caption as it is shown: "&&" an ampersand, "&X" an underlined X.
QString Shown(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

int32_t TextWidth(const QFont& font, const QString& text) {
  const QFontMetrics metrics(font);
  int32_t widest = 0;
  for (const QString& line : Shown(text).split(QLatin1Char('\n')))
    widest = std::max(widest, static_cast<int32_t>(metrics.horizontalAdvance(line)));
  return widest;
}

std::string Describe(const QWidget* w) {
  std::string s = w->metaObject()->className();
  if (!w->objectName().isEmpty()) s += " " + w->objectName().toStdString();
  const QRect r = w->geometry();
  s += " at " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
       std::to_string(r.height());
  return s;
}

// The room a control gives its caption and the caption's width; false for a control without a
// caption to measure.
bool CaptionRoom(QWidget* w, int32_t& room, int32_t& needed, QString& text) {
  QStyle* style = w->style();
  if (auto* box = qobject_cast<QCheckBox*>(w); box != nullptr || qobject_cast<QRadioButton*>(w) != nullptr) {
    auto* button = static_cast<QAbstractButton*>(w);
    text = button->text();
    if (text.isEmpty()) return false;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    option.rect = button->rect();
    const QRect contents = style->subElementRect(
        box != nullptr ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, button);
    // The caption starts at the contents' left and may use the rest of the control.
    room = button->width() - contents.left();
    needed = TextWidth(button->font(), text);
    return true;
  }
  if (auto* button = qobject_cast<QPushButton*>(w)) {
    text = button->text();
    if (text.isEmpty()) return false;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    option.rect = button->rect();
    if (button->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
    room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    needed = TextWidth(button->font(), text);
    return true;
  }
  if (auto* button = qobject_cast<QToolButton*>(w)) {
    text = button->text();
    if (text.isEmpty() || !button->icon().isNull() || button->toolButtonStyle() == Qt::ToolButtonIconOnly) return false;
    room = button->width() - 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    needed = TextWidth(button->font(), text);
    return true;
  }
  if (auto* group = qobject_cast<QGroupBox*>(w)) {
    text = group->title();
    if (text.isEmpty()) return false;
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = text;
    option.rect = group->rect();
    option.lineWidth = 1;
    option.textAlignment = group->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (group->isCheckable()) option.subControls |= QStyle::SC_GroupBoxCheckBox;
    const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    room = group->width() - label.left();
    needed = TextWidth(group->font(), text);
    return true;
  }
  if (auto* label = qobject_cast<QLabel*>(w)) {
    text = label->text();
    if (text.isEmpty() || label->wordWrap() || Qt::mightBeRichText(text)) return false;
    int32_t inner = label->contentsRect().width() - 2 * label->margin();
    if (label->indent() > 0) inner -= label->indent();
    room = inner;
    // A label with a buddy underlines its mnemonic; one without shows "&" as it is.
    needed = TextWidth(label->font(), label->buddy() != nullptr ? text : QString(text).replace("&", "&&"));
    return true;
  }
  return false;
}

// The room of a number field for its text, or -1 for a widget that is none.
int32_t NumberRoom(QWidget* w) {
  if (auto* field = qobject_cast<TNumLabelEditPopup*>(w)) return field->TextRoom();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    QRect r = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins margins = edit->textMargins();
    // QLineEdit keeps 2 pixels each side of the text and a pixel for the cursor.
    return r.width() - margins.left() - margins.right() - 2 * 2 - 1;
  }
  if (auto* label = qobject_cast<QLabel*>(w)) return label->contentsRect().width() - 2 * label->margin();
  return -1;
}

struct NumberField {
  TNumMngr* manager = nullptr;
  std::string format;
};

NumberField NumberOf(QWidget* w) {
  if (auto* f = qobject_cast<TNumLabelEditPopup*>(w)) return {f->Associate(), f->FormatString};
  if (auto* e = qobject_cast<TNumEdit*>(w)) return {e->Associate(), e->FormatString()};
  if (auto* l = qobject_cast<TNumLabel*>(w)) return {l->Associate(), l->FormatString};
  return {};
}

QString ClassName(const QWidget* w) {
  const QString name = QString::fromLatin1(w->metaObject()->className());
  return name.startsWith(QLatin1String("tf::")) ? name.mid(4) : name;
}

// A plain widget with nothing in it: a box that only marks where another control goes.
bool IsPlaceBox(const QWidget* w) {
  return ClassName(w) == QLatin1String("QWidget") && w->findChildren<QWidget*>().isEmpty();
}

bool IsCaption(const QWidget* w, const char* utf8) {
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text() == QString::fromUtf8(utf8);
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text() == QString::fromUtf8(utf8);
  return false;
}

// Sibling controls meant to lie over each other. Each rule names why; a pair that no rule
// allows is a fault.
struct Intent {
  const char* why;
  std::function<bool(const std::string& where, const QWidget* a, const QWidget* b)> allows;
};
const Intent kIntendedOverlaps[] = {
    // A track bar (or list, or preview) made in code takes the bounds of the empty box that
    // marks its place on the form; the box stays below it and what belongs to it (a list's bar).
    {"a control over the box that marks its place",
     [](const std::string&, const QWidget* a, const QWidget* b) {
       return (IsPlaceBox(a) && a->geometry().contains(b->geometry())) ||
              (IsPlaceBox(b) && b->geometry().contains(a->geometry()));
     }},
    // Siblings a layout manages are placed by it side by side; one it hides keeps a stale place
    // until the layout shows it again (the event log's playback strip).
    {"siblings placed by their layout",
     [](const std::string&, const QWidget* a, const QWidget* b) {
       const QLayout* layout = a->parentWidget() != nullptr ? a->parentWidget()->layout() : nullptr;
       return layout != nullptr && layout->indexOf(a) >= 0 && layout->indexOf(b) >= 0;
     }},
    // A list view's scroll bar is its sibling, laid over the list's right edge.
    {"a list view's own scroll bar",
     [](const std::string&, const QWidget* a, const QWidget* b) {
       const auto pair = [](const QWidget* list, const QWidget* bar) {
         return ClassName(bar) == QLatin1String("QScrollBar") && list->inherits("tf::TtFListView") &&
                list->geometry().contains(bar->geometry());
       };
       return pair(a, b) || pair(b, a);
     }},
    // The base form's Cancel (captioned or emptied; in the about box its OK too) hidden for good
    // where a dialog has one closing button or none; the base form keeps it at the buttons' column.
    {"a closing button hidden for good",
     [](const std::string& where, const QWidget* a, const QWidget* b) {
       const auto hidden = [&where](const QWidget* w) {
         return w->isHidden() && qobject_cast<const QPushButton*>(w) != nullptr &&
                (IsCaption(w, "キャンセル") || IsCaption(w, "") || (where == "about" && IsCaption(w, "OK")));
       };
       return hidden(a) || hidden(b);
     }},
    // The about box's credit is drawn twice, the second a pixel up and left of the first as its
    // shadow.
    {"the about box's credit over its shadow",
     [](const std::string& where, const QWidget* a, const QWidget* b) {
       return where == "about" && qobject_cast<const QLabel*>(a) != nullptr &&
              qobject_cast<const QLabel*>(b) != nullptr && a->size() == b->size() &&
              (a->pos() - b->pos()).manhattanLength() == 2;
     }},
    // The preference pages share one place; the page list shows one at a time.
    {"the preference pages",
     [](const std::string& where, const QWidget* a, const QWidget* b) {
       return where == "preferences" && a->geometry() == b->geometry() && ClassName(a) == QLatin1String("QWidget") &&
              ClassName(b) == QLatin1String("QWidget");
     }},
    // The size group's first rows have no unit: their empty unit labels lie under the unit lists.
    {"an empty unit label under a unit list",
     [](const std::string&, const QWidget* a, const QWidget* b) {
       const auto pair = [](const QWidget* label, const QWidget* list) {
         auto* l = qobject_cast<const QLabel*>(label);
         return l != nullptr && l->text().isEmpty() && ClassName(list) == QLatin1String("QComboBox");
       };
       return pair(a, b) || pair(b, a);
     }},
    // The options pane's controls for the kinds of tools (brush, gradient, seed fill, move), and
    // for playback, share places (the gradient list in the tool-item list's, the gradient preview
    // in the nib control's, ...): each state shows one set and hides the others.
    {"the options pane's sets shown one at a time",
     [](const std::string& where, const QWidget* a, const QWidget* b) {
       return where.rfind("options pane", 0) == 0 && (a->isHidden() || b->isHidden());
     }},
    // The brush editor's two frames (brush and nib) share their place; its tab strip shows one,
    // and each frame shows one of the edits that share a place.
    {"the brush editor's frames and edits shown one at a time",
     [](const std::string& where, const QWidget* a, const QWidget* b) {
       return where == "brush editor" && (a->isHidden() || b->isHidden());
     }},
    // A mask's properties hide the layer-only controls (dithering) and move the position group up
    // over their place.
    {"the layer-only controls hidden for a mask",
     [](const std::string& where, const QWidget* a, const QWidget* b) {
       return where == "mask options" && (a->isHidden() || b->isHidden());
     }},
};

const char* IntendedWhy(const std::string& where, const QWidget* a, const QWidget* b) {
  for (const Intent& i : kIntendedOverlaps)
    if (i.allows(where, a, b)) return i.why;
  return nullptr;
}

// Walks every control under root (hidden ones too: a control may be shown later) and reports
// each cut caption, each cut number and each pair of sibling controls over each other.
std::vector<std::string> Sweep(QWidget* root, const std::string& where) {
  std::vector<std::string> found;
  QList<QWidget*> all = root->findChildren<QWidget*>();
  all.prepend(root);
  for (QWidget* w : all) {
    if (w != root && w->isWindow()) continue;
    // Qt's own parts of its composite widgets (scroll areas, lists, combo boxes) are Qt's.
    if (w->objectName().startsWith(QLatin1String("qt_"))) continue;
    bool insideQtWidget = false;
    for (QWidget* p = w->parentWidget(); p != nullptr && p != root; p = p->parentWidget())
      if (qobject_cast<QAbstractScrollArea*>(p) != nullptr || qobject_cast<QComboBox*>(p) != nullptr ||
          qobject_cast<QAbstractSpinBox*>(p) != nullptr)
        insideQtWidget = true;
    if (insideQtWidget) continue;
    const bool qtComposite = qobject_cast<QAbstractScrollArea*>(w) != nullptr || qobject_cast<QComboBox*>(w) != nullptr ||
                             qobject_cast<QAbstractSpinBox*>(w) != nullptr;
    int32_t room = 0, needed = 0;
    QString text;
    if (!qobject_cast<TNumLabel*>(w) && CaptionRoom(w, room, needed, text) && needed > room)
      found.push_back(where + ": \"" + text.toStdString() + "\" needs " + std::to_string(needed) + " px, has " +
                      std::to_string(room) + " in " + Describe(w));
    const NumberField number = NumberOf(w);
    if (number.manager != nullptr) {
      const TNumMngr& m = *number.manager;
      const int32_t numberRoom = NumberRoom(w);
      const float ends[2] = {m.WrapAround() ? m.WrapMin() : m.ValueMin(), m.WrapAround() ? m.WrapMax() : m.ValueMax()};
      for (const float v : ends) {
        const QString shown = QString::fromStdString(FormatNum(number.format.c_str(), v));
        const int32_t width = QFontMetrics(w->font()).horizontalAdvance(shown);
        // A number label with a popup draws a text wider than its room narrower, never cut; at
        // most a quarter narrower.
        if (auto* field = qobject_cast<TNumLabelEditPopup*>(w); field != nullptr && width > numberRoom) {
          if (field->TextScale(shown) < 0.75)
            found.push_back(where + ": the number \"" + shown.toStdString() + "\" is drawn at " +
                            std::to_string(static_cast<int>(field->TextScale(shown) * 100)) + " % of its width in " +
                            Describe(w));
          continue;
        }
        if (width > numberRoom)
          found.push_back(where + ": the number \"" + shown.toStdString() + "\" needs " + std::to_string(width) +
                          " px, has " + std::to_string(numberRoom) + " in " + Describe(w));
      }
    }
    // Siblings: the direct children of w that are controls (not windows), hidden ones too.
    if (qtComposite) continue;
    QList<QWidget*> children = w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    children.removeIf([](QWidget* c) { return c->isWindow() || c->width() <= 0 || c->height() <= 0; });
    for (qsizetype i = 0; i < children.size(); ++i)
      for (qsizetype j = i + 1; j < children.size(); ++j) {
        QWidget* a = children[i];
        QWidget* b = children[j];
        if (!a->geometry().intersects(b->geometry()) || IntendedWhy(where, a, b) != nullptr) continue;
        found.push_back(where + ": " + Describe(a) + " overlaps " + Describe(b));
      }
  }
  return found;
}

void ExpectNone(const std::vector<std::string>& found) {
  for (const std::string& f : found) ADD_FAILURE() << f;
}

struct CaptionFitTest : ::testing::Test {
  void SetUp() override {
    InstallUiHosts();
    ResetAppProfile();
  }
  void TearDown() override { ResetAppProfile(); }
  // The dialog as it is shown, in its own font.
  void SweepDialog(QWidget& dialog, const std::string& where) {
    dialog.setAttribute(Qt::WA_DontShowOnScreen);
    dialog.show();
    QApplication::processEvents();
    ExpectNone(Sweep(&dialog, where));
    dialog.hide();
  }
};

// The main window's gradients, which the gradient map lists.
class GradientHost : public PaperHost {
 public:
  CGradMngr* MainGradMngr() override { return &gradients; }
  CGradMngr gradients;
};

TEST_F(CaptionFitTest, EveryFilterDialog) {
  GradientHost host;
  PaperHost* previousHost = SetPaperHost(&host);
  ASSERT_GE(host.gradients.AddTwoColor(0xFF000000u, 0xFFFFFFFFu), 0);
  host.gradients.SetCurrent(0);
  SetGradientMapListFactory(&MakeGradientMapList);
  int32_t swept = 0;
  std::string shown;
  InstallFilterDialogs([&](QDialog* dialog) {
    shown = dialog->windowTitle().toStdString();
    dialog->show();
    QApplication::processEvents();
    ExpectNone(Sweep(dialog, dialog->windowTitle().toStdString()));
    ++swept;
    dialog->hide();
    return 2;
  });
  int32_t withDialog = 0;
  for (const SFilterCatalogueRow& row : FilterCatalogue()) {
    if (row.dialog == nullptr) continue;
    ++withDialog;
    test::FilterDocument f(64, 48);
    ASSERT_TRUE(f.ok);
    SCOPED_TRACE(row.keyName);
    shown.clear();
    RunFilterCommand(row.key, f.Paper(), f.Flow(), 0, false);
    EXPECT_FALSE(shown.empty()) << row.keyName << " showed no dialog";
  }
  UninstallFilterDialogs();
  SetGradientMapListFactory({});
  SetPaperHost(previousHost);
  EXPECT_EQ(swept, withDialog);
}

TEST_F(CaptionFitTest, EveryDialogOfTheDocumentsAndTheProgram) {
  struct Maker {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
  };
  const Maker makers[] = {
      {"about", [] { return std::make_unique<TFormAbout>(false); }},
      {"new", [] { return std::make_unique<TFormNew>(); }},
      {"preferences", [] { return std::make_unique<TFormPreference>(AppProfile()); }},
      {"print", [] { return std::make_unique<TFormPrint>(); }},
      {"grow selection", [] { return std::make_unique<TFormSelExt>(); }},
      {"rotation", [] { return std::make_unique<TFormRotation>(); }},
      {"split", [] { return std::make_unique<TFormSplit>(); }},
      {"log count", [] { return std::make_unique<TFormLogCount>(); }},
      {"colour picker", [] { return std::make_unique<TColorPickerForm>(); }},
      {"colour mask", [] { return std::make_unique<TFormColorMask>(); }},
      {"image size", [] { return std::make_unique<TFormImageSize>(); }},
      {"resolution", [] { return std::make_unique<TFormResolution>(); }},
      {"jpeg", [] { return std::make_unique<TFormJpegOption>(); }},
      {"new layer", [] { return std::make_unique<TFormNewLayer>(); }},
      {"layer options", [] { return std::make_unique<TFormLayerOption>(false); }},
      {"mask options", [] { return std::make_unique<TFormLayerOption>(true); }},
      {"event report", [] { return std::make_unique<TFormEventReport>(); }},
      {"navigator size", [] { return std::make_unique<TFormForce>(); }},
      {"preset files", [] { return std::make_unique<TFormPresetFile>(); }},
      {"progress", [] { return std::make_unique<TProgressWindow>(); }},
      {"status bar", [] { return std::make_unique<TMainStatusBar>(); }},
  };
  for (const Maker& m : makers) {
    SCOPED_TRACE(m.name);
    std::unique_ptr<QWidget> dialog = m.make();
    SweepDialog(*dialog, m.name);
  }
  {
    QPrinter printer(QPrinter::HighResolution);
    TPageSetupForm pageSetup(printer, nullptr);
    SweepDialog(pageSetup, "page setup");
  }
  {
    CGradMngr gradients;
    ASSERT_GE(gradients.AddTwoColor(0xFF000000u, 0xFFFFFFFFu), 0);
    gradients.SetCurrent(0);
    TFormGradEditor editor(gradients, SColorValue{}, SColorValue{});
    SweepDialog(editor, "gradient editor");
  }
  {
    // The preview pane of the open dialogs, in a form of the program's font.
    CFilePreview preview;
    TDialogBaseForm form;
    form.resize(260, 320);
    auto* frame = new TOpenFrame(preview, &form);
    frame->setGeometry(8, 8, 200, 300);
    frame->Refresh();
    ExpectNone(Sweep(frame, "open preview"));
  }
  {
    CToneMngr tones;
    TFormToneEditor editor(tones, nullptr);
    SweepDialog(editor, "tone editor");
  }
}

// The tool window and its ten panes at their default sizes, docked as the program docks them.
TEST_F(CaptionFitTest, TheToolWindowAndEveryPane) {
  RegisterToolWindowParts([](const std::string&) { return false; });
  auto owner = std::make_unique<test::PaletteOwner>();
  auto tool = std::make_unique<TToolForm>(*owner, [](const std::string&) { return false; });
  tool->ResetPosition();
  QApplication::processEvents();
  ExpectNone(Sweep(tool->ToolBox(), "tool box"));
  for (int32_t k = 0; k < static_cast<int32_t>(PaneKind::kCount); ++k) {
    TtFDockView* view = tool->Pane(static_cast<PaneKind>(k));
    ASSERT_NE(view, nullptr);
    // Shown in its column, so that its content is laid out.
    ASSERT_TRUE(view->Pane()->SetActiveView(view->Pane()->IndexOf(view)));
    QApplication::processEvents();
    const bool isOptions = static_cast<PaneKind>(k) == PaneKind::kToolOptions;
    ExpectNone(Sweep(view, (isOptions ? "options pane" : "pane " + std::to_string(k)) + " (" + view->Caption() + ")"));
  }
  // The information pane with its widest values, the colour pane's numbers in a hue space.
  {
    TtFDockView* view = tool->Pane(PaneKind::kInformation);
    ASSERT_TRUE(view->Pane()->SetActiveView(view->Pane()->IndexOf(view)));
    auto* info = dynamic_cast<TInfoPaneContent*>(tool->Content(PaneKind::kInformation));
    ASSERT_NE(info, nullptr);
    // Label order: X, Y, R, G, B, SX, SY, W, H, U caption, V caption, U, V.
    for (int32_t i = 0; i < 13; ++i)
      info->Label(i)->setText(i >= 2 && i <= 4 ? QStringLiteral("255") : i == 9 || i == 10 ? QStringLiteral("U")
                                                                                          : QStringLiteral("-88888.8"));
    QApplication::processEvents();
    ExpectNone(Sweep(view, "information pane, widest values"));
    info->SetDrawWindow(nullptr);
  }
  {
    TtFDockView* view = tool->Pane(PaneKind::kColour);
    ASSERT_TRUE(view->Pane()->SetActiveView(view->Pane()->IndexOf(view)));
    auto* colour = dynamic_cast<TColourPaneContent*>(tool->Content(PaneKind::kColour));
    ASSERT_NE(colour, nullptr);
    for (const int32_t space : {cpHSV, cpHSL, cpRGB}) {
      colour->Core().ColourSpaceChange(space);
      QApplication::processEvents();
      ExpectNone(Sweep(view, "colour pane, space " + std::to_string(space)));
    }
  }
  // The options pane in every tool's state, and in playback.
  TtFDockView* options = tool->Pane(PaneKind::kToolOptions);
  for (int32_t kind = 0; kind < kToolKindCount; ++kind) {
    tool->Core().Selection().SelectTool(static_cast<uint8_t>(kind));
    QApplication::processEvents();
    ExpectNone(Sweep(options, "options pane, tool " + std::to_string(kind)));
  }
  tool->SetPlaybackMode(1);
  QApplication::processEvents();
  ExpectNone(Sweep(options, "options pane, playback"));
  tool->SetPlaybackMode(0);
  // The brush editor over the tool window's item list, in brush mode.
  {
    auto& items = static_cast<CPenMethodListCore&>(tool->ItemListView()->Core());
    tool->Core().Selection().SelectTool(0);
    TFormBrushEditor editor(items, [] { return std::unique_ptr<TMTC>(); }, nullptr, &tool->Core().NibSet());
    editor.setAttribute(Qt::WA_DontShowOnScreen);
    editor.show();
    QApplication::processEvents();
    ExpectNone(Sweep(&editor, "brush editor"));
    editor.hide();
  }
  tool.reset();
  owner->manager.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The text window over a document of the main window.
TEST_F(CaptionFitTest, TheTextWindow) {
  test::ScopedTempFolder folder("captionfit");
  CRegistry store(folder.Path());
  AppProfile().SetRegistry(&store);
  AppProfile().LoadAll();
  AppProfile().mainWinMax = false;
  AppProfile().childWinMax = false;
  const DebugSink sink = SetDebugSink([](std::string_view) {});
  {
    TMainForm form{SMainFormStart{}};
    form.resize(900, 700);
    ASSERT_TRUE(test::ShowWindow(&form));
    ASSERT_TRUE(form.NewDocumentWindow(320, 240, "text", false, 0, 72));
    QApplication::processEvents();
    DrawWindowWidget* window = form.ActiveDrawWindow();
    ASSERT_NE(window, nullptr);
    TFontWindow text(&window->Core(), TPoint{10, 10}, false);
    SweepDialog(text, "text window");
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  SetDebugSink(sink);
  AppProfile().SetRegistry(nullptr);
}

}  // namespace
}  // namespace tf
