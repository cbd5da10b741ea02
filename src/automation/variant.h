// The automation variant and its conversions, with the platform's rules.
//
// Types and their numbers are those a script's VarType reports. Text is UTF-8.
// Conversions (`ToString`, `ToBool`, `ToByte`, `ToInteger`, `ToLong`,
// `ToCurrency`, `ToDouble`) follow
// the platform: numbers print in plain decimal (up to 15 significant digits
// for Double, 7 for Single, exponent form beyond), text converts to a number
// when it is numeric text, to a boolean when it is numeric text or the word
// True or False in any case; Byte, Integer, Long and Currency round halves to
// even and raise Overflow (6) out of range; Empty counts as 0, "" and False;
// Null converts to nothing (94); an Error value converts to nothing but text
// (13); an object converts through its default member.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "automation/malloc_text.h"
#include "automation/object.h"

namespace corvane::automation {

enum class VarType : uint16_t {
  Empty = 0,
  Null = 1,
  Integer = 2,
  Long = 3,
  Single = 4,
  Double = 5,
  Currency = 6,
  Date = 7,
  String = 8,
  Object = 9,
  Error = 10,
  Boolean = 11,
  Byte = 17,
  Array = 8204,  // array of variants
};

// A date as the platform keeps it: days since 30 December 1899, the fraction
// being the time of day.
struct Date {
  double serial = 0;
  friend bool operator==(Date, Date) = default;
};

// A fixed-point amount: the value times 10,000 in 64 bits, so four decimal
// places are exact. The range is about ±922,337,203,685,477.5807.
struct Currency {
  int64_t scaled = 0;
  friend bool operator==(Currency, Currency) = default;
};

// An error code held as a value (the platform's vbError subtype). A left-out
// optional argument arrives as the code kParamNotFound.
struct ErrorCode {
  static constexpr int32_t kParamNotFound = static_cast<int32_t>(0x80020004u);
  int32_t code = 0;
  friend bool operator==(ErrorCode, ErrorCode) = default;
};

// The civil (proleptic Gregorian) date of a day number, day 0 being 30
// December 1899 as in `Date`, and the day number of a civil date, whose month
// and day may lie outside their ranges and carry over (month 13 is January of
// the next year, day 0 the last day of the month before).
struct CivilDate {
  int32_t year, month, day;
};
CivilDate CivilDateOf(int64_t day_number);
int64_t DayNumberOf(int64_t year, int64_t month, int64_t day);

class Array;

class Variant {
 public:
  Variant() = default;  // Empty
  static Variant Null();

  Variant(bool b) : v_(b) {}
  Variant(uint8_t b) : v_(b) {}
  Variant(int16_t i) : v_(i) {}
  Variant(int32_t i) : v_(i) {}
  Variant(float f) : v_(f) {}
  Variant(double d) : v_(d) {}
  Variant(Currency c) : v_(c) {}
  Variant(ErrorCode e) : v_(e) {}
  Variant(Date d) : v_(d) {}
  Variant(std::string s) : v_(std::move(s)) {}
  Variant(std::string_view s) : v_(std::in_place_type<std::string>, s) {}
  Variant(const char* s) : v_(std::in_place_type<std::string>, s) {}
  // A String whose text stays in its malloc()ed block, to be handed on across
  // the C boundary without a copy (see TakeMallocText).
  explicit Variant(MallocText s) : v_(std::move(s)) {}
  Variant(Ref<Object> o) : v_(std::move(o)) {}
  template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T> && !std::is_same_v<T, Object>>>
  Variant(Ref<T> o) : v_(Ref<Object>(std::move(o))) {}
  Variant(Array a);
  // Other integer widths must say which automation type they mean.
  Variant(int64_t) = delete;
  Variant(uint64_t) = delete;
  Variant(uint32_t) = delete;
  Variant(long long) = delete;
  Variant(unsigned long long) = delete;

  VarType type() const {
    static constexpr VarType kTypes[] = {VarType::Empty,    VarType::Null,    VarType::Boolean, VarType::Integer,
                                         VarType::Long,     VarType::Single,  VarType::Double,  VarType::Date,
                                         VarType::String,   VarType::Object,  VarType::Array,   VarType::Byte,
                                         VarType::Currency, VarType::Error,   VarType::String};
    return kTypes[v_.index()];
  }
  bool IsEmpty() const { return type() == VarType::Empty; }
  bool IsNull() const { return type() == VarType::Null; }
  bool IsObject() const { return type() == VarType::Object; }
  bool IsArray() const { return type() == VarType::Array; }
  bool IsString() const { return type() == VarType::String; }
  bool IsError() const { return type() == VarType::Error; }
  // Byte, Integer, Long, Currency, Single or Double.
  bool IsNumber() const;

  // The stored value, without conversion (type mismatch when of another type).
  // A String held in a malloc()ed block becomes a std::string here first
  // (one copy; the variant then holds the std::string).
  const std::string& AsString() const;
  // The text of a String in whichever form it is held, without a copy
  // (type mismatch for other types); valid while the variant is unchanged.
  std::string_view StringView() const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    if (auto* block = std::get_if<MallocText>(&v_)) return block->View();
    return StringViewOfOther();
  }
  // Moves the text out of a String (type mismatch for other types), leaving "".
  std::string TakeString();
  // The text of a String as a malloc()ed block, leaving "": the block itself
  // when the variant holds one, otherwise a copy. Type mismatch for other types.
  MallocText TakeMallocText();
  const Ref<Object>& AsObject() const;  // Nothing is a null Ref
  const Array& AsArray() const;
  Array& MutableArray();  // copies the elements first when they are shared
  bool AsBool() const;
  ErrorCode AsErrorCode() const;

