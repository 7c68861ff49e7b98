#include "editors/qt/BrushEditor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "program/AppProfile.h"
#include "toolwindow/NibListCore.h"
#include "toolwindow/PenMethodListCore.h"
#include "toolwindow/PresetSetCommands.h"
#include "paint/NibPreset.h"
#include "paint/PaintParam.h"
#include "paint/PenMethod.h"
#include "paint/PenSetting.h"
#include "paint/Stroke.h"
#include "platform/Debug.h"
#include "platform/ScopeExit.h"
#include "raster/FlatImage.h"
#include "toolwindow/qt/NibListView.h"
#include "toolwindow/qt/PenMethodListView.h"
#include "controls/Appearance.h"
#include "controls/qt/ItemPicker.h"
#include "controls/qt/NumEdits.h"
#include "controls/qt/SmallControls.h"
#include "controls/qt/UiHosts.h"
#include "support/NibRecords.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

// The tool window's brush list over a set of the nine default brushes and a second pencil.
struct BrushEditorTest : ::testing::Test {
  CPenMethodMngr set;
  TStroke stroke{2};
  CPenSettingBlock block;
  TPenMethodListView* toolList = nullptr;
  QWidget toolWindow;
  ToolItemServices* former = nullptr;
  NibListServices* formerNibs = nullptr;
  int toolNotices = 0;

  void SetUp() override {
    ASSERT_TRUE(set.AddMissingKinds());
    set.SetChangeCallback([this](CPenMethodMngr&) { ++toolNotices; });
    set.SetModified(false);
    block.SetDefaults();
    toolList = new TPenMethodListView(&toolWindow);
    toolList->setGeometry(0, 0, 160, 200);
    toolList->Items().SetOptions(kLvSelection | kLvEditDoubleClick);
    toolList->Items().BindSet(&set, &stroke, &block);
    toolList->Items().SelectItem(0, false);
    toolWindow.show();
    former = GetToolItemServices();
    formerNibs = GetNibListServices();
    InstallBrushEditor([]() -> TPaper* { return nullptr; });
  }
  void TearDown() override {
    toolList->Items().UnbindSet();
    SetToolItemServices(former);
    SetNibListServices(formerNibs);
  }
  CPenMethodListCore& Items() { return toolList->Items(); }
};

// Runs act on the editor once it shows (the modal loop of EditItem or NewItem).
void OnEditor(const std::function<void(TFormBrushEditor&)>& act) {
  QTimer::singleShot(0, [act] {
    auto* editor = qobject_cast<TFormBrushEditor*>(QApplication::activeModalWidget());
    ASSERT_NE(editor, nullptr);
    act(*editor);
  });
}

TEST_F(BrushEditorTest, ApplyAnotherItemEscapeAndTheCloseBox) {
  bool applyBefore = true;
  bool applyAfterEdit = false;
  bool applyAfterSwitch = true;
  QString caption;
  OnEditor([&](TFormBrushEditor& e) {
    caption = e.windowTitle();
    applyBefore = e.ApplyButton()->isEnabled();
    e.Tabs()->SetActiveIndex(1);
    TNumEdit* radius = e.NibFrame()->RadiusEdit();
    radius->setFocus();
    radius->selectAll();
    QTest::keyClicks(radius, "12");
    QTest::keyClick(radius, Qt::Key_Tab);
    applyAfterEdit = e.ApplyButton()->isEnabled();
    QTest::mouseClick(e.ApplyButton(), Qt::LeftButton);
    // Another brush, edited and left: its edit is dropped.
    e.BrushList()->Core().SelectItem(2, true);
    e.Editor().nibFrame.numRadius.SetValue(50);
    e.BrushList()->Core().SelectItem(0, true);
    applyAfterSwitch = e.ApplyButton()->isEnabled();
    QTest::keyClick(&e, Qt::Key_Escape);
  });
  EXPECT_TRUE(Items().EditItem(0));
  EXPECT_EQ(caption, QString::fromUtf8("ブラシエディタ"));
  EXPECT_FALSE(applyBefore);
  EXPECT_TRUE(applyAfterEdit);
  EXPECT_FALSE(applyAfterSwitch);
  TPaintParam stored(9);
  ASSERT_TRUE(stored.LoadFromPenMethod(set.GetItem(0)));
  EXPECT_FLOAT_EQ(stored.GetParametricWidth(), 12);
  TPaintParam other(9);
  ASSERT_TRUE(other.LoadFromPenMethod(set.GetItem(2)));
  EXPECT_NE(other.GetParametricWidth(), 50);
  EXPECT_TRUE(set.IsModified());
  EXPECT_GT(toolNotices, 0);
  // The tool window keeps its set's change callback.
  const int notices = toolNotices;
  set.Notify();
  EXPECT_EQ(toolNotices, notices + 1);

  OnEditor([](TFormBrushEditor& e) { e.close(); });
  EXPECT_FALSE(Items().EditItem(0));
}

