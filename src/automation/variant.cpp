/*
 * Converts, compares and prints variant values, and implements the arrays they can hold. The As...
 * methods demand the type that is held and throw for others, while the numeric To... methods
 * convert: text goes through ParseNumber, an object is first reduced to a plain value by
 * DefaultValue, and the result is rounded half to even and checked against the target's range. A
 * String may be held as a std::string or as a malloc()ed block; both count as one type, and some
 * accessors replace one form by the other. Dates are day numbers counted from 30 December 1899,
 * which the two functions at the end translate to and from the calendar.
 */
#include "automation/variant.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <utility>

namespace corvane::automation {

namespace {

Error Mismatch() { return Error(err::kTypeMismatch); }

// The text of a String in either form ("" for other types).
template <class Value>
std::string_view Text(const Value& v) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* block = std::get_if<MallocText>(&v)) return block->View();
  return {};
}

// Joins the lambdas handed to std::visit into one callable, with overload resolution choosing by
// the type held. A held type that no lambda accepts is a compile error, so a new alternative has
// to be dealt with in each visit.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// Rounds half to even and checks the range of the target integer type.
template <class I>
I RoundToInteger(double d) {
  // NaN needs its own test: both range comparisons below are false for it, and casting it to an
  // integer is undefined.
  if (std::isnan(d)) throw Error(err::kOverflow);
  double r = std::nearbyint(d);  // the default rounding mode rounds half to even
  // The range is checked after rounding: for a 16-bit target 32767.4 becomes 32767 and fits, while
  // 32767.5 becomes 32768 and overflows.
  if (r < static_cast<double>(std::numeric_limits<I>::min()) ||
      r > static_cast<double>(std::numeric_limits<I>::max()))
    throw Error(err::kOverflow);
  return static_cast<I>(r);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The number CStr writes after "Error": the code itself, except that the
// code of a left-out argument reads as 448 (named argument not found) and
// codes of the script facility (0x800A0000 + n) as n.
int64_t ErrorNumberOf(ErrorCode e) {
  if (e.code == ErrorCode::kParamNotFound) return 448;
  uint32_t u = static_cast<uint32_t>(e.code);
  // 0x800A000D, for example, is written as 13.
  if ((u & 0xFFFF0000u) == 0x800A0000u) return u & 0xFFFFu;
  return e.code;
}

// Plain decimal text ([blanks] [sign] digits [. digits] [blanks]) read
// exactly into a Currency, so that no digit is lost through a double;
// nothing for any other text (which then goes the double's way).
std::optional<Currency> CurrencyFromDecimalText(std::string_view t) {
  size_t b = 0, e = t.size();
  while (b < e && IsBlank(t[b])) ++b;
  while (e > b && IsBlank(t[e - 1])) --e;
  t = t.substr(b, e - b);
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  // Magnitude in units of 1/10,000, with the first left-over digit and
  // whether any digit after it is non-zero, for rounding.
  constexpr uint64_t kMax = uint64_t{1} << 63;  // the most negative amount's magnitude
  uint64_t units = 0;
  auto push = [&](int d) {
    // Tests before multiplying whether units * 10 + d would pass kMax, so the unsigned arithmetic
    // cannot wrap around.
    if (units > (kMax - static_cast<uint64_t>(d)) / 10) throw Error(err::kOverflow);
    units = units * 10 + static_cast<uint64_t>(d);
  };
  int decimals = -1;  // -1: before the point
  int round_digit = -1;
  bool sticky = false;
  size_t digits = 0;
  for (char c : t) {
    if (c == '.') {
      if (decimals >= 0) return std::nullopt;
      decimals = 0;
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    ++digits;
    int d = c - '0';
    // Digits before the point and the first four after it go into units. The fifth decimal is kept
    // for rounding, and of the later ones only whether any is non-zero.
    if (decimals < 4) {
      push(d);
      if (decimals >= 0) ++decimals;
    } else if (round_digit < 0) {
      round_digit = d;
    } else if (d != 0) {
      sticky = true;
    }
  }
  // A text of just a sign or a point has no digits and is no number.
  if (digits == 0) return std::nullopt;
  if (decimals < 0) decimals = 0;
  // Brings the amount to four decimals: "1.5" has collected 15 and becomes 15000, and "3" becomes
  // 30000.
  for (; decimals < 4; ++decimals) push(0);
  // Rounds half to even: "0.00005" stays at 0 units, "0.00015" goes from 1 to 2, and "0.000051"
  // goes up to 1 because a non-zero digit follows the 5.
  if (round_digit > 5 || (round_digit == 5 && (sticky || (units & 1) != 0))) {
    if (units >= kMax) throw Error(err::kOverflow);
    ++units;
  }
  // The negative side reaches one unit further than the positive, as in any two's complement
  // integer.
  if (units > (negative ? kMax : kMax - 1)) throw Error(err::kOverflow);
  // The negation is done unsigned, where it is defined even for 2^63, whose signed counterpart
  // does not exist.
  if (negative) return Currency{static_cast<int64_t>(0 - units)};
  return Currency{static_cast<int64_t>(units)};
}

}  // namespace

Variant Variant::Null() {
  Variant v;
  v.v_ = NullTag{};
  return v;
}

#ifdef CORVANE_OUTLINE_VARIANT_COPIES
Variant::Value::Value() = default;
Variant::Value::Value(bool b) : Storage(b) {}
Variant::Value::Value(uint8_t b) : Storage(b) {}
Variant::Value::Value(int16_t i) : Storage(i) {}
Variant::Value::Value(int32_t i) : Storage(i) {}
Variant::Value::Value(float f) : Storage(f) {}
Variant::Value::Value(double d) : Storage(d) {}
Variant::Value::Value(Currency c) : Storage(c) {}
Variant::Value::Value(ErrorCode e) : Storage(e) {}
Variant::Value::Value(Date d) : Storage(d) {}
Variant::Value::Value(std::string s) : Storage(std::move(s)) {}
Variant::Value::Value(std::in_place_type_t<std::string> t, std::string_view s) : Storage(t, s) {}
Variant::Value::Value(std::in_place_type_t<std::string> t, const char* s) : Storage(t, s) {}
Variant::Value::Value(MallocText s) : Storage(std::move(s)) {}
Variant::Value::Value(Ref<Object> o) : Storage(std::move(o)) {}
Variant::Value::Value(std::shared_ptr<Array> a) : Storage(std::move(a)) {}
Variant::Value::Value(const Value&) = default;
Variant::Value::Value(Value&&) noexcept = default;
Variant::Value& Variant::Value::operator=(const Value&) = default;
Variant::Value& Variant::Value::operator=(Value&&) noexcept = default;
Variant::Value::~Value() = default;
#endif

Variant::Variant(Array a) : v_(std::make_shared<Array>(std::move(a))) {}

// Goes by the held type alone: a Boolean, a Date or a text such as "12" is not a number here,
// whereas IsNumeric accepts the Boolean and the text.
bool Variant::IsNumber() const {
  auto t = type();
  return t == VarType::Integer || t == VarType::Long || t == VarType::Single || t == VarType::Double ||
         t == VarType::Byte || t == VarType::Currency;
}

const std::string& Variant::AsString() const {
  if (auto* s = std::get_if<std::string>(&v_)) return *s;
  if (auto* block = std::get_if<MallocText>(&v_)) {
    // The same text in the other form; what the variant holds is unchanged.
    auto& self = const_cast<Variant&>(*this);
    // The text is copied out first, because emplace destroys the held block before the new string
    // is in place. Although the method is const, views into that block end here.
    std::string text(block->View());
    return self.v_.emplace<std::string>(std::move(text));
  }
  throw Mismatch();
}

std::string_view Variant::StringViewOfOther() { throw Mismatch(); }

std::string Variant::TakeString() {
  // What stays behind is an empty String, not Empty, so the variant keeps its type.
  if (auto* s = std::get_if<std::string>(&v_)) return std::exchange(*s, std::string());
  if (auto* block = std::get_if<MallocText>(&v_)) {
    std::string text(block->View());
    v_ = std::string();
    return text;
  }
  throw Mismatch();
}

MallocText Variant::TakeMallocText() {
  // Either form left empty is "".
  if (auto* block = std::get_if<MallocText>(&v_)) return std::move(*block);
  if (auto* s = std::get_if<std::string>(&v_)) {
    // A block is handed over as it is, but a std::string has to be copied into one. The string is
    // cleared only afterwards, so running out of memory leaves the variant's text intact.
    MallocText out = MallocText::Copy(*s);
    s->clear();
    return out;
  }
  throw Mismatch();
}

const Ref<Object>& Variant::AsObject() const {
  // The reference returned may be null (Nothing); callers that go on to use the object check for
  // that themselves.
  if (auto* o = std::get_if<Ref<Object>>(&v_)) return *o;
  throw Error(err::kObjectRequired);
}

const Array& Variant::AsArray() const {
  if (auto* a = std::get_if<std::shared_ptr<Array>>(&v_)) return **a;
  throw Mismatch();
}

Array& Variant::MutableArray() {
  auto* a = std::get_if<std::shared_ptr<Array>>(&v_);
  if (!a) throw Mismatch();
  // Copies of a variant share one Array until somebody writes. A shared Array is duplicated here
  // first, so the change stays with this variant; reading through AsArray makes no copy.
  if (a->use_count() > 1) *a = std::make_shared<Array>(**a);
  return **a;
}

bool Variant::AsBool() const {
  // No conversion: a number or the text "True" is a mismatch here, where ToBool would accept it.
  if (auto* b = std::get_if<bool>(&v_)) return *b;
  throw Mismatch();
}

ErrorCode Variant::AsErrorCode() const {
  if (auto* e = std::get_if<ErrorCode>(&v_)) return *e;
  throw Mismatch();
}

// Empty reads as "", but Null raises error 94 and an Array error 13. For an object, DefaultValue
// returns something that is no object, so the nested ToString call does not recurse further.
std::string Variant::ToString() const {
  return std::visit(
      Overload{[](std::monostate) -> std::string { return ""; },
               [](NullTag) -> std::string { throw Error(err::kInvalidUseOfNull); },
               [](bool b) -> std::string { return b ? "True" : "False"; },
               [](int16_t i) { return std::to_string(i); },
               [](int32_t i) { return std::to_string(i); },
               [](float f) { return FormatNumber(f, 7); },
               [](double d) { return FormatNumber(d, 15); },
               [](Date d) { return FormatDate(d); },
               [](const std::string& s) { return s; },
               [](const MallocText& s) { return std::string(s.View()); },
               [this](const Ref<Object>&) { return DefaultValue(*this).ToString(); },
               [](const std::shared_ptr<Array>&) -> std::string { throw Mismatch(); },
               [](uint8_t b) { return std::to_string(b); },
               [](Currency c) { return FormatCurrencyValue(c); },
               [](ErrorCode e) { return "Error " + std::to_string(ErrorNumberOf(e)); }},
      v_);
}

bool Variant::ToBool() const {
  return std::visit(
      Overload{[](std::monostate) { return false; },
               [](NullTag) -> bool { throw Error(err::kInvalidUseOfNull); },
               [](bool b) { return b; },
               [](int16_t i) { return i != 0; },
               [](int32_t i) { return i != 0; },
               [](float f) { return f != 0; },
               [](double d) { return d != 0; },
               [](Date d) { return d.serial != 0; },
               [](std::string_view s) {
                 // Both forms of a String arrive here as a string_view. The two words are tried
                 // before the number, so "true" and "2" are true, "0" is false, and "yes" is a
                 // mismatch.
                 if (EqualsNoCase(s, "True")) return true;
                 if (EqualsNoCase(s, "False")) return false;
                 if (auto n = ParseNumber(s)) return *n != 0;
                 throw Mismatch();
               },
               [this](const Ref<Object>&) { return DefaultValue(*this).ToBool(); },
               [](const std::shared_ptr<Array>&) -> bool { throw Mismatch(); },
               [](uint8_t b) { return b != 0; },
               [](Currency c) { return c.scaled != 0; },
               [](ErrorCode) -> bool { throw Mismatch(); }},
      v_);
}

// True counts as -1, and the integer conversions built on this method inherit that. Text that
// ParseNumber refuses, the empty String included, is a mismatch and not zero.
double Variant::ToDouble() const {
  return std::visit(
      Overload{[](std::monostate) { return 0.0; },
               [](NullTag) -> double { throw Error(err::kInvalidUseOfNull); },
               [](bool b) { return b ? -1.0 : 0.0; },
               [](int16_t i) { return static_cast<double>(i); },
               [](int32_t i) { return static_cast<double>(i); },
               [](float f) { return static_cast<double>(f); },
               [](double d) { return d; },
               [](Date d) { return d.serial; },
               [](std::string_view s) {
                 if (auto n = ParseNumber(s)) return *n;
                 throw Mismatch();
               },
               [this](const Ref<Object>&) { return DefaultValue(*this).ToDouble(); },
               [](const std::shared_ptr<Array>&) -> double { throw Mismatch(); },
               [](uint8_t b) { return static_cast<double>(b); },
               [](Currency c) { return CurrencyToDouble(c); },
               [](ErrorCode) -> double { throw Mismatch(); }},
      v_);
}

float Variant::ToSingle() const {
  double d = ToDouble();
  // Only finite values can overflow here; an infinity or NaN passes into the float unchanged.
  if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) throw Error(err::kOverflow);
  return static_cast<float>(d);
}

