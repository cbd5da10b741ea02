/*
 * Carries out the script's operators on Variants. Most operators first replace an object by its
 * default value and let Null decide the result, then sort the operands into a few kinds, compute
 * in a wider type and pick the narrowest result type the rules allow. Arithmetic goes through
 * `Operand`, whole-number and bitwise work through `Whole`, and comparison through `Cmp`.
 * `ArithmeticOf` gives the function for an operator, while comparisons go to `Compare`, which also
 * needs to know which operands are hard. Failures leave as `automation::Error`.
 */
#include "script/operators.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "automation/dispatch.h"
#include "script/syntax_error.h"

namespace corvane::script {

namespace {

using automation::Date;
using automation::Error;
using automation::VarType;
namespace aerr = automation::err;

// The numeric kinds arithmetic works in, least precise first (Currency
// beats Double, as the platform has it).
enum class Num { Byte, Int16, Int32, Single, Double, Currency, Date };

[[noreturn]] void Mismatch() { throw Error(aerr::kTypeMismatch); }

// A value with objects replaced by their default value.
const Variant& Plain(const Variant& v, Variant& tmp) {
  // The result refers either to `v` or to `tmp`, so the caller's `tmp` has to live as long as the
  // reference is used. A plain value is not copied.
  if (!v.IsObject()) return v;
  tmp = automation::DefaultValue(v);
  return tmp;
}

struct Operand {
  Num kind;
  int64_t i = 0;  // Byte, Int16, Int32; Currency scaled by 10,000
  double d = 0;   // Single, Double, Date
};

// Null throws here like an array does, so callers must deal with Null first. Empty counts as
// Integer 0 and True as -1. Text becomes a Double whatever it holds, so "3" + 4 gives the Double
// 7, and text that is no number is a type mismatch.
Operand ToOperand(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty: return {Num::Int16, 0, 0};
    case VarType::Boolean: return {Num::Int16, v.AsBool() ? -1 : 0, 0};
    case VarType::Integer: return {Num::Int16, v.ToInteger(), 0};
    case VarType::Long: return {Num::Int32, v.ToLong(), 0};
    case VarType::Single: return {Num::Single, 0, v.ToDouble()};
    case VarType::Double: return {Num::Double, 0, v.ToDouble()};
    case VarType::Date: return {Num::Date, 0, v.ToDouble()};
    case VarType::String: {
      auto n = automation::ParseNumber(v.AsString());
      if (!n) Mismatch();
      return {Num::Double, 0, *n};
    }
    case VarType::Byte: return {Num::Byte, v.ToByte(), 0};
    case VarType::Currency: return {Num::Currency, v.ToCurrency().scaled, 0};
    case VarType::Array:
    case VarType::Null:
    case VarType::Object:
    case VarType::Error:
      Mismatch();
  }
  Mismatch();
}

// Relies on the order of `Num`: the kinds up to Int32 keep their value in `i`. Currency uses `i`
// as well but scaled, so it is tested first: 15000 reads as 1.5.
double AsDouble(const Operand& o) {
  if (o.kind == Num::Currency) return static_cast<double>(o.i) / 10000.0;
  return o.kind <= Num::Int32 ? static_cast<double>(o.i) : o.d;
}

// The Currency of an operand, scaled by 10,000.
long double Scaled(const Operand& o) {
  if (o.kind == Num::Currency) return static_cast<long double>(o.i);
  return static_cast<long double>(AsDouble(o)) * 10000.0L;
}

Variant FromScaled(long double scaled) {
  long double r = std::nearbyint(scaled);
  // Written as a negated range test so that a NaN, which fails every comparison, also ends in
  // Overflow instead of reaching the cast.
  if (!(r >= -9223372036854775807.0L && r <= 9223372036854775807.0L)) throw Error(aerr::kOverflow);
  return Variant(automation::Currency{static_cast<int64_t>(r)});
}

// Starts at the type `kind` asks for and widens until the result fits. Byte 200 + 100 gives
// Integer 300, Integer 30000 + 30000 gives Long 60000, and a result beyond Long becomes a Double
// rather than an error.
Variant FromInt(int64_t r, Num kind) {
  if (kind == Num::Byte && r >= 0 && r <= 255) return Variant(static_cast<uint8_t>(r));
  if (kind <= Num::Int16 && r >= INT16_MIN && r <= INT16_MAX) return Variant(static_cast<int16_t>(r));
  if (r >= INT32_MIN && r <= INT32_MAX) return Variant(static_cast<int32_t>(r));
  return Variant(static_cast<double>(r));
}

Variant CheckedDouble(double d) {
  if (!std::isfinite(d)) throw Error(aerr::kOverflow);
  return Variant(d);
}

Variant CheckedSingle(double d) {
  if (!std::isfinite(d)) throw Error(aerr::kOverflow);
  // A finite result too large for a Single is kept as a Double; only an infinite or NaN one is an
  // Overflow.
  if (std::fabs(d) > std::numeric_limits<float>::max()) return Variant(d);
  return Variant(static_cast<float>(d));
}

Variant CheckedDate(double d) {
  // Dates run from year 100 to 9999.
  if (!std::isfinite(d) || d < -657434.0 || d >= 2958466.0) throw Error(aerr::kOverflow);
  return Variant(Date{d});
}

Num Wider(Num a, Num b) {
  // A Single has 24 bits of precision and cannot hold every Long (16777217 is the first it
  // misses), so this pair works in Double. Other pairs take the kind that comes later in `Num`.
  if ((a == Num::Int32 && b == Num::Single) || (a == Num::Single && b == Num::Int32)) return Num::Double;
  return a > b ? a : b;
}

enum class Arith { Add, Sub, Mul };

Variant Arithmetic(Arith op, const Variant& a0, const Variant& b0) {
  Variant ta, tb;
  const Variant& a = Plain(a0, ta);
  const Variant& b = Plain(b0, tb);
  // Has to come before `ToOperand`, which throws on Null.
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  Operand x = ToOperand(a), y = ToOperand(b);
  bool date = x.kind == Num::Date || y.kind == Num::Date;
  // Dates are settled before `Wider`, because their result type depends on the operator: a date
  // plus or minus a number is a range-checked Date, while a product is a plain Double.
  if (date) {
    double r;
    double p = AsDouble(x), q = AsDouble(y);
    switch (op) {
      case Arith::Add: return CheckedDate(p + q);
      case Arith::Sub:
        r = p - q;
        // Date minus date is a number of days.
        if (x.kind == Num::Date && y.kind == Num::Date) return CheckedDouble(r);
        return CheckedDate(r);
      case Arith::Mul: return CheckedDouble(p * q);
    }
  }
  Num kind = Wider(x.kind, y.kind);
  if (kind == Num::Currency) {
    long double p = Scaled(x), q = Scaled(y);
    // Both factors carry the 10,000 scale, so a product carries it twice and one is divided out:
    // 1.5 * 2 is 15000 * 20000 / 10000 = 30000, which is 3.
    return FromScaled(op == Arith::Add ? p + q : op == Arith::Sub ? p - q : p * q / 10000.0L);
  }
  if (kind <= Num::Int32) {
    // Two Longs cannot overflow 64 bits, as the largest product is 2^62, so the exact result
    // reaches `FromInt`, which then chooses the type.
    int64_t r = op == Arith::Add ? x.i + y.i : op == Arith::Sub ? x.i - y.i : x.i * y.i;
    return FromInt(r, kind);
  }
  double p = AsDouble(x), q = AsDouble(y);
  double r = op == Arith::Add ? p + q : op == Arith::Sub ? p - q : p * q;
  if (kind == Num::Single) return CheckedSingle(r);
  return CheckedDouble(r);
}

// An operand of \, Mod and the bitwise operators: rounded to a whole number.
struct Whole {
  int64_t v;
  bool narrow;  // Integer (or narrower) rather than Long
};

// Null is not handled here; callers return or branch on it before calling. Only Empty, Boolean,
// Integer and Byte are narrow, so text and fractional values make the result a Long even when they
// are small.
Whole ToWhole(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty: return {0, true};
    case VarType::Boolean: return {v.AsBool() ? -1 : 0, true};
    case VarType::Integer: return {v.ToInteger(), true};
    case VarType::Byte: return {v.ToByte(), true};
    case VarType::Array:
    case VarType::Error: Mismatch();
    default: break;
  }
  return {v.ToLong(), false};  // rounds half to even, Overflow beyond Long
}

}  // namespace