TEST_F(BrushEditorTest, TheLastBrushOfAKindLocksItsKind) {
  bool lockedAlone = false;
  bool freeWithACopy = false;
  OnEditor([&](TFormBrushEditor& e) {
    e.BrushList()->Core().SelectItem(0, true);  // the only pencil
    lockedAlone = !e.BrushFrame()->TypeCombo()->isEnabled();
    e.Core().MenuClick(PresetMenuItem::kDuplicate);
    freeWithACopy = e.BrushFrame()->TypeCombo()->isEnabled();
    e.CloseButton()->click();
  });
  EXPECT_TRUE(Items().EditItem(0));
  EXPECT_TRUE(lockedAlone);
  EXPECT_TRUE(freeWithACopy);
}

// A new brush is a selected copy; closing without Apply leaves it as copied.
TEST_F(BrushEditorTest, NewBrushClosedWithoutApplyStaysACopy) {
  const int32_t count = set.Count();
  int32_t selectedInEditor = -1;
  OnEditor([&](TFormBrushEditor& e) {
    selectedInEditor = e.BrushList()->Core().GetSelected();
    e.Editor().nibFrame.numRadius.SetValue(77);
    e.CloseButton()->click();
  });
  EXPECT_TRUE(Items().NewItem(true));
  ASSERT_EQ(set.Count(), count + 1);
  EXPECT_EQ(selectedInEditor, count);
  SPenMethodParams a{}, b{};
  ASSERT_TRUE(set.GetItem(0)->GetParamsBlock(a));
  ASSERT_TRUE(set.GetItem(count)->GetParamsBlock(b));
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

// The editor stays on top of the main window. Its picture dialogs (the texture's and the nib's
// "読み込み") had no parent, so on a desktop they opened behind it and the modal editor looked
// frozen. Both open over the editor (its child, shown for its window), and a file that is no
// picture is warned about over the editor too.
TEST_F(BrushEditorTest, RegressionThePictureDialogsOpenOverTheEditor) {
  InstallUiHosts();  // the program's file dialogs and message boxes
  ScopeExit uninstall([] { UninstallUiHosts(); });
  test::ScopedTempFolder folder("brushdialogs");
  ASSERT_FALSE(folder.Path().empty());
  std::ofstream(folder.Path() + "/not-a-picture.png") << "no picture";
  const std::string loadPath = AppProfile().loadPath;
  AppProfile().loadPath = folder.Path() + "/";
  ScopeExit restore([loadPath] { AppProfile().loadPath = loadPath; });

  struct Seen {
    QWidget* dialogParent = nullptr;
    QWindow* dialogTransient = nullptr;
    QWidget* boxParent = nullptr;
  };
  Seen seen[2];
  Seen* current = nullptr;
  // Answers whatever modal window comes up: the file dialog gets the name and Enter, the warning
  // is closed; what each was opened over is kept.
  QTimer answer;
  answer.setInterval(5);
  QObject::connect(&answer, &QTimer::timeout, [&current] {
    QWidget* modal = QApplication::activeModalWidget();
    if (current == nullptr || modal == nullptr) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      current->boxParent = box->parentWidget();
      box->accept();
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      current->dialogParent = dialog->parentWidget();
      QWindow* handle = dialog->windowHandle();
      current->dialogTransient = handle != nullptr ? handle->transientParent() : nullptr;
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      if (name == nullptr) {
        dialog->reject();
        return;
      }
      name->setText(QStringLiteral("not-a-picture.png"));
      QTest::keyClick(name, Qt::Key_Return);
    }
  });
  answer.start();
  QWidget* editor = nullptr;
  OnEditor([&](TFormBrushEditor& e) {
    editor = &e;
    e.Tabs()->SetActiveIndex(0);
    current = &seen[0];
    QTest::mouseClick(e.BrushFrame()->IconLoadButton(), Qt::LeftButton);
    e.Tabs()->SetActiveIndex(1);
    current = &seen[1];
    QTest::mouseClick(e.NibFrame()->LoadButton(), Qt::LeftButton);
    current = nullptr;
    QTest::keyClick(&e, Qt::Key_Escape);
  });
  Items().EditItem(0);
  ASSERT_NE(editor, nullptr);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "the texture" : "the nib picture");
    EXPECT_EQ(seen[i].dialogParent, editor);
    EXPECT_NE(seen[i].dialogTransient, nullptr);
    EXPECT_EQ(seen[i].boxParent, editor);
  }
}

