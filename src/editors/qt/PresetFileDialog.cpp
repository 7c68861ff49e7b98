/*
 * A two-sided dialog for moving presets between preset files. The page list picks one preset kind,
 * and SetPage builds a list and a preview of that kind on each side over the dialog's own sets
 * (sets_). Each list's OnChange calls ListChanged, which redraws that side's preview and path
 * label. Both drop-down buttons share one popup menu: aboutToShow picks the side through
 * PrepareMenu, which stores target_, and every menu action then runs DoMenuCommand on that side.
 * Swatch sets are owned by their lists while a page is shown and go back into sets_ in FreePage.
 * ShowPresetFileDialog runs the dialog modally unless a hook has been set.
 */
#include "editors/qt/PresetFileDialog.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include "program/AppProfile.h"
#include "toolwindow/GradientListCore.h"
#include "toolwindow/NibListCore.h"
#include "toolwindow/PenMethodListCore.h"
#include "toolwindow/SwatchListCore.h"
#include "toolwindow/ToneListCore.h"
#include "toolwindow/qt/GradientListView.h"
#include "toolwindow/qt/NibListView.h"
#include "toolwindow/qt/PenMethodListView.h"
#include "toolwindow/qt/SwatchListView.h"
#include "toolwindow/qt/ToneListView.h"
#include "paint/GradientSet.h"
#include "paint/NibPreset.h"
#include "paint/PaintParam.h"
#include "paint/PenMethod.h"
#include "paint/PresetSettings.h"
#include "paint/Swatches.h"
#include "paint/ToneSet.h"
#include "platform/ResourceText.h"
#include "platform/Text.h"
#include "controls/qt/PresetPreview.h"
#include "controls/qt/SmallControls.h"

namespace tf {

namespace {
// The resource text is converted as stored, with no formatting pass.
QString Q(TextId id) { return QString::fromUtf8(Tx(id)); }

// A function-local static, so there is one hook per process, made on first use. It starts empty,
// which makes ShowPresetFileDialog call exec.
PresetFileDialogHook& Hook() {
  static PresetFileDialogHook hook;
  return hook;
}

// The same option value the tone editor gives its own list.
constexpr uint16_t kListOptions = 385;
// The left edges of the two sides. The left side spans 8..236, so the right one starts after a
// 4-pixel gap and ends at 240 + 228 = 468, which leaves room for the page list at 480.
constexpr int32_t kSideLeft[2] = {8, 240};
constexpr int32_t kSideWidth = 228;
}  // namespace

TFormPresetFile::TFormPresetFile(QWidget* parent) : TDialogBaseForm(parent) {
  setWindowTitle(Q(TextId::PresetFileCaption));
  SetButtonMode(0);
  ButtonOK()->setText(Q(TextId::PresetFileClose));
  resize(576, 448);
  lstPage_ = new QListWidget(this);
  // x 480..568 fits the 576-wide client with an 8-pixel margin.
  lstPage_->setGeometry(480, 40, 88, 96);
  // SetPage receives the row number as the page, so this order must be the page order.
  for (TextId id : {TextId::PresetFilePageBrushes, TextId::PresetFilePageNibs, TextId::PresetFilePageSwatches,
                    TextId::PresetFilePageGradients, TextId::PresetFilePageTones})
    lstPage_->addItem(Q(id));
  // The menu must exist before the loop, because both sides' drop-down buttons are given the same
  // popup_.
  BuildMenu();
  for (int32_t side = 0; side < 2; ++side) {
    const int32_t left = kSideLeft[side];
    auto* path = new TPathLabel(this);
    // The label is 214 wide, and the 11-pixel button ends at left + 228, flush with the list's
    // right edge; for the left side the button spans x 225..236.
    path->setGeometry(left, 8, kSideWidth - 14, 16);
    auto* menu = new TDropDownMenu(this);
    menu->setGeometry(left + kSideWidth - 11, 10, 11, 11);
    menu->SetPopupMenu(popup_);
    // Only the geometry and parent of these boxes are used: MakeList and MakePreview place their
    // widgets over them as siblings.
    auto* boxList = new QWidget(this);
    boxList->setGeometry(left, 28, kSideWidth, 320);
    auto* boxPreview = new QWidget(this);
    boxPreview->setGeometry(left, 356, kSideWidth, 84);
    paths_[static_cast<size_t>(side)] = path;
    menus_[static_cast<size_t>(side)] = menu;
    boxLists_[static_cast<size_t>(side)] = boxList;
    boxPreviews_[static_cast<size_t>(side)] = boxPreview;
  }
  // The ten sets; the left ones from the default set files (the settings only read).
  sets_.LoadDefaults(AppProfile());
  // The row is set before the connect below, so it raises no signal. SetPage(0) then builds page 0
  // because page_ is still -1; if that fails, page_ stays -1.
  lstPage_->setCurrentRow(0);
  SetPage(0);
  // When the new page cannot be made, the row goes back to the page shown, with signals blocked so
  // this lambda is not re-entered. While no page has been shown yet (page_ < 0), the row is left
  // as it is.
  connect(lstPage_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!SetPage(row) && page_ >= 0) {
      const QSignalBlocker block(lstPage_);
      lstPage_->setCurrentRow(page_);
    }
  });
}

