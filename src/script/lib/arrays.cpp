// Array built-ins: Array, UBound, LBound, Filter.
#include "script/lib/support.h"

namespace corvane::script::lib {

namespace {

Variant MakeArray(Args a, LibraryContext&) { return Variant(Array::Of(std::vector<Variant>(a.begin(), a.end()))); }

const Array& ArrayArg(Args a) {
  if (a.empty() || !a[0].IsArray()) Raise(err::kTypeMismatch);
  return a[0].AsArray();
}

size_t Dimension(Args a) {
  if (Arg(a, 1) && IsNullArg(a, 1)) Raise(err::kInvalidUseOfNull);
  int32_t d = LongArg(a, 1, 1);
  if (d < 1) Raise(err::kSubscriptOutOfRange);
  return static_cast<size_t>(d);
}

Variant UBound(Args a, LibraryContext&) {
  const Array& arr = ArrayArg(a);
  return Variant(arr.UBound(Dimension(a)));
}

Variant LBound(Args a, LibraryContext&) {
  const Array& arr = ArrayArg(a);
  return Variant(arr.LBound(Dimension(a)));
}

// Filter(InputStrings, Value[, Include[, Compare]]): the elements that hold
// (or, with Include False, lack) Value, as a new array from 0.
Variant Filter(Args a, LibraryContext&) {
  if (IsNullArg(a, 0) || IsNullArg(a, 1)) Raise(err::kInvalidUseOfNull);
  Variant list = ValueOf(a, 0);
  if (!list.IsArray()) Raise(err::kTypeMismatch);
  const Array& arr = list.AsArray();
  if (arr.Dimensions() != 1) Raise(err::kTypeMismatch);
  std::u32string find = Decode(StringArg(a, 1));
  bool include = Arg(a, 2) ? Arg(a, 2)->ToBool() : true;
  bool text = CompareArg(a, 3) == 1;
  std::vector<Variant> out;
  for (const Variant& e : arr.Elements()) {
    std::string s = e.ToString();
    bool found = FindText(Decode(s), find, 0, text) >= 0;
    if (found == include) out.emplace_back(std::move(s));
  }
  return Variant(Array::Of(std::move(out)));
}

const Builtin kArrayBuiltins[] = {
    {"Array", 0, -1, MakeArray},
    {"UBound", 1, 2, UBound},
    {"LBound", 1, 2, LBound},
    {"Filter", 2, 4, Filter},
};

}  // namespace

std::span<const Builtin> ArrayBuiltins() { return kArrayBuiltins; }

}  // namespace corvane::script::lib
