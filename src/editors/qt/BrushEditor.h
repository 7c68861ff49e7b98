// The brush and nib editor: the nib frame (TFramePenNibEditor), the brush frame
// (TFramePenMtdEditor), the dialog (TFormBrushEditor) over CBrushEditorCore
// (editors/BrushEditorCore.h), and the openers the brush list reaches through its services.
#pragma once
// The frames are thin: number edits bound to the core's models, sliders, pad, buttons and check
// boxes whose events set the core's mirrored field and run its ValueChange; the core's OnRefresh
// puts the mirrored fields back into the controls (under a guard, so the controls' own change
// events of those updates do nothing).
#include <QWidget>
#include <functional>
#include <memory>

#include "editors/BrushEditorCore.h"
#include "editors/qt/PresetEditorBase.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tf {

class CPenMethodListCore;
class TAirMapControl;
class TGraphicTabControl;
class TGraphicTrackbar;
class TItemButton;
class TNumEdit;
class TPaper;
class TPenMethodListView;
class TPenNibListView;
class TPenNibPreview;
class CPenShapeMngr;
class TPressureGamma;
class TtFGlyphLabel;

// The composed picture of the active document without the grid (null: none); "画像から作成(&V)".
using ActivePictureSource = std::function<std::unique_ptr<TMTC>()>;

class TFramePenNibEditor : public QWidget {
  Q_OBJECT
 public:
  TFramePenNibEditor(CNibFrameCore& core, const ActivePictureSource& activePicture, QWidget* parent);
  ~TFramePenNibEditor() override;

  CNibFrameCore& Core() { return core_; }
  TNumEdit* RadiusEdit() const { return edtRadius_; }
  TNumEdit* ScaleEdit() const { return edtScale_; }
  TNumEdit* DegreeEdit() const { return edtDegree_; }
  TGraphicTrackbar* SizeSlider() const { return sliders_[0]; }
  TItemButton* KindButton(int32_t i) const { return kindButtons_[i]; }
  TAirMapControl* Pad() const { return pad_; }
  QCheckBox* AntiAlias() const { return chkAntiAlias_; }
  // The bitmap box.
  QWidget* ShapeBox() const { return shapeBox_; }
  QPushButton* LoadButton() const { return btnLoad_; }
  QPushButton* CreateButton() const { return btnCreate_; }
  QPushButton* RemoveButton() const { return btnRemove_; }
  // Mirrors the core into the controls.
  void Refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LoadPicture();
  void CreateFromDocument();

  CNibFrameCore& core_;
  ActivePictureSource activePicture_;
  bool refreshing_ = false;
  TNumEdit* edtRadius_ = nullptr;
  TNumEdit* edtScale_ = nullptr;
  TNumEdit* edtDegree_ = nullptr;
  QLabel* radiusUnit_ = nullptr;
  TGraphicTrackbar* sliders_[4] = {};  // size, minimum, aspect, angle dial
  TItemButton* kindButtons_[6] = {};
  TAirMapControl* pad_ = nullptr;
  QCheckBox* chkAntiAlias_ = nullptr;
  QWidget* shapeBox_ = nullptr;
  QPushButton* btnLoad_ = nullptr;
  QPushButton* btnCreate_ = nullptr;
  QPushButton* btnRemove_ = nullptr;
};

class TFramePenMtdEditor : public QWidget {
  Q_OBJECT
 public:
  TFramePenMtdEditor(CBrushFrameCore& core, QWidget* parent);
  ~TFramePenMtdEditor() override;

  CBrushFrameCore& Core() { return core_; }
  QComboBox* TypeCombo() const { return cmbType_; }
  QLineEdit* NameEdit() const { return edtName_; }
  TNumEdit* DensityEdit() const { return edits_[0]; }
  TNumEdit* EffectEdit(int32_t i) const { return edits_[2 + i]; }
  QCheckBox* PrsDensity() const { return chkPrsDensity_; }
  QCheckBox* PrsRadius() const { return chkPrsRadius_; }
  // The texture box and its "読み込み(&I)..." button.
  QWidget* IconBox() const { return iconBox_; }
  QPushButton* IconLoadButton() const { return btnIconLoad_; }
  void Refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LoadTexture();

  CBrushFrameCore& core_;
  bool refreshing_ = false;
  QComboBox* cmbType_ = nullptr;
  QLineEdit* edtName_ = nullptr;
  QWidget* iconBox_ = nullptr;
  QPushButton* btnIconLoad_ = nullptr;
  QPushButton* btnIconRemove_ = nullptr;
  TNumEdit* edits_[5] = {};
  QLabel* labels_[5] = {};
  TGraphicTrackbar* sliders_[5] = {};
  TtFGlyphLabel* effectGlyphs_[3] = {};
  QCheckBox* chkPrsRadius_ = nullptr;
  QCheckBox* chkPrsDensity_ = nullptr;
  TPressureGamma* curve_ = nullptr;
};

class TFormBrushEditor : public TFormPresetEditor {
  Q_OBJECT
 public:
  // Brush mode over the tool window's brush list (its set and item settings); nibSet is the tool
  // window's nib set, which nib mode edits.
  TFormBrushEditor(CPenMethodListCore& toolList, const ActivePictureSource& activePicture, QWidget* parent = nullptr,
                   CPenShapeMngr* nibSet = nullptr);
  ~TFormBrushEditor() override;

  // Brush mode: the brush list, the tab strip and both frames; nib mode ("ペン先エディタ"): the nib
  // list and the nib frame alone, over the tab strip's place. The old mode's list is unbound and
  // freed. False when the mode cannot be shown (nib mode without a nib set).
  bool SetMode(CBrushEditorCore::Mode mode);

  CBrushEditorCore& Editor() { return static_cast<CBrushEditorCore&>(Core()); }
  TPenMethodListView* BrushList() const { return brushList_; }
  TPenNibListView* NibList() const { return nibList_; }
  TGraphicTabControl* Tabs() const { return tabs_; }
  TFramePenMtdEditor* BrushFrame() const { return brushFrame_; }
  TFramePenNibEditor* NibFrame() const { return nibFrame_; }
  TPenNibPreview* Preview() const { return preview_; }

 protected:
  void BeforeShow() override;
  void AfterShow() override;

 private:
  void Loaded();
  void TabChanged();

  void FreeModeParts();

  TPenMethodListView* brushList_ = nullptr;
  TPenNibListView* nibList_ = nullptr;
  TGraphicTabControl* tabs_ = nullptr;
  TFramePenMtdEditor* brushFrame_ = nullptr;
  TFramePenNibEditor* nibFrame_ = nullptr;
  TPenNibPreview* preview_ = nullptr;
};

// Installs the brush list's and the nib list's services (the editor's openers). activePaper gives
// the active document (null: none); toolBrushList the tool window's brush list, whose item
// settings and brush set the nib editor starts from (without it the nib editor refuses loudly).
void InstallBrushEditor(std::function<TPaper*()> activePaper,
                        std::function<CPenMethodListCore*()> toolBrushList = {});
// The composed picture of a document without its grid (a copy), for ActivePictureSource.
std::unique_ptr<TMTC> DocumentPictureWithoutGrid(TPaper* paper);

}  // namespace tf