uint8_t Variant::ToByte() const {
  if (auto* b = std::get_if<uint8_t>(&v_)) return *b;
  // Values outside 0 to 255 after rounding overflow, and so does True, which arrives as -1.
  return RoundToInteger<uint8_t>(ToDouble());
}

int16_t Variant::ToInteger() const {
  if (auto* i = std::get_if<int16_t>(&v_)) return *i;
  if (auto* b = std::get_if<uint8_t>(&v_)) return *b;
  return RoundToInteger<int16_t>(ToDouble());
}

int32_t Variant::LongOfOther() const {
  if (auto* b = std::get_if<uint8_t>(&v_)) return *b;
  // The detour through a double loses nothing for integers, since a double holds every 32-bit
  // integer exactly. Fractions are rounded half to even: 2.5 gives 2 and 3.5 gives 4.
  return RoundToInteger<int32_t>(ToDouble());
}

Currency Variant::ToCurrency() const {
  if (auto* c = std::get_if<Currency>(&v_)) return *c;
  // Whole numbers are scaled in 64-bit integers, where even the largest Long times 10,000 fits
  // easily.
  if (auto* i = std::get_if<int32_t>(&v_)) return Currency{int64_t{*i} * 10000};
  if (auto* i = std::get_if<int16_t>(&v_)) return Currency{int64_t{*i} * 10000};
  if (auto* b = std::get_if<uint8_t>(&v_)) return Currency{int64_t{*b} * 10000};
  if (IsString()) {
    // "922337203685477.5807" keeps its last digit this way, which a double could not hold. Texts
    // such as "1e3" or "1,000" yield nothing here and take the way through ParseNumber below.
    if (auto exact = CurrencyFromDecimalText(Text(v_))) return *exact;
  }
  return CurrencyFromDouble(ToDouble());
}

