// For Each across the late-bound boundary.
//
// A collection that For Each can walk answers a get of the member "_NewEnum"
// (no arguments) with an enumerator: an object whose method "Next" takes one
// argument by reference, fills it with the next item and returns True, or
// returns False and leaves the argument alone when no item is left. Both calls
// are plain late-bound calls, so a collection of either side of the C boundary
// can be walked from the other.
//
// `MakeEnumerator` walks a snapshot taken when it is made: changing the
// collection during the walk neither skips nor repeats an item.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "automation/variant.h"

namespace corvane::automation {

inline constexpr std::string_view kNewEnumMember = "_NewEnum";

// An enumerator over these items, first to last.
Ref<Object> MakeEnumerator(std::vector<Variant> items);

// Calls `f` with each item of the collection held by `target`, as For Each
// does: error 424 when it holds no object, 91 for Nothing, 438 when the
// object cannot be walked.
void ForEachItem(const Variant& target, const std::function<void(const Variant&)>& f);

}  // namespace corvane::automation