Variant Add(const Variant& a0, const Variant& b0) {
  Variant ta, tb;
  const Variant& a = Plain(a0, ta);
  const Variant& b = Plain(b0, tb);
  // Only two texts are joined: "3" + "4" is "34", while "3" + 4 goes on to arithmetic and gives 7.
  if (a.IsString() && b.IsString()) {
    std::string s;
    s.reserve(a.AsString().size() + b.AsString().size());
    s += a.AsString();
    s += b.AsString();
    return Variant(std::move(s));
  }
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  // Without this case the next line would return Empty instead of Integer 0.
  if (a.IsEmpty() && b.IsEmpty()) return Variant(int16_t{0});
  // The other operand comes back unchanged with its own type, so Empty + "abc" is "abc" and not a
  // type mismatch. Arrays are let through to `Arithmetic`, which rejects them.
  if (a.IsEmpty() && !b.IsArray()) return b;
  if (b.IsEmpty() && !a.IsArray()) return a;
  return Arithmetic(Arith::Add, a, b);
}

Variant Subtract(const Variant& a, const Variant& b) { return Arithmetic(Arith::Sub, a, b); }
Variant Multiply(const Variant& a, const Variant& b) { return Arithmetic(Arith::Mul, a, b); }

Variant Divide(const Variant& a0, const Variant& b0) {
  Variant ta, tb;
  const Variant& a = Plain(a0, ta);
  const Variant& b = Plain(b0, tb);
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  Operand x = ToOperand(a), y = ToOperand(b);
  double p = AsDouble(x), q = AsDouble(y);
  // Tested before any division, Currency included: 0 / 0 is an Overflow, any other value over zero
  // a division by zero.
  if (q == 0) throw Error(p == 0 ? aerr::kOverflow : aerr::kDivisionByZero);
  // The two scales cancel in the quotient, so one is multiplied back in: 1 / 4 is 10000 / 40000 *
  // 10000 = 2500, which is 0.25.
  if (x.kind == Num::Currency || y.kind == Num::Currency) return FromScaled(Scaled(x) / Scaled(y) * 10000.0L);
  // The quotient is a Single only when one side is a Single and the other a Single, Integer or
  // Byte. Two Integers give a Double, so 4 / 2 is the Double 2.
  bool single = (x.kind == Num::Single || y.kind == Num::Single) && x.kind != Num::Double &&
                y.kind != Num::Double && x.kind != Num::Int32 && y.kind != Num::Int32 &&
                x.kind != Num::Date && y.kind != Num::Date;
  if (single) return CheckedSingle(p / q);
  return CheckedDouble(p / q);
}