Ref<Object> Variant::ToObject() const { return AsObject(); }

bool operator==(const Variant& a, const Variant& b) {
  // A String is equal to a String of the same text, whichever form it has.
  if (a.IsString() || b.IsString()) return a.IsString() && b.IsString() && Text(a.v_) == Text(b.v_);
  // Nothing is converted: an Integer 1 and a Long 1 are unequal.
  if (a.v_.index() != b.v_.index()) return false;
  // Arrays are compared themselves, since comparing the shared pointers would call two equal
  // arrays different. Objects are left to the last line and are equal only when both refer to the
  // same object.
  if (auto* x = std::get_if<std::shared_ptr<Array>>(&a.v_))
    return **x == *std::get<std::shared_ptr<Array>>(b.v_);
  return a.v_ == b.v_;
}

// ---- Array ----

Array::Array(std::vector<Bound> bounds) : bounds_(std::move(bounds)) {
  // The product of the counts: 3 by 4 makes 12 elements. Without bounds there are none, and a
  // count of 0 in one dimension also leaves the array empty.
  size_t n = bounds_.empty() ? 0 : 1;
  for (const auto& b : bounds_) {
    if (b.count < 0) throw Error(err::kSubscriptOutOfRange);
    n *= static_cast<size_t>(b.count);
  }
  elements_.resize(n);
}

