/*
 * Converts typed text to a float and a float back to text, and keeps TNumMngr's value, its bounds
 * and its attached controls in step. Text passes through FilterNumberText and then
 * ParseNumberText, which rewrites the process-wide separator as '.' for std::from_chars. FormatNum
 * splits a printf pattern with ParseFormat, formats its one conversion with Conversion and then
 * puts the separator back. Every value change runs through ChangeValue, which wraps or clamps the
 * value, refreshes the attached controls other than the sender and then calls Change. Outside a
 * Loading scope, the bound writers keep the minimum, maximum, wrap bounds and value in order;
 * inside one they only store.
 */
#include "controls/NumMngr.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/ResourceText.h"
#include "platform/Warning.h"

namespace tf {

namespace {

// FilterNumberText, ParseNumberText and FormatNum read this at each call, so a change affects only
// texts handled afterwards.
char g_separator = '.';

// The smallest magnitude that rounds to infinity as a float (FLT_MAX and half a step above it;
// the tie goes to infinity, FLT_MAX's last bit being odd).
constexpr double kFloatOverflow = 0x1.ffffffp+127;

// Each writer uses this to refuse NaN and both infinities.
bool Finite(float v) { return std::isfinite(v); }

}  // namespace

char DecimalSeparator() { return g_separator; }
void SetDecimalSeparator(char separator) { g_separator = separator; }

bool IsNumberChar(char ch, bool minusAllowed, bool separatorAllowed) {
  if (ch >= '0' && ch <= '9') return true;
  if (ch == '-') return minusAllowed;
  return separatorAllowed && ch == g_separator;
}

// Example with '.' and signed: "a-1.2.3" keeps "-1.23". The minus is the first kept character, and
// the second '.' is dropped because the first separator switched separator off.
std::string FilterNumberText(std::string_view text, bool isSigned) {
  std::string kept;
  bool minus = isSigned;
  bool separator = true;
  for (const char ch : text) {
    if (IsNumberChar(ch, minus, separator)) {
      kept.push_back(ch);
      minus = false;
    }
    if (ch == g_separator) separator = false;
  }
  return kept;
}

TNumParse ParseNumberText(std::string_view text, bool isSigned, float& value) {
  std::string kept = FilterNumberText(text, isSigned);
  const std::string separatorAlone(1, g_separator);
  // Texts with nothing to convert answer None and leave value untouched.
  if (kept.empty() || kept == "-" || kept == separatorAlone) return TNumParse::None;
  for (char& ch : kept) {
    // std::from_chars accepts only '.', so the configured separator is rewritten; the '.' search
    // further down depends on this.
    if (ch == g_separator) ch = '.';
  }
  double number = 0;
  const char* first = kept.data();
  const char* last = kept.data() + kept.size();
  // Fixed format accepts no exponent; a magnitude outside double's range reports
  // result_out_of_range instead of giving a value.
  const auto [end, error] = std::from_chars(first, last, number, std::chars_format::fixed);
  // Example: "-." survives filtering but does not convert; characters left unconsumed also count
  // as Invalid.
  if (error == std::errc::invalid_argument || end != last) return TNumParse::Invalid;
  const bool negative = kept[0] == '-';
  if (error == std::errc::result_out_of_range) {
    // Too large, or so small that it is zero: only an integer part with a digit other than 0
    // makes it large.
    const std::size_t digits = kept.find_first_of("123456789");
    const std::size_t point = kept.find('.');
    // Example: "1" followed by 400 zeros has a nonzero digit before any point, so it overflows;
    // "0." followed by 400 zeros and a "1" has its first nonzero digit after the point, so it
    // becomes a signed zero.
    if (digits != std::string::npos && (point == std::string::npos || digits < point)) {
      value = negative ? -INFINITY : INFINITY;
      return TNumParse::Overflow;
    }
    value = negative ? -0.0f : 0.0f;
    return TNumParse::Number;
  }
  // A double that fits but would round to infinity as a float is reported as Overflow instead of
  // being cast; 3.5e38, for example, lands here.
  if (std::fabs(number) >= kFloatOverflow) {
    value = negative ? -INFINITY : INFINITY;
    return TNumParse::Overflow;
  }
  value = static_cast<float>(number);
  return TNumParse::Number;
}

TNumParse StrToNum(std::string_view text, bool isSigned, float& value) {
  const TNumParse result = ParseNumberText(text, isSigned, value);
  if (result != TNumParse::Invalid) return result;
  // The message shows the filtered text, not the text as typed.
  const std::string kept = FilterNumberText(text, isSigned);
  ShowMessage(TxFormat(TextId::NumConvertError, kept.c_str()));
  // Callers never see Invalid: it turns into None after the message, so SetValueText leaves the
  // value unchanged.
  return TNumParse::None;
}

namespace {

struct SFormatSpec {
  std::size_t start = 0;  // the '%'
  std::size_t end = 0;    // one past the conversion
  std::string flags;
  int width = -1;
  int precision = -1;
  char conversion = 0;
};

// Exactly one floating conversion (and any number of "%%").
bool ParseFormat(const char* format, SFormatSpec& spec) {
  const std::string_view f(format);
  bool found = false;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') continue;
    // A "%%" escape is skipped here and stays in the literal pieces, where Literal collapses it.
    if (i + 1 < f.size() && f[i + 1] == '%') {
      ++i;
      continue;
    }
    // A second conversion rejects the pattern, and FormatNum then falls back to "%g".
    if (found) return false;
    found = true;
    spec.start = i++;
    while (i < f.size() && std::strchr("-+ #0", f[i]) != nullptr) spec.flags.push_back(f[i++]);
    // The digit loops stop once width reaches 1000 or precision reaches 100, and the next digit
    // then fails the conversion check. So "%12345f" is rejected: width stops at 1234, and '5' is
    // no conversion.
    if (i < f.size() && f[i] >= '0' && f[i] <= '9') {
      spec.width = 0;
      while (i < f.size() && f[i] >= '0' && f[i] <= '9' && spec.width < 1000) spec.width = spec.width * 10 + (f[i++] - '0');
    }
    if (i < f.size() && f[i] == '.') {
      ++i;
      spec.precision = 0;
      while (i < f.size() && f[i] >= '0' && f[i] <= '9' && spec.precision < 100) spec.precision = spec.precision * 10 + (f[i++] - '0');
    }
    // Length modifiers, '*' and non-floating conversions are rejected here as well.
    if (i >= f.size() || std::strchr("fFeEgG", f[i]) == nullptr) return false;
    spec.conversion = f[i];
    spec.end = i + 1;
  }
  return found;
}

std::string Printf(const char* format, double value) {
  char buffer[512];
  // Output longer than 511 characters is cut to fit, and a negative snprintf result gives an empty
  // string.
  const int n = std::snprintf(buffer, sizeof buffer, format, value);
  if (n < 0) return std::string();
  return std::string(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1)));
}