Variant IntDivide(const Variant& a0, const Variant& b0) {
  Variant ta, tb;
  const Variant& a = Plain(a0, ta);
  const Variant& b = Plain(b0, tb);
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  Whole x = ToWhole(a), y = ToWhole(b);
  if (y.v == 0) throw Error(aerr::kDivisionByZero);
  return FromInt(x.v / y.v, x.narrow && y.narrow ? Num::Int16 : Num::Int32);
}

Variant Modulo(const Variant& a0, const Variant& b0) {
  Variant ta, tb;
  const Variant& a = Plain(a0, ta);
  const Variant& b = Plain(b0, tb);
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  Whole x = ToWhole(a), y = ToWhole(b);
  if (y.v == 0) throw Error(aerr::kDivisionByZero);
  // The remainder takes the sign of the left operand, so -7 Mod 3 is -1. Operands are rounded
  // first: 7 Mod 2.5 is 7 Mod 2 = 1.
  return FromInt(x.v % y.v, x.narrow && y.narrow ? Num::Int16 : Num::Int32);
}

Variant Power(const Variant& a0, const Variant& b0) {
  Variant ta, tb;
  const Variant& a = Plain(a0, ta);
  const Variant& b = Plain(b0, tb);
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  double p = AsDouble(ToOperand(a)), q = AsDouble(ToOperand(b));
  // `pow` would give infinity here, which `CheckedDouble` would report as an Overflow instead of a
  // division by zero.
  if (p == 0 && q < 0) throw Error(aerr::kDivisionByZero);
  double r = std::pow(p, q);
  // A negative base with a fractional exponent, such as (-8) ^ 0.5, has no real result. This must
  // precede `CheckedDouble`, which would turn the NaN into an Overflow.
  if (std::isnan(r)) throw Error(aerr::kInvalidProcedureCall);
  return CheckedDouble(r);
}