Array Array::Of(std::vector<Variant> elements) {
  Array a;
  a.bounds_ = {Bound{0, static_cast<int32_t>(elements.size())}};
  a.elements_ = std::move(elements);
  return a;
}

int32_t Array::LBound(size_t dim) const {
  // Dimensions are numbered from 1, as scripts number them.
  if (dim < 1 || dim > bounds_.size()) throw Error(err::kSubscriptOutOfRange);
  return bounds_[dim - 1].lower;
}

int32_t Array::UBound(size_t dim) const {
  if (dim < 1 || dim > bounds_.size()) throw Error(err::kSubscriptOutOfRange);
  // A dimension without elements reports one less than its lower bound: -1 for a lower bound of 0.
  return bounds_[dim - 1].lower + bounds_[dim - 1].count - 1;
}

size_t Array::Offset(std::span<const int32_t> subscripts) const {
  // An array of no dimensions (Dim a()) has no element, not even for no subscripts.
  if (bounds_.empty() || subscripts.size() != bounds_.size()) throw Error(err::kSubscriptOutOfRange);
  // The first subscript varies fastest. With counts 3 and 4 and lower bounds 0, (2, 1) lies at 2 +
  // 1 * 3 = 5.
  size_t offset = 0, stride = 1;
  for (size_t d = 0; d < bounds_.size(); ++d) {
    // Subtracted in 64 bits, because a large subscript and a negative lower bound could overflow
    // 32.
    int64_t i = static_cast<int64_t>(subscripts[d]) - bounds_[d].lower;
    if (i < 0 || i >= bounds_[d].count) throw Error(err::kSubscriptOutOfRange);
    offset += static_cast<size_t>(i) * stride;
    stride *= static_cast<size_t>(bounds_[d].count);
  }
  return offset;
}

