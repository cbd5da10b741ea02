// "Scripting.Dictionary": items under unique keys, in the order added.
//
// Keys may be any value but an array: text, numbers (equal by value, whatever
// their kind: 1, CLng(1) and 1.0 are one key), dates, booleans, Empty, Null
// and objects (by identity). With CompareMode 1 (text) or 2 (database), text
// keys match without regard to case (ASCII letters); 0 (binary, the default)
// matches them exactly.
//
// Late-bound members:
//   Add key, item          error 457 when the key exists
//   Item(key) / d(key)     get: the item; a missing key is added with an
//                          Empty item (as the platform does). Let or Set:
//                          replaces the item or adds the key.
//   Key(key) = new key     renames; 32811 when the key is missing, 457 when
//                          the new key exists
//   Exists(key), Count, Keys, Items (arrays from 0, in order), Remove key
//   (32811 when missing), RemoveAll
//   CompareMode            get, and let while the dictionary is empty (error
//                          5 otherwise, or for a mode other than 0 to 2)
//   For Each               walks the keys (automation/enumeration.h) as they
//                          are at each step: keys added during the walk come
//                          in turn, removed ones are left out
//
// Storage. An entry is two packed 16-byte values (key and item): numbers,
// dates, booleans, Empty, Null and text of up to 12 bytes are held in place,
// anything else (longer text, objects, error values) in a side table. Entries
// sit in fixed-size blocks in the order added (a removed one stays as a gap
// until gaps outnumber entries); an open-addressing table of 8-byte slots
// (entry number and hash) finds them; a table of 2 MiB or more is a mapping of
// its own on huge pages where the system has them, since each probe lands on
// a random slot and with small pages nearly every probe of a table of
// megabytes would also miss the address cache. A dictionary of short keys and
// numeric items takes about 50 bytes an entry.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "automation/dispatch.h"

namespace corvane::platform {

inline constexpr int32_t kKeyExists = 457;
inline constexpr int32_t kElementNotFound = 32811;

class Dictionary : public automation::Dispatchable<Dictionary> {
 public:
  using Variant = automation::Variant;

  void Add(const Variant& key, Variant item);
  bool Exists(const Variant& key) const;
  // The item, adding the key with Empty when missing.
  Variant Item(const Variant& key);
  void Set(const Variant& key, Variant item);
  void Rename(const Variant& key, const Variant& new_key);
  void Remove(const Variant& key);
  void RemoveAll();
  int32_t Count() const { return static_cast<int32_t>(live_); }
  Variant Keys() const;
  Variant Items() const;
  int32_t CompareMode() const { return compare_mode_; }
  void SetCompareMode(int32_t mode);

  // For the live walk: the key of the entry at position `pos` or after it
  // (skipping gaps), advancing `pos` past it; false at the end. `generation`
  // changes when the gaps are closed, and the walk then finds its place again
  // by the number of keys it has given.
  bool NextKey(size_t& pos, size_t& given, uint64_t& generation, Variant& key) const;

  static const automation::MemberTable<Dictionary>& Members();
  std::string TypeName() const override { return "Dictionary"; }

 private:
  // A value in 16 bytes; see above.
  struct Cell {
    union {
      int64_t i;
      double d;
      char text[8];
    } u{};
    uint32_t aux = 0;  // text bytes 8 to 11, or the side-table index
    uint8_t tag = 0;
    uint8_t len = 0;
  };
  struct Entry {
    Cell key, item;
  };
  // A key reduced to what decides its identity.
  struct Identity {
    uint8_t kind;
    uint64_t bits;
    std::string text;  // String keys (lower-case in text mode)
  };
  static constexpr size_t kBlock = 1024;

  // The index's slots, zeroed; from 2 MiB on a mapping of its own (above).
  class SlotArray {
   public:
    SlotArray() = default;
    SlotArray(SlotArray&& o) noexcept : p_(o.p_), n_(o.n_), mapped_(o.mapped_) {
      o.p_ = nullptr, o.n_ = 0, o.mapped_ = false;
    }
    SlotArray& operator=(SlotArray&& o) noexcept;
    ~SlotArray() { clear(); }
    void assign(size_t n);  // n slots, all 0
    void clear();
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    uint64_t& operator[](size_t i) { return p_[i]; }
    uint64_t operator[](size_t i) const { return p_[i]; }

   private:
    uint64_t* p_ = nullptr;
    size_t n_ = 0;
    bool mapped_ = false;
  };

  Cell Pack(const Variant& v);
  Variant Unpack(const Cell& c) const;
  void Free(Cell& c);
  Identity IdentityOf(const Variant& key) const;
  Identity IdentityOf(const Cell& key) const;
  static uint32_t Hash(const Identity& id);
  // The slot of the key, or of the empty slot where it would go.
  size_t Find(const Identity& id, uint32_t hash, bool* found) const;
  struct Probe {
    uint32_t hash;
    size_t slot;
    bool found;
  };
  Probe Look(const Variant& key);  // Find for a key, the table made first
  Entry& At(size_t n) { return blocks_[n / kBlock][n % kBlock]; }
  const Entry& At(size_t n) const { return blocks_[n / kBlock][n % kBlock]; }
  size_t Append(const Variant& key, Variant item, uint32_t hash, size_t slot);
  void Rehash(size_t capacity);
  void Compact();

  std::vector<std::unique_ptr<Entry[]>> blocks_;
  size_t used_ = 0;  // entries made, gaps included
  size_t live_ = 0;
  SlotArray slots_;  // entry number + 1 in the low 32 bits (0 empty), hash in the high
  size_t tombstones_ = 0;
  std::vector<Variant> side_;
  std::vector<uint32_t> side_free_;
  uint64_t generation_ = 0;
  int32_t compare_mode_ = 0;
};

automation::Ref<automation::Object> NewDictionary();

// The bytes of index tables the dictionaries of the process hold in mappings
// of their own, outside the heap (for memory figures beside the heap's).
size_t MappedIndexBytes();

}  // namespace corvane::platform
