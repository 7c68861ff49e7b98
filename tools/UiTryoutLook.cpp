// The tryout's window of the tool palettes' owner-drawn controls over a sample picture and the
// built-in presets: navigator and loupe, item pickers and drop-downs, the pressure curve, the nib
// aspect editor, preset previews and the gradient bar. Every change is printed on stdout.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "paint/GradientSet.h"
#include "paint/NibPreset.h"
#include "paint/PaintParam.h"
#include "paint/ToneSet.h"
#include "raster/ScaleImage.h"
#include "controls/qt/GradientEdit.h"
#include "controls/qt/ItemPicker.h"
#include "controls/qt/LoupeControl.h"
#include "controls/qt/PresetPreview.h"
#include "controls/qt/PressureGamma.h"

namespace {

// Flushing after every line keeps each report in step with the user's actions when stdout is a
// pipe, where stdio would otherwise buffer it.
void Tell(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Formats with three decimals after promoting to double, so 0.5f becomes "0.500"; the 32-byte
// buffer is far more than any float needs at this precision.
std::string Num(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(v));
  return text;
}

// A 640 x 480 sample: colour ramps, rings, a transparent hole.
std::unique_ptr<tf::TMTC> SamplePicture() {
  // Each pixel is packed as alpha, red, green and blue from the high byte down. Red ramps with x
  // and green with y: at (100, 100), r = 25500 / 639 = 39 and g = 25500 / 479 = 53.
  auto image = std::make_unique<tf::TMTC>(640, 480);
  for (int32_t y = 0; y < 480; ++y) {
    for (int32_t x = 0; x < 640; ++x) {
      const double d = std::hypot(x - 320.0, y - 240.0);
      uint32_t r = static_cast<uint32_t>(x * 255 / 639), g = static_cast<uint32_t>(y * 255 / 479);
      // Blue alternates in 20-pixel bands of distance from the centre, which draws the rings: d in
      // [0, 20) gives 200, d in [20, 40) gives 60.
      uint32_t b = (static_cast<int32_t>(d) / 20) % 2 == 0 ? 200u : 60u;
      uint32_t a = 255;
      // Inside this box alpha ramps with x rather than being zero: x = 481 gives 2 and x = 599
      // gives 238.
      if (x > 480 && x < 600 && y > 40 && y < 160) a = static_cast<uint32_t>((x - 480) * 2);
      // These 40-pixel cells are forced to white but keep their alpha. Cell indices that sum to a
      // multiple of 7 qualify, so (320, 240), with 8 + 6 = 14, is white.
      if (((x / 40) + (y / 40)) % 7 == 0) r = g = b = 255;
      *image->Pixel(x, y) = a << 24 | r << 16 | g << 8 | b;
    }
  }
  return image;
}

// Builds every control in the constructor as a child of this widget, so Qt destroys the children
// with the window. The callbacks capture this and read picture_, nav_, loupe_ and edit_.
class LookWindow : public QWidget {
 public:
  LookWindow() {
    setWindowTitle(QStringLiteral("Palette controls (tryout)"));
    // picture_ has to exist before the navigator's callbacks are installed and before DrawLoupe
    // reads it further down.
    picture_ = SamplePicture();
    gradients_.LoadBuiltins();
    tones_.LoadBuiltins();
    nibs_.UseBuiltins();

    // Navigator and loupe.
    nav_ = new tf::TPreviewControl(this);
    // The document size matches the sample picture, so the navigator's coordinates are picture
    // pixels and the centre starts in the middle.
    nav_->setGeometry(10, 10, 180, 140);
    nav_->SetDocumentWindow(this);
    nav_->SetDocumentSize(640, 480);
    nav_->SetViewSize(200, 150);
    nav_->SetViewCenter(320, 240);
    // Resizes the target to the requested size, then scales the whole 640 x 480 picture into it.
    // An empty size returns early, leaving the image untouched.
    nav_->OnRenderThumbnail = [this](tf::TPreviewControl*, tf::TMTC& image, int32_t w, int32_t h) {
      if (w < 1 || h < 1) return;
      image.Resize(w, h);
      tf::CScaleImageTMTC scaler(picture_.get(), &image);
      scaler.Scale(tf::SRectWH{0, 0, 640, 480}, tf::SRectWH{0, 0, w, h});
    };
    // Both navigator changes redraw the loupe, so the loupe follows the navigator's centre and
    // rotation.
    nav_->OnViewCenterChanged = [this](tf::TPreviewControl*, int32_t x, int32_t y) {
      Tell("navigator centre " + std::to_string(x) + "," + std::to_string(y));
      DrawLoupe();
    };
    nav_->OnRotationChanged = [this](tf::TPreviewControl*, float r) {
      Tell("navigator rotation " + Num(r));
      DrawLoupe();
    };
    nav_->UpdatePreview(3);
    loupe_ = new tf::TLoupeControl(this);
    loupe_->setGeometry(200, 10, 140, 140);
    loupe_->SetMagnification(0.25f);
    loupe_->SetBackground(tf::lbTransparent);
    // Draws the loupe once so that it shows the picture before the navigator reports any change.
    DrawLoupe();

    // Pickers.
    int32_t x = 360;
    auto* blend = new tf::TBlendModeDropDwon(this);
    blend->setGeometry(x, 10, 120, 20);
    // Casting back to the concrete type matches the one control this handler is installed on. The
    // same holds for the pickers below.
    blend->OnChange = [](tf::TItemPicker* p) {
      Tell("blend mode " + std::to_string(static_cast<tf::TBlendModeDropDwon*>(p)->BlendMode()));
    };
    auto* sub = new tf::TSubPaintDropDown(this);
    sub->setGeometry(x, 36, 40, 28);
    sub->OnChange = [](tf::TItemPicker* p) {
      Tell("sub-paint " + std::to_string(static_cast<tf::TSubPaintDropDown*>(p)->SubPaint()));
    };
    auto* air = new tf::TAirMapDropDown(this);
    air->setGeometry(x + 50, 36, 44, 28);
    air->SetMapKind(2);
    air->OnChange = [](tf::TItemPicker* p) {
      auto* a = static_cast<tf::TAirMapDropDown*>(p);
      Tell("air map kind " + std::to_string(a->MapKind()) + " x " + Num(a->GetMapX()) + " y " + Num(a->GetMapY()));
    };
    // A second air-map picker with drop-down mode 0, set beside the first so that the two modes
    // can be compared.
    auto* toggle = new tf::TAirMapDropDown(this);
    toggle->setGeometry(x + 100, 36, 28, 28);
    toggle->SetDropDownMode(0);
    toggle->OnChange = [](tf::TItemPicker* p) {
      Tell("air map toggle kind " + std::to_string(static_cast<tf::TAirMapDropDown*>(p)->MapKind()));
    };
    const tf::TtFGlyphType glyphs[3] = {tf::tgPencil4, tf::tgEraser4, tf::tgAirBrush4};
    for (int32_t i = 0; i < 3; ++i) {
      auto* button = new tf::TtFGlyphButton(this);
      button->setGeometry(x + 30 * i, 70, 28, 28);
      button->SetGlyphType(glyphs[i]);
      // All three buttons share group 5. Each handler captures i by value, so it reports its own
      // position.
      button->SetGroupIndex(5);
      button->OnDown = [i](tf::TItemPicker* b) {
        Tell("glyph button " + std::to_string(i) + (b->GetDown() ? " down" : " up"));
      };
    }
    auto* menuButton = new tf::TtFGlyphButton(this);
    menuButton->setGeometry(x + 95, 70, 38, 28);
    menuButton->SetGlyphType(tf::tgFlat);
    menuButton->SetStyle(tf::kPickerDropDownArrow);
    // menu_ is a member because the button keeps a pointer to it, so the menu has to live as long
    // as the window.
    menu_.addAction(QStringLiteral("Reset"), [] { Tell("glyph menu: Reset"); });
    menuButton->SetPopupMenu(&menu_);

    // Pressure curve and nib aspect editor.
    auto* curve = new tf::TPressureGamma(this);
    curve->setGeometry(360, 110, 80, 64);
    curve->OnChange = [](tf::TPressureGamma* c) { Tell("gamma " + Num(c->Gamma())); };
    auto* aspect = new tf::TAspectRotation(this);
    aspect->setGeometry(450, 110, 96, 104);
    aspect->SetNibListVisible(true);
    // The preview's shape comes from the editor's parameters: flattening 25 gives ratio 0.75, and
    // minRadius 50 gives minRatio 0.5.
    aspect->OnDrawPreview = [](tf::TAspectRotation* a, tf::TMemoryGraphic& preview) {
      const tf::SAspectParams& p = a->Logic().Params();
      tf::SNibPreview nib;
      tf::InitNibPreview(nib);
      nib.size = 1.0f;
      nib.ratio = (100.0f - p.flattening) / 100.0f;
      nib.minRatio = p.minRadius / 100.0f;
      nib.angle = p.rotation;
      tf::DrawNibPreview(preview, nib, 0xFF000000u, a->Logic().DisplayRadius(), false, 0xFF808080u);
    };
    aspect->OnChange = [](tf::TAspectRotation* a) {
      const tf::SAspectParams& p = a->Logic().Params();
      Tell("nib max " + Num(p.maxRadius) + " min " + Num(p.minRadius) + " flattening " + Num(p.flattening) +
           " rotation " + Num(p.rotation));
    };
    aspect->OnNibList = [](tf::TAspectRotation*, int32_t sx, int32_t sy) {
      Tell("nib list at " + std::to_string(sx) + "," + std::to_string(sy));
    };
    // Renders a first preview so the editor shows a nib before any change.
    aspect->Logic().ClearPreview();
    aspect->Logic().Render();

    // Preset previews of the built-in presets.
    int32_t px = 10;
    // Lays out at most four gradients, three tones and three nibs in one row, each step being the
    // preview's width plus 4. Four gradients move px from 10 to 266.
    for (int32_t i = 0; i < gradients_.Count() && i < 4; ++i) {
      auto* g = new tf::TGradientPreview(this);
      g->setGeometry(px, 240, 60, 24);
      g->SetGradient(gradients_.GetItem(i), gradients_.GetItem(i)->Options());
      px += 64;
    }
    for (int32_t i = 0; i < tones_.Count() && i < 3; ++i) {
      auto* t = new tf::TTonePreview(this);
      t->setGeometry(px, 240, 36, 36);
      t->SetPattern(tones_.GetItem(i));
      px += 40;
    }
    for (int32_t i = 0; i < nibs_.Count() && i < 3; ++i) {
      auto* n = new tf::TPenNibPreview(this);
      n->setGeometry(px, 240, 36, 36);
      tf::SNibPreview nib;
      tf::NibPreviewFromShape(*nibs_.GetItem(i), nib);
      n->SetNib(nib);
      // The preview is freed only after SetNib, which is its last use here.
      tf::FreeNibPreview(nib);
      px += 40;
    }
    auto* swatch = new tf::TSwatchPreview(this);
    swatch->setGeometry(px, 240, 36, 36);
    swatch->SetColor(0x00D04020u);

    // Gradient bar.
    edit_ = new tf::TGradientEdit(this);
    edit_->setGeometry(10, 290, 400, 24);
    // The bar edits the stops of the third built-in gradient. With two or fewer gradients it gets
    // no slot group.
    if (gradients_.Count() > 2) edit_->SetColorSlotGroup(gradients_.GetItem(2)->Stops());
    // Prints each stop's position, marked "j" when the stop is joined, then repaints the window.
    edit_->OnChange = [this](tf::TGradientEdit* e) {
      std::string line = "gradient " + std::to_string(e->Count()) + " stops, selected " +
                         std::to_string(e->SelectIndex()) + ":";
      for (int32_t i = 0; i < e->Count(); ++i) {
        const tf::TGradientEditPos& s = e->Stops().GetStop(i);
        line.append(" ").append(Num(s.position)).append(s.joined ? "j" : "");
      }
      Tell(line);
      update();
    };
    int32_t bx = 10;
    // Captures bx by reference and advances it 96 pixels per button, placing the four buttons at x
    // = 10, 106, 202 and 298.
    auto addButton = [&](const char* caption, std::function<void()> act) {
      auto* b = new QPushButton(QString::fromUtf8(caption), this);
      b->setGeometry(bx, 320, 90, 26);
      QObject::connect(b, &QPushButton::clicked, act);
      bx += 96;
    };
    // Each button acts on the bar's currently selected stop, apart from Reverse, which flips the
    // whole set.
    addButton("Join right", [this] { edit_->Stops().UnionRight(edit_->SelectIndex()); });
    addButton("Unjoin", [this] { edit_->Stops().Unjoin(edit_->SelectIndex()); });
    addButton("Reverse", [this] { edit_->Stops().Reverse(); });
    addButton("Subdivide 3", [this] { edit_->Stops().Subdivide(edit_->SelectIndex(), 3); });
    resize(600, 360);
  }

 private:
  // Draws the sample picture around the navigator's current centre and rotation.
  void DrawLoupe() {
    tf::CNavigator& n = nav_->Logic();
    loupe_->DrawLoupe(*picture_, static_cast<float>(n.ViewCenterX()), static_cast<float>(n.ViewCenterY()),
                      n.Rotation());
  }

  // Owned here. The previews and the gradient bar point into the three sets below, which therefore
  // share the window's lifetime.
  std::unique_ptr<tf::TMTC> picture_;
  tf::CGradMngr gradients_;
  tf::CToneMngr tones_;
  tf::CPenShapeMngr nibs_;
  // Child widgets owned by Qt through their parent, so these are plain pointers.
  tf::TPreviewControl* nav_ = nullptr;
  tf::TLoupeControl* loupe_ = nullptr;
  tf::TGradientEdit* edit_ = nullptr;
  QMenu menu_;
};

}  // namespace

// Opens the window (it lives until the program ends).
void ShowLookControls() {
  // With WA_DeleteOnClose, Qt deletes the window when it is closed, taking its child controls and
  // members with it.
  auto* window = new LookWindow();
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->move(40, 600);
  window->show();
}