// The nib list of the tool options pane's nib popup over the tool window's nib set, with the brush
// editor's openers installed as the main window installs them.
struct NibEditorTest : BrushEditorTest {
  CPenShapeMngr nibs;
  TPenNibListView* nibList = nullptr;
  void SetUp() override {
    BrushEditorTest::SetUp();
    InstallBrushEditor([]() -> TPaper* { return nullptr; }, [this] { return &Items(); });
    nibs.UseBuiltins();
    nibs.SetModified(false);
    nibList = new TPenNibListView(&toolWindow);
    nibList->setGeometry(170, 0, 160, 200);
    nibList->Items().SetOptions(513);
    nibList->Items().BindSet(&nibs);
    CPenShapeObj own;
    own.ResetToDefaultShape();
    nibList->Items().SetOwnNib(own, false);
    nibList->Items().SelectItem(3, true);  // set nib 2
  }
  void TearDown() override {
    nibList->Items().UnbindSet();
    BrushEditorTest::TearDown();
  }
  CPenNibListCore& Nibs() { return nibList->Items(); }
  std::vector<std::vector<uint8_t>> Records() const { return test::NibRecords(nibs); }
};

// The popup menu's edit entry opens the nib editor; a radius typed and applied changes that nib
// alone; the list follows.
TEST_F(NibEditorTest, MenuEditOpensTheNibEditorAndApplyChangesThatNib) {
  const auto before = Records();
  SPenMethodParams brushBefore{};
  ASSERT_TRUE(set.GetItem(0)->GetParamsBlock(brushBefore));
  QString caption;
  bool tabs = true, brushFrameShown = true, nibFrameShown = false;
  int32_t selectedInEditor = -1;
  OnEditor([&](TFormBrushEditor& e) {
    caption = e.windowTitle();
    tabs = e.Tabs() != nullptr;
    brushFrameShown = e.BrushFrame()->isVisible();
    nibFrameShown = e.NibFrame()->isVisible();
    ASSERT_NE(e.NibList(), nullptr);
    selectedInEditor = e.NibList()->Core().GetSelected();
    TNumEdit* radius = e.NibFrame()->RadiusEdit();
    radius->setFocus();
    radius->selectAll();
    QTest::keyClicks(radius, "17");
    QTest::mouseClick(e.ApplyButton(), Qt::LeftButton);  // Apply commits the focused edit
    EXPECT_FALSE(e.ApplyButton()->isEnabled());
    QTest::keyClick(&e, Qt::Key_Escape);
  });
  EXPECT_TRUE(RunPresetMenuItem(PopupMenuItem::kItemEdit, PresetListKind::kNibs, Nibs(), nullptr, false));
  EXPECT_EQ(caption, QString::fromUtf8("ペン先エディタ"));
  EXPECT_FALSE(tabs);
  EXPECT_FALSE(brushFrameShown);
  EXPECT_TRUE(nibFrameShown);
  EXPECT_EQ(selectedInEditor, 2);
  EXPECT_TRUE(nibs.IsModified());
  EXPECT_FLOAT_EQ(nibs.GetItem(2)->GetRadius(), 17);
  const auto after = Records();
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i] == before[i], i != 2) << i;
  // The list shows the edited nib; the brushes are not touched.
  EXPECT_EQ(Nibs().GetSelected(), 3);
  EXPECT_FLOAT_EQ(Nibs().GetCurrentShape()->GetRadius(), 17);
  SPenMethodParams brushAfter{};
  ASSERT_TRUE(set.GetItem(0)->GetParamsBlock(brushAfter));
  EXPECT_EQ(std::memcmp(&brushBefore, &brushAfter, sizeof brushBefore), 0);
  EXPECT_FALSE(set.IsModified());
}