// The result can need a wider type than the operand: a Byte becomes an Integer, as it has no
// negative values, and -(-32768) becomes the Long 32768. True is -1, so its negation is 1. Text
// falls to the default case and gives a Double.
Variant Negate(const Variant& a0) {
  Variant ta;
  const Variant& a = Plain(a0, ta);
  switch (a.type()) {
    case VarType::Null: return a;
    case VarType::Empty: return Variant(int16_t{0});
    case VarType::Boolean: return Variant(static_cast<int16_t>(a.AsBool() ? 1 : 0));
    case VarType::Byte: return Variant(static_cast<int16_t>(-a.ToByte()));
    case VarType::Currency: return FromScaled(-static_cast<long double>(a.ToCurrency().scaled));
    case VarType::Integer: return FromInt(-static_cast<int64_t>(a.ToInteger()), Num::Int16);
    case VarType::Long: return FromInt(-static_cast<int64_t>(a.ToLong()), Num::Int32);
    case VarType::Single: return Variant(-a.ToSingle());
    case VarType::Date: return CheckedDate(-a.ToDouble());
    default: return CheckedDouble(-AsDouble(ToOperand(a)));
  }
}

// A Boolean is flipped and numbers have their bits inverted, so Not 5 is -6, which still counts as
// true. A Byte stays a Byte: Not 1 is 254. Other kinds are rounded to a Long first, so Not 2.5 is
// Not 2 = -3.
Variant Not(const Variant& a0) {
  Variant ta;
  const Variant& a = Plain(a0, ta);
  switch (a.type()) {
    case VarType::Null: return a;
    case VarType::Boolean: return Variant(!a.AsBool());
    case VarType::Empty: return Variant(int16_t{-1});
    case VarType::Integer: return Variant(static_cast<int16_t>(~a.ToInteger()));
    case VarType::Byte: return Variant(static_cast<uint8_t>(~a.ToByte()));
    default: {
      Whole w = ToWhole(a);
      if (w.narrow) return Variant(static_cast<int16_t>(~w.v));
      return Variant(static_cast<int32_t>(~static_cast<int32_t>(w.v)));
    }
  }
}

namespace {

enum class Logic { And, Or, Xor, Eqv, Imp };

// Booleans go through the same formulas, with True as -1 (all bits set) and False as 0. For 5 and
// 3, Eqv gives -7 and Imp gives -5.
int64_t Bits(Logic op, int64_t x, int64_t y) {
  switch (op) {
    case Logic::And: return x & y;
    case Logic::Or: return x | y;
    case Logic::Xor: return x ^ y;
    case Logic::Eqv: return ~(x ^ y);
    case Logic::Imp: return ~x | y;
  }
  return 0;
}

Variant Logical(Logic op, const Variant& a0, const Variant& b0) {
  Variant ta, tb;
  const Variant& a = Plain(a0, ta);
  const Variant& b = Plain(b0, tb);
  bool an = a.IsNull(), bn = b.IsNull();
  if (an || bn) {
    // Null stands for "unknown": the result is known only when the other side decides it.
    if (an && bn) return Variant::Null();
    const Variant& other = an ? b : a;
    Whole w = ToWhole(other);
    // A decided result takes its type from the known side: Boolean for a Boolean, Integer for a
    // narrow value, otherwise Long.
    Variant zero = other.type() == VarType::Boolean ? Variant(false) : FromInt(0, w.narrow ? Num::Int16 : Num::Int32);
    Variant all = other.type() == VarType::Boolean ? Variant(true) : FromInt(-1, w.narrow ? Num::Int16 : Num::Int32);
    switch (op) {
      // Zero clears every bit whatever the unknown side holds, so False And Null is False while
      // True And Null is Null. Or is decided the same way by all bits set.
      case Logic::And: return w.v == 0 ? zero : Variant::Null();
      case Logic::Or: return w.v == -1 ? all : Variant::Null();
      case Logic::Imp:
        // Imp is `~x | y`, so the side matters: a right side of -1 decides it, and so does a left
        // side of 0, whose inverse sets all bits.
        if (an) return w.v == -1 ? all : Variant::Null();   // Null Imp x
        return w.v == 0 ? all : Variant::Null();            // x Imp Null
      // For Xor and Eqv every result bit depends on the unknown side, so no known value can decide
      // them.
      default: return Variant::Null();
    }
  }
  // Only two Booleans give a Boolean. A Boolean with a number is bitwise, so True And 5 is 5.
  if (a.type() == VarType::Boolean && b.type() == VarType::Boolean)
    return Variant(Bits(op, a.AsBool() ? -1 : 0, b.AsBool() ? -1 : 0) != 0);
  Whole x = ToWhole(a), y = ToWhole(b);
  int64_t r = Bits(op, x.v, y.v);
  // Eqv and Imp set the bits above the low eight, so the mask is needed to stay in Byte: 5 Eqv 3
  // is -7, stored as 249.
  if (a.type() == VarType::Byte && b.type() == VarType::Byte) return Variant(static_cast<uint8_t>(r & 0xFF));
  // No range check is needed: both operands are sign-extended from 16 bits, and bitwise operators
  // keep the upper bits uniform. The same holds for 32 bits below.
  if (x.narrow && y.narrow) return Variant(static_cast<int16_t>(r));
  return Variant(static_cast<int32_t>(r));
}

}  // namespace