Variant& Array::At(std::span<const int32_t> s) { return elements_[Offset(s)]; }
const Variant& Array::At(std::span<const int32_t> s) const { return elements_[Offset(s)]; }
Variant& Array::At(std::initializer_list<int32_t> s) { return At(std::span<const int32_t>(s.begin(), s.size())); }
const Variant& Array::At(std::initializer_list<int32_t> s) const {
  return At(std::span<const int32_t>(s.begin(), s.size()));
}

void Array::ResizeLast(int32_t upper) {
  if (bounds_.empty()) throw Error(err::kSubscriptOutOfRange);
  // An upper bound one below the lower one gives an empty dimension; anything lower is refused.
  int64_t count = static_cast<int64_t>(upper) - bounds_.back().lower + 1;
  if (count < 0) throw Error(err::kSubscriptOutOfRange);
  size_t inner = 1;
  for (size_t d = 0; d + 1 < bounds_.size(); ++d) inner *= static_cast<size_t>(bounds_[d].count);
  // The last dimension varies slowest, so its elements sit at the end.
  bounds_.back().count = static_cast<int32_t>(count);
  // Growing 3 by 4 to 3 by 6 goes from 12 to 18 elements. The first 12 keep their offsets, because
  // the strides of the earlier dimensions do not depend on the last count; shrinking drops
  // elements from the end.
  elements_.resize(inner * static_cast<size_t>(count));
}

// ---- free functions ----

