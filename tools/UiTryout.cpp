// A small program to try the base forms by hand (or under Xvfb with xdotool): a main window with
// buttons that open the base dialog (OK and Cancel, or OK only), a popup (also one opened on the
// button press, with the hold rule) and a progress window over work that runs on the UI thread.
// A second window stands in for the main window of the docking manager: a row of small controls
// (slider, dial, tab strip, path label, drop-down) over a picture with the view grabber, and two
// floating tool windows with views to drag, dock, roll up and snap.
// File buttons: the open dialog of kind 0 with its preview pane (starting in the folder given as
// the first argument), a paste that shows the clipboard's picture, and a copy of a test picture.
// A third window holds the list views: the brush pane (large icons) and the options strip over the
// default brush set (E and R step the strip's brush left and right, Ctrl+click deletes a brush),
// an older pen's five slots, and three stand-in lists (two of one class, one of another) to drag,
// reorder and copy between.
// Everything that happens is printed on stdout, one line each, so a script can follow it.
#include <QAction>
#include <QImage>
#include <QPixmap>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <string>

#include "app/qt/FormAbout.h"
#include "document/Clipboard.h"
#include "files/ClipboardExchange.h"
#include "files/DocFile.h"
#include "paper/HeadlessWindow.h"
#include "platform/ClipboardFormats.h"
#include "platform/FileDialog.h"
#include "platform/Progress.h"
#include "platform/qt/QtHosts.h"
#include "controls/Appearance.h"
#include "controls/qt/BaseForm.h"
#include "controls/qt/DockFloat.h"
#include "controls/qt/GrabberControl.h"
#include "controls/qt/GraphicTrackbar.h"
#include "controls/qt/SmallControls.h"
#include "controls/qt/GraphicControl.h"
#include "controls/qt/MemoryGraphicQt.h"
#include "controls/qt/PopupBase.h"
#include "controls/qt/UiHosts.h"
#include "paint/PaintParam.h"
#include "paint/PenMethod.h"
#include "paint/PenSetting.h"
#include "paint/Stroke.h"
#include "toolwindow/qt/ListView.h"
#include "toolwindow/qt/PenMethodListView.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include <QKeyEvent>

// The palette controls' window (tools/UiTryoutLook.cpp).
void ShowLookControls();
#include "program/AppProfile.h"
#include "app/qt/FormPreference.h"
#include "controls/qt/ColorCells.h"
#include "docwindow/qt/DocumentDialogs.h"
#include "app/qt/FormValue.h"
#include "raster/BlockVMTC.h"
#include "controls/qt/NumEdits.h"
#include "controls/qt/NumSpin.h"

namespace {

// Flushes after every line, because stdout is block-buffered when piped to a script.
void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// A strip of the glyphs and colour fields the surface draws, shown through a GraphicControl.
class GlyphStrip : public tf::GraphicControl {
 public:
  using GraphicControl::GraphicControl;

 protected:
  // Draws 13 button symbols in 3 states as 11 by 11 glyphs on a 14-pixel pitch over the button
  // face colour. For example, symbol 12 in state 2 lands at (172, 32).
  void RenderGraphic() override {
    tf::TMemoryGraphic& g = Graphic();
    g.SetBackground(tf::AppearanceColors[tf::acBtnFace]);
    g.Clear();
    const tf::SChannelOps over{tf::ChannelBlend, tf::ChannelKeep};
    const tf::TAppearanceManager& m = tf::AppearanceManager();
    for (int32_t symbol = 0; symbol < 13; ++symbol) {
      for (int32_t state = 0; state < 3; ++state) {
        const tf::TMemoryGraphic& glyph = m.GetButtonGlyph(symbol, state);
        g.DrawGraphic(4 + symbol * 14, 4 + state * 14, 11, 11, glyph, 0, 0, over);
      }
    }
    // The ramps start below the glyph grid, whose last row ends at y 43 (4 + 2 × 14 + 11).
    g.FillHueRamp({4, 48, 184, 60}, tf::kDirRight, 0.0f, 1.0f, 1.0f, 1.0f, over, true);
    g.FillGradient({4, 62, 184, 74}, tf::BGRABlack, tf::BGRAWhite, tf::kDirRight, over);
    // The dots sit right of the glyph grid, which ends at x 183 (4 + 12 × 14 + 11).
    g.FillDot(190, 4, 24, tf::BGRARed, over);
    g.FrameDot(190, 32, 24, 3, tf::BGRABlue, over);
  }
};

class TryoutPopup : public tf::TPopupBaseForm {
 public:
  // The label takes the top 20 pixels. The 218 by 80 strip below it ends at y 104, inside the
  // 110-pixel height.
  explicit TryoutPopup(QWidget* parent) : TPopupBaseForm(parent) {
    resize(230, 110);
    auto* label = new QLabel(QString::fromUtf8("ポップアップ: Esc / Enter / click outside"), this);
    label->setGeometry(6, 4, 220, 16);
    auto* strip = new GlyphStrip(this);
    strip->setGeometry(6, 24, 218, 80);
  }
};

// A view that fills itself with a colour and writes its name.
class ColourView : public tf::TCustomDockView {
 public:
  // The paint callback captures this to reach colour_. It fills the view inset by 4 pixels and
  // writes the caption centred over it.
  ColourView(const std::string& name, QColor colour) : colour_(colour) {
    SetCaption(name);
    OnPaint = [this](tf::TCustomDockView* view, QPainter& p) {
      p.fillRect(view->rect().adjusted(4, 4, -4, -4), colour_);
      p.setPen(Qt::black);
      p.drawText(view->rect(), Qt::AlignCenter, QString::fromStdString(view->Caption()));
    };
  }
  // Logs the delta when a wheel message is offered and returns 0 for every code, the wheel
  // included. StandInMain::DockOwnerAnswer is the one that sets m.result.
  intptr_t DockMessage(tf::SDockMessage& m) override {
    if (m.code != tf::kDockMouseWheel) return 0;
    Say("wheel offered to " + Caption() + ", delta " + std::to_string(tf::WheelDelta(m)));
    return 0;
  }

