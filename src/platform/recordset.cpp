/*
 * Runs a query against SQLite and holds its whole result in memory for scripts to step through.
 * Run does the work for each way of opening: it rewrites the text, borrows a prepared statement,
 * binds the parameters, reads every row and only then fills the names, the rows and the position.
 * Moving, GetRows and TakeRows work on that copy and need no database. Field and Fields objects
 * store no data; they refer back to the record set and read from it when asked. Apart from State,
 * the members scripts can read need an open record set.
 */
#include "platform/recordset.h"

#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/database.h"
#include "platform/sql_dialect.h"

namespace corvane::platform {

namespace {

using automation::Args;
using automation::Error;
using automation::ExpectArgs;
using automation::MakeRef;
using automation::MemberTable;
using automation::Ref;
using automation::Variant;
using automation::VarType;
namespace err = automation::err;

constexpr const char* kSource = "ADODB.Recordset";

// The SQLite text of a query, rewritten once per distinct text: pages ask
// the same few queries on every request.
std::string SqliteText(std::string_view source) {
  // At 256 texts the whole map is emptied, and the queries still in use are rewritten once more.
  // That bounds the memory when query texts are built with values inside them.
  constexpr size_t kKept = 256;
  static std::mutex mu;
  static std::unordered_map<std::string, std::string> kept;
  {
    std::lock_guard lock(mu);
    if (auto it = kept.find(std::string(source)); it != kept.end()) return it->second;
  }
  // Rewritten without the lock, so other threads need not wait. Two threads may rewrite the same
  // new text at once; emplace then keeps the first result, and both return their own copy.
  std::string sql = ToSqlite(source);  // throws for forms it cannot rewrite
  std::lock_guard lock(mu);
  if (kept.size() >= kKept) kept.clear();
  kept.emplace(std::string(source), sql);
  return sql;
}

bool EndsQuery(std::string_view rest) {
  // Only blanks, ";" and comments may follow the statement.
  size_t i = 0;
  while (i < rest.size()) {
    char c = rest[i];
    if (std::isspace(static_cast<unsigned char>(c)) || c == ';') {
      ++i;
    } else if (rest.substr(i, 2) == "--") {
      size_t nl = rest.find('\n', i);
      i = nl == std::string_view::npos ? rest.size() : nl + 1;
    } else if (rest.substr(i, 2) == "/*") {
      size_t end = rest.find("*/", i + 2);
      i = end == std::string_view::npos ? rest.size() : end + 2;
    } else {
      return false;
    }
  }
  return true;
}

// The index counts from 1, as SQLite numbers parameters. An object is first replaced by its
// default value, so a Field can be passed directly; what is still an object or an array after that
// raises a type mismatch.
void Bind(sqlite3* db, sqlite3_stmt* stmt, int index, const Variant& given) {
  Variant v = automation::DefaultValue(given);
  int rc = SQLITE_OK;
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null: rc = sqlite3_bind_null(stmt, index); break;
    // True is stored as -1, the number scripts have for it, so a comparison with -1 in the query
    // finds it.
    case VarType::Boolean: rc = sqlite3_bind_int(stmt, index, v.AsBool() ? -1 : 0); break;
    case VarType::Integer:
    case VarType::Long: rc = sqlite3_bind_int(stmt, index, v.ToLong()); break;
    case VarType::Date: {
      std::string text = DateText(v.ToDouble());
      // SQLITE_TRANSIENT makes SQLite take its own copy; the local text is gone before the
      // statement is stepped.
      rc = sqlite3_bind_text(stmt, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      break;
    }
    case VarType::String: {
      const std::string& text = v.AsString();
      rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
    case VarType::Array:
    case VarType::Object: throw Error(err::kTypeMismatch);
    default:
      // Every other number (Single, Double, and kinds added later) as a real.
      rc = sqlite3_bind_double(stmt, index, v.ToDouble());
      break;
  }
  if (rc != SQLITE_OK) throw DatabaseError(db, rc, "Cannot bind parameter " + std::to_string(index));
}

// Looks for a part of the declared type, in any letter case, so "datetime" and "TIMESTAMP" both
// count. SQLite gives no declared type for an expression such as MAX(created), so its text is not
// turned into a date.
bool IsDateColumn(const char* declared) {
  if (!declared) return false;
  std::string type = automation::Upper(declared);
  return type.find("DATE") != std::string::npos || type.find("TIME") != std::string::npos;
}

Variant ColumnValue(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL: return Variant::Null();
    case SQLITE_INTEGER: {
      sqlite3_int64 n = sqlite3_column_int64(stmt, i);
      // Scripts' Long has 32 bits, so a larger integer becomes a Double: 3000000000 arrives as
      // 3000000000.0. Beyond 2^53 a Double can no longer hold every integer exactly.
      if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())
        return Variant(static_cast<int32_t>(n));
      return Variant(static_cast<double>(n));
    }
    case SQLITE_FLOAT: return Variant(sqlite3_column_double(stmt, i));
    default: {
      // Text and blobs both come here. The data pointer is asked for before the length, the order
      // SQLite advises, and it is null for an empty blob, which becomes the empty text. The length
      // is passed along, so zero bytes inside the value are kept.
      const char* data = reinterpret_cast<const char*>(sqlite3_column_blob(stmt, i));
      std::string text(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
      double serial = 0;
      // Text in a date column that does not parse as a date is handed over unchanged as a string.
      if (IsDateColumn(sqlite3_column_decltype(stmt, i)) && ParseDateText(text, serial))
        return Variant(automation::Date{serial});
      return Variant(std::move(text));
    }
  }
}

// One column of a record set, not one cell: the value is looked up at each ask. A Field kept
// across MoveNext therefore shows the new row, and raises an error once the record set is at its
// end or closed.
class Field : public automation::Dispatchable<Field> {
 public:
  Field(Ref<Recordset> rs, size_t index) : rs_(std::move(rs)), index_(index) {}
  static const MemberTable<Field>& Members() {
    static const auto table = MemberTable<Field>()
                                  .Getter("Value",
                                          [](Field& f, Args a) {
                                            ExpectArgs(a, 0);
                                            return f.rs_->Value(f.index_);
                                          })
                                  .Getter("",
                                          [](Field& f, Args a) {
                                            ExpectArgs(a, 0);
                                            return f.rs_->Value(f.index_);
                                          })
                                  .Getter("Name", [](Field& f, Args a) {
                                    ExpectArgs(a, 0);
                                    return Variant(f.rs_->FieldName(f.index_));
                                  });
    return table;
  }
  std::string TypeName() const override { return "Field"; }