// The conversion alone, with its flags, width and precision.
std::string Conversion(const SFormatSpec& spec, double value) {
  // The conversion is rebuilt from its parsed parts so it can be formatted without the literals
  // around it.
  std::string one = "%" + spec.flags;
  if (spec.width >= 0) one += std::to_string(spec.width);
  if (spec.precision >= 0) {
    one += '.';
    one += std::to_string(spec.precision);
  }
  one.push_back(spec.conversion);
  const bool general = spec.conversion == 'g' || spec.conversion == 'G';
  // Only finite %g values are rewritten; NaN and infinity keep snprintf's text.
  if (!general || !std::isfinite(value)) return Printf(one.c_str(), value);
  // %g would use an exponent below 1e-4 and from 10^precision up: write the same significant
  // digits in fixed notation instead.
  const int p = spec.precision < 0 ? 6 : std::max(spec.precision, 1);
  // %e with p-1 decimals gives the same p significant digits and the same exponent that %g would
  // use, so the rounding matches.
  std::string exponent = "%.";
  exponent += std::to_string(p - 1);
  exponent += 'e';
  const std::string e = Printf(exponent.c_str(), value);
  const std::size_t at = e.find_first_of("eE");
  if (at == std::string::npos) return Printf(one.c_str(), value);
  const int x = std::atoi(e.c_str() + at + 1);
  // For -4 <= x < p, %g already prints fixed notation, so its own output is kept.
  if (x >= -4 && x < p) return Printf(one.c_str(), value);
  // Collects the significant digits without sign or point. Example: 12345678 with p 6 gives
  // "1.23457e+07", so digits is "123457" and x is 7.
  std::string digits;
  for (std::size_t i = 0; i < at; ++i) {
    if (e[i] >= '0' && e[i] <= '9') digits.push_back(e[i]);
  }
  const bool keepZeros = spec.flags.find('#') != std::string::npos;
  std::string body;
  if (x >= p) {
    // For large values, zeros are appended so the number has x+1 integer digits: 12345678 becomes
    // "123457" plus 7-6+1 zeros, "12345700".
    body = digits + std::string(static_cast<std::size_t>(x - p + 1), '0');
  } else {
    if (!keepZeros) {
      while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    }
    // Example: 0.00001234 gives "1.23400e-05" and digits trimmed to "1234". Then -x-1 = 4 zeros
    // follow "0.", giving "0.00001234"; with '#' the trailing zeros stay, giving "0.0000123400".
    body = "0.";
    body.append(static_cast<std::size_t>(-x - 1), '0');
    body += digits;
  }
  std::string sign;
  // The digits were taken without a sign, so the sign is added here; '+' takes precedence over '
  // '.
  if (std::signbit(value)) {
    sign = "-";
  } else if (spec.flags.find('+') != std::string::npos) {
    sign = "+";
  } else if (spec.flags.find(' ') != std::string::npos) {
    sign = " ";
  }
  std::string text = sign + body;
  // Padding uses spaces only: on the right under '-', otherwise on the left.
  if (spec.width > 0 && static_cast<int>(text.size()) < spec.width) {
    const std::string pad(static_cast<std::size_t>(spec.width) - text.size(), ' ');
    text = spec.flags.find('-') != std::string::npos ? text + pad : pad + text;
  }
  return text;
}

