/*
 * Keeps the dialog's nine number managers consistent with a colour. FillFromColor writes all nine
 * from a colour. ApplyField runs after one field is edited: it pushes that field's group into the
 * colour and refills the other groups from the result. Hues are radians inside the colour and
 * degrees in the fields.
 */
#include "controls/ColorDialogNumbers.h"

#include <numbers>

#include "raster/ColorConvert.h"

namespace tf {
namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

float Degrees(float radians) { return static_cast<float>(radians * kDegreesPerRadian); }
float Radians(float degrees) { return static_cast<float>(degrees / kDegreesPerRadian); }

}  // namespace

int32_t ColorDialogFieldOfSpace(int32_t space) {
  for (int32_t f = 0; f < kColorDialogFieldCount; ++f) {
    if (kColorDialogFieldSpace[f] == space) return f;
  }
  return -1;
}

CColorDialogNumbers::CColorDialogNumbers() {
  for (int32_t f = 0; f < kColorDialogFieldCount; ++f) {
    SNumMngrProps props;
    // The enum order matters here: once H and U are handled, every field up to cfL is S, V, A or
    // L, and the fields after it are R, G and B.
    if (f == cfH || f == cfU) {
      props.valueMin = -999, props.valueMax = 999;
      props.wrapAround = true, props.wrapMin = 0, props.wrapMax = 360;
    } else if (f <= cfL) {
      props.valueMax = 100;
    } else {
      props.valueMax = 255;
    }
    fields_[f].Load(props);
  }
}

int32_t CColorDialogNumbers::FieldOf(const TNumMngr* manager) const {
  for (int32_t f = 0; f < kColorDialogFieldCount; ++f) {
    if (&fields_[f] == manager) return f;
  }
  return -1;
}

void CColorDialogNumbers::FillFromColor(const SColorValue& colour) {
  // Example: a hue of -0.1 radians is -5.73 degrees, -5.23 after adding 0.5, and truncates to -5;
  // the sign fix then makes it 355. A hue of 2pi radians rounds to 360, which the modulo turns
  // into 0.
  int32_t hue = TruncToInt(static_cast<double>(Degrees(colour.hsv.h)) + 0.5) % 360;
  if (hue < 0) hue += 360;
  // The packed value holds red in bits 16..23, green in 8..15 and blue in 0..7.
  const uint32_t bytes = ColorValueToBGRA(colour, 0);
  fields_[cfR].SetValue(static_cast<float>(bytes >> 16 & 0xFF));
  fields_[cfG].SetValue(static_cast<float>(bytes >> 8 & 0xFF));
  fields_[cfB].SetValue(static_cast<float>(bytes & 0xFF));
  fields_[cfH].SetValue(static_cast<float>(hue));
  // U and H show the same hue, so both take the one rounded value.
  fields_[cfU].SetValue(static_cast<float>(hue));
  fields_[cfS].SetValue(colour.hsv.s * 100.0f);
  fields_[cfV].SetValue(colour.hsv.v * 100.0f);
  fields_[cfA].SetValue(colour.hsl.s * 100.0f);
  fields_[cfL].SetValue(colour.hsl.l * 100.0f);
}

bool CColorDialogNumbers::ApplyField(int32_t field, TColorManager& colour) {
  auto value = [&](int32_t f) { return fields_[f].Value(); };
  auto fillRGB = [&] {
    const SColorRGB rgb = colour.GetRGB();
    fields_[cfR].SetValue(rgb.r * 255.0f);
    fields_[cfG].SetValue(rgb.g * 255.0f);
    fields_[cfB].SetValue(rgb.b * 255.0f);
  };
  if (field == cfH || field == cfS || field == cfV) {
    // The group is read back from its fields as a whole, so an edit of S keeps the displayed H and
    // V.
    colour.SetHSV(Radians(value(cfH)), value(cfS) / 100.0f, value(cfV) / 100.0f);
    fields_[cfU].SetValue(value(cfH));
    fields_[cfA].SetValue(colour.GetHSL().s * 100.0f);
    fields_[cfL].SetValue(colour.GetHSL().l * 100.0f);
    fillRGB();
  } else if (field == cfU || field == cfA || field == cfL) {
    colour.SetHSL(Radians(value(cfU)), value(cfA) / 100.0f, value(cfL) / 100.0f);
    fields_[cfH].SetValue(value(cfU));
    fields_[cfS].SetValue(colour.GetHSV().s * 100.0f);
    fields_[cfV].SetValue(colour.GetHSV().v * 100.0f);
    fillRGB();
  } else if (field == cfR || field == cfG || field == cfB) {
    colour.SetRGB(value(cfR) / 255.0f, value(cfG) / 255.0f, value(cfB) / 255.0f);
    fields_[cfH].SetValue(Degrees(colour.GetHSV().h));  // the field wraps a negative hue
    fields_[cfS].SetValue(colour.GetHSV().s * 100.0f);
    fields_[cfV].SetValue(colour.GetHSV().v * 100.0f);
    // U is read only after H has been set, so it copies the hue as the H field keeps it.
    fields_[cfU].SetValue(value(cfH));
    fields_[cfA].SetValue(colour.GetHSL().s * 100.0f);
    fields_[cfL].SetValue(colour.GetHSL().l * 100.0f);
  } else {
    return false;
  }
  return true;
}

}  // namespace tf
