/*
 * The C boundary between a host and the plug-in.
 *
 * The host and the plug-in are separate binaries, possibly written in other
 * languages; they reach each other's objects only through this header. No C++
 * type crosses it.
 *
 * Values: `cv_variant` is a tagged union. Its type numbers are those of the
 * automation variant (0 Empty, 1 Null, 2 Integer, 3 Long, 4 Single, 5 Double,
 * 6 Currency, 7 Date, 8 String, 9 Object, 10 Error, 11 Boolean, 17 Byte,
 * 8204 Array of variants).
 *   - String: UTF-8, NUL-terminated, `length` bytes without the NUL, allocated
 *     with malloc(); whoever owns the variant frees it with free(). Both sides
 *     therefore share the C runtime's allocator (as they do on Linux), and
 *     the owner may keep the block itself instead of copying its text.
 *   - Boolean: -1 for true, 0 for false.
 *   - Date: days since 30 December 1899, the fraction being the time of day.
 *   - Currency: the amount times 10,000 as a 64-bit integer.
 *   - Error: the error code (0x80020004 for a left-out optional argument).
 *   - Object: one owned reference (released by the owner), NULL for Nothing.
 *   - Array: an owned `cv_array`, malloc()ed together with its bound and
 *     element blocks; elements are stored with the first index varying fastest.
 *   `cv_variant_clear` releases what a variant owns and leaves it Empty.
 *
 * Objects: a `cv_object` is a pointer to a function table. Reference counting
 * follows the usual rules: a function that returns an object (a result, an
 * out argument, a factory) hands over one reference; the receiver releases it.
 *
 * invoke(self, name, flags, args, argc, result, error) calls the member `name`
 * (UTF-8, matched without regard to case; "" is the default member):
 *   - flags: CV_METHOD, CV_PROPERTYGET (both for a plain script call),
 *     CV_PROPERTYPUT or CV_PROPERTYPUTREF; for a put the new value is the last
 *     argument.
 *   - args: argc variants, first argument first, passed by reference: the
 *     callee may replace any of them (clearing the old value first); the caller
 *     keeps ownership and clears them afterwards.
 *   - result: Empty on entry; on success the callee may fill it and the caller
 *     owns it.
 *   - returns 0 on success, otherwise the automation error number (13 type
 *     mismatch, 438 member not supported, ...), with error->description and
 *     error->source set to malloc()ed texts (or NULL) that the caller frees
 *     with cv_error_clear. No exception or longjmp ever crosses a call.
 *
 * Entry points exported by the plug-in (hspi_Corvane.so):
 *   int32_t DllGetClassObject(const char* class_id, cv_object** factory);
 *       class_id "hspi_Corvane.hspi" or "hspi_Corvane.StopWatch"; returns 0
 *       and a factory object whose method "CreateInstance" (no arguments)
 *       returns a new instance, or 429 for a class it does not have.
 *   int32_t DllCanUnloadNow(void);      0 when no object of the plug-in is
 *                                       alive any more, 1 otherwise.
 *   int32_t DllRegisterServer(void);    0; see the README.
 *   int32_t DllUnregisterServer(void);  0; see the README.
 *
 * Threads: the plug-in expects every call on one thread (a single-threaded
 * apartment); only add_ref and release may be called from any thread.
 */
#ifndef CORVANE_AUTOMATION_ABI_H
#define CORVANE_AUTOMATION_ABI_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  CV_EMPTY = 0,
  CV_NULL = 1,
  CV_INTEGER = 2,
  CV_LONG = 3,
  CV_SINGLE = 4,
  CV_DOUBLE = 5,
  CV_CURRENCY = 6,
  CV_DATE = 7,
  CV_STRING = 8,
  CV_OBJECT = 9,
  CV_ERROR = 10,
  CV_BOOLEAN = 11,
  CV_BYTE = 17,
  CV_ARRAY = 8204
};

enum { CV_METHOD = 1, CV_PROPERTYGET = 2, CV_PROPERTYPUT = 4, CV_PROPERTYPUTREF = 8 };

typedef struct cv_object cv_object;
typedef struct cv_array cv_array;

typedef struct cv_variant {
  int32_t type;
  union {
    int16_t integer;
    int32_t long_;
    float single;
    double double_;
    double date;
    int16_t boolean;
    uint8_t byte;
    int64_t currency;
    int32_t error;
    struct {
      char* data;
      size_t length;
    } string;
    cv_object* object;
    cv_array* array;
  } u;
} cv_variant;

typedef struct cv_bound {
  int32_t lower;
  int32_t count;
} cv_bound;

struct cv_array {
  uint32_t dimensions;
  cv_bound* bounds;      /* dimensions entries */
  cv_variant* elements;  /* product of the counts */
};

typedef struct cv_error {
  int32_t number;
  char* description;
  char* source;
} cv_error;

typedef struct cv_object_vtbl {
  uint32_t (*add_ref)(cv_object* self);
  uint32_t (*release)(cv_object* self);
  int32_t (*invoke)(cv_object* self, const char* name, int32_t flags, cv_variant* args, int32_t argc,
                    cv_variant* result, cv_error* error);
} cv_object_vtbl;

struct cv_object {
  const cv_object_vtbl* vtbl;
};

static inline void cv_variant_clear(cv_variant* v);

static inline void cv_array_free(cv_array* a) {
  if (!a) return;
  size_t n = a->dimensions ? 1 : 0;
  for (uint32_t d = 0; d < a->dimensions; ++d) n *= (size_t)a->bounds[d].count;
  for (size_t i = 0; i < n; ++i) cv_variant_clear(&a->elements[i]);
  free(a->elements);
  free(a->bounds);
  free(a);
}

static inline void cv_variant_clear(cv_variant* v) {
  switch (v->type) {
    case CV_STRING: free(v->u.string.data); break;
    case CV_OBJECT:
      if (v->u.object) v->u.object->vtbl->release(v->u.object);
      break;
    case CV_ARRAY: cv_array_free(v->u.array); break;
    default: break;
  }
  v->type = CV_EMPTY;
  v->u.double_ = 0;
}

static inline void cv_error_clear(cv_error* e) {
  free(e->description);
  free(e->source);
  e->number = 0;
  e->description = NULL;
  e->source = NULL;
}

typedef int32_t (*cv_get_class_object_fn)(const char* class_id, cv_object** factory);
typedef int32_t (*cv_can_unload_now_fn)(void);
typedef int32_t (*cv_register_server_fn)(void);

#ifdef __cplusplus
}
#endif

#endif
