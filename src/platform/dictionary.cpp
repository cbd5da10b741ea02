/*
 * Stores key and item pairs in the order added and finds them through a hash index kept beside
 * them. A key is reduced to an Identity and that to a 32-bit hash, from which Find probes the
 * slots for an entry number. Add, Item and Set start with Look and end in Append when the key is
 * missing; Exists, Rename and Remove deal with an empty table and call Find themselves. A removal
 * leaves a gap among the entries and a tombstone in the index: Rehash drops the tombstones,
 * Compact both. Compact renumbers the entries, and generation_ tells a running walk so.
 */
#include "platform/dictionary.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "automation/enumeration.h"

namespace corvane::platform {

namespace {

using automation::Args;
using automation::Error;
using automation::ExpectArgs;
using automation::Variant;
using automation::VarType;
namespace err = automation::err;

[[noreturn]] void KeyExists() {
  throw Error(kKeyExists, "This key is already associated with an element of this collection");
}
[[noreturn]] void NotFound() { throw Error(kElementNotFound, "Element not found"); }

// kGap has to stay 0: a new Cell has tag 0, so the entries of a fresh block and the cells reset by
// Free read as gaps. kEmpty is separate because Empty is a valid key, which a walk must not skip.
enum Tag : uint8_t { kGap, kEmpty, kNull, kBool, kByte, kInt16, kInt32, kSingle, kDouble, kDate, kCurrency, kText, kSide };
constexpr size_t kInlineText = 12;
// Marks a slot whose key was removed or renamed. It is not 0, so Find goes on past it to keys
// placed further along the same run.
constexpr uint64_t kTombstone = 0xFFFFFFFFu;

// Every step can be undone (an xor with a shifted copy, a product with an odd constant), so two
// different inputs never give the same result.
uint64_t Mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

// Number keys are then compared by their bits, so a NaN matches a NaN of the same bits, which ==
// on doubles would deny.
uint64_t NumberBits(double d) {
  if (d == 0) d = 0;  // +0 and -0 are one key
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

// Has to fold letters as automation::Lower does, since Find compares the result with identity text
// made by that function.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The walk of For Each: the keys as they are at each step.
class DictionaryWalk : public automation::Object {
 public:
  explicit DictionaryWalk(automation::Ref<Dictionary> d) : d_(std::move(d)) {}
  Variant Invoke(std::string_view name, automation::CallKind, Args args) override {
    if (!automation::EqualsNoCase(name, "Next")) throw Error(err::kMemberNotSupported);
    ExpectArgs(args, 1);
    // NextKey writes the key into the caller's argument, and the result says whether there was
    // one; at the end the argument is left as it was.
    return Variant(d_->NextKey(pos_, given_, generation_, args[0]));
  }
  std::string TypeName() const override { return "Object"; }

 private:
  automation::Ref<Dictionary> d_;
  // pos_ counts entries with their gaps, given_ the keys handed out; they part once the walk
  // passes a removed entry.
  size_t pos_ = 0, given_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace

// ---- the index's slots ----

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
std::atomic<size_t> g_mapped_bytes{0};
}  // namespace

size_t MappedIndexBytes() { return g_mapped_bytes.load(std::memory_order_relaxed); }

Dictionary::SlotArray& Dictionary::SlotArray::operator=(SlotArray&& o) noexcept {
  if (this != &o) {
    // Release the slots held so far before the pointer is overwritten. The source is left empty,
    // so its destructor frees nothing.
    clear();
    p_ = o.p_, n_ = o.n_, mapped_ = o.mapped_;
    o.p_ = nullptr, o.n_ = 0, o.mapped_ = false;
  }
  return *this;
}

// Callers pass a power of two, which Find's mask relies on and which makes a large table a whole
// number of 2 MiB units. At 8 bytes a slot, 262144 slots is the first such size to get a mapping.
void Dictionary::SlotArray::assign(size_t n) {
  clear();
  size_t bytes = n * sizeof(uint64_t);
  if (bytes >= kHugePage) {
    // A mapping of its own, on 2 MiB bounds (its pages come zeroed).
    size_t span = bytes + kHugePage;
    void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    uintptr_t start = reinterpret_cast<uintptr_t>(m);
    // Round up to a 2 MiB bound; the extra 2 MiB asked for leave room for that. A 2 MiB table
    // mapped at 5 MiB has a span up to 9 MiB: the table takes 6 to 8, and the 1 MiB on either side
    // is unmapped.
    uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
    if (aligned > start) munmap(m, aligned - start);
    size_t tail = start + span - (aligned + bytes);
    if (tail) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);  // advice only
    p_ = reinterpret_cast<uint64_t*>(aligned);
    mapped_ = true;
    g_mapped_bytes.fetch_add(bytes, std::memory_order_relaxed);
  } else {
    p_ = static_cast<uint64_t*>(std::calloc(n, sizeof(uint64_t)));
    if (!p_) throw std::bad_alloc();
    mapped_ = false;
  }
  n_ = n;
}

// mapped_ decides how the memory goes back, as munmap and free cannot stand in for each other. An
// array that holds nothing passes a null pointer to free, which does nothing.
void Dictionary::SlotArray::clear() {
  if (mapped_) {
    munmap(p_, n_ * sizeof(uint64_t));
    g_mapped_bytes.fetch_sub(n_ * sizeof(uint64_t), std::memory_order_relaxed);
  } else {
    std::free(p_);
  }
  p_ = nullptr;
  n_ = 0;
  mapped_ = false;
}

// ---- packed values ----

Dictionary::Cell Dictionary::Pack(const Variant& v) {
  // The tag keeps the exact kind, so a Byte comes back as a Byte even though identity treats the
  // kinds of number alike.
  Cell c;
  switch (v.type()) {
    case VarType::Empty: c.tag = kEmpty; return c;
    case VarType::Null: c.tag = kNull; return c;
    case VarType::Boolean: c.tag = kBool; c.u.i = v.AsBool(); return c;
    case VarType::Byte: c.tag = kByte; c.u.i = v.ToByte(); return c;
    case VarType::Integer: c.tag = kInt16; c.u.i = v.ToInteger(); return c;
    case VarType::Long: c.tag = kInt32; c.u.i = v.ToLong(); return c;
    case VarType::Single: c.tag = kSingle; c.u.d = v.ToSingle(); return c;
    case VarType::Double: c.tag = kDouble; c.u.d = v.ToDouble(); return c;
    case VarType::Date: c.tag = kDate; c.u.d = v.ToDouble(); return c;
    case VarType::Currency: c.tag = kCurrency; c.u.i = v.ToCurrency().scaled; return c;
    case VarType::String: {
      const std::string& s = v.AsString();
      // Bytes 0 to 7 go to u.text and 8 to 11 to aux; a text of 10 bytes leaves two zero bytes in
      // aux. len records the size, so text containing zero bytes survives.
      if (s.size() <= kInlineText) {
        char buf[kInlineText] = {};
        std::memcpy(buf, s.data(), s.size());
        std::memcpy(c.u.text, buf, 8);
        std::memcpy(&c.aux, buf + 8, 4);
        c.tag = kText;
        c.len = static_cast<uint8_t>(s.size());
        return c;
      }
      break;
    }
    default: break;
  }
  uint32_t index;
  // Reuse the place freed last before growing the table. Cells refer to side_ by index, so its
  // elements must stay where they are.
  if (!side_free_.empty()) {
    index = side_free_.back();
    side_free_.pop_back();
    side_[index] = v;
  } else {
    index = static_cast<uint32_t>(side_.size());
    side_.push_back(v);
  }
  c.tag = kSide;
  c.aux = index;
  return c;
}

Variant Dictionary::Unpack(const Cell& c) const {
  switch (c.tag) {
    case kNull: return Variant::Null();
    case kBool: return Variant(c.u.i != 0);
    case kByte: return Variant(static_cast<uint8_t>(c.u.i));
    case kInt16: return Variant(static_cast<int16_t>(c.u.i));
    case kInt32: return Variant(static_cast<int32_t>(c.u.i));
    case kSingle: return Variant(static_cast<float>(c.u.d));
    case kDouble: return Variant(c.u.d);
    case kDate: return Variant(automation::Date{c.u.d});
    case kCurrency: return Variant(automation::Currency{c.u.i});
    case kText: {
      char buf[kInlineText];
      std::memcpy(buf, c.u.text, 8);
      std::memcpy(buf + 8, &c.aux, 4);
      return Variant(std::string(buf, c.len));
    }
    case kSide: return side_[c.aux];
    default: return Variant();
  }
}

// Gives back the side-table place, if there is one, and turns the cell into a gap. A copy of the
// cell must not be used afterwards, as its index may by then belong to another value.
void Dictionary::Free(Cell& c) {
  if (c.tag == kSide) {
    side_[c.aux] = Variant();
    side_free_.push_back(c.aux);
  }
  c = Cell();
}

// ---- identity ----

Dictionary::Identity Dictionary::IdentityOf(const Variant& key) const {
  // The kind keeps apart values whose bits agree: a Date and a Double of 2.0 are two keys, and so
  // are Empty and Null.
  switch (key.type()) {
    case VarType::Empty: return {'e', 0, {}};
    case VarType::Null: return {'n', 0, {}};
    case VarType::Boolean: return {'b', key.AsBool() ? 1u : 0u, {}};
    case VarType::String:
      return {'s', 0, compare_mode_ == 0 ? key.AsString() : automation::Lower(key.AsString())};
    case VarType::Date: return {'d', NumberBits(key.ToDouble()), {}};
    case VarType::Object: return {'o', reinterpret_cast<uintptr_t>(key.AsObject().get()), {}};
    case VarType::Array: throw Error(err::kTypeMismatch);
    default: return {'#', NumberBits(key.ToDouble()), {}};  // every kind of number by its value
  }
}

// Must give the same identity as the overload for a Variant, since Compact hashes stored cells
// while lookups hash the caller's key. Currency is held times 10000, so 15000 becomes 1.5 and has
// the identity of a Double 1.5.
Dictionary::Identity Dictionary::IdentityOf(const Cell& key) const {
  switch (key.tag) {
    case kEmpty: return {'e', 0, {}};
    case kNull: return {'n', 0, {}};
    case kBool: return {'b', static_cast<uint64_t>(key.u.i), {}};
    case kByte:
    case kInt16:
    case kInt32: return {'#', NumberBits(static_cast<double>(key.u.i)), {}};
    case kSingle:
    case kDouble: return {'#', NumberBits(key.u.d), {}};
    case kCurrency: return {'#', NumberBits(static_cast<double>(key.u.i) / 10000.0), {}};
    case kDate: return {'d', NumberBits(key.u.d), {}};
    default: return IdentityOf(Unpack(key));
  }
}

// Find takes the first slot from the low bits, so these have to vary. Doubles of small whole
// numbers differ in their high bits (1.0 is 0x3FF0000000000000, 2.0 is 0x4000000000000000) and
// unmixed would start at the same slot. The kind goes into the top byte to part Empty, Null and
// False, whose bits are all 0.
uint32_t Dictionary::Hash(const Identity& id) {
  if (id.kind == 's') {
    uint32_t h = 2166136261u;
    for (char c : id.text) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return static_cast<uint32_t>(Mix(h) >> 32);
  }
  return static_cast<uint32_t>(Mix(id.bits ^ (static_cast<uint64_t>(id.kind) << 56)) >> 32);
}

// Probes slot by slot from the hash's low bits, wrapping at the end. The loop stops only at the
// key or at a zero slot, so the table needs at least one of the latter when the key is missing.
size_t Dictionary::Find(const Identity& id, uint32_t hash, bool* found) const {
  *found = false;
  size_t mask = slots_.size() - 1, i = hash & mask, free_slot = SIZE_MAX;
  while (true) {
    uint64_t s = slots_[i];
    // A zero slot proves the key absent, but the first tombstone passed is the better place for
    // it, being nearer the start of the run.
    if (s == 0) return free_slot != SIZE_MAX ? free_slot : i;
    uint32_t low = static_cast<uint32_t>(s);
    // Test for a tombstone before the hash: its high half is 0 and would match a key whose hash is
    // 0, sending At to an entry that does not exist.
    if (low == kTombstone) {
      if (free_slot == SIZE_MAX) free_slot = i;
    } else if (static_cast<uint32_t>(s >> 32) == hash) {
      const Cell& key = At(low - 1).key;
      bool same;
      // Short text is compared in place, without building a string. id.text is already lower-case
      // outside mode 0, so just the stored side is folded here.
      if (id.kind == 's' && key.tag == kText) {
        char buf[kInlineText];
        std::memcpy(buf, key.u.text, 8);
        std::memcpy(buf + 8, &key.aux, 4);
        same = key.len == id.text.size();
        for (size_t k = 0; same && k < key.len; ++k)
          same = (compare_mode_ == 0 ? buf[k] : LowerAscii(buf[k])) == id.text[k];
      } else {
        Identity other = IdentityOf(key);
        same = other.kind == id.kind && other.bits == id.bits && other.text == id.text;
      }
      if (same) {
        *found = true;
        return i;
      }
    }
    i = (i + 1) & mask;
  }
}

// The slot must come from a Find for this key with no change since. Entry 1024 is the first to
// need a second block; earlier blocks stay in place, so references to their entries survive.
size_t Dictionary::Append(const Variant& key, Variant item, uint32_t hash, size_t slot) {
  size_t n = used_;
  if (n / kBlock >= blocks_.size()) blocks_.push_back(std::make_unique<Entry[]>(kBlock));
  Entry& e = At(n);
  e.key = Pack(key);
  e.item = Pack(item);
  ++used_;
  ++live_;
  // A reused tombstone must stop counting as one, or the load check below would count its slot
  // twice. With 16 slots, the 13th in use triggers Rehash: 13 live entries double the table to 32,
  // while 5 live and 8 tombstones rebuild it at 16.
  if (static_cast<uint32_t>(slots_[slot]) == kTombstone) --tombstones_;
  slots_[slot] = (static_cast<uint64_t>(hash) << 32) | (n + 1);
  // At most three quarters of the slots in use, tombstones included.
  if ((live_ + tombstones_) * 4 > slots_.size() * 3) Rehash(live_ * 2 > slots_.size() ? slots_.size() * 2 : slots_.size());
  return n;
}

// Places the slots anew from the hashes they carry, without reading a key. Entry numbers stay the
// same, so running walks are not disturbed.
void Dictionary::Rehash(size_t capacity) {
  SlotArray old = std::move(slots_);
  slots_.assign(capacity);
  size_t mask = capacity - 1;
  for (size_t k = 0; k < old.size(); ++k) {
    uint64_t s = old[k];
    if (s == 0 || static_cast<uint32_t>(s) == kTombstone) continue;
    size_t i = static_cast<uint32_t>(s >> 32) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
  tombstones_ = 0;
}

// Closes the gaps removed entries left, keeping the order.
void Dictionary::Compact() {
  // Since to never exceeds from, no unread entry is overwritten. Cells move with their side-table
  // indexes, so the copies left beyond used_ must not be freed.
  size_t to = 0;
  for (size_t from = 0; from < used_; ++from) {
    if (At(from).key.tag == kGap) continue;
    if (to != from) At(to) = At(from);
    ++to;
  }
  used_ = to;
  blocks_.resize((used_ + kBlock - 1) / kBlock);
  // Finds the smallest power of two, from 16 up, that keeps the entries and one more within three
  // quarters: 11 entries fit 16 slots (48 against 48), 12 need 32.
  size_t capacity = 16;
  while (capacity * 3 < used_ * 4 + 4) capacity *= 2;
  slots_.assign(capacity);
  tombstones_ = 0;
  for (size_t n = 0; n < used_; ++n) {
    uint32_t hash = Hash(IdentityOf(At(n).key));
    size_t i = hash & (capacity - 1);
    while (slots_[i] != 0) i = (i + 1) & (capacity - 1);
    slots_[i] = (static_cast<uint64_t>(hash) << 32) | (n + 1);
  }
  ++generation_;
}

// ---- members ----

Dictionary::Probe Dictionary::Look(const Variant& key) {
  // Find cannot run on a table of size 0: its mask would be SIZE_MAX, with no slot to read.
  if (slots_.empty()) slots_.assign(16);
  Probe p;
  Identity id = IdentityOf(key);
  p.hash = Hash(id);
  p.slot = Find(id, p.hash, &p.found);
  return p;
}

void Dictionary::Add(const Variant& key, Variant item) {
  Probe p = Look(key);
  if (p.found) KeyExists();
  Append(key, std::move(item), p.hash, p.slot);
}

bool Dictionary::Exists(const Variant& key) const {
  if (slots_.empty()) {
    IdentityOf(key);  // an array is still a type mismatch
    return false;
  }
  Identity id = IdentityOf(key);
  bool found;
  Find(id, Hash(id), &found);
  return found;
}

// Reading a missing key is a write: it takes an entry, raises Count and may rehash.
automation::Variant Dictionary::Item(const Variant& key) {
  Probe p = Look(key);
  if (p.found) return Unpack(At(static_cast<uint32_t>(slots_[p.slot]) - 1).item);
  Append(key, Variant(), p.hash, p.slot);
  return Variant();
}

void Dictionary::Set(const Variant& key, Variant item) {
  Probe p = Look(key);
  if (!p.found) {
    Append(key, std::move(item), p.hash, p.slot);
    return;
  }
  Entry& e = At(static_cast<uint32_t>(slots_[p.slot]) - 1);
  // Pack before Free: should packing throw, the old item is still whole.
  Cell packed = Pack(item);
  Free(e.item);
  e.item = packed;
}

void Dictionary::Rename(const Variant& key, const Variant& new_key) {
  if (slots_.empty()) NotFound();
  Identity id = IdentityOf(key);
  bool found;
  size_t slot = Find(id, Hash(id), &found);
  if (!found) NotFound();
  uint32_t n = static_cast<uint32_t>(slots_[slot]) - 1;
  Identity next = IdentityOf(new_key);
  uint32_t next_hash = Hash(next);
  Entry& e = At(n);
  // The same key in another form, such as "abc" to "ABC" in text mode or 1 to 1.0, swaps the
  // stored cell and leaves the index alone. Without this branch the key would count as taken by
  // itself.
  if (next.kind == id.kind && next.bits == id.bits && next.text == id.text) {
    Cell packed = Pack(new_key);
    Free(e.key);
    e.key = packed;
    return;
  }
  bool taken;
  Find(next, next_hash, &taken);
  if (taken) KeyExists();
  slots_[slot] = kTombstone;
  ++tombstones_;
  Cell packed = Pack(new_key);
  Free(e.key);
  e.key = packed;
  // Search again, now that the old slot is a tombstone which the new key may reuse.
  size_t to = Find(next, next_hash, &taken);
  if (static_cast<uint32_t>(slots_[to]) == kTombstone) --tombstones_;
  slots_[to] = (static_cast<uint64_t>(next_hash) << 32) | (n + 1);
}

void Dictionary::Remove(const Variant& key) {
  if (slots_.empty()) NotFound();
  Identity id = IdentityOf(key);
  bool found;
  size_t slot = Find(id, Hash(id), &found);
  if (!found) NotFound();
  Entry& e = At(static_cast<uint32_t>(slots_[slot]) - 1);
  Free(e.key);
  Free(e.item);
  slots_[slot] = kTombstone;
  ++tombstones_;
  --live_;
  // Of 100 entries, the 51st removal leaves 49 live and 51 gaps and so closes the gaps, with a new
  // table of 128 slots.
  if (used_ - live_ > live_ && used_ > 64) Compact();
}

void Dictionary::RemoveAll() {
  blocks_.clear();
  slots_.clear();
  side_.clear();
  side_free_.clear();
  used_ = live_ = tombstones_ = 0;
  ++generation_;
}

bool Dictionary::NextKey(size_t& pos, size_t& given, uint64_t& generation, Variant& key) const {
  // Once gaps are closed, positions and key counts run alike, so given serves as the position,
  // held to used_. A walk begun after earlier compactions also comes here first, with given at 0.
  if (generation != generation_) {
    pos = given < used_ ? given : used_;
    generation = generation_;
  }
  while (pos < used_ && At(pos).key.tag == kGap) ++pos;
  if (pos >= used_) return false;
  key = Unpack(At(pos).key);
  ++pos;
  ++given;
  return true;
}

automation::Variant Dictionary::Keys() const {
  std::vector<Variant> keys;
  keys.reserve(live_);
  for (size_t n = 0; n < used_; ++n)
    if (At(n).key.tag != kGap) keys.push_back(Unpack(At(n).key));
  return Variant(automation::Array::Of(std::move(keys)));
}

// Runs over the entries as Keys does, so element n of both arrays belongs to one entry if nothing
// changes in between.
automation::Variant Dictionary::Items() const {
  std::vector<Variant> items;
  items.reserve(live_);
  for (size_t n = 0; n < used_; ++n)
    if (At(n).key.tag != kGap) items.push_back(Unpack(At(n).item));
  return Variant(automation::Array::Of(std::move(items)));
}

void Dictionary::SetCompareMode(int32_t mode) {
  // Stored hashes depend on the mode, so changing it with entries present could leave text keys
  // that no lookup finds. Modes 1 and 2 act alike, as the code tests just for 0.
  if (mode < 0 || mode > 2 || live_ != 0) throw Error(err::kInvalidProcedureCall);
  compare_mode_ = mode;
}

const automation::MemberTable<Dictionary>& Dictionary::Members() {
  // Serves both Item and the nameless member, so d.Item(key) and d(key) behave alike.
  static const auto get_item = [](Dictionary& d, Args a) {
    ExpectArgs(a, 1);
    return d.Item(a[0]);
  };
  static const auto put_item = [](Dictionary& d, Args index, const Variant& value) {
    ExpectArgs(index, 1);
    d.Set(index[0], value);
  };
  static const auto table =
      automation::MemberTable<Dictionary>()
          .Method("Add",
                  [](Dictionary& d, Args a) {
                    ExpectArgs(a, 2);
                    d.Add(a[0], a[1]);
                    return Variant();
                  })
          .Property("Item", get_item, put_item)
          .Property("", get_item, put_item)
          .Property(
              "Key", [](Dictionary&, Args) -> Variant { throw Error(err::kMemberNotSupported); },
              [](Dictionary& d, Args index, const Variant& value) {
                // The index is the present key and the value the new one; reading this property is
                // an error.
                ExpectArgs(index, 1);
                d.Rename(index[0], value);
              })
          .Method("Exists",
                  [](Dictionary& d, Args a) {
                    ExpectArgs(a, 1);
                    return Variant(d.Exists(a[0]));
                  })
          .Method("Remove",
                  [](Dictionary& d, Args a) {
                    ExpectArgs(a, 1);
                    d.Remove(a[0]);
                    return Variant();
                  })
          .Method("RemoveAll",
                  [](Dictionary& d, Args a) {
                    ExpectArgs(a, 0);
                    d.RemoveAll();
                    return Variant();
                  })
          .Getter("Count",
                  [](Dictionary& d, Args a) {
                    ExpectArgs(a, 0);
                    return Variant(d.Count());
                  })
          .Method("Keys",
                  [](Dictionary& d, Args a) {
                    ExpectArgs(a, 0);
                    return d.Keys();
                  })
          .Method("Items",
                  [](Dictionary& d, Args a) {
                    ExpectArgs(a, 0);
                    return d.Items();
                  })
          .Property(
              "CompareMode",
              [](Dictionary& d, Args a) {
                ExpectArgs(a, 0);
                return Variant(d.CompareMode());
              },
              [](Dictionary& d, Args index, const Variant& value) {
                ExpectArgs(index, 0);
                d.SetCompareMode(value.ToLong());
              })
          .Getter(automation::kNewEnumMember, [](Dictionary& d, Args a) {
            ExpectArgs(a, 0);
            return Variant(automation::Ref<automation::Object>(new DictionaryWalk(automation::Ref<Dictionary>(&d))));
          });
  return table;
}

automation::Ref<automation::Object> NewDictionary() { return automation::MakeRef<Dictionary>(); }

}  // namespace corvane::platform