TFormPresetFile::~TFormPresetFile() {
  // The lists leave their sets before the sets go; the swatch sets come back from their lists.
  FreePage();
}

// Builds the one popup both sides use; each action calls DoMenuCommand, which works on whichever
// side target_ names.
void TFormPresetFile::BuildMenu() {
  popup_ = new QMenu(this);
  duplicate_ = popup_->addAction(Q(TextId::PresetFileDuplicate));
  delete_ = popup_->addAction(Q(TextId::PresetFileDelete));
  popup_->addSeparator();
  // Each label must sit at the same index as its style in kPresetMenuStyles, which is read below.
  const TextId styles[kPresetMenuStyleCount] = {TextId::PresetFileDispText,  TextId::PresetFileDispIconS,
                                                TextId::PresetFileDispIconM, TextId::PresetFileDispIconL,
                                                TextId::PresetFileDispListS, TextId::PresetFileDispListM,
                                                TextId::PresetFileDispListL};
  for (int32_t i = 0; i < kPresetMenuStyleCount; ++i) {
    QAction* a = popup_->addAction(Q(styles[i]));
    a->setCheckable(true);
    // The style value is captured per action and reaches DoMenuCommand as its style argument.
    const uint8_t style = kPresetMenuStyles[static_cast<size_t>(i)];
    connect(a, &QAction::triggered, this, [this, style] { DoMenuCommand(PresetFileItem::kStyle, style); });
    styleItems_[static_cast<size_t>(i)] = a;
  }
  popup_->addSeparator();
  revert_ = popup_->addAction(Q(TextId::PresetFileSetRevert));
  append_ = popup_->addAction(Q(TextId::PresetFileSetAppend));
  save_ = popup_->addAction(Q(TextId::PresetFileSetSave));
  open_ = popup_->addAction(Q(TextId::PresetFileSetOpen));
  const std::pair<QAction*, PresetFileItem> items[] = {
      {duplicate_, PresetFileItem::kDuplicate}, {delete_, PresetFileItem::kDelete}, {revert_, PresetFileItem::kRevert},
      {append_, PresetFileItem::kAppend},       {save_, PresetFileItem::kSave},     {open_, PresetFileItem::kOpen}};
  for (const auto& [action, item] : items) {
    // A lambda cannot capture a structured binding in C++17, so the item is copied to a plain
    // variable first.
    const PresetFileItem it = item;
    connect(action, &QAction::triggered, this, [this, it] { DoMenuCommand(it); });
  }
  // The side whose drop-down button is down is the menu's target.
  connect(popup_, &QMenu::aboutToShow, this, [this] {
    // The right side is chosen only while its button is down; in every other case, including
    // opening the menu some other way, the left side is the target.
    if (menus_[1] != nullptr && menus_[1]->Down())
      PrepareMenu(1);
    else
      PrepareMenu(0);
  });
}

