// C++ on either side of the C boundary (automation/abi.h).
//
// `Export` hands a C++ object out as a `cv_object`; `Import` wraps a foreign
// `cv_object` as a C++ `Object` whose Invoke calls across. An object that goes
// out and comes back is the original again, never a wrapper of a wrapper.
//
// Identity holds across the boundary: while an object is held on the other
// side, exporting it again gives the same `cv_object`, and while an import
// is held, importing the same `cv_object` again gives the same `Object`. So
// one host object handed over twice is one object on this side.
#pragma once

#include <cstdint>

#include "automation/abi.h"
#include "automation/variant.h"

namespace corvane::automation {

// A new reference to `object` as a C object (nullptr for Nothing); the same
// C object as long as an earlier export of it is alive.
cv_object* Export(const Ref<Object>& object);
// The C object as a C++ object, the same one as long as an earlier import of
// it is alive; takes a new reference of its own.
Ref<Object> Import(cv_object* object);

// Fills the Empty C variant `out` with a copy of `v`.
void ToAbi(const Variant& v, cv_variant* out);
// The same, taking what `v` holds: a String's malloc()ed block (see
// MallocText) goes into `out` as it is, without a copy.
void ToAbi(Variant&& v, cv_variant* out);
// A copy of the C variant (it stays owned by the caller).
Variant FromAbi(const cv_variant& v);
// The C variant's value, taking over its String's block instead of copying
// it; `v` is left Empty (other types are copied and `v` is cleared).
Variant TakeFromAbi(cv_variant* v);

// How many objects of this binary are held from the other side right now.
int64_t LiveExports();

}  // namespace corvane::automation