 private:
  Ref<Recordset> rs_;
  size_t index_;
};

class Fields : public automation::Dispatchable<Fields> {
 public:
  explicit Fields(Ref<Recordset> rs) : rs_(std::move(rs)) {}
  static const MemberTable<Fields>& Members() {
    // The name or number is resolved here, so an unknown field fails at this call and not later
    // when its value is read.
    static const auto item = [](Fields& f, Args a) {
      ExpectArgs(a, 1);
      return Variant(MakeRef<Field>(f.rs_, f.rs_->FieldIndex(a[0])));
    };
    static const auto table = MemberTable<Fields>()
                                  .Getter("Count",
                                          [](Fields& f, Args a) {
                                            ExpectArgs(a, 0);
                                            return Variant(static_cast<int32_t>(f.rs_->FieldCount()));
                                          })
                                  .Getter("Item", item)
                                  .Getter("", item);
    return table;
  }
  std::string TypeName() const override { return "Fields"; }

 private:
  Ref<Recordset> rs_;
};

// The view returned points into `keep`, which the caller must leave alone and alive while the view
// is in use. Two arguments need two strings.
std::string_view Text(const Variant& v, std::string& keep) {
  keep = v.ToString();
  return keep;
}

}  // namespace

void Recordset::Open(std::string_view source, std::string_view connection) {
  OpenWithParams(source, {}, connection);
}

void Recordset::OpenWithParams(std::string_view source, std::span<const Variant> params, std::string_view connection) {
  Run(source, params, connection, false);
}

// Returns false when SQLite reports the database busy or locked while the statement runs. The rows
// read so far are dropped and the record set stays closed, so the same call can be made again.
// Other failures still throw.
bool Recordset::ExecuteUnlessBusy(std::string_view source, std::span<const Variant> params,
                                  std::string_view connection) {
  return Run(source, params, connection, true);
}

bool Recordset::Run(std::string_view source, std::span<const Variant> params, std::string_view connection,
                    bool busy_answers) {
  if (open_) throw Error(kRecordsetOpen, "Operation is not allowed when the object is open.", kSource);
  std::string sql = SqliteText(source);
  sqlite3* db = OpenDatabase(connection);
  // The statement goes back to the database's cache however this ends.
  struct Lease {
    sqlite3* db;
    // Refers to the caller's `sql`, which is declared earlier and so outlives the lease.
    const std::string& sql;
    PreparedStatement prepared;
    ~Lease() { GiveStatement(db, sql, prepared); }
    sqlite3_stmt* get() const { return prepared.stmt; }
  } stmt{db, sql, TakeStatement(db, sql)};
  int rc = SQLITE_OK;
  // SQLite makes no statement from a text that holds only blanks or comments.
  if (!stmt.get()) throw Error(kSqlCommandError, "The query holds no statement", kSource);
  // SQLite compiles just the first statement of a text; without this check a second one would be
  // left out silently.
  if (!EndsQuery(std::string_view(sql).substr(stmt.prepared.end)))
    throw Error(kSqlCommandError, "Characters found after end of SQL statement.", kSource);
  // SQLite reads a parameter that was not bound as NULL, so a query with two "?" and one value
  // would run and quietly match the wrong rows. The counts must agree exactly.
  const int wanted = sqlite3_bind_parameter_count(stmt.get());
  if (static_cast<size_t>(wanted) != params.size())
    throw Error(kParameterMissing,
                "The query takes " + std::to_string(wanted) + " parameters, " + std::to_string(params.size()) +
                    " were given",
                kSource);
  for (size_t i = 0; i < params.size(); ++i) Bind(db, stmt.get(), static_cast<int>(i + 1), params[i]);

  const int columns = sqlite3_column_count(stmt.get());
  std::vector<std::string> names;
  for (int i = 0; i < columns; ++i) names.emplace_back(sqlite3_column_name(stmt.get(), i));
  std::vector<std::vector<Variant>> rows;
  // Reading to the end here lets the statement go back when Run returns, instead of staying in use
  // for as long as a script keeps the record set.
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    std::vector<Variant> row;
    row.reserve(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) row.push_back(ColumnValue(stmt.get(), i));
    rows.push_back(std::move(row));
  }
  // The low byte is the primary result code, so extended codes count too: SQLITE_BUSY_SNAPSHOT is
  // 517, and 517 & 0xFF is 5, SQLITE_BUSY.
  if (busy_answers && ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED)) return false;
  if (rc != SQLITE_DONE) throw DatabaseError(db, rc, "The query failed");
  if (columns == 0) return true;  // a command: nothing to read, the record set stays closed
  // The members change only after everything has succeeded, so a query that throws leaves the
  // record set closed and ready to be opened again.
  names_ = std::move(names);
  rows_ = std::move(rows);
  current_ = 0;
  open_ = true;
  return true;
}