Variant And(const Variant& a, const Variant& b) { return Logical(Logic::And, a, b); }
Variant Or(const Variant& a, const Variant& b) { return Logical(Logic::Or, a, b); }
Variant Xor(const Variant& a, const Variant& b) { return Logical(Logic::Xor, a, b); }
Variant Eqv(const Variant& a, const Variant& b) { return Logical(Logic::Eqv, a, b); }
Variant Imp(const Variant& a, const Variant& b) { return Logical(Logic::Imp, a, b); }

// Null and Empty add no text. An object is followed through its default value, again if that is an
// object too, until a plain value turns up.
std::string ConcatText(const Variant& v) {
  switch (v.type()) {
    case VarType::String: return v.AsString();
    case VarType::Null:
    case VarType::Empty: return std::string();
    case VarType::Object: {
      Variant d = automation::DefaultValue(v);
      return ConcatText(d);
    }
    default: return v.ToString();
  }
}

Variant Concat(const Variant& a, const Variant& b) {
  // Null comes out only when both sides are Null; with one Null the result is text, so "a" & Null
  // is "a".
  if (a.IsNull() && b.IsNull()) return a;
  if (a.IsString()) {
    std::string s;
    if (b.IsString()) {
      s.reserve(a.AsString().size() + b.AsString().size());
      s = a.AsString();
      s += b.AsString();
    } else {
      s = a.AsString();
      s += ConcatText(b);
    }
    return Variant(std::move(s));
  }
  // The left side is converted in its own statement, so an object's default value on the left is
  // read before the one on the right.
  std::string s = ConcatText(a);
  s += ConcatText(b);
  return Variant(std::move(s));
}

// Extends the caller's string in place instead of building a new one as `Concat` does. Null or
// Empty leaves it unchanged.
void AppendTo(std::string& a, const Variant& b) {
  if (b.IsString()) a += b.AsString();
  else a += ConcatText(b);
}

namespace {

// How a value takes part in a comparison.
enum class Cmp { Empty, Number, Text };

// Dates, Booleans and Currency all count as numbers. Null would fall in with them, so `Compare`
// returns before calling this.
Cmp ClassOf(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty: return Cmp::Empty;
    case VarType::String: return Cmp::Text;
    case VarType::Array:
    case VarType::Error: Mismatch();
    default: return Cmp::Number;
  }
}

int CompareText(const std::string& a, const std::string& b) {
  // `compare` promises only the sign of its result, so it is brought to -1, 0 or 1. Letter case
  // counts: "Z" sorts before "a".
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int CompareNumbers(const Variant& a, const Variant& b) {
  double x = a.IsEmpty() ? 0.0 : a.ToDouble(), y = b.IsEmpty() ? 0.0 : b.ToDouble();
  // A Single against a Double compares at the Single's precision, so
  // CSng(0.1) = 0.1 holds.
  if ((a.type() == VarType::Single) != (b.type() == VarType::Single) &&
      (a.type() == VarType::Double || b.type() == VarType::Double)) {
    float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // A Double such as 1E300 has no finite Single value, and the comparison then stays in Double.
    if (std::isfinite(fx) && std::isfinite(fy)) {
      x = fx;
      y = fy;
    }
  }
  return x < y ? -1 : x > y ? 1 : 0;
}

// Text against a number whose type wins: the text becomes that number (a
// Boolean for a Boolean). Text that does not convert sorts after the number.
int TextAsNumber(const std::string& text, const Variant& number, bool text_left) {
  // Worked out as if the text stood on the left; the return flips the sign when it stood on the
  // right.
  int c;
  std::optional<double> t;
  if (number.type() == VarType::Boolean) {
    // For a Boolean, the words true and false match in any letter case, and numeric text counts as
    // True unless it is zero, so "5" equals True.
    if (automation::EqualsNoCase(text, "true")) t = -1.0;
    else if (automation::EqualsNoCase(text, "false")) t = 0.0;
    else if (auto n = automation::ParseNumber(text)) t = *n != 0 ? -1.0 : 0.0;
  } else {
    t = automation::ParseNumber(text);
  }
  if (!t) {
    c = 1;
  } else {
    double n = number.ToDouble();
    c = *t < n ? -1 : *t > n ? 1 : 0;
  }
  return text_left ? c : -c;
}

}  // namespace