// Edits closed without Apply, by Escape or the close box, leave the nib set byte for byte.
TEST_F(NibEditorTest, CloseWithoutApplyChangesNothing) {
  const auto before = Records();
  for (bool closeBox : {false, true}) {
    OnEditor([closeBox](TFormBrushEditor& e) {
      e.Editor().nibFrame.numRadius.SetValue(33);
      e.Editor().nibFrame.numMinRad.SetValue(20);
      EXPECT_TRUE(e.ApplyButton()->isEnabled());
      if (closeBox) {
        e.close();
      } else {
        QTest::keyClick(&e, Qt::Key_Escape);
      }
    });
    EXPECT_EQ(Nibs().EditItem(3), !closeBox);
    EXPECT_EQ(Records(), before);
    EXPECT_FALSE(nibs.IsModified());
    EXPECT_EQ(nibs.GetCurrentIndex(), 2);
  }
}

// The menu's new entry appends a copy of the selected nib, selects it and edits it; closed without
// Apply the copy stays as copied.
TEST_F(NibEditorTest, MenuNewAppendsACopyAndEditsIt) {
  const int32_t count = nibs.Count();
  int32_t selectedInEditor = -1;
  // The nib list's style comes from its own settings key and goes back to it.
  const int32_t storedStyle = AppProfile().EdtPenNibListType;
  AppProfile().EdtPenNibListType = kStyleListLarge;
  int32_t styleInEditor = -1;
  OnEditor([&](TFormBrushEditor& e) {
    selectedInEditor = e.NibList()->Core().GetSelected();
    styleInEditor = e.NibList()->Core().DisplayStyle();
    e.NibList()->Core().SetDisplayStyle(kStyleIconLarge);
    e.Editor().nibFrame.numRadius.SetValue(77);
    e.CloseButton()->click();
  });
  EXPECT_TRUE(RunPresetMenuItem(PopupMenuItem::kItemAppend, PresetListKind::kNibs, Nibs(), nullptr, false));
  EXPECT_EQ(styleInEditor, kStyleListLarge);
  EXPECT_EQ(AppProfile().EdtPenNibListType, kStyleIconLarge);
  AppProfile().EdtPenNibListType = storedStyle;
  ASSERT_EQ(nibs.Count(), count + 1);
  EXPECT_EQ(selectedInEditor, count);
  EXPECT_EQ(nibs.GetCurrentIndex(), count);
  EXPECT_EQ(Nibs().GetSelected(), count + 1);
  EXPECT_TRUE(nibs.IsModified());
  SNibRecord a{}, b{};
  ASSERT_TRUE(nibs.GetItem(2)->GetRecord(a));
  ASSERT_TRUE(nibs.GetItem(count)->GetRecord(b));
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_NE(nibs.GetItem(2)->SerialId(), nibs.GetItem(count)->SerialId());
}

// Without the tool window's brush list the nib editor refuses loudly and changes nothing.
TEST_F(NibEditorTest, WithoutTheToolBrushListTheEditorRefuses) {
  InstallBrushEditor([]() -> TPaper* { return nullptr; });
  std::vector<std::string> lines;
  DebugSink sink = SetDebugSink([&lines](std::string_view l) { lines.emplace_back(l); });
  EXPECT_FALSE(Nibs().EditItem(3));
  SetDebugSink(sink);
  EXPECT_FALSE(lines.empty());
  EXPECT_FALSE(nibs.IsModified());
}