// The literal text of a pattern piece ("%%" as "%").
std::string Literal(std::string_view piece) {
  std::string text;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    text.push_back(piece[i]);
    // The pieces never pass through printf, so each "%%" is reduced to one '%' here; a lone '%' is
    // copied as it is.
    if (piece[i] == '%' && i + 1 < piece.size() && piece[i + 1] == '%') ++i;
  }
  return text;
}

}  // namespace

std::string FormatNum(const char* format, float value) {
  SFormatSpec spec;
  // A null or rejected pattern becomes "%g", with the conversion spanning characters 0 to 2, so
  // both literal pieces are empty.
  if (format == nullptr || !ParseFormat(format, spec)) {
    spec = SFormatSpec();
    spec.conversion = 'g';
    format = "%g";
    spec.end = 2;
  }
  std::string number = Conversion(spec, value);
  // Only the formatted number gets the separator; any '.' in the literal text around it is left as
  // it is.
  if (g_separator != '.') std::replace(number.begin(), number.end(), '.', g_separator);
  const std::string_view f(format);
  return Literal(f.substr(0, spec.start)) + number + Literal(f.substr(spec.end));
}

// ---- The manager --------------------------------------------------------------------------

TNumMngr::TNumMngr() = default;

TNumMngr::~TNumMngr() {
  // Each control drops its association, which detaches it.
  const std::vector<TNumControl*> controls = controls_;
  for (TNumControl* control : controls) {
    if (control != nullptr) control->NumRelease();
  }
  controls_.clear();
}

void TNumMngr::Load(const SNumMngrProps& props) {
  // While loading, the writers below store without clamping or adjusting one another. A value of
  // 300 set before ValueMax is written is therefore not cut to the default maximum of 255.
  Loading loading(*this);
  SetValue(props.value);
  SetValueDefault(props.valueDefault);
  SetValueMin(props.valueMin);
  SetValueMax(props.valueMax);
  Amount = props.amount;
  UseCenter = props.useCenter;
  SetValueCenter(props.valueCenter);
  AmountLow = props.amountLow;
  AmountHigh = props.amountHigh;
  if (props.wrapAround) SetWrapAround(true);
  SetWrapMin(props.wrapMin);
  SetWrapMax(props.wrapMax);
}

float TNumMngr::ChangeValue(TNumControl* sender, float x) {
  // Equal or non-finite input returns at once, with no refresh and no OnChange.
  if (value_ == x || !Finite(x)) return value_;
  if (loading_) {
    // While loading, the value is stored as given, neither wrapped nor clamped, but controls and
    // OnChange are still notified.
    value_ = x;
  } else if (wrapAround_) {
    const float d = static_cast<float>(static_cast<long double>(wrapMax_) - wrapMin_);
    // A wrap range of no width puts the value at WrapMin.
    if (d == 0.0f) {
      value_ = wrapMin_;
    } else {
      const long double lx = x;
      const long double ld = d;
      // The remainder keeps x's sign and ignores WrapMin, so one period is added or removed to
      // bring it into range. With 0..360, 370 gives 10 and -30 gives 330; with -180..180, 190
      // gives -170.
      value_ = static_cast<float>(lx - std::trunc(lx / ld) * ld);
      if (value_ < wrapMin_) {
        value_ = static_cast<float>(static_cast<long double>(value_) + ld);
      } else if (value_ > wrapMax_) {
        value_ = static_cast<float>(static_cast<long double>(value_) - ld);
      }
    }
  } else {
    // Without wrapping, the value is clamped to ValueMin..ValueMax.
    value_ = std::min(valueMax_, std::max(valueMin_, x));
  }
  // Controls refresh before OnChange fires.
  NotifyControls(sender);
  Change();
  return value_;
}