// Being hard (literals are by default, and parentheses and unary operators pass it on) matters
// only for text against a number. Null on either side gives Null, not False. The branches reduce
// the pair to `c`, negative, zero or positive, which the operator then reads.
Variant Compare(ast::BinOp op, const Variant& a0, const Variant& b0, bool a_hard, bool b_hard) {
  Variant ta, tb;
  const Variant& a = Plain(a0, ta);
  const Variant& b = Plain(b0, tb);
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  Cmp ca = ClassOf(a), cb = ClassOf(b);
  int c;
  if (ca == Cmp::Empty && cb == Cmp::Empty) {
    c = 0;
  } else if (ca == Cmp::Text && cb == Cmp::Text) {
    c = CompareText(a.AsString(), b.AsString());
  } else if (ca == Cmp::Empty) {
    // Empty adapts to the other side: it equals "" against text and 0 against a number.
    c = cb == Cmp::Text ? CompareText("", b.AsString()) : CompareNumbers(Variant(int16_t{0}), b);
  } else if (cb == Cmp::Empty) {
    c = ca == Cmp::Text ? CompareText(a.AsString(), "") : CompareNumbers(a, Variant(int16_t{0}));
  } else if (ca == Cmp::Number && cb == Cmp::Number) {
    c = CompareNumbers(a, b);
  } else {
    // Text against a number.
    bool text_left = ca == Cmp::Text;
    const Variant& text = text_left ? a : b;
    const Variant& number = text_left ? b : a;
    bool text_hard = text_left ? a_hard : b_hard;
    bool number_hard = text_left ? b_hard : a_hard;
    // The number is asked first, so it wins when both sides are hard. A variable holding "10"
    // equals the literal 10 as a number; a variable holding 10 equals the literal "10" as text.
    // With two variables holding the same pair neither side is hard, so they are unequal.
    if (number_hard) {
      c = TextAsNumber(text.AsString(), number, text_left);
    } else if (text_hard) {
      c = CompareText(a.IsString() ? a.AsString() : a.ToString(), b.IsString() ? b.AsString() : b.ToString());
    } else {
      c = text_left ? 1 : -1;  // any number sorts before any text
    }
  }
  switch (op) {
    case ast::BinOp::Eq: return Variant(c == 0);
    case ast::BinOp::Ne: return Variant(c != 0);
    case ast::BinOp::Lt: return Variant(c < 0);
    case ast::BinOp::Gt: return Variant(c > 0);
    case ast::BinOp::Le: return Variant(c <= 0);
    case ast::BinOp::Ge: return Variant(c >= 0);
    default: Mismatch();
  }
}

// Compares identity, not default values, so both operands must be objects already. Two empty
// object references are the same.
bool SameObject(const Variant& a, const Variant& b) {
  if (!a.IsObject() || !b.IsObject()) throw Error(aerr::kObjectRequired);
  return a.AsObject().get() == b.AsObject().get();
}

// A condition that comes out Null counts as false, so a comparison with Null does not hold. An
// object is judged by its default value.
bool Truth(const Variant& v) {
  switch (v.type()) {
    case VarType::Boolean: return v.AsBool();
    case VarType::Null: return false;
    case VarType::Integer: return v.ToInteger() != 0;
    case VarType::Long: return v.ToLong() != 0;
    case VarType::Object: return Truth(automation::DefaultValue(v));
    default: return v.ToBool();
  }
}

// Returns nullptr for operators outside this list, such as the comparisons, so the caller has to
// test the result before calling through it.
BinaryFn ArithmeticOf(ast::BinOp op) {
  switch (op) {
    case ast::BinOp::Imp: return Imp;
    case ast::BinOp::Eqv: return Eqv;
    case ast::BinOp::Xor: return Xor;
    case ast::BinOp::Or: return Or;
    case ast::BinOp::And: return And;
    case ast::BinOp::Concat: return Concat;
    case ast::BinOp::Add: return Add;
    case ast::BinOp::Sub: return Subtract;
    case ast::BinOp::Mod: return Modulo;
    case ast::BinOp::IntDiv: return IntDivide;
    case ast::BinOp::Mul: return Multiply;
    case ast::BinOp::Div: return Divide;
    case ast::BinOp::Pow: return Power;
    default: return nullptr;
  }
}

}  // namespace corvane::script