std::optional<double> ParseNumber(std::string_view t) {
  // Blanks around the number are ignored, but blanks inside it make the text no number.
  size_t b = 0, e = t.size();
  while (b < e && IsBlank(t[b])) ++b;
  while (e > b && IsBlank(t[e - 1])) --e;
  t = t.substr(b, e - b);
  if (t.empty()) return std::nullopt;

  if (t.size() > 2 && t[0] == '&' && (t[1] == 'H' || t[1] == 'h' || t[1] == 'O' || t[1] == 'o')) {
    int base = (t[1] == 'H' || t[1] == 'h') ? 16 : 8;
    uint64_t value = 0;
    for (char c : t.substr(2)) {
      int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
                      ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                      : -1;
      if (digit < 0 || digit >= base) return std::nullopt;
      value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
      // Checked after each digit, so value is at most 32 bits wide before the next multiplication
      // and cannot wrap in 64.
      if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    // Hex and octal literals are 16- or 32-bit patterns, read as signed.
    if (value <= 0xFFFF) return static_cast<double>(static_cast<int16_t>(value));
    // &HFFFF has already been returned as -1 from its 16-bit pattern. &H10000 arrives here and
    // gives 65536, and &HFFFFFFFF gives -1.
    return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(value)));
  }

  size_t i = 0;
  if (t[i] == '+' || t[i] == '-') ++i;
  size_t digits = 0;
  bool grouped = false;
  // The whole part may group its digits by three with thousands separators
  // ("1,000", "12,345,678"); "2,5" is no number.
  auto is_digit = [&](size_t k) { return k < t.size() && std::isdigit(static_cast<unsigned char>(t[k])); };
  // In "12,345" the comma follows a digit and precedes exactly three, so it is stepped over
  // together with them and digits becomes 5. In "2,5" the loop stops at the comma, and the check
  // that the whole text was used then refuses it. The first group may be of any length, so
  // "1234,567" passes.
  while (i < t.size()) {
    if (is_digit(i)) {
      ++i, ++digits;
    } else if (t[i] == ',' && digits > 0 && is_digit(i + 1) && is_digit(i + 2) && is_digit(i + 3) && !is_digit(i + 4)) {
      grouped = true;
      i += 4, digits += 3;
    } else {
      break;
    }
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  }
  // Counts digits on both sides of the point, so "5." and ".5" are numbers and "." is not.
  if (digits == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
    size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    size_t exp_digits = 0;
    while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) ++j, ++exp_digits;
    // An exponent letter must be followed by digits: "1e" and "1e+" are refused outright, not read
    // as 1.
    if (exp_digits == 0) return std::nullopt;
    i = j;
  }
  if (i != t.size()) return std::nullopt;
  std::string s;
  s.reserve(t.size());
  // strtod knows neither the separators nor the exponent letter d, so "1,000d2" is handed to it as
  // "1000e2", which is 100000. The checks above leave no other place where a d could stand.
  for (char c : t) {
    if (c == ',' && grouped) continue;
    s.push_back(c == 'd' || c == 'D' ? 'e' : c);
  }
  double d = std::strtod(s.c_str(), nullptr);
  // A number too large for a double, such as "1e999", comes back infinite and counts as no number.
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

bool IsNumeric(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Boolean:
    case VarType::Byte:
    case VarType::Currency:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
      return true;
    case VarType::String:
      return ParseNumber(v.AsString()).has_value();
    case VarType::Object:
      // An object is judged by its default value. One that is Nothing, or whose default member
      // fails, is simply not numeric; the Error does not reach the caller.
      try {
        return IsNumeric(DefaultValue(v));
      } catch (const Error&) {
        return false;
      }
    default:
      return false;
  }
}