void TNumMngr::ApplyOverflow(TNumControl* sender, bool negative) {
  // Start from the other end, so that the change is notified even when the value is there already.
  value_ = negative ? valueMax_ : valueMin_;
  ChangeValue(sender, negative ? valueMin_ : valueMax_);
}

float TNumMngr::SetValueText(TNumControl*, std::string_view text) {
  float number = 0;
  // IsSigned follows ValueMin: with ValueMin 0 a minus is filtered out, so "-5" reads as 5.
  switch (StrToNum(text, IsSigned(), number)) {
    case TNumParse::Number: ChangeValue(nullptr, number); break;
    // An Overflow value is plus or minus infinity, so number < 0 gives its sign.
    case TNumParse::Overflow: ApplyOverflow(nullptr, number < 0); break;
    default: break;
  }
  return value_;
}

void TNumMngr::StepUp(TNumControl*, bool big) {
  long double step = Amount;
  // With a centre, StepUp uses AmountLow below the centre and AmountHigh at or above it. StepDown
  // uses AmountHigh above the centre and AmountLow at or below it. A big step is ten times the
  // small one.
  if (UseCenter) step = value_ < valueCenter_ ? AmountLow : AmountHigh;
  if (big) step *= 10;
  ChangeValue(nullptr, static_cast<float>(value_ + step));
}

void TNumMngr::StepDown(TNumControl*, bool big) {
  long double step = Amount;
  if (UseCenter) step = value_ > valueCenter_ ? AmountHigh : AmountLow;
  if (big) step *= 10;
  ChangeValue(nullptr, static_cast<float>(value_ - step));
}

bool TNumMngr::SetRange(TNumControl*, float value, float min, float max) {
  // An invalid range changes nothing; otherwise the value is clamped into the new range.
  if (min > max || !Finite(min) || !Finite(max)) return false;
  valueMin_ = min;
  valueMax_ = max;
  const float v = std::min(max, std::max(min, value));
  // When the clamped value equals the current one, only OnChange fires, so listeners still learn
  // of the new range; otherwise SetValue both refreshes and fires.
  if (value_ != v) {
    SetValue(v);
  } else {
    Change();
  }
  return true;
}

int32_t TNumMngr::Attach(TNumControl* control) {
  if (control == nullptr) return -1;
  // Detaching first keeps each control in the list only once, and the returned index is the last
  // position.
  Detach(control);
  controls_.push_back(control);
  return static_cast<int32_t>(controls_.size()) - 1;
}

int32_t TNumMngr::Detach(TNumControl* control) {
  if (control == nullptr) return -1;
  const auto it = std::find(controls_.begin(), controls_.end(), control);
  if (it == controls_.end()) return -1;
  const auto index = static_cast<int32_t>(it - controls_.begin());
  controls_.erase(it);
  return index;
}

float TNumMngr::PositionOf(float value) const {
  // The position is measured over the wrap range when wrapping and over the value range otherwise;
  // a value outside the range gives a position outside 0..1.
  const long double lo = wrapAround_ ? wrapMin_ : valueMin_;
  const long double hi = wrapAround_ ? wrapMax_ : valueMax_;
  const long double v = value;
  if (!UseCenter) {
    if (hi - lo == 0) return 0.0f;
    return static_cast<float>((v - lo) / (hi - lo));
  }
  // Example with min 0, centre 10, max 100: value 5 gives 0.25, and value 55 gives
  // (55-10)*0.5/90+0.5 = 0.75.
  const long double c = valueCenter_;
  if (v < c) {
    if (c - lo == 0) return 0.5f;
    return static_cast<float>((v - lo) * 0.5L / (c - lo));
  }
  if (v > c) {
    if (hi - c == 0) return 0.5f;
    return static_cast<float>((v - c) * 0.5L / (hi - c) + 0.5L);
  }
  return 0.5f;
}