// Brush mode to nib mode and back: caption, tab strip, frames and the list of the mode; the nib
// frame takes the tab strip's place in nib mode and gives it back.
TEST_F(NibEditorTest, SwitchingModesRebuildsTheListAndTheTabs) {
  TFormBrushEditor e(Items(), {}, &toolWindow, &nibs);
  e.show();
  const QRect underTabs = e.NibFrame()->geometry();
  EXPECT_EQ(e.windowTitle(), QString::fromUtf8("ブラシエディタ"));
  ASSERT_NE(e.Tabs(), nullptr);
  ASSERT_NE(e.BrushList(), nullptr);
  EXPECT_EQ(e.NibList(), nullptr);
  ASSERT_TRUE(e.SetMode(CBrushEditorCore::Mode::kNib));
  EXPECT_EQ(e.windowTitle(), QString::fromUtf8("ペン先エディタ"));
  EXPECT_EQ(e.Tabs(), nullptr);
  EXPECT_EQ(e.BrushList(), nullptr);
  ASSERT_NE(e.NibList(), nullptr);
  EXPECT_EQ(e.ListView(), e.NibList());
  EXPECT_TRUE(e.NibFrame()->isVisible());
  EXPECT_FALSE(e.BrushFrame()->isVisible());
  EXPECT_EQ(e.NibFrame()->geometry().bottom(), underTabs.bottom());
  EXPECT_LT(e.NibFrame()->y(), underTabs.y());
  EXPECT_EQ(e.NibList()->Items().GetCount(), nibs.Count());  // no own-nib item
  // An edit in nib mode, then brush mode: the brush list's selected brush is loaded again.
  e.Editor().nibFrame.numRadius.SetValue(55);
  EXPECT_TRUE(e.ApplyButton()->isEnabled());
  ASSERT_TRUE(e.SetMode(CBrushEditorCore::Mode::kBrush));
  EXPECT_EQ(e.windowTitle(), QString::fromUtf8("ブラシエディタ"));
  ASSERT_NE(e.Tabs(), nullptr);
  ASSERT_NE(e.BrushList(), nullptr);
  EXPECT_EQ(e.NibList(), nullptr);
  EXPECT_EQ(e.NibFrame()->geometry(), underTabs);
  EXPECT_FALSE(e.ApplyButton()->isEnabled());
  EXPECT_FALSE(nibs.IsModified());
  EXPECT_FALSE(set.IsModified());
}

// The falloff kind buttons draw their curves in the appearance's glyph colours, whatever scheme
// the desktop gave: window text at rest, highlight pressed, grey text disabled.
TEST(NibFrameLookTest, KindButtonsDrawInTheAppearanceColours) {
  SystemColorTable scheme = ClassicSystemColors();
  scheme[acWindowText] = 0x00D0E0F0;  // window-system order: red in the low byte
  scheme[acHighlight] = 0x0010C0F0;
  scheme[acGrayText] = 0x00705030;
  scheme[acWindow] = 0x00202020;
  scheme[acBtnFace] = 0x00303030;
  ResetAppearanceManager(scheme);
  {
    CNibFrameCore core;
    TFramePenNibEditor frame(core, {}, nullptr);
    auto inked = [](TItemButton* button, uint32_t systemColour) {
      const uint32_t want = (systemColour & 0xFF) << 16 | (systemColour & 0xFF00) | (systemColour >> 16 & 0xFF);
      button->RenderItem();
      const TMemoryGraphic& item = button->ItemImage();
      int32_t n = 0;
      for (int32_t y = 0; y < item.Height(); ++y)
        for (int32_t x = 0; x < item.Width(); ++x) n += (item.GetPixel(x, y) & 0xFFFFFF) == want ? 1 : 0;
      return n;
    };
    TItemButton* pressed = frame.KindButton(0);
    TItemButton* rest = frame.KindButton(1);
    ASSERT_TRUE(pressed->GetDown());
    ASSERT_FALSE(rest->GetDown());
    EXPECT_GT(inked(pressed, scheme[acHighlight]), 20);
    EXPECT_EQ(inked(pressed, scheme[acWindowText]), 0);
    EXPECT_GT(inked(rest, scheme[acWindowText]), 20);
    EXPECT_EQ(inked(rest, scheme[acHighlight]), 0);
    rest->setEnabled(false);
    EXPECT_GT(inked(rest, scheme[acGrayText]), 20);
    EXPECT_EQ(inked(rest, scheme[acWindowText]), 0);
  }
  ResetAppearanceManager(ClassicSystemColors());
}