  // Conversions, as the platform's CStr, CBool, CByte, CInt, CLng, CCur,
  // CSng, CDbl.
  std::string ToString() const;
  bool ToBool() const;
  uint8_t ToByte() const;
  int16_t ToInteger() const;
  int32_t ToLong() const {
    if (auto* i = std::get_if<int32_t>(&v_)) return *i;
    if (auto* i = std::get_if<int16_t>(&v_)) return *i;
    return LongOfOther();
  }
  Currency ToCurrency() const;
  float ToSingle() const;
  double ToDouble() const;
  // An object reference; error 424 when the value is no object.
  Ref<Object> ToObject() const;

  // Exact equality: same type and same value (objects by identity).
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  int32_t LongOfOther() const;
  [[noreturn]] static std::string_view StringViewOfOther();
  struct NullTag {
    friend bool operator==(NullTag, NullTag) { return true; }
  };
  // A String is a std::string, or a MallocText on its way across the C boundary.
  using Storage = std::variant<std::monostate, NullTag, bool, int16_t, int32_t, float, double, Date, std::string,
                               Ref<Object>, std::shared_ptr<Array>, uint8_t, Currency, ErrorCode, MallocText>;
#ifdef CORVANE_OUTLINE_VARIANT_COPIES
  // Unoptimized builds (automation/CMakeLists.txt) make, copy, move and drop
  // the storage through these, compiled once in variant.cpp: inline, every
  // source that makes a Variant would instantiate and instrument
  // std::variant's constructor templates and visit tables.
  struct Value : Storage {
    Value();
    Value(bool b);
    Value(uint8_t b);
    Value(int16_t i);
    Value(int32_t i);
    Value(float f);
    Value(double d);
    Value(Currency c);
    Value(ErrorCode e);
    Value(Date d);
    Value(std::string s);
    Value(std::in_place_type_t<std::string>, std::string_view s);
    Value(std::in_place_type_t<std::string>, const char* s);
    Value(MallocText s);
    Value(Ref<Object> o);
    Value(std::shared_ptr<Array> a);
    Value(const Value&);
    Value(Value&&) noexcept;
    Value& operator=(const Value&);
    Value& operator=(Value&&) noexcept;
    using Storage::operator=;
    ~Value();
  };
#else
  using Value = Storage;
#endif
  Value v_;
};

// An array of variants with one or more dimensions, each with its own lower
// bound. Elements are stored with the first index varying fastest.
class Array {
 public:
  struct Bound {
    int32_t lower = 0;
    int32_t count = 0;
    friend bool operator==(Bound, Bound) = default;
  };

  Array() = default;  // no dimensions, no elements
  explicit Array(std::vector<Bound> bounds);
  // A one-dimensional array of the given elements, lower bound 0.
  static Array Of(std::vector<Variant> elements);

  size_t Dimensions() const { return bounds_.size(); }
  const std::vector<Bound>& Bounds() const { return bounds_; }
  // Bounds of dimension `dim` (1-based); error 9 for a dimension it lacks.
  int32_t LBound(size_t dim = 1) const;
  int32_t UBound(size_t dim = 1) const;

  // Element by subscripts, one per dimension; error 9 out of range.
  Variant& At(std::initializer_list<int32_t> subscripts);
  const Variant& At(std::initializer_list<int32_t> subscripts) const;
  Variant& At(std::span<const int32_t> subscripts);
  const Variant& At(std::span<const int32_t> subscripts) const;

  // Changes the upper bound of the last dimension (as ReDim Preserve does),
  // keeping the elements that stay inside.
  void ResizeLast(int32_t upper);

  std::vector<Variant>& Elements() { return elements_; }
  const std::vector<Variant>& Elements() const { return elements_; }

  friend bool operator==(const Array&, const Array&) = default;

 private:
  size_t Offset(std::span<const int32_t> subscripts) const;
  std::vector<Bound> bounds_;
  std::vector<Variant> elements_;
};

// Numeric text: optional blanks, sign, digits (the whole part's digits may be
// grouped by three with the thousands separator ",") with one decimal point and an exponent, or &H / &O
// integers. Returns the value, or nothing.
std::optional<double> ParseNumber(std::string_view text);

// The platform's IsNumeric: numbers, Boolean, Empty, and numeric text.
bool IsNumeric(const Variant& v);

// The value behind an object's default member (repeatedly), or v itself.
Variant DefaultValue(const Variant& v);

// Text of a Double (15 significant digits) or Single (7), as CStr writes them.
std::string FormatNumber(double d, int significant_digits = 15);

// Text of a Currency amount as CStr writes it: plain decimal, at most four
// decimals, no trailing zeros ("1234.5", "-0.0001", "0").
std::string FormatCurrencyValue(Currency c);
// The Currency nearest to d (halves to even); error 6 outside the range.
Currency CurrencyFromDouble(double d);
inline double CurrencyToDouble(Currency c) { return static_cast<double>(c.scaled) / 10000.0; }

// Text of a date, as CStr writes it in the US English locale. Overflow (6)
// for a serial outside 1 January 100 to 31 December 9999.
std::string FormatDate(Date d);

std::string TypeName(const Variant& v);

// For test output.
std::ostream& operator<<(std::ostream& os, const Variant& v);
void PrintTo(const Variant& v, std::ostream* os);

}  // namespace corvane::automation