// Returns null for an unknown page. Brushes, nibs, gradients and tones are bound by raw pointer
// and stay owned by sets_. The swatch set is moved into the list, leaving sets_.swatches[s] empty
// until FreePage or SetPage's failure path moves it back.
std::unique_ptr<TtFListView> TFormPresetFile::MakeList(int32_t page, int32_t side) {
  const auto s = static_cast<size_t>(side);
  std::unique_ptr<TtFListView> view;
  switch (page) {
    case kPageBrushes: {
      auto v = std::make_unique<TPenMethodListView>();
      v->Items().SetOptions(kListOptions);
      v->Items().BindSet(sets_.brushes[s].get(), nullptr, nullptr);
      v->Items().SetShowAll(true);
      view = std::move(v);
      break;
    }
    case kPageNibs: {
      auto v = std::make_unique<TPenNibListView>();
      v->Items().SetOptions(kListOptions);
      v->Items().SetOwnNibItem(false);
      v->Items().BindSet(sets_.nibs[s].get());
      view = std::move(v);
      break;
    }
    case kPageSwatches: {
      auto v = std::make_unique<TSwatchListView>();
      v->Items().SetOptions(kListOptions);
      // When the set is already held elsewhere (empty here), the list is left unbound.
      if (sets_.swatches[s]) v->Items().BindSet(std::move(sets_.swatches[s]));
      view = std::move(v);
      break;
    }
    case kPageGradients: {
      auto v = std::make_unique<TGradientListView>();
      v->Items().SetOptions(kListOptions);
      v->Items().BindSet(sets_.gradients[s].get());
      view = std::move(v);
      break;
    }
    case kPageTones: {
      auto v = std::make_unique<TToneListView>();
      v->Items().SetOptions(kListOptions);
      v->Items().BindSet(sets_.tones[s].get());
      view = std::move(v);
      break;
    }
    default: return nullptr;
  }
  // The view becomes a child of the dialog but stays owned by the unique_ptr until SetPage
  // releases it. If the pointer is dropped, deleting the view also removes it from the dialog's
  // children.
  view->setParent(boxLists_[s]->parentWidget());
  view->setGeometry(boxLists_[s]->geometry());
  // SetPage replaces this display style right after, using the side's stored style.
  view->Core().SetDisplayStyle(4);
  view->Core().OnChange = [this, side](CListViewCore&) { ListChanged(side); };
  return view;
}

// Brushes and nibs share the nib preview. The preview is a child of the dialog, and FreePage
// deletes it explicitly.
TPresetPreview* TFormPresetFile::MakePreview(int32_t page, QWidget* box) {
  TPresetPreview* p = nullptr;
  QWidget* parent = box->parentWidget();
  switch (page) {
    case kPageBrushes:
    case kPageNibs: p = new TPenNibPreview(parent); break;
    case kPageSwatches: p = new TSwatchPreview(parent); break;
    case kPageGradients: p = new TGradientPreview(parent); break;
    case kPageTones: p = new TTonePreview(parent); break;
    default: return nullptr;
  }
  p->setGeometry(box->geometry());
  return p;
}

// OnChange is cleared first so that unbinding and deletion cannot reach ListChanged halfway
// through. Exactly one of the casts matches each list. The swatch list hands its set back into
// sets_, while the others only unbind. page_ is left unchanged.
void TFormPresetFile::FreePage() {
  for (int32_t side = 0; side < 2; ++side) {
    const auto s = static_cast<size_t>(side);
    TtFListView* v = lists_[s];
    if (v == nullptr) continue;
    v->Core().OnChange = nullptr;
    if (auto* b = dynamic_cast<TPenMethodListView*>(v)) b->Items().UnbindSet();
    if (auto* n = dynamic_cast<TPenNibListView*>(v)) n->Items().UnbindSet();
    if (auto* w = dynamic_cast<TSwatchListView*>(v)) sets_.swatches[s] = w->Items().DetachSet();
    if (auto* g = dynamic_cast<TGradientListView*>(v)) g->Items().UnbindSet();
    if (auto* t = dynamic_cast<TToneListView*>(v)) t->Items().UnbindSet();
    delete v;
    lists_[s] = nullptr;
    delete previews_[s];
    previews_[s] = nullptr;
  }
}