// The nib and texture boxes drew the picture stretched over the grey-text fill: the box now shows
// its picture, the nib or texture fitted and centred on the button face; grey text fills only an
// empty box.
TEST(NibFrameLookTest, RegressionTheBitmapBoxesCentreTheirPictureOnTheButtonFace) {
  SystemColorTable scheme = ClassicSystemColors();
  scheme[acBtnFace] = 0x0040A060;  // window-system order: red in the low byte
  scheme[acGrayText] = 0x00605040;
  ResetAppearanceManager(scheme);
  const QRgb face = qRgb(0x60, 0xA0, 0x40), grey = qRgb(0x40, 0x50, 0x60);
  auto picture = [](int32_t w, int32_t h, uint32_t pixel) {
    auto p = std::make_unique<TMTC>(SSize{w, h});
    p->FillAll(pixel);
    return p;
  };
  // Rows (or columns) of the box's inner area that are all the face colour, from one edge inwards.
  auto faceRun = [&](const QImage& box, bool rows, bool fromEnd) {
    const QRect inner = box.rect().adjusted(2, 2, -2, -2);
    const int32_t lines = rows ? inner.height() : inner.width();
    for (int32_t i = 0; i < lines; ++i) {
      const int32_t line = fromEnd ? lines - 1 - i : i;
      const int32_t across = rows ? inner.width() : inner.height();
      for (int32_t j = 0; j < across; ++j) {
        const QPoint p =
            rows ? QPoint(inner.left() + j, inner.top() + line) : QPoint(inner.left() + line, inner.top() + j);
        if (box.pixel(p) != face) return i;
      }
    }
    return lines;
  };
  {
    CNibFrameCore core;
    TFramePenNibEditor frame(core, {}, nullptr);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QImage box = frame.ShapeBox()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(box.size(), QSize(96, 64));
    EXPECT_EQ(box.pixel(48, 32), grey);  // no nib: the grey-text fill
    // A 46 x 10 nib fits the 92 x 60 inner area at twice its size: 20 rows, 20 rows of face above
    // and below.
    ASSERT_TRUE(core.SetImageFromPicture(picture(46, 10, 0xFF808080u).get()));
    const uint8_t v = core.Channel()->GetPixel(0, 0);
    box = frame.ShapeBox()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(faceRun(box, true, false), 20);
    EXPECT_EQ(faceRun(box, true, true), 20);
    for (int32_t y = 22; y < 42; ++y)
      for (int32_t x = 2; x < 94; ++x) ASSERT_EQ(box.pixel(x, y), qRgb(v, v, v)) << x << "," << y;
    EXPECT_EQ(core.Preview().Width(), 92);
    EXPECT_EQ(core.Preview().Height(), 60);
    // A box too small keeps its picture; a larger one gets a new one, rebuilt.
    core.SetBoxSize(4, 40);
    EXPECT_EQ(core.Preview().Width(), 92);
    frame.ShapeBox()->resize(96, 100);
    EXPECT_EQ(core.Preview().Height(), 96);
    box = frame.ShapeBox()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(faceRun(box, true, false), 38);
    EXPECT_EQ(faceRun(box, true, true), 38);
  }
  {
    CBrushFrameCore core;
    TFramePenMtdEditor frame(core, nullptr);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // A 10 x 40 texture in the 48 x 48 inner area: 12 x 48, 18 columns of face each side.
    ASSERT_TRUE(core.SetOwnTexture(picture(10, 40, 0xFFC03020u).get()));
    const QImage box = frame.IconBox()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(box.size(), QSize(52, 52));
    EXPECT_EQ(faceRun(box, false, false), 18);
    EXPECT_EQ(faceRun(box, false, true), 18);
    EXPECT_EQ(box.pixel(26, 26), qRgb(0xC0, 0x30, 0x20));
  }
  ResetAppearanceManager(ClassicSystemColors());
}

}  // namespace
}  // namespace tf