Variant DefaultValue(const Variant& v) {
  Variant current = v;
  // A default member may itself return an object, so the chain is followed until a plain value
  // appears. A value that is no object comes back unchanged.
  for (int depth = 0; current.IsObject(); ++depth) {
    const auto& o = current.AsObject();
    if (!o) throw Error(err::kObjectNotSet);
    // Ends a chain that never reaches a plain value, such as an object whose default member
    // returns itself.
    if (depth > 16) throw Error(err::kTypeMismatch);
    Variant next = o->Invoke("", CallKind::PropertyGet, {});
    // current holds the reference that keeps the object alive during its call, so it is replaced
    // only once the result is there.
    current = std::move(next);
  }
  return current;
}

std::string FormatNumber(double d, int significant_digits) {
  // Covers negative zero as well, which %G would print as "-0".
  if (d == 0) return "0";
  char buf[64];
  // %G drops trailing zeros and switches to an exponent once the number needs more digits than
  // allowed. With 15 digits, 0.1 + 0.2 prints as 0.3 and 1e15 as 1E+15.
  std::snprintf(buf, sizeof buf, "%.*G", significant_digits, d);
  std::string s(buf);
  // The platform writes exponents as E+15 / E-05: a sign and two or more digits.
  auto e = s.find('E');
  if (e != std::string::npos) {
    std::string mantissa = s.substr(0, e);
    char sign = s[e + 1];
    std::string exp = s.substr(e + 2);
    while (exp.size() > 2 && exp[0] == '0') exp.erase(0, 1);
    s = mantissa + "E" + sign + exp;
  }
  return s;
}

Currency CurrencyFromDouble(double d) {
  // NaN would slip through the range test below, as both of its comparisons are false.
  if (std::isnan(d)) throw Error(err::kOverflow);
  double r = std::nearbyint(d * 10000.0);
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (r >= 9223372036854775808.0 || r < -9223372036854775808.0) throw Error(err::kOverflow);
  return Currency{static_cast<int64_t>(r)};
}

std::string FormatCurrencyValue(Currency c) {
  bool negative = c.scaled < 0;
  // Magnitude without overflow for the most negative amount.
  uint64_t m = negative ? 0 - static_cast<uint64_t>(c.scaled) : static_cast<uint64_t>(c.scaled);
  std::string out = (negative ? "-" : "") + std::to_string(m / 10000);
  // An amount of -12500 units has whole part 1 and fraction 2500, which loses its zeros and gives
  // "-1.25". The padding to four digits matters for 10050: its fraction 50 must read "0050" to
  // give "1.005".
  uint64_t frac = m % 10000;
  if (frac != 0) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04u", static_cast<unsigned>(frac));
    std::string f(buf);
    while (f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return out;
}

std::string FormatDate(Date d) {
  double serial = d.serial;
  // Dates run from 1 January 100 (-657434) to the last second of 31 December
  // 9999 (2958465); any other serial, infinity and NaN included, is none.
  if (!(serial > -657435.0 && serial < 2958466.0)) throw Error(err::kOverflow);
  double day = std::floor(serial);
  // Negative serials count days backwards, with the time still positive.
  double frac = std::fabs(serial - std::trunc(serial));
  // For negative serials the day is cut towards zero: -1.25 is day -1 with a fraction of 0.25,
  // that is 12/29/1899 6:00:00 AM. floor would have given day -2.
  if (serial < 0) day = std::ceil(serial);
  int64_t secs = static_cast<int64_t>(std::llround(frac * 86400.0));
  // A fraction just below 1 can round up to 86400 seconds, which is 24:00:00. It is held at
  // 23:59:59 so that the time does not spill into the next day.
  if (secs >= 86400) secs = 86399;
  std::string out;
  // Day 0 stands for a time without a date, so 0.5 prints as "12:00:00 PM" alone.
  if (day != 0) {
    const CivilDate c = CivilDateOf(static_cast<int64_t>(day));
    out = std::to_string(c.month) + "/" + std::to_string(c.day) + "/" + std::to_string(c.year);
  }
  // Midnight is left out after a date, but serial 0 has nothing else to show and prints "12:00:00
  // AM".
  if (secs != 0 || day == 0) {
    int64_t h = secs / 3600, mi = secs / 60 % 60, s = secs % 60;
    char buf[32];
    // On the 12-hour clock both hour 0 and hour 12 are written as 12.
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld %s", static_cast<long long>(h % 12 == 0 ? 12 : h % 12),
                  static_cast<long long>(mi), static_cast<long long>(s), h < 12 ? "AM" : "PM");
    if (!out.empty()) out += " ";
    out += buf;
  }
  return out;
}