void Recordset::Close() {
  CheckOpen();
  open_ = false;
  names_.clear();
  rows_.clear();
  current_ = 0;
}

void Recordset::CheckOpen() const {
  if (!open_) throw Error(kRecordsetClosed, "Operation is not allowed when the object is closed.", kSource);
}

// No move goes to before the first row, so this is true just when there are no rows.
bool Recordset::AtBOF() const {
  CheckOpen();
  return rows_.empty();
}

// Positions run from 0 to the number of rows: with 3 rows, 0 to 2 are records and 3 is the end.
bool Recordset::AtEOF() const {
  CheckOpen();
  return current_ >= rows_.size();
}

// Stepping off the last row is allowed and reaches the end; a further call raises the error.
void Recordset::MoveNext() {
  if (AtEOF())
    throw Error(kNoCurrentRecord,
                "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a "
                "current record.",
                kSource);
  ++current_;
}

// Allowed on an empty result too, where position 0 is already the end.
void Recordset::MoveFirst() {
  CheckOpen();
  current_ = 0;
}

// Returns the values with the field as first index and the row as second. A negative count takes
// all that is left, a larger one is cut down: with 5 rows, position 3 and a count of 10, 2 rows
// are taken and the position becomes 5. Cells are copied, so MoveFirst can go back to them.
automation::Variant Recordset::GetRows(int32_t rows) {
  if (AtEOF())
    throw Error(kNoCurrentRecord,
                "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a "
                "current record.",
                kSource);
  size_t left = rows_.size() - current_;
  size_t take = rows < 0 ? left : std::min(left, static_cast<size_t>(rows));
  automation::Array a({{0, static_cast<int32_t>(names_.size())}, {0, static_cast<int32_t>(take)}});
  for (size_t r = 0; r < take; ++r)
    for (size_t f = 0; f < names_.size(); ++f)
      a.At({static_cast<int32_t>(f), static_cast<int32_t>(r)}) = rows_[current_ + r][f];
  current_ += take;
  return Variant(std::move(a));
}

// Hands over the rows from the current one on without copying their values; rows already passed
// are dropped. The record set stays open and keeps its field names, but then has no rows, so BOF
// and EOF are both true.
std::vector<std::vector<Variant>> Recordset::TakeRows() {
  CheckOpen();
  std::vector<std::vector<Variant>> rest;
  if (current_ == 0) {
    rest = std::move(rows_);
    rows_.clear();
  } else {
    // At the end the position equals the number of rows, the range is empty and so is the result.
    rest.assign(std::make_move_iterator(rows_.begin() + static_cast<std::ptrdiff_t>(std::min(current_, rows_.size()))),
                std::make_move_iterator(rows_.end()));
    rows_.clear();
  }
  current_ = 0;
  return rest;
}

size_t Recordset::FieldCount() const {
  CheckOpen();
  return names_.size();
}

const std::string& Recordset::FieldName(size_t field) const {
  CheckOpen();
  return names_.at(field);
}

