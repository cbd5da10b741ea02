// Variant conversions: numeric text is read the same by every conversion,
// integers round half to even or overflow, and a number written out reads
// back as the same number.
//
// Input: any text (read as numeric text and as a Boolean); its first eight
// bytes are also taken as a Double, and as a Date serial.
#include <cmath>
#include <cstring>
#include <limits>

#include "automation/error.h"
#include "automation/variant.h"
#include "fuzz_input.h"

namespace {

using namespace corvane::automation;

template <class F>
std::optional<Error> Raised(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e;
  }
  return std::nullopt;
}

void CheckInteger(const Variant& v, double d) {
  double r = std::nearbyint(d);
  auto e = Raised([&] { FUZZ_CHECK(v.ToLong() == static_cast<int32_t>(r)); });
  FUZZ_CHECK(e.has_value() == (r < INT32_MIN || r > INT32_MAX));
  if (e) FUZZ_CHECK(e->number() == err::kOverflow);
  e = Raised([&] { FUZZ_CHECK(v.ToInteger() == static_cast<int16_t>(r)); });
  FUZZ_CHECK(e.has_value() == (r < INT16_MIN || r > INT16_MAX));
}

// A number written with `digits` significant digits reads back within the
// rounding of its last digit. The largest Doubles round up beyond the range
// at 15 digits: their text reads as no number, as on the platform.
void CheckWritten(double d, int digits, const std::string& text) {
  auto back = ParseNumber(text);
  if (!back && std::fabs(d) > 1.79769313486231e308) return;
  FUZZ_CHECK(back.has_value(), text);
  double tolerance = std::fabs(d) * std::pow(10.0, 1 - digits);
  FUZZ_CHECK(std::fabs(*back - d) <= tolerance || (d != 0 && std::fabs(d) < 1e-300), text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const Variant v(text);
  std::optional<double> n = ParseNumber(text);
  FUZZ_CHECK(IsNumeric(v) == n.has_value());
  if (n) {
    FUZZ_CHECK(std::isfinite(*n));
    FUZZ_CHECK(v.ToDouble() == *n);
    FUZZ_CHECK(v.ToBool() == (*n != 0));
    CheckInteger(v, *n);
    auto e = Raised([&] { (void)v.ToSingle(); });
    FUZZ_CHECK(e.has_value() == (std::fabs(*n) > std::numeric_limits<float>::max()));
  } else {
    auto e = Raised([&] { (void)v.ToDouble(); });
    FUZZ_CHECK(e && e->number() == err::kTypeMismatch);
    e = Raised([&] { (void)v.ToBool(); });
    FUZZ_CHECK(e.has_value() == !(EqualsNoCase(text, "True") || EqualsNoCase(text, "False")));
  }

  if (size >= sizeof(double)) {
    double d = 0;
    std::memcpy(&d, data, sizeof d);
    const Variant dv(d);
    if (std::isfinite(d)) {
      CheckWritten(d, 15, dv.ToString());
      FUZZ_CHECK(Variant(dv.ToString()).ToString() == dv.ToString());
      CheckInteger(dv, d);
      if (std::fabs(d) <= std::numeric_limits<float>::max()) {
        float s = static_cast<float>(d);
        CheckWritten(s, 7, Variant(s).ToString());
      }
    }
    // Any date serial converts to text or raises an automation error.
    (void)Raised([&] { (void)Variant(Date{d}).ToString(); });
    (void)Raised([&] { (void)Variant(Date{d}).ToLong(); });
  }
  if (size >= sizeof(int32_t)) {
    int32_t i = 0;
    std::memcpy(&i, data, sizeof i);
    FUZZ_CHECK(Variant(Variant(i).ToString()).ToLong() == i);
  }
  return 0;
}