float TNumMngr::ValueAt(float p) const {
  // A NaN result makes SetPosition do nothing.
  if (!Finite(p)) return std::numeric_limits<float>::quiet_NaN();
  const long double lo = wrapAround_ ? wrapMin_ : valueMin_;
  const long double hi = wrapAround_ ? wrapMax_ : valueMax_;
  const long double lp = p;
  long double v;
  if (!UseCenter) {
    v = lo + lp * (hi - lo);
  } else {
    const long double c = valueCenter_;
    if (lp < 0.5L) {
      // Inverse of PositionOf: with 0, 10 and 100, position 0.75 gives 10 + 90*0.25*2 = 55.
      v = lo + lp * (c - lo) * 2;
    } else if (lp > 0.5L) {
      v = c + (hi - c) * (lp - 0.5L) * 2;
    } else {
      v = c;
    }
  }
  // Positions far outside 0..1 could leave the single range.
  if (!(std::fabs(v) < kFloatOverflow)) return std::numeric_limits<float>::quiet_NaN();
  return static_cast<float>(v);
}

void TNumMngr::SetPosition(float p) {
  // The value goes through ChangeValue, so it is wrapped or clamped like any other change.
  const float v = ValueAt(p);
  if (Finite(v)) SetValue(v);
}

void TNumMngr::NotifyControls(TNumControl* sender) {
  // A refresh may attach or detach controls: walk a copy, skipping those gone meanwhile.
  const std::vector<TNumControl*> controls = controls_;
  for (TNumControl* control : controls) {
    if (control == nullptr || control == sender) continue;
    // Controls detached by an earlier refresh are skipped; controls attached during the walk are
    // not in the copy and are not refreshed.
    if (std::find(controls_.begin(), controls_.end(), control) == controls_.end()) continue;
    control->NumRefresh();
  }
}

void TNumMngr::Change() {
  if (OnChange) OnChange(this);
}

void TNumMngr::SetValueDefault(float v) {
  if (v == valueDefault_ || !Finite(v)) return;
  // Outside loading, the default is clamped into ValueMin..ValueMax; controls refresh, but
  // OnChange does not fire.
  valueDefault_ = loading_ ? v : std::min(valueMax_, std::max(valueMin_, v));
  NotifyControls(nullptr);
}

void TNumMngr::SetValueCenter(float v) {
  if (v == valueCenter_ || !Finite(v)) return;
  // The centre is clamped like the default but notifies nothing.
  valueCenter_ = loading_ ? v : std::min(valueMax_, std::max(valueMin_, v));
}

void TNumMngr::SetValueMin(float v) {
  if (v == valueMin_ || !Finite(v)) return;
  valueMin_ = v;
  if (!loading_) {
    // Raising the minimum pushes WrapMin, ValueMax and the value up to it. With range 0..255 and
    // value 10, a new minimum of 20 moves the value to 20 through SetValue.
    if (wrapMin_ < v) wrapMin_ = v;
    if (valueMax_ < v) valueMax_ = v;
    if (value_ < v) SetValue(v);
  }
  NotifyControls(nullptr);
}

void TNumMngr::SetValueMax(float v) {
  if (v == valueMax_ || !Finite(v)) return;
  valueMax_ = v;
  if (!loading_) {
    // Lowering the maximum pulls WrapMax, ValueMin and the value down to it.
    if (wrapMax_ > v) wrapMax_ = v;
    if (valueMin_ > v) valueMin_ = v;
    if (value_ > v) SetValue(v);
  }
  NotifyControls(nullptr);
}

void TNumMngr::SetWrapAround(bool wrap) {
  if (wrap == wrapAround_) return;
  wrapAround_ = wrap;
  // Turning wrap on or off only refreshes the controls; the current value is not re-wrapped until
  // the next change.
  NotifyControls(nullptr);
}

void TNumMngr::SetWrapMin(float v) {
  if (v == wrapMin_ || !Finite(v)) return;
  wrapMin_ = v;
  if (!loading_) {
    // A lower WrapMin lowers ValueMin with it, and WrapMax is raised so it stays at or above
    // WrapMin.
    if (valueMin_ > v) valueMin_ = v;
    if (wrapMax_ < v) wrapMax_ = v;
  }
  NotifyControls(nullptr);
}

void TNumMngr::SetWrapMax(float v) {
  if (v == wrapMax_ || !Finite(v)) return;
  wrapMax_ = v;
  if (!loading_) {
    // WrapMin is lowered to stay at or below WrapMax, and ValueMax is raised to cover the wrap
    // range.
    if (wrapMin_ > v) wrapMin_ = v;
    if (valueMax_ < v) valueMax_ = v;
  }
  NotifyControls(nullptr);
}

}  // namespace tf
