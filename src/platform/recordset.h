// "ADODB.Recordset" over SQLite (database.h).
//
// `Open(source, connection)` runs the SQL text `source` (through the SQL front,
// sql_dialect.h) against the database of the connection string and reads
// every row at once, so no lock outlives the call. A statement that returns
// no columns (UPDATE, INSERT ...) runs and leaves the record set closed, as
// the platform's record sets do. `OpenWithParams` is the same with values
// bound to the "?" placeholders, first to last: values from a request or a
// client's identity reach SQL only that way. One statement per call: text
// after the first statement is an error.
//
// Values: SQLite integers as Long (Double beyond its range), reals as Double,
// text as String (in a column declared with DATE or TIME in its type, text
// of the form DateText writes becomes a Date), Null as Null, blobs as String.
// Bound values: Empty and Null as NULL, Boolean as -1 or 0, numbers as
// numbers, Date as its DateText, objects by their default value, text as text.
//
// Late-bound members:
//   Open(source, connection [, cursor, lock, options])   the extra arguments are ignored
//   OpenWithParams(source, params array, connection)
//   BOF, EOF, State (0 closed, 1 open), MoveNext, MoveFirst, Close
//   GetRows([rows])       the rows from the current one on (all, or at most
//                         `rows`), as an array indexed by field, then row;
//                         the current row moves past them
//   Fields                Count, Item(index or name) (also the default member)
//   Fields(i) / rs(i)     a Field: Value (the default member) and Name
// Errors: 3704 on a closed record set, 3705 opening an open one, 3021 at BOF
// or EOF where a row is needed, 3265 for a field it does not have, and those
// of database.h.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "automation/dispatch.h"

namespace corvane::platform {

inline constexpr int32_t kRecordsetClosed = 3704;
inline constexpr int32_t kRecordsetOpen = 3705;
inline constexpr int32_t kNoCurrentRecord = 3021;
inline constexpr int32_t kItemNotFound = 3265;
inline constexpr int32_t kParameterMissing = -2147217904;

class Recordset : public automation::Dispatchable<Recordset> {
 public:
  using Variant = automation::Variant;

  void Open(std::string_view source, std::string_view connection);
  void OpenWithParams(std::string_view source, std::span<const Variant> params, std::string_view connection);
  // OpenWithParams, except that a database another connection holds locked
  // answers false (nothing done) instead of an error.
  bool ExecuteUnlessBusy(std::string_view source, std::span<const Variant> params, std::string_view connection);
  void Close();

  bool IsOpen() const { return open_; }
  // BOF and EOF of the platform (named apart from the C library's EOF).
  bool AtBOF() const;
  bool AtEOF() const;
  void MoveNext();
  void MoveFirst();
  Variant GetRows(int32_t rows = -1);
  // The rows from the current one on, moved out for callers in C++ that
  // want them whole; the record set keeps none (BOF and EOF).
  std::vector<std::vector<Variant>> TakeRows();

  size_t FieldCount() const;
  const std::string& FieldName(size_t field) const;
  // The field of that index or (case-insensitive) name; error 3265.
  size_t FieldIndex(const Variant& index_or_name) const;
  // The field's value in the current row; error 3021 at BOF or EOF.
  const Variant& Value(size_t field) const;

  static const automation::MemberTable<Recordset>& Members();
  std::string TypeName() const override { return "Recordset"; }

 private:
  bool Run(std::string_view source, std::span<const Variant> params, std::string_view connection,
           bool busy_answers);
  void CheckOpen() const;
  std::vector<std::string> names_;
  std::vector<std::vector<Variant>> rows_;
  size_t current_ = 0;
  bool open_ = false;
};

automation::Ref<automation::Object> NewRecordset();

}  // namespace corvane::platform
