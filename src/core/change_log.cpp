#include "core/change_log.h"

#include <algorithm>
#include <chrono>

#include "automation/error.h"

namespace corvane {

std::optional<int64_t> ParsePosition(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

int64_t ChangeLog::NumbersFromClock() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count());
}

void ChangeLog::StartNumbers(int64_t base) {
  first_ = base + 1;
  applied_ = base;
  unpositioned_ = base;
  applied_cells_.clear();
}

void ChangeLog::Restart() {
  const int64_t rebuild = Newest() + 1;
  entries_ = automation::MakeRef<automation::Collection>();
  first_ = rebuild + 1;
  applied_ = rebuild;
  unpositioned_ = rebuild;
  applied_cells_.clear();
}

void ChangeLog::Close() {
  first_ = Newest() + 1;
  applied_ = first_ - 1;
  applied_cells_.clear();
  entries_ = nullptr;
}

automation::Collection& ChangeLog::Open() const {
  if (!entries_) throw automation::Error(automation::err::kObjectNotSet);
  return *entries_;
}

void ChangeLog::Add(const automation::Variant& parms) { Open().Add(parms); }

int32_t ChangeLog::Count() const { return Open().Count(); }

automation::Variant ChangeLog::Entry(int64_t number) const {
  return Open().Item(static_cast<int32_t>(number - first_ + 1));
}

void ChangeLog::DropOldest() {
  Open().Remove(1);
  if (!applied_cells_.empty()) applied_cells_.pop_front();
  ++first_;
}

int64_t ChangeLog::Newest() const { return first_ - 1 + (entries_ ? entries_->Count() : 0); }

}  // namespace corvane