 private:
  QColor colour_;
};

// The document area: a picture turned and scaled by the grabber, which it composites itself.
class PictureArea : public QWidget {
 public:
  // The grabber is a child widget, but its picture is painted by this widget's paintEvent.
  // OnChange therefore calls update() so the picture follows each rotation or scale change.
  explicit PictureArea(QWidget* parent) : QWidget(parent) {
    grabber = new tf::TGrabberControl(this);
    grabber->move(20, 20);
    grabber->OnChange = [this](tf::TGrabberControl* g) {
      Say("grabber: rotation " + std::to_string(g->Rotation()) + ", scale " + std::to_string(g->Scale()));
      update();
    };
    grabber->OnGrabberEnter = [](tf::TGrabberControl*) { Say("grabber drag begins"); };
    grabber->OnGrabberExit = [](tf::TGrabberControl*) { Say("grabber drag ends"); };
    grabber->OnHint = [](const std::string& hint) { Say("hint: " + hint); };
  }
  tf::TGrabberControl* grabber;

 protected:
  // Paints in order: grey background, the picture turned and scaled about the widget's centre,
  // then the grabber in untransformed coordinates.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(128, 128, 128));
    p.save();
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(grabber->Rotation());
    // Translate, then rotate, then scale, so the picture turns about the centre. At scale 2 the
    // 240 by 180 rectangle covers 480 by 360.
    p.scale(grabber->Scale(), grabber->Scale());
    QLinearGradient g(-120, -90, 120, 90);
    g.setColorAt(0, QColor(230, 80, 40));
    g.setColorAt(1, QColor(40, 90, 220));
    p.fillRect(QRectF(-120, -90, 240, 180), g);
    p.setPen(Qt::white);
    p.drawText(QRectF(-120, -90, 240, 180), Qt::AlignCenter, QStringLiteral("Tintaframe ↑"));
    // Restored before the grabber is drawn, so the grabber is neither turned nor scaled.
    p.restore();
    if (grabber->isVisible()) grabber->DrawTo(p, grabber->x(), grabber->y());
  }
  // Only logs, so a script can tell the wheel reached the document area rather than a dock view.
  void wheelEvent(QWheelEvent* e) override {
    Say("document window takes the wheel, delta " + std::to_string(e->angleDelta().y()));
  }
};

// The stand-in main window: owner of the floating forms.
class StandInMain : public QWidget, public tf::DockFloatOwner {
 public:
  StandInMain() {
    setWindowTitle(QStringLiteral("Main window (stand-in)"));
    auto* slider = new tf::TGraphicTrackbar(this);
    slider->setGeometry(10, 10, 109, 12);
    slider->SetCenterLine(true);
    slider->OnChange = [](tf::TGraphicTrackbar* b) { Say("slider " + std::to_string(b->GetPosition())); };
    auto* vertical = new tf::TGraphicTrackbar(this);
    // The vertical bar starts at 0.7, the horizontal one at its default.
    vertical->SetOrientation(tf::TGraphicTrackbarOrientation::gtVertical);
    vertical->setGeometry(130, 4, 13, 60);
    vertical->SetPosition(0.7f);
    vertical->OnChange = [](tf::TGraphicTrackbar* b) { Say("vertical " + std::to_string(b->GetPosition())); };
    auto* dial = new tf::TGraphicTrackbar(this);
    dial->SetOrientation(tf::TGraphicTrackbarOrientation::gtClockWise);
    dial->setGeometry(150, 4, 32, 32);
    dial->OnChange = [](tf::TGraphicTrackbar* b) { Say("dial " + std::to_string(b->GetPosition())); };
    auto* tabs = new tf::TGraphicTabControl(this);
    tabs->setGeometry(190, 4, 240, 40);
    tabs->AddTab("ブラシ");
    tabs->AddTab("ペン先");
    tabs->AddTab("Texture");
    tabs->OnChange = [](tf::TGraphicTabControl* t) { Say("tab " + std::to_string(t->ActiveIndex())); };
    auto* path = new tf::TPathLabel(this);
    path->setGeometry(440, 6, 190, 16);
    path->SetPath(QStringLiteral("/home/user/tintaframe/preset/brushes/watercolour.pmt"));
    path->SetModified(true);
    auto* dropDown = new tf::TDropDownMenu(this);
    dropDown->move(640, 8);
    menu_.addAction(QStringLiteral("Reset"), [] { Say("menu: Reset"); });
    menu_.addAction(QStringLiteral("Save as..."), [] { Say("menu: Save as"); });
    // The drop-down gets a pointer to menu_, a member, so the menu lives exactly as long as this
    // window.
    dropDown->SetPopupMenu(&menu_);
    area = new PictureArea(this);
    area->setGeometry(0, 70, 760, 490);
    resize(760, 560);
  }
  QWidget* DockOwnerWindow() override { return this; }
  // Reports the picture area in global screen coordinates as corners. For example, a top-left at
  // (430, 140) gives {430, 140, 1190, 630} for the 760 by 490 area. It always succeeds.
  bool DockOwnerDocumentArea(tf::TRect& r) override {
    const QPoint o = area->mapToGlobal(QPoint(0, 0));
    r = {o.x(), o.y(), o.x() + area->width(), o.y() + area->height()};
    return true;
  }
  // Takes every wheel message it is asked about: it sets result 1 and reports it handled.
  bool DockOwnerAnswer(tf::SDockMessage& m) override {
    Say("document window answers the wheel, delta " + std::to_string(tf::WheelDelta(m)));
    m.result = 1;
    return true;
  }
  void DockOwnerFocus() override { activateWindow(); }
  PictureArea* area;