bool TFormPresetFile::SetPage(int32_t page) {
  // The page already shown is not rebuilt.
  if (page == page_) return true;
  if (page < 0 || page >= kPresetFilePageCount) return false;
  // Both new lists first; only then do the old ones go.
  std::unique_ptr<TtFListView> left = MakeList(page, 0);
  // Both new lists are made before the old ones are freed, so a failure leaves the shown page
  // intact. The right list is only tried once the left one exists.
  std::unique_ptr<TtFListView> right = left ? MakeList(page, 1) : nullptr;
  // The swatch sets moved into the new lists return to sets_ before the unique_ptrs delete those
  // lists. For example, if the right swatch list fails, the left list's set goes back to
  // sets_.swatches[0].
  if (!left || !right) {
    for (int32_t side = 0; side < 2; ++side) {
      TtFListView* v = side == 0 ? left.get() : right.get();
      if (auto* w = dynamic_cast<TSwatchListView*>(v)) sets_.swatches[static_cast<size_t>(side)] = w->Items().DetachSet();
    }
    return false;
  }
  // The page shown is another one, so the swatch sets were free for the new lists.
  FreePage();
  // From here lists_ owns the views until FreePage.
  lists_[0] = left.release();
  lists_[1] = right.release();
  for (int32_t side = 0; side < 2; ++side) {
    const auto s = static_cast<size_t>(side);
    previews_[s] = MakePreview(page, boxPreviews_[s]);
    // Each side keeps its own style in styles_ (both start at 3), mapped for the page by
    // PresetPageStyle.
    lists_[s]->Core().SetDisplayStyle(PresetPageStyle(page, styles_[s]));
    lists_[s]->show();
    previews_[s]->show();
  }
  // page_ must be set before ListChanged, which switches on it to cast the list and the preview.
  page_ = page;
  for (int32_t side = 0; side < 2; ++side) {
    lists_[static_cast<size_t>(side)]->Core().SelectItem(0, true);
    // Called directly as well as through any OnChange that the selection fires, so both previews
    // and labels follow the new page.
    ListChanged(side);
  }
  // Signals are blocked so that a SetPage called from outside the page list still moves the row
  // without re-entering SetPage.
  const QSignalBlocker block(lstPage_);
  lstPage_->setCurrentRow(page);
  return true;
}

std::string TFormPresetFile::SideFileName(int32_t side) {
  const SPresetSetOps ops = SideSet(side);
  // An empty name when the set gives no fileName function.
  return ops.fileName ? ops.fileName() : std::string();
}

bool TFormPresetFile::SideModified(int32_t side) {
  TtFListView* v = List(side);
  return v != nullptr && v->Core().GetModified();
}

// The swatch set lives in its list while the page is shown, so it is taken from there. An empty
// SPresetSetOps is returned when there is no such list or no page (page_ -1).
SPresetSetOps TFormPresetFile::SideSet(int32_t side) {
  const auto s = static_cast<size_t>(side);
  switch (page_) {
    case kPageBrushes: return PresetSetOpsOf(*sets_.brushes[s]);
    case kPageNibs: return PresetSetOpsOf(*sets_.nibs[s]);
    case kPageSwatches:
      if (auto* w = dynamic_cast<TSwatchListView*>(lists_[s])) return PresetSetOpsOf(w->Items().Set());
      return {};
    case kPageGradients: return PresetSetOpsOf(*sets_.gradients[s]);
    case kPageTones: return PresetSetOpsOf(*sets_.tones[s]);
    default: return {};
  }
}