// A string is always taken as a name, so "1" does not mean the second field. When two columns
// share a name, as in a join, the first is found and the other can be reached only by number.
// Numbers count from 0: with 4 fields, 3 is the last and 4 raises the error.
size_t Recordset::FieldIndex(const Variant& index_or_name) const {
  CheckOpen();
  Variant key = automation::DefaultValue(index_or_name);
  if (key.IsString()) {
    for (size_t i = 0; i < names_.size(); ++i)
      if (automation::EqualsNoCase(names_[i], key.AsString())) return i;
  } else {
    int32_t i = key.ToLong();
    if (i >= 0 && static_cast<size_t>(i) < names_.size()) return static_cast<size_t>(i);
  }
  throw Error(kItemNotFound, "Item cannot be found in the collection corresponding to the requested name or ordinal.",
              kSource);
}

// The reference points into the stored rows, so it must not be used after Close or TakeRows.
const automation::Variant& Recordset::Value(size_t field) const {
  if (AtEOF() || AtBOF())
    throw Error(kNoCurrentRecord,
                "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a "
                "current record.",
                kSource);
  return rows_[current_].at(field);
}

const MemberTable<Recordset>& Recordset::Members() {
  // Serves both "Fields" and the default member, so rs("Name") and rs.Fields("Name") give the same
  // Field.
  static const auto fields = [](Recordset& rs, Args a) {
    ExpectArgs(a, 0, 1);
    Ref<Recordset> self(&rs);
    if (a.empty()) {
      // Making the collection touches no data, so a closed record set has to be refused here; with
      // an argument, FieldIndex does that.
      rs.CheckOpen();
      return Variant(MakeRef<Fields>(self));
    }
    return Variant(MakeRef<Field>(self, rs.FieldIndex(a[0])));
  };
  static const auto table =
      MemberTable<Recordset>()
          .Method("Open",
                  [](Recordset& rs, Args a) {
                    // Up to three more arguments are accepted, as ADO's Open takes them, but they
                    // are not read.
                    ExpectArgs(a, 1, 5);
                    if (a.size() < 2 || a[1].IsEmpty())
                      throw Error(kConnectionInvalid,
                                  "The connection cannot be used to perform this operation. It is either closed or "
                                  "invalid in this context.",
                                  kSource);
                    std::string source, connection;
                    rs.Open(Text(a[0], source), Text(a[1], connection));
                    return Variant();
                  })
          .Method("OpenWithParams",
                  [](Recordset& rs, Args a) {
                    ExpectArgs(a, 3);
                    std::vector<Variant> params;
                    // An array gives one parameter per element, any other value is a single
                    // parameter, and Empty means none. To bind one NULL, a script has to pass Null
                    // or an array holding Empty.
                    if (a[1].IsArray()) params = a[1].AsArray().Elements();
                    else if (!a[1].IsEmpty()) params.push_back(a[1]);
                    std::string source, connection;
                    rs.OpenWithParams(Text(a[0], source), params, Text(a[2], connection));
                    return Variant();
                  })
          .Method("Close",
                  [](Recordset& rs, Args a) {
                    ExpectArgs(a, 0);
                    rs.Close();
                    return Variant();
                  })
          .Getter("BOF",
                  [](Recordset& rs, Args a) {
                    ExpectArgs(a, 0);
                    return Variant(rs.AtBOF());
                  })
          .Getter("EOF",
                  [](Recordset& rs, Args a) {
                    ExpectArgs(a, 0);
                    return Variant(rs.AtEOF());
                  })
          .Getter("State",
                  [](Recordset& rs, Args a) {
                    ExpectArgs(a, 0);
                    // Does not check for an open record set, so a script can ask this first to
                    // learn whether Close or the other members would raise an error.
                    return Variant(int32_t{rs.open_ ? 1 : 0});
                  })
          .Method("MoveNext",
                  [](Recordset& rs, Args a) {
                    ExpectArgs(a, 0);
                    rs.MoveNext();
                    return Variant();
                  })
          .Method("MoveFirst",
                  [](Recordset& rs, Args a) {
                    ExpectArgs(a, 0);
                    rs.MoveFirst();
                    return Variant();
                  })
          .Method("GetRows",
                  [](Recordset& rs, Args a) {
                    ExpectArgs(a, 0, 1);
                    // A count left out or Empty becomes -1, which GetRows takes as all remaining
                    // rows.
                    int32_t rows = a.empty() || a[0].IsEmpty() ? -1 : a[0].ToLong();
                    return rs.GetRows(rows);
                  })
          .Getter("Fields", fields)
          .Getter("", fields);
  return table;
}

automation::Ref<automation::Object> NewRecordset() { return MakeRef<Recordset>(); }

}  // namespace corvane::platform