 private:
  QMenu menu_;
};

}  // namespace

// A stand-in list over named colours; views of this class exchange items, OtherTryoutList's not.
class TryoutList : public tf::CListViewCore {
 public:
  struct Item {
    std::string name;
    uint32_t colour;
  };
  // Item colours step by 0x00100C08 from base. For example, item 2 of list B is 0xFFC06030 +
  // 0x00201810 = 0xFFE07840.
  TryoutList(const char* prefix, int count, uint32_t base) {
    allowedStyles_ = 0x3FF;
    for (int i = 0; i < count; ++i) items.push_back({prefix + std::to_string(i), base + static_cast<uint32_t>(i * 0x00100C08)});
  }
  int32_t GetCount() override { return static_cast<int32_t>(items.size()); }
  uint32_t GetItemFlags(int32_t) override { return 0; }
  // An index outside the list gives empty text and, in DrawItemImage, draws nothing.
  std::string GetItemText(int32_t i) override { return IsValidIndex(i) ? items[i].name : ""; }
  void DrawItemImage(tf::TMemoryGraphic& image, const tf::TRect& r, uint32_t, int32_t i) override {
    // Both channels use copy, so the item's alpha byte is written as stored.
    if (IsValidIndex(i)) image.FillRect(r, items[i].colour, {tf::ChannelCopy, tf::ChannelCopy});
  }
  // No new items are made, so lists grow only by copies dropped from another list.
  bool NewItem(bool) override { return false; }
  // Refused whenever CanDelete says no. After erasing, the current item is brought into view only
  // if a redraw is asked for.
  bool DeleteItem(int32_t i, bool redraw) override {
    if (!CanDelete(i)) return false;
    items.erase(items.begin() + i);
    if (redraw) EnsureCurrentVisible(true);
    return true;
  }
  // The cast also accepts OtherTryoutList, which derives from TryoutList. Any stricter rule on
  // which lists exchange items rests on CanCopyFrom.
  bool InsertCopy(tf::CListViewCore* destination, int32_t index, int32_t from, bool redraw) override {
    auto* target = dynamic_cast<TryoutList*>(destination);
    if (target == nullptr || !IsValidIndex(from) || !target->CanCopyFrom(index, this, from)) return false;
    // The item is copied out before inserting, because when the destination is this list the
    // insert can reallocate items and invalidate a reference.
    const Item copy = items[from];
    // An index that is negative or past the end appends. For example, -1 into list B's 5 items
    // inserts at 5, and the new item becomes the selection.
    if (index < 0 || index > target->GetCount()) index = target->GetCount();
    target->items.insert(target->items.begin() + index, copy);
    target->SelectItem(index, redraw);
    return true;
  }
  std::vector<Item> items;
};
// A separate dynamic type with the same behaviour, for testing copies between list classes.
class OtherTryoutList : public TryoutList {
 public:
  using TryoutList::TryoutList;
};

// The lists window: E and R step the options strip.
class ListsWindow : public QWidget {
 public:
  tf::TPenMethodListView* strip = nullptr;

 protected:
  // Keys other than E and R, or any key before a strip is set, go to QWidget. E steps the
  // selection back one and R forward one, and only a step that SelectItem accepts is logged.
  void keyPressEvent(QKeyEvent* event) override {
    if (strip == nullptr || (event->key() != Qt::Key_E && event->key() != Qt::Key_R)) return QWidget::keyPressEvent(event);
    tf::CPenMethodListCore& items = strip->Items();
    const int32_t next = items.GetSelected() + (event->key() == Qt::Key_E ? -1 : 1);
    if (items.SelectItem(next, true)) Say("strip key: brush " + std::to_string(next));
  }
};

