/*
 * Folds ASCII letter case for member names, passes late-bound calls on to their objects, and
 * implements two such objects. One answers from tables of functions and values filled in
 * beforehand; the other is an ordered list whose items may carry a key. Both store their names or
 * keys lower-cased and fold the name asked for before comparing, so a new way in has to fold too.
 * Failures are thrown as Error with the platform's number.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "automation/collection.h"
#include "automation/dispatch.h"
#include "automation/enumeration.h"

namespace corvane::automation {

namespace {

// ASCII letters only, as the "C" locale folds them.
constexpr auto kLower = [] {
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + ('a' - 'A') : i);
  return t;
}();
constexpr char FoldLower(char c) { return static_cast<char>(kLower[static_cast<unsigned char>(c)]); }
constexpr char FoldUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

}  // namespace

// Eight bytes with their ASCII capitals lower-cased, all at once.
inline uint64_t FoldWord(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  // With bit 7 of each byte masked off, the two sums below reach at most 0xBE and 0xA4, so no byte
  // carries into its neighbour.
  const uint64_t low7 = x & (0x7F * kOnes);
  const uint64_t from_a = low7 + (0x80 - 'A') * kOnes;      // top bit: at least 'A'
  const uint64_t past_z = low7 + (0x80 - 'Z' - 1) * kOnes;  // top bit: beyond 'Z'
  // For 'M' (0x4D) the sums are 0x8C and 0x72: at least 'A' and not beyond 'Z', so its top bit
  // stays set. The ~x term drops bytes of 0x80 and up, which only look like letters once bit 7 is
  // masked.
  const uint64_t capitals = from_a & ~past_z & ~x & (0x80 * kOnes);
  // 0x80 >> 2 is 0x20, the bit in which 'M' and 'm' differ.
  return x | capitals >> 2;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  // Whole words first, then one overlapping load for the rest: 11 bytes are compared as bytes 0-7
  // and 3-10. memcpy is used because the texts need not be aligned.
  if (n >= 8) {
    uint64_t x, y;
    for (size_t i = 0; i + 8 <= n; i += 8) {
      std::memcpy(&x, a.data() + i, 8);
      std::memcpy(&y, b.data() + i, 8);
      if (x != y && FoldWord(x) != FoldWord(y)) return false;
    }
    // The last eight bytes, overlapping the words compared.
    std::memcpy(&x, a.data() + n - 8, 8);
    std::memcpy(&y, b.data() + n - 8, 8);
    return x == y || FoldWord(x) == FoldWord(y);
  }
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i] && FoldLower(a[i]) != FoldLower(b[i])) return false;
  return true;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = FoldLower(c);
  return out;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = FoldUpper(c);
  return out;
}

// Has to fold the same letters as EqualsNoCase: names that compare equal must hash equal, or a
// table would miss them.
size_t NoCaseHash::operator()(std::string_view s) const noexcept {
  // FNV-1a over the folded bytes.
  uint64_t h = 14695981039346656037ull;
  for (char c : s) {
    h ^= static_cast<unsigned char>(FoldLower(c));
    h *= 1099511628211ull;
  }
  return static_cast<size_t>(h);
}

void ExpectArgs(Args args, size_t min, size_t max) {
  if (args.size() < min || args.size() > max) throw Error(err::kWrongArgumentCount);
}

Variant Invoke(const Variant& target, std::string_view member, CallKind kind, Args args) {
  // A value that is no object and an object variable holding Nothing fail with different numbers,
  // 424 and 91.
  if (!target.IsObject()) throw Error(err::kObjectRequired);
  // A reference of our own: the call may replace `target` (or drop every other
  // reference to the object) while it runs.
  Ref<Object> o = target.AsObject();
  if (!o) throw Error(err::kObjectNotSet);
  return o->Invoke(member, kind, args);
}

void Put(const Variant& target, std::string_view member, Variant value) {
  // `value` is this function's own copy, so a callee that assigns to its argument does not change
  // the caller's variable. Whatever the put returns is dropped.
  Invoke(target, member, CallKind::PropertyPut, Args(&value, 1));
}

// ---- FunctionObject ----

FunctionObject& FunctionObject::On(std::string_view name, Fn fn) {
  // Registering a name a second time replaces the earlier function, whatever its letter case.
  methods_[Lower(name)] = std::move(fn);
  return *this;
}

FunctionObject& FunctionObject::Value(std::string_view name, Variant value) {
  values_[Lower(name)] = std::move(value);
  return *this;
}

Variant FunctionObject::Invoke(std::string_view name, CallKind kind, Args args) {
  std::string key = Lower(name);
  // Values are looked up before methods, so a value hides a method of the same name. A put to a
  // value overwrites it; a put to a name that is only a method ends in error 438.
  if (auto v = values_.find(key); v != values_.end()) {
    if (IsPut(kind)) {
      ExpectArgs(args, 1);
      v->second = args[0];
      return {};
    }
    ExpectArgs(args, 0);
    return v->second;
  }
  if (auto m = methods_.find(key); m != methods_.end() && !IsPut(kind)) return m->second(args);
  throw Error(err::kMemberNotSupported);
}

// ---- Collection ----

void Collection::Add(Variant item, std::string key) {
  // An empty key means no key, and any number of items may go without one. The duplicate check
  // runs before the item is stored, so a refused Add leaves the collection as it was.
  key = Lower(key);
  if (!key.empty()) {
    for (const auto& e : items_)
      if (e.key == key) throw Error(457, "This key is already associated with an element of this collection");
  }
  items_.push_back({std::move(item), std::move(key)});
}

const Variant& Collection::Item(int32_t index) const {
  if (index < 1 || index > Count()) throw Error(err::kSubscriptOutOfRange);
  // Scripts count positions from 1, the vector from 0.
  return items_[static_cast<size_t>(index - 1)].item;
}

const Variant& Collection::Item(std::string_view key) const { return items_[Find(Variant(key))].item; }

void Collection::Remove(int32_t index) {
  if (index < 1 || index > Count()) throw Error(err::kSubscriptOutOfRange);
  items_.erase(items_.begin() + (index - 1));
}

size_t Collection::Find(const Variant& index_or_key) const {
  // A String is taken as a key even when it looks like a number: "2" searches for the key "2", not
  // for the second item. An empty String matches nothing, since it would otherwise find the first
  // item without a key. The result is a 0-based index into items_.
  if (index_or_key.IsString()) {
    std::string key = Lower(index_or_key.AsString());
    for (size_t i = 0; i < items_.size(); ++i)
      if (!key.empty() && items_[i].key == key) return i;
    throw Error(err::kSubscriptOutOfRange);
  }
  int32_t index = index_or_key.ToLong();
  if (index < 1 || index > Count()) throw Error(err::kSubscriptOutOfRange);
  return static_cast<size_t>(index - 1);
}

const MemberTable<Collection>& Collection::Members() {
  // Built on the first call and shared by all collections. "Item" and the default member run the
  // same lookup, so they have to be changed together.
  static const auto table =
      MemberTable<Collection>()
          .Method("Add",
                  [](Collection& c, Args a) {
                    ExpectArgs(a, 1, 2);
                    c.Add(a[0], a.size() > 1 ? a[1].ToString() : std::string());
                    return Variant();
                  })
          .Getter("Count",
                  [](Collection& c, Args a) {
                    ExpectArgs(a, 0);
                    return Variant(c.Count());
                  })
          .Getter("Item",
                  [](Collection& c, Args a) {
                    ExpectArgs(a, 1);
                    return c.items_[c.Find(a[0])].item;
                  })
          .Getter("",
                  [](Collection& c, Args a) {
                    ExpectArgs(a, 1);
                    return c.items_[c.Find(a[0])].item;
                  })
          .Method("Remove",
                  [](Collection& c, Args a) {
                    ExpectArgs(a, 1);
                    c.items_.erase(c.items_.begin() + static_cast<std::ptrdiff_t>(c.Find(a[0])));
                    return Variant();
                  })
          .Getter(kNewEnumMember, [](Collection& c, Args a) {
            ExpectArgs(a, 0);
            // The enumerator gets its own list of the items, so adding or removing during a loop
            // does not disturb the loop.
            std::vector<Variant> items;
            for (const auto& e : c.items_) items.push_back(e.item);
            return Variant(MakeEnumerator(std::move(items)));
          });
  return table;
}

}  // namespace corvane::automation
