// Number built-ins: Abs, Sgn, Int, Fix, Round, Sqr, Exp, Log, Atn, Sin, Cos,
// Tan, Hex, Oct, Rnd, Randomize, RGB.
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/platform.h"
#include "script/lib/support.h"

namespace corvane::script::lib {

namespace {

// The argument as a number, keeping its numeric type where the function does:
// text becomes Double, Boolean and Empty become Integer.
Variant Number(Args a) {
  Variant v = ValueOf(a, 0);
  switch (v.type()) {
    case VarType::Empty: return Variant(int16_t{0});
    case VarType::Boolean: return Variant(static_cast<int16_t>(v.AsBool() ? -1 : 0));
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Date:
      return v;
    case VarType::String: return Variant(v.ToDouble());
    default: Raise(err::kTypeMismatch);
  }
}

// Applies f to the value in its own type (integers, Currency and the
// floating types), for Abs, Int, Fix.
template <class F>
Variant Apply(const Variant& v, F f) {
  switch (v.type()) {
    case VarType::Byte: return Variant(static_cast<uint8_t>(f(static_cast<double>(v.ToByte()))));
    case VarType::Integer: {
      double r = f(v.ToInteger());
      if (r > 32767) return Variant(static_cast<int32_t>(r));  // Abs(-32768) widens
      return Variant(static_cast<int16_t>(r));
    }
    case VarType::Long: {
      double r = f(v.ToLong());
      if (r > 2147483647.0) return Variant(r);
      return Variant(static_cast<int32_t>(r));
    }
    case VarType::Single: return Variant(static_cast<float>(f(v.ToSingle())));
    case VarType::Currency:
      return Variant(automation::CurrencyFromDouble(f(automation::CurrencyToDouble(v.ToCurrency()))));
    case VarType::Date: return Variant(Date{f(v.ToDouble())});
    default: return Variant(f(v.ToDouble()));
  }
}

Variant Abs(Args a, LibraryContext&) {
  if (IsNullArg(a, 0)) return Variant::Null();
  if (ValueOf(a, 0).type() == VarType::Boolean) return ValueOf(a, 0);  // Round(True) is True
  Variant v = Number(a);
  if (v.type() == VarType::Currency) {
    int64_t s = v.ToCurrency().scaled;
    if (s == std::numeric_limits<int64_t>::min()) Raise(err::kOverflow);
    return Variant(Currency{s < 0 ? -s : s});
  }
  return Apply(v, [](double d) { return std::fabs(d); });
}

Variant Sgn(Args a, LibraryContext&) {
  if (IsNullArg(a, 0)) Raise(err::kInvalidUseOfNull);
  double d = Number(a).ToDouble();
  return Variant(static_cast<int16_t>(d > 0 ? 1 : d < 0 ? -1 : 0));
}

Variant Int(Args a, LibraryContext&) {
  if (IsNullArg(a, 0)) return Variant::Null();
  return Apply(Number(a), [](double d) { return std::floor(d); });
}

Variant Fix(Args a, LibraryContext&) {
  if (IsNullArg(a, 0)) return Variant::Null();
  return Apply(Number(a), [](double d) { return std::trunc(d); });
}

// Round(expression[, numdecimalplaces]): halves to even.
Variant Round(Args a, LibraryContext&) {
  if (Arg(a, 1) && IsNullArg(a, 1)) Raise(err::kInvalidUseOfNull);
  int32_t places = LongArg(a, 1, 0);
  if (places < 0) Raise(err::kInvalidProcedureCall);
  if (IsNullArg(a, 0)) return Variant::Null();
  if (ValueOf(a, 0).type() == VarType::Boolean) return ValueOf(a, 0);  // Round(True) is True
  Variant v = Number(a);
  if (v.type() == VarType::Currency) {
    if (places >= 4) return v;
    int64_t unit = 1;
    for (int32_t i = places; i < 4; ++i) unit *= 10;
    int64_t s = v.ToCurrency().scaled, q = s / unit, r = s % unit;
    int64_t twice = 2 * (r < 0 ? -r : r);
    if (twice > unit || (twice == unit && q % 2 != 0)) q += s < 0 ? -1 : 1;
    return Variant(Currency{q * unit});
  }
  auto round = [places](double d) {
    if (places > 22) return d;
    double scale = std::pow(10.0, places);
    double scaled = d * scale;
    if (!std::isfinite(scaled)) return d;
    return std::nearbyint(scaled) / scale;
  };
  switch (v.type()) {
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
      return v;
    case VarType::Single: return Variant(static_cast<float>(round(v.ToSingle())));
    default: return Variant(round(v.ToDouble()));
  }
}

double Real(Args a) {
  if (IsNullArg(a, 0)) Raise(err::kInvalidUseOfNull);
  return Number(a).ToDouble();
}

Variant Checked(double r) {
  if (std::isinf(r)) Raise(err::kOverflow);
  if (std::isnan(r)) Raise(err::kInvalidProcedureCall);
  return Variant(r);
}

Variant Sqr(Args a, LibraryContext&) {
  double d = Real(a);
  if (d < 0) Raise(err::kInvalidProcedureCall);
  return Variant(std::sqrt(d));
}

Variant Exp(Args a, LibraryContext&) { return Checked(std::exp(Real(a))); }

Variant Log(Args a, LibraryContext&) {
  double d = Real(a);
  if (d <= 0) Raise(err::kInvalidProcedureCall);
  return Variant(std::log(d));
}

Variant Atn(Args a, LibraryContext&) { return Variant(std::atan(Real(a))); }
Variant Sin(Args a, LibraryContext&) { return Checked(std::sin(Real(a))); }
Variant Cos(Args a, LibraryContext&) { return Checked(std::cos(Real(a))); }
Variant Tan(Args a, LibraryContext&) { return Checked(std::tan(Real(a))); }

// Hex and Oct write Integer-sized values as 16-bit patterns, the rest as
// 32-bit ones (after rounding to a Long).
std::string Digits(Args a, unsigned base) {
  Variant v = ValueOf(a, 0);
  uint32_t bits;
  switch (v.type()) {
    case VarType::Empty: bits = 0; break;
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Boolean:
      bits = static_cast<uint16_t>(v.ToInteger());
      break;
    default: bits = static_cast<uint32_t>(v.ToLong()); break;
  }
  if (bits == 0) return "0";
  std::string out;
  for (; bits; bits /= base) out.insert(out.begin(), "0123456789ABCDEF"[bits % base]);
  return out;
}

Variant Hex(Args a, LibraryContext&) {
  if (IsNullArg(a, 0)) return Variant::Null();
  return Variant(Digits(a, 16));
}

Variant Oct(Args a, LibraryContext&) {
  if (IsNullArg(a, 0)) return Variant::Null();
  return Variant(Digits(a, 8));
}

// The platform's generator: a 24-bit linear congruential sequence.
float Step(LibraryContext& ctx) {
  ctx.rnd_seed = (ctx.rnd_seed * 1140671485u + 12820163u) & 0xFFFFFFu;
  ctx.last_rnd = static_cast<float>(ctx.rnd_seed) / 16777216.0f;
  return ctx.last_rnd;
}

// Rnd([number]): below zero the same value for the same number every time
// (the number is the seed), zero the last value again, otherwise the next one.
Variant Rnd(Args a, LibraryContext& ctx) {
  if (!Arg(a, 0)) return Variant(Step(ctx));
  if (IsNullArg(a, 0)) Raise(err::kInvalidUseOfNull);
  float n = Number(a).ToSingle();
  if (n == 0) return Variant(ctx.last_rnd);
  if (n < 0) {
    uint32_t bits;
    std::memcpy(&bits, &n, sizeof bits);
    ctx.rnd_seed = (bits + (bits >> 24)) & 0xFFFFFFu;
  }
  return Variant(Step(ctx));
}

// Randomize [number]: mixes the number (or the timer) into the seed's upper
// 16 bits, keeping its lowest 8.
Variant Randomize(Args a, LibraryContext& ctx) {
  double n;
  if (Arg(a, 0)) {
    if (IsNullArg(a, 0)) Raise(err::kInvalidUseOfNull);
    n = Number(a).ToDouble();
  } else {
    auto now = platform::Current().Now();
    n = now.hour * 3600.0 + now.minute * 60.0 + now.second + now.millisecond / 1000.0;
  }
  uint64_t bits;
  std::memcpy(&bits, &n, sizeof bits);
  uint32_t high = static_cast<uint32_t>(bits >> 32);
  uint32_t mixed = (high ^ (high >> 16)) & 0xFFFFu;
  ctx.rnd_seed = (mixed << 8) | (ctx.rnd_seed & 0xFFu);
  return {};
}

// RGB(red, green, blue): red + green * 256 + blue * 65536, each part 0 to 255
// (larger parts count as 255).
Variant RGB(Args a, LibraryContext&) {
  int32_t parts[3];
  for (size_t i = 0; i < 3; ++i) {
    if (IsNullArg(a, i)) Raise(err::kInvalidUseOfNull);
    int32_t p = LongArg(a, i, 0);
    if (p < 0) Raise(err::kInvalidProcedureCall);
    parts[i] = p > 255 ? 255 : p;
  }
  return Variant(parts[0] + parts[1] * 256 + parts[2] * 65536);
}

const Builtin kMathBuiltins[] = {
    {"Abs", 1, 1, Abs}, {"Sgn", 1, 1, Sgn}, {"Int", 1, 1, Int}, {"Fix", 1, 1, Fix},
    {"Round", 1, 2, Round}, {"Sqr", 1, 1, Sqr}, {"Exp", 1, 1, Exp}, {"Log", 1, 1, Log},
    {"Atn", 1, 1, Atn}, {"Sin", 1, 1, Sin}, {"Cos", 1, 1, Cos}, {"Tan", 1, 1, Tan},
    {"Hex", 1, 1, Hex}, {"Oct", 1, 1, Oct}, {"Rnd", 0, 1, Rnd}, {"Randomize", 0, 1, Randomize},
    {"RGB", 3, 3, RGB},
};

}  // namespace

std::span<const Builtin> MathBuiltins() { return kMathBuiltins; }

}  // namespace corvane::script::lib