// The static_casts rely on page_ matching the kind MakeList built for the same page.
void TFormPresetFile::ListChanged(int32_t side) {
  const auto s = static_cast<size_t>(side);
  TtFListView* v = lists_[s];
  TPresetPreview* p = previews_[s];
  if (v == nullptr || p == nullptr) return;
  const int32_t selected = v->Core().GetSelected();
  switch (page_) {
    case kPageBrushes: {
      auto& items = static_cast<TPenMethodListView*>(v)->Items();
      SNibPreview nib;
      // The nib is initialised and freed around each use, so an empty nib is shown when the
      // selection is no valid index.
      InitNibPreview(nib);
      if (items.IsValidIndex(selected)) items.GetPaintParam().GetNibPreview(nib);
      static_cast<TPenNibPreview*>(p)->SetNib(nib);
      FreeNibPreview(nib);
      break;
    }
    case kPageNibs: {
      auto& items = static_cast<TPenNibListView*>(v)->Items();
      SNibPreview nib;
      InitNibPreview(nib);
      if (const CPenShapeObj* shape = items.GetShape(selected)) NibPreviewFromShape(*shape, nib);
      static_cast<TPenNibPreview*>(p)->SetNib(nib);
      FreeNibPreview(nib);
      break;
    }
    case kPageSwatches: {
      auto& items = static_cast<TSwatchListView*>(v)->Items();
      // With no valid selection, the preview is given 0xFFFFFFFF instead of a colour.
      static_cast<TSwatchPreview*>(p)->SetColor(items.IsValidIndex(selected) ? items.GetColour(selected) : 0xFFFFFFFFu);
      break;
    }
    case kPageGradients: {
      auto& items = static_cast<TGradientListView*>(v)->Items();
      SGradOption option{};
      const CGradObj* g = items.GetGradient(selected);
      // Options are read only when a gradient exists; otherwise a null gradient goes with zeroed
      // options.
      if (g != nullptr) items.GetItemOptions(option);
      static_cast<TGradientPreview*>(p)->SetGradient(g, option);
      break;
    }
    case kPageTones: {
      auto& items = static_cast<TToneListView*>(v)->Items();
      static_cast<TTonePreview*>(p)->SetPattern(items.GetPattern(selected));
      break;
    }
    default: break;
  }
  paths_[s]->SetPath(QString::fromStdString(SideFileName(side)));
  paths_[s]->SetModified(SideModified(side));
}

void TFormPresetFile::PrepareMenu(int32_t side) {
  // target_ is stored even when the side has no list; a later DoMenuCommand then returns false.
  target_ = side;
  TtFListView* v = List(side);
  if (v == nullptr) return;
  const SPresetFileMenu m = PresetFileMenuState(v->Core(), page_, PresetFileExists(SideFileName(side)));
  duplicate_->setEnabled(m.duplicate);
  delete_->setEnabled(m.remove);
  for (int32_t i = 0; i < kPresetMenuStyleCount; ++i) {
    QAction* a = styleItems_[static_cast<size_t>(i)];
    // Styles that do not apply are hidden as well as disabled; only the index m.checked is
    // checked.
    a->setVisible(m.style[static_cast<size_t>(i)]);
    a->setEnabled(m.style[static_cast<size_t>(i)]);
    a->setChecked(i == m.checked);
  }
  revert_->setEnabled(m.revert);
  append_->setEnabled(m.append);
  save_->setEnabled(m.save);
  open_->setEnabled(m.open);
}

bool TFormPresetFile::DoMenuCommand(PresetFileItem item, uint8_t style) {
  TtFListView* v = List(target_);
  if (v == nullptr) return false;
  // The target side's preview, label and list are refreshed whatever the command returns.
  const bool done = RunPresetFileCommand(v->Core(), SideSet(target_), item, style, styles_[static_cast<size_t>(target_)]);
  ListChanged(target_);
  v->update();
  return done;
}

// Returns the previous hook so a caller can put it back.
PresetFileDialogHook SetPresetFileDialogHook(PresetFileDialogHook hook) {
  PresetFileDialogHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

void ShowPresetFileDialog(QWidget* owner) {
  // The form lives on the stack and is freed on return; a set hook receives it instead of exec
  // running.
  TFormPresetFile form(owner);
  if (Hook())
    Hook()(form);
  else
    form.exec();
}

}  // namespace tf