// Builds the names with a leading space each, e.g. " A0 A1" for a two-item list A.
std::string NamesOf(TryoutList& list) {
  std::string line;
  for (const auto& item : list.items) line += " " + item.name;
  return line;
}

namespace tf {
// Run in place of the rest of main by --panes and --editors.
int RunPanesTryout();
int RunEditorsTryout();
}

int main(int argc, char** argv) {
  // --write-doc PATH: a small document with its thumbnail, for trying the preview pane.
  if (argc == 3 && std::string(argv[1]) == "--write-doc") {
    // --write-doc runs before any QApplication exists and writes a document with its layers and a
    // thumbnail. It exits 1 if either creating or saving fails.
    tf::HeadlessDocumentWindow window;
    tf::TPaper& paper = window.Paper();
    if (!paper.NewDocument("tryout.tfi", &window.Flow(), false, false, 72, 90, 160)) return 1;
    return tf::SaveDocFile(argv[2], paper, tf::kDocLayers | tf::kDocThumbnail) ? 0 : 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Tintaframe4 Plus (tryout)"));
  tf::InstallUiHosts();
  tf::AppProfile().LoadAll();
  // These modes run after the UI hosts and profile are loaded, and replace every window below.
  if (argc == 2 && std::string(argv[1]) == "--panes") return tf::RunPanesTryout();
  if (argc == 2 && std::string(argv[1]) == "--editors") return tf::RunEditorsTryout();

  QWidget main;
  main.setWindowTitle(QStringLiteral("UI tryout"));
  main.setGeometry(40, 40, 360, 520);
  auto* layout = new QVBoxLayout(&main);
  auto* dialogButton = new QPushButton(QStringLiteral("Dialog..."), &main);
  auto* okOnlyButton = new QPushButton(QStringLiteral("Dialog, OK only..."), &main);
  auto* popupButton = new QPushButton(QStringLiteral("Popup"), &main);
  auto* holdButton = new QPushButton(QStringLiteral("Hold popup (press and hold)"), &main);
  auto* progressButton = new QPushButton(QStringLiteral("Progress"), &main);
  auto* aboutButton = new QPushButton(QStringLiteral("About box..."), &main);
  QObject::connect(aboutButton, &QPushButton::clicked,
                   [] { Say(std::string("about box closed, result ") + (tf::ShowAboutBox(false) ? "1" : "other")); });
  auto* edit = new QLineEdit(&main);
  auto* openButton = new QPushButton(QStringLiteral("Open (kind 0)..."), &main);
  auto* pasteButton = new QPushButton(QStringLiteral("Paste picture"), &main);
  auto* copyButton = new QPushButton(QStringLiteral("Copy test picture"), &main);
  auto* pasted = new QLabel(&main);
  pasted->setMinimumSize(200, 120);
  for (QWidget* w : {static_cast<QWidget*>(openButton), static_cast<QWidget*>(pasteButton),
                     static_cast<QWidget*>(copyButton), static_cast<QWidget*>(pasted)})
    layout->addWidget(w);
  // Colour cells (a click or double-click opens the colour picker dialog) and the preferences
  // dialog, until the menus bring Edit > Preferences.
  auto* twin = new tf::TTwinColorCell(&main);
  twin->setFixedSize(36, 36);
  auto* cell = new tf::TPickerColorCell(&main);
  cell->setFixedSize(60, 24);
  auto* prefButton = new QPushButton(QStringLiteral("Preferences..."), &main);
  for (QWidget* w : {static_cast<QWidget*>(twin), static_cast<QWidget*>(cell), static_cast<QWidget*>(prefButton)})
    layout->addWidget(w);
  twin->SetOnChange([](tf::TCustomColorCell& c) {
    Say("twin colour " + std::to_string(c.ColorManager().GetPackedRGB()));
  });
  cell->SetOnChange([](tf::TCustomColorCell& c) {
    Say("cell colour " + std::to_string(c.ColorManager().GetPackedRGB()));
  });
  // The grid, colour and undo values are printed whatever the dialog returns, so a script can
  // check that Cancel left them unchanged.
  QObject::connect(prefButton, &QPushButton::clicked, [&main] {
    tf::CAppProfile& profile = tf::AppProfile();
    tf::TFormPreference form(profile, &main);
    const int result = form.exec();
    char line[160];
    std::snprintf(line, sizeof line, "preferences %d: grid %d x %d colour %08X undo %d", result, profile.gridW,
                  profile.gridH, profile.GridColor, profile.undoMax);
    Say(line);
  });
  // Any other single argument is taken as the open dialog's starting folder.
  const std::string startFolder = argc > 1 ? argv[1] : std::string();
  QObject::connect(openButton, &QPushButton::clicked, [startFolder] {
    std::string path, folder = startFolder;
    // The index is passed in and may be changed by the dialog, but is not read afterwards.
    int32_t index = 8;
    const bool chosen = tf::ExecuteFileDialog(path, 0, "", &folder, &index);
    Say(chosen ? "open dialog chose " + path : std::string("open dialog cancelled"));
  });
  QObject::connect(pasteButton, &QPushButton::clicked, [pasted] {
    // A null result means the clipboard holds no picture.
    std::unique_ptr<tf::TMTC> image = tf::GetClipboardImage(tf::WindowHandle{});
    if (!image) {
      Say("paste: no picture");
      return;
    }
    // The QImage only wraps the clipboard image's pixels. copy() gives the pixmap its own pixels
    // before image is freed at the end of this lambda.
    const QImage view(image->Bits(), image->Width(), image->Height(), 4 * image->Width(), QImage::Format_ARGB32);
    pasted->setPixmap(QPixmap::fromImage(view.copy()));
    Say("pasted " + std::to_string(image->Width()) + "x" + std::to_string(image->Height()));
  });
  QObject::connect(copyButton, &QPushButton::clicked, [] {
    tf::TMTC image(64, 32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) *image.Pixel(x, y) = 0xFF000000u | (x * 4) << 16 | (y * 8) << 8 | 0x40;
    // The clipboard is emptied first, so only the picture put next is on it.
    tf::ClipboardEmpty(tf::WindowHandle{}, true);
    Say(tf::PutClipboardImage24(tf::WindowHandle{}, image, tf::SRectWH{0, 0, 64, 32}) ? "copied 64x32"
                                                                                      : "copy failed");
  });
  for (QWidget* w : {static_cast<QWidget*>(dialogButton), static_cast<QWidget*>(okOnlyButton),
                     static_cast<QWidget*>(popupButton), static_cast<QWidget*>(holdButton),
                     static_cast<QWidget*>(progressButton), static_cast<QWidget*>(aboutButton),
                     static_cast<QWidget*>(edit)}) {
    layout->addWidget(w);
  }
  // A shortcut of the main window: it must not fire while a popup is open.
  auto* shortcut = new QAction(&main);
  shortcut->setShortcut(QKeySequence(QStringLiteral("Ctrl+K")));
  // An application shortcut fires from any window of the program, which is what lets the popup
  // test show it is held back.
  shortcut->setShortcutContext(Qt::ApplicationShortcut);
  main.addAction(shortcut);
  QObject::connect(shortcut, &QAction::triggered, [] { Say("shortcut Ctrl+K fired"); });
  QObject::connect(edit, &QLineEdit::textChanged, [](const QString& t) { Say("main edit: " + t.toStdString()); });

  // Mode 1 gives the OK and Cancel dialog and mode 0 OK only. The dialog lives on this frame, so
  // its field can still be read after exec returns.
  auto runDialog = [&main](uint8_t mode) {
    tf::TDialogBaseForm dialog(&main);
    dialog.setWindowTitle(mode == 1 ? QStringLiteral("Base dialog") : QStringLiteral("Base dialog (OK only)"));
    auto* field = new QLineEdit(&dialog);
    field->setGeometry(12, 8, 190, 22);
    QObject::connect(field, &QLineEdit::editingFinished,
                     [field] { Say("dialog field left: " + field->text().toStdString()); });
    dialog.SetButtonMode(mode);
    Say("dialog open, mode " + std::to_string(mode));
    const int result = dialog.exec();
    Say("dialog closed, result " + std::to_string(result) + ", field '" + field->text().toStdString() + "'");
  };
  QObject::connect(dialogButton, &QPushButton::clicked, [&] { runDialog(1); });
  QObject::connect(okOnlyButton, &QPushButton::clicked, [&] { runDialog(0); });

  // One popup serves both buttons. Its close callback reports the result it was closed with.
  TryoutPopup popup(&main);
  popup.OnPopupOpen = [](tf::TPopupBaseForm*) { Say("popup open"); };
  popup.OnPopupClose = [](tf::TPopupBaseForm* p) { Say("popup closed, result " + std::to_string(p->Result())); };
  // The button's global rectangle is passed as the area to avoid, and the popup's resulting place
  // and size are logged.
  auto openBeside = [&popup](QPushButton* button) {
    const QPoint topLeft = button->mapToGlobal(QPoint(0, 0));
    const tf::TRect avoid{topLeft.x(), topLeft.y(), topLeft.x() + button->width(),
                          topLeft.y() + button->height()};
    popup.Popup(topLeft.x(), topLeft.y(), &avoid);
    Say("popup at " + std::to_string(popup.x()) + "," + std::to_string(popup.y()) + " size " +
        std::to_string(popup.width()) + "x" + std::to_string(popup.height()));
  };
  QObject::connect(popupButton, &QPushButton::clicked, [&] { openBeside(popupButton); });
  // pressed rather than clicked, so the popup opens while the button is still held down. The hold
  // flag is set before it opens.
  QObject::connect(holdButton, &QPushButton::pressed, [&] {
    popup.SetHold(true);
    openBeside(holdButton);
  });

  // 40 steps of 100 ms block the UI thread for about 4 seconds. Progress is logged after steps 10,
  // 20, 30 and 40.
  QObject::connect(progressButton, &QPushButton::clicked, [&main] {
    // The work runs here, on the UI thread, with no event loop: the window must paint by itself.
    const int32_t steps = 40;
    std::unique_ptr<tf::TProgressDlg> dialog =
        tf::CreateProgressDlg(tf::HandleOfWidget(&main), steps, "Sample保存中 (tryout.tfp)", "starting");
    Say(dialog ? "progress shown" : "progress: no dialog");
    for (int32_t i = 0; i < steps; ++i) {
      tf::ProgressSetStatus(dialog.get(), "step " + std::to_string(i + 1) + " を保存しています...");
      QThread::msleep(100);
      const int32_t percent = tf::ProgressStepBy(dialog.get(), 1);
      if (i % 10 == 9) Say("progress " + std::to_string(percent) + "%");
    }
    // The dialog is destroyed before "progress done" is printed.
    dialog.reset();
    Say("progress done");
  });

  main.show();

  StandInMain standIn;
  standIn.move(420, 40);
  standIn.show();
  tf::TDockFloatManager manager(&standIn);
  ColourView layers("レイヤー", QColor(250, 230, 180)), masks("マスク", QColor(200, 240, 200)),
      colour("カラー", QColor(200, 220, 250)), navigator("ナビゲータ", QColor(240, 200, 240)),
      loupe("ルーペ", QColor(230, 230, 230));
  tf::TDockFloatForm* first = manager.CreateFloatForm();
  first->setWindowTitle(QStringLiteral("Tools A"));
  first->move(1220, 40);
  // The first argument groups views: layers and masks share group 0, and colour goes to group 1.
  first->DockView(0, &layers);
  first->DockView(0, &masks);
  first->DockView(1, &colour);
  first->ShowSiteKeepBounds();
  tf::TDockFloatForm* second = manager.CreateFloatForm();
  second->setWindowTitle(QStringLiteral("Tools B"));
  second->move(1220, 480);
  second->DockView(0, &navigator);
  second->DockView(1, &loupe);
  second->ShowSiteKeepBounds();
  // Report the forms' places and panes now and then, so a script can see what happened.
  QTimer report;
  // Each form gives its title, place, size and a hidden mark. Then for each site comes "|" and the
  // captions, with "(rolled)" on a closed site.
  QObject::connect(&report, &QTimer::timeout, [&manager] {
    std::string line = "forms:";
    for (int32_t i = 0; i < manager.GetFormCount(); ++i) {
      tf::TDockFloatForm* f = manager.GetForm(i);
      line += " [" + f->windowTitle().toStdString() + " at " + std::to_string(f->x()) + "," + std::to_string(f->y()) +
              " " + std::to_string(f->width()) + "x" + std::to_string(f->height()) + (f->isVisible() ? "" : " hidden");
      for (int32_t p = 0; p < f->GetSiteManagerCount(); ++p) {
        tf::TDockViewManager* pane = f->GetSiteManager(p);
        line += " |";
        for (int32_t v = 0; v < pane->GetViewCount(); ++v) {
          line += " " + pane->GetView(v)->Caption() + (pane->GetClosed() ? "(rolled)" : "");
        }
      }
      line += "]";
    }
    // A static local, so a line prints only when the layout differs from the last report, and
    // polling every 300 ms does not flood the output.
    static std::string last;
    if (line != last) Say(line);
    last = line;
  });
  // A third window: numbers typed, stepped and slid, and the document dialogs.
  QWidget numbers;
  numbers.setWindowTitle(QStringLiteral("Numbers"));
  numbers.setGeometry(420, 40, 360, 300);
  // One number, limited to 1 to 100 and starting at 40, shared by the edit, spin button, label and
  // popup label through SetAssociate.
  tf::TNumMngr opacity;
  opacity.SetValueMax(100);
  opacity.SetValueMin(1);
  opacity.SetValue(40);
  auto* numEdit = new tf::TNumEdit(&numbers);
  numEdit->setGeometry(10, 10, 60, 20);
  numEdit->SetAssociate(&opacity);
  auto* spin = new tf::TNumUpDown(&numbers);
  spin->setGeometry(72, 10, 16, 20);
  spin->SetAssociate(&opacity);
  auto* numTrack = new tf::TGraphicTrackbar(&numbers);
  numTrack->setGeometry(96, 12, 150, 14);
  // The track bar is not associated. Instead it is tied both ways: its OnChange sets the number's
  // position, and the number's OnChange below moves the track bar.
  numTrack->OnChange = [&opacity](tf::TGraphicTrackbar* b) { opacity.SetPosition(b->GetPosition()); };
  auto* numLabel = new tf::TNumLabelEdit(&numbers);
  numLabel->setGeometry(10, 40, 60, 18);
  numLabel->SetAssociate(&opacity);
  auto* popupLabel = new tf::TNumLabelEditPopup(&numbers);
  popupLabel->setGeometry(80, 40, 60, 20);
  popupLabel->Orientation = tf::TGraphicTrackbarOrientation::gtVertical;
  popupLabel->SetAssociate(&opacity);
  auto* textLabel = new tf::TLabelEdit(&numbers);
  textLabel->setGeometry(150, 40, 100, 18);
  textLabel->setText(QStringLiteral("名前"));
  textLabel->MaxLength = 16;
  textLabel->OnChange = [](tf::TLabelEdit* l) { Say("label text: " + l->text().toStdString()); };
  opacity.OnChange = [numTrack](tf::TNumMngr* m) {
    numTrack->SetPosition(m->GetPosition());
    Say("number: " + tf::FormatNum("%1.5g", m->Value()));
  };
  // Needed once by hand, because the value 40 was set before the number's OnChange existed.
  numTrack->SetPosition(opacity.GetPosition());
  auto* dialogs = new QWidget(&numbers);
  dialogs->setGeometry(10, 70, 340, 220);
  auto* dialogLayout = new QVBoxLayout(dialogs);
  auto addDialog = [&](const char* name, std::function<void()> run) {
    auto* b = new QPushButton(QString::fromUtf8(name), dialogs);
    dialogLayout->addWidget(b);
    QObject::connect(b, &QPushButton::clicked, run);
  };
  // Static, so the capture-less dialog lambda below can use it.
  static tf::CBlockVMTC layerStore;
  layerStore.Create(700, 480);
  // Each dialog logs whether it returned true, then the values it left in its structure.
  addDialog("Image size (640 x 480)...", [] {
    tf::TImageSizeValue v{640, 480, 4};
    const bool ok = tf::ExecImageSizeDialog(v, 72);
    Say("image size: " + std::to_string(ok) + " " + std::to_string(v.width) + " x " + std::to_string(v.height) +
        " anchor " + std::to_string(v.anchor));
  });
  addDialog("Resolution...", [] {
    tf::TResolutionValue v{640, 480, 72};
    const bool ok = tf::ExecResolutionDialog(v, 0);
    Say("resolution: " + std::to_string(ok) + " " + std::to_string(v.width) + " x " + std::to_string(v.height) +
        " at " + std::to_string(v.resolution));
  });
  addDialog("JPEG options...", [] {
    tf::TJpegOptionValue v;
    const bool ok = tf::ExecJpegOptionDialog(v);
    Say("jpeg: " + std::to_string(ok) + " quality " + std::to_string(v.quality) + " choice " +
        std::to_string(v.qualityChoice));
  });
  addDialog("New layer...", [] {
    tf::TNewLayerValue v;
    v.name = "レイヤ 2";
    const bool ok = tf::ExecNewLayerDialog(v);
    char colour[16];
    std::snprintf(colour, sizeof colour, "%08X", v.color);
    Say("new layer: " + std::to_string(ok) + " mode " + std::to_string(v.blendMode) + " opacity " +
        std::to_string(v.opacity) + " colour " + colour);
  });
  addDialog("Rotation...", [] {
    float angle = 0;
    const bool ok = tf::ExecRotationDialog(angle);
    Say("rotation: " + std::to_string(ok) + " " + std::to_string(angle));
  });
  addDialog("Layer properties...", [] {
    tf::TLayerOptionValue v;
    v.name = "layer";
    const bool ok = tf::ExecLayerOptionDialog(v, layerStore, 640, 480);
    Say("layer options: " + std::to_string(ok) + " x " + std::to_string(v.x) + " opacity " + std::to_string(v.opacity));
  });
  addDialog("Mask properties (no store)...", [] {
    tf::TMaskOptionValue v;
    v.name = "mask";
    const bool ok = tf::ExecMaskOptionDialog(v, nullptr, 640, 480);
    Say("mask options: " + std::to_string(ok) + " " + v.name);
  });
  numbers.show();

  report.start(300);

  // The list views over the default brush set, with more brushes of the pencil and watercolour.
  tf::CPenMethodMngr brushes;
  // After the default kinds, 60 copies are added. Every fourth (i % 4 == 3) copies item 2 and the
  // rest copy item 0, giving 45 and 15. For example, i = 3 copies item 2 and is named with kind 11
  // and the number 5.
  brushes.AddMissingKinds();
  for (int i = 0; i < 60; ++i) {
    const int from = i % 4 != 3 ? 0 : 2;
    auto copy = tf::CPenMethodObj::CreateCopy(*brushes.GetItem(from));
    copy->SetName(tf::Utf8ToCp932(tf::PaintKindName(static_cast<uint8_t>(9 + from)) + " " + std::to_string(i + 2)));
    brushes.Add(std::move(copy));
  }
  tf::TStroke stroke(2);
  tf::CPenSettingBlock penSlots;
  // The slots are loaded here and saved back after the event loop, so edits through the older
  // pen's list carry over to the next start.
  tf::LoadPenSettings(tf::CRegistry::Instance(), penSlots);
  ListsWindow lists;
  lists.setWindowTitle(QStringLiteral("Lists"));
  lists.setGeometry(40, 600, 900, 440);
  // All three views share the brush set, stroke and pen slots. Only this pane deletes on click and
  // starts drags.
  auto* pane = new tf::TPenMethodListView(&lists);
  pane->setGeometry(10, 50, 210, 380);
  pane->Items().SetOptions(tf::kLvSelection | tf::kLvDeleteClick | tf::kLvDragSource);
  pane->Items().SetDisplayStyle(tf::kStyleIconLarge);
  pane->Items().BindSet(&brushes, &stroke, &penSlots);
  pane->Items().SetPaintKind(9);
  auto* strip = new tf::TPenMethodListView(&lists);
  strip->setGeometry(10, 10, 210, 34);
  strip->Items().SetOptions(tf::kLvSelection);
  strip->Items().SetDisplayStyle(tf::kStyleStrip);
  strip->Items().BindSet(&brushes, &stroke, &penSlots);
  strip->Items().SetPaintKind(9);
  // Enables the E and R keys of the lists window.
  lists.strip = strip;
  auto* older = new tf::TPenMethodListView(&lists);
  // Five rows of 32 pixels plus 4 for the border.
  older->setGeometry(230, 10, 150, 5 * 32 + 4);
  older->Items().SetOptions(tf::kLvSelection);
  older->Items().SetDisplayStyle(tf::kStyleListNormal);
  older->Items().BindSet(&brushes, &stroke, &penSlots);
  older->Items().SetPaintKind(2);
  auto* kinds = new QPushButton(QStringLiteral("Next kind"), &lists);
  kinds->setGeometry(230, 180, 150, 26);
  auto* slotEdit = new QPushButton(QStringLiteral("Older pen slot: width +5"), &lists);
  slotEdit->setGeometry(230, 210, 150, 26);
  auto* quit = new QPushButton(QStringLiteral("Quit (saves the pen slots)"), &lists);
  quit->setGeometry(230, 240, 150, 26);
  QObject::connect(quit, &QPushButton::clicked, [] { QApplication::quit(); });
  QObject::connect(kinds, &QPushButton::clicked, [pane, strip] {
    // Cycles kinds 9 to 17. When KindFilter returns the kind last set, 9 gives 10 and 17 wraps to
    // 9.
    const uint8_t kind = static_cast<uint8_t>(9 + (pane->Items().KindFilter() + 1) % 9);
    pane->Items().SetPaintKind(kind);
    strip->Items().SetPaintKind(kind);
    Say("kind " + std::to_string(kind) + ": " + std::to_string(pane->Items().GetCount()) + " brushes, selected " +
        std::to_string(pane->Items().GetSelected()));
  });
  // Raises the selected older pen slot's width by 5 and stores it. The stroke's width is then
  // logged to show whether the stroke followed.
  QObject::connect(slotEdit, &QPushButton::clicked, [older, &stroke] {
    tf::CPenMethodListCore& items = older->Items();
    items.SetRealField(12, items.GetPaintParam().width + 5);
    items.StoreSettings();
    Say("older pen slot " + std::to_string(items.GetSelected()) + " width " + std::to_string(stroke.GetWidth()));
  });
  for (tf::TPenMethodListView* v : {pane, strip, older}) {
    // v tells the callbacks apart. When the pane or strip changes, the other is asked to bring its
    // current item into view. Brush names are stored in CP932 and converted for printing.
    v->Core().OnChange = [v, pane, strip](tf::CListViewCore& core) {
      auto& items = static_cast<tf::CPenMethodListCore&>(core);
      // Both show the same set: the other one follows.
      if (v == pane) strip->Items().EnsureCurrentVisible(true);
      if (v == strip) pane->Items().EnsureCurrentVisible(true);
      Say(std::string(v == pane ? "pane" : v == strip ? "strip" : "older") + " selected " +
          std::to_string(items.GetSelected()) + " " + tf::Cp932ToUtf8(items.GetPaintParam().name));
    };
  }
  // The view takes ownership of the list core. Each list can be a drag source and drop target and
  // deletes on click.
  auto makeList = [&lists](std::unique_ptr<TryoutList> core, int x) {
    core->SetOptions(tf::kLvSelection | tf::kLvDragSource | tf::kLvDropTarget | tf::kLvDeleteClick);
    auto* view = new tf::TtFListView(std::move(core), &lists);
    view->Core().SetDisplayStyle(tf::kStyleListSmall);
    view->setGeometry(x, 10, 150, 24 * 12 + 4);
    return view;
  };
  tf::TtFListView* listA = makeList(std::make_unique<TryoutList>("A", 24, 0xFF3060C0u), 400);
  tf::TtFListView* listB = makeList(std::make_unique<TryoutList>("B", 5, 0xFFC06030u), 570);
  tf::TtFListView* listC = makeList(std::make_unique<OtherTryoutList>("C", 5, 0xFF30A050u), 740);
  for (tf::TtFListView* v : {listA, listB, listC}) {
    // The static belongs to this lambda's one closure type, so all three lists share it. A line
    // prints only when it differs from the last one printed for any list.
    v->Core().OnChange = [v](tf::CListViewCore&) {
      static std::string last;
      const std::string line = "list" + NamesOf(static_cast<TryoutList&>(v->Core()));
      if (line != last) Say(line);
      last = line;
    };
  }
  lists.show();
  ShowLookControls();
  // Printed once every window is up, as the signal a script waits for.
  Say("ready");
  const int code = QApplication::exec();
  // Stopped after the event loop ends.
  report.stop();
  // The older pens' slots are kept for the next start.
  tf::SavePenSettings(tf::CRegistry::Instance(), penSlots);
  // Logs whether the registry as a whole was written.
  Say(tf::CRegistry::Instance().Save() ? "pen settings saved" : "pen settings not saved");
  pane->Items().UnbindSet();
  strip->Items().UnbindSet();
  older->Items().UnbindSet();
  // The UI hosts are removed last, after the list views are unbound from the brush set.
  tf::UninstallUiHosts();
  return code;
}