std::string TypeName(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::Boolean: return "Boolean";
    case VarType::Integer: return "Integer";
    case VarType::Long: return "Long";
    case VarType::Single: return "Single";
    case VarType::Double: return "Double";
    case VarType::Date: return "Date";
    case VarType::String: return "String";
    // An object names its own class; a null reference has no object to ask.
    case VarType::Object: return v.AsObject() ? v.AsObject()->TypeName() : "Nothing";
    case VarType::Array: return "Variant()";
    case VarType::Byte: return "Byte";
    case VarType::Currency: return "Currency";
    case VarType::Error: return "Error";
  }
  return "Unknown";
}

std::ostream& operator<<(std::ostream& os, const Variant& v) {
  os << TypeName(v);
  switch (v.type()) {
    // These print their type name only. ToString would throw for Null and call the default member
    // of an object, which printing must not do.
    case VarType::Empty:
    case VarType::Null:
    case VarType::Object:
      return os;
    case VarType::Error:
      return os << "(" << v.AsErrorCode().code << ")";
    case VarType::Array:
      return os << "[" << v.AsArray().Elements().size() << "]";
    case VarType::String:
      return os << "(\"" << v.AsString() << "\")";
    case VarType::Date:
      // A serial outside the date range has no text; its number tells it.
      try {
        return os << "(" << v.ToString() << ")";
      } catch (const Error&) {
        return os << "(serial " << v.ToDouble() << ")";
      }
    default:
      return os << "(" << v.ToString() << ")";
  }
}

void PrintTo(const Variant& v, std::ostream* os) { *os << v; }

namespace {

// Division in C++ cuts towards zero, so -1 / 12 is 0; the correction makes it -1. Dates before the
// epoch and months below 1 depend on that.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1 March of year 0 to day 0 (30 December 1899).
constexpr int64_t kDayZero = 693899;

}  // namespace

CivilDate CivilDateOf(int64_t day_number) {
  // Counting from 1 March puts the leap day at the end of the year, so it does not shift the
  // months before it. Day 0 becomes 693899.
  const int64_t z = day_number + kDayZero;
  // The calendar repeats every 400 years, which are 146097 days. Flooring keeps the remainder doe
  // within 0 to 146096 for negative z too; day 0 gives era 4 and doe 109511.
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365, so that the last day of a leap year is not
  // counted into the next year. For day 0 this is 109438 / 365 = 299.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, and any five in a row from there have 153 days. Day 0 has doy
  // 304, which gives mp 9, December, and d = 304 - 275 + 1 = 30.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the year that began the March before, so they need one year
  // more. Day 0 is in December and stays at 299 + 1600 = 1899.
  const int64_t y = yoe + era * 400 + (m <= 2);
  return {static_cast<int32_t>(y), static_cast<int32_t>(m), static_cast<int32_t>(d)};
}

int64_t DayNumberOf(int64_t year, int64_t month, int64_t day) {
  int64_t m0 = month - 1;
  // The month may lie outside 1 to 12 and carries into the year: month 14 of 2023 becomes February
  // 2024, and month 0 of 2024 becomes December 2023.
  year += FloorDiv(m0, 12);
  m0 -= FloorDiv(m0, 12) * 12;
  const int64_t m = m0 + 1;
  const int64_t y = year - (m <= 2);
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  // Days from 1 March to the first of the month: 0 for March, 31 for April, 275 for December.
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The day is simply added, so day 0 is the last of the previous month and day 32 runs on into
  // the next. For 30 December 1899 the sum is 584388 + 109482 - 693899 + 29 = 0, the reverse of
  // CivilDateOf.
  return era * 146097 + doe - kDayZero + day - 1;
}

}  // namespace corvane::automation
