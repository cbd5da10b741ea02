#include "automation/error.h"

#include <exception>
#include <new>

namespace corvane::automation {

std::string StandardDescription(int32_t number) {
  switch (number) {
    case err::kInvalidProcedureCall: return "Invalid procedure call or argument";
    case err::kOverflow: return "Overflow";
    case err::kOutOfMemory: return "Out of memory";
    case err::kSubscriptOutOfRange: return "Subscript out of range";
    case err::kDivisionByZero: return "Division by zero";
    case err::kTypeMismatch: return "Type mismatch";
    case err::kInternalError: return "Internal error";
    case err::kFileNotFound: return "File not found";
    case err::kPermissionDenied: return "Permission denied";
    case err::kObjectNotSet: return "Object variable not set";
    case err::kInvalidUseOfNull: return "Invalid use of Null";
    case err::kObjectRequired: return "Object required";
    case err::kCannotCreateObject: return "ActiveX component can't create object";
    case err::kMemberNotSupported: return "Object doesn't support this property or method";
    case err::kWrongArgumentCount: return "Wrong number of arguments or invalid property assignment";
    default: return "Application-defined or object-defined error";
  }
}

Error::Error(int32_t number) : Error(number, StandardDescription(number)) {}

Error::Error(int32_t number, std::string description, std::string source)
    : std::runtime_error(description),
      number_(number),
      description_(std::move(description)),
      source_(std::move(source)) {}

Error CurrentAsError() {
  try {
    throw;
  } catch (const Error& e) {
    return e;
  } catch (const std::bad_alloc&) {
    return Error(err::kOutOfMemory);
  } catch (const std::exception& e) {
    return Error(err::kInternalError, e.what());
  } catch (...) {
    return Error(err::kInternalError);
  }
}

}  // namespace corvane::automation
