// The engine's insides: compiled code (a closure tree), frames, globals,
// classes and their instances. Only the engine's own files include this.
//
// Compiled code. The compiler turns each syntax tree node into an object
// whose virtual `Eval` or `Exec` does that node's work with every name
// already resolved: a local is an index into the frame's slots, a class
// field an index into the instance, a script-level name a pointer to its
// `GlobalEntry` (stable: entries live in a deque and are never removed).
//
// Variables and ByRef. A frame's slots are pointers to variants. A ByVal
// parameter or a local points into the frame's own storage; a ByRef
// parameter points at the caller's variable itself (a local, global or field
// slot), or at a temporary when the caller passed a value. Late-bound calls
// on other objects get a contiguous copy of the arguments, which is written
// back to the variables afterwards, so a callee may change them too.
//
// Errors. Everything that fails throws `automation::Error`. A block runs each
// statement inside a try; on a failure it asks `Runtime::HandleError`, which
// with On Error Resume Next in force in the frame records the error in Err
// and lets the block go on with the next statement, and otherwise rethrows it
// as a `RuntimeError` carrying the line (the innermost one, as it leaves the
// statement where it was raised). A failing If, ElseIf, Case or loop test
// counts as true and its block runs; failing For bounds skip the loop. A
// procedure without a handler thus ends at its first error and the error
// reaches the caller's statement, where the caller's handler applies.
// `BudgetExceeded` and `QuitScript` are never caught by a handler.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "automation/dispatch.h"
#include "automation/variant.h"
#include "script/ast.h"
#include "script/engine.h"
#include "script/library.h"
#include "script/regexp.h"
#include "script/syntax_error.h"

namespace corvane::script {

using automation::Args;
using automation::CallKind;
using automation::Object;
using automation::Ref;
using automation::Variant;

struct Runtime;
class ClassInstance;
struct CodeProc;
struct CodeClass;

struct Frame {
  Runtime& rt;
  Variant** slots;
  ClassInstance* me;      // the instance whose code runs, or null
  const CodeProc* proc;   // null in script-level code
  bool resume_next = false;
  int nslots = 0;
};

enum class Flow : uint8_t { Normal, ExitDo, ExitFor, ExitProc };

class ExprNode {
 public:
  virtual ~ExprNode() = default;
  virtual Variant Eval(Frame& f) const = 0;
  // The variable the expression names, for ByRef passing; null for a value.
  virtual Variant* Var(Frame& f) const { return nullptr; }
  // The value as a condition (If, While, Until: Null is False).
  virtual bool Test(Frame& f) const;
  // The value in place, without a copy, where the expression is a local or a
  // literal; null otherwise (then Eval).
  virtual const Variant* Peek(Frame&) const { return nullptr; }
  // Assignment (`x = v`, `Set x = v`); illegal for most expressions.
  virtual void Store(Frame& f, Variant value, bool set) const;
  // Side-effect free: literals, variables and operators on them.
  virtual bool Pure() const { return false; }
  // An element of an array variable (`a(i)`, `a(i)(j)`): passed ByRef as a
  // value that is stored back after the call (its indices being pure), so
  // that the callee never holds a pointer into an array it might resize.
  virtual bool Element() const { return false; }
  int line = 0;
  bool hard = false;  // a literal, for the text-against-number comparison
};
using ExprPtr = std::unique_ptr<ExprNode>;

class StmtNode {
 public:
  virtual ~StmtNode() = default;
  virtual Flow Exec(Frame& f) const = 0;
  int line = 0;
};
using StmtPtr = std::unique_ptr<StmtNode>;

class BlockNode {
 public:
  Flow Exec(Frame& f) const;
  std::vector<StmtPtr> stmts;
};

// Bounds of an array declared with `Dim a(2, 3)`.
struct ArrayDecl {
  int slot;
  std::vector<int32_t> uppers;
};

struct CodeProc {
  std::string name;
  ast::ProcKind kind = ast::ProcKind::Sub;
  bool is_public = true;
  bool is_default = false;
  std::vector<bool> by_ref;  // per parameter
  int result_slot = -1;      // Function and Property Get
  int nslots = 0;
  std::vector<ArrayDecl> arrays;  // local arrays made at entry
  BlockNode body;
  const CodeClass* cls = nullptr;
  bool option_explicit = false;
  std::unordered_map<std::string, int> locals;  // lower-case name -> slot (Eval and Execute)
  // Names nothing declares: a local of the call unless a script-level
  // variable of the name exists when the code runs.
  std::unordered_map<std::string, int> implicit;
  std::unordered_map<std::string, Variant> consts;
  size_t params() const { return by_ref.size(); }
};

struct CodeClass {
  struct Member {
    const CodeProc* method = nullptr;  // Sub or Function
    const CodeProc* get = nullptr;
    const CodeProc* let = nullptr;
    const CodeProc* set = nullptr;
    int field = -1;
    bool is_public = true;
  };
  struct Field {
    std::string name;
    std::vector<int32_t> uppers;  // declared as an array
    bool is_array = false;
  };
  std::string name;
  std::vector<Field> fields;
  std::unordered_map<std::string, Member> members;  // lower-case name
  std::unordered_map<std::string, Variant> consts;
  const CodeProc* default_member = nullptr;
  const CodeProc* initialize = nullptr;
  const CodeProc* terminate = nullptr;
  std::vector<std::unique_ptr<CodeProc>> procs;
  const Member* Find(const std::string& lower) const {
    auto it = members.find(lower);
    return it == members.end() ? nullptr : &it->second;
  }
};

struct GlobalEntry {
  enum Kind { Undefined, Variable, Constant, Procedure, Class };
  std::string name;
  Kind kind = Undefined;
  Variant value;
  const CodeProc* proc = nullptr;
  const CodeClass* cls = nullptr;
  bool fixed_array = false;
};

// The code of one AddCode text: it owns its procedures and classes.
struct CodeUnit {
  BlockNode body;
  int nslots = 0;
  bool option_explicit = false;
  std::vector<std::unique_ptr<CodeProc>> procs;
  std::vector<std::unique_ptr<CodeClass>> classes;
  // Declarations that take effect when the unit is accepted.
  struct Decl {
    GlobalEntry* entry;
    GlobalEntry::Kind kind;
    Variant value;
    const CodeProc* proc = nullptr;
    const CodeClass* cls = nullptr;
    std::vector<int32_t> uppers;
    bool is_array = false;
  };
  std::vector<Decl> decls;
};

// State of the Err object.
struct ErrState {
  int32_t number = 0;
  std::string description, source, help_file;
  int32_t help_context = 0;
  int line = 0;
  // The help file and context of the error Err.Raise has in flight (number
  // `raised`), for Err once a handler takes it.
  int32_t raised = 0;
  std::string raised_help_file;
  int32_t raised_help_context = 0;
  void Clear() { *this = ErrState(); }
};

// A script object: an instance of a script class. Its fields live in a
// separate state so that Class_Terminate can still run (with a fresh `Me`)
// once the last reference has gone.
struct InstanceState {
  std::weak_ptr<Runtime> rt;
  const CodeClass* cls;
  std::string type_name;
  std::vector<Variant> fields;
};

class ClassInstance final : public Object {
 public:
  explicit ClassInstance(std::shared_ptr<InstanceState> st, bool terminated = false)
      : st_(std::move(st)), terminated_(terminated) {}
  ~ClassInstance() override;
  Variant Invoke(std::string_view name, CallKind kind, Args args) override;
  std::string TypeName() const override { return st_->type_name; }
  InstanceState& state() { return *st_; }
  const CodeClass& cls() const { return *st_->cls; }

 private:
  std::shared_ptr<InstanceState> st_;
  bool terminated_;
};

// Arguments of one call: references to the caller's variables where the
// argument is a variable (and the callee may take it ByRef), else values.
enum class ArgMode {
  Values,  // every argument evaluated into a temporary
  Refs,    // variables passed as themselves (ByRef)
  Lend,    // read-only callee: text and arrays of variables are moved in and back
};

class CallArgs {
 public:
  CallArgs() = default;
  ~CallArgs();
  CallArgs(const CallArgs&) = delete;
  CallArgs& operator=(const CallArgs&) = delete;
  // Evaluates `exprs` (null entries are left-out arguments) in order.
  void Build(Frame& f, const std::vector<std::unique_ptr<ExprNode>>& exprs, ArgMode mode);
  // Adds a value at the end (the new value of a property put).
  void Append(Variant v);
  size_t size() const { return n_; }
  Variant* const* ptrs() const { return ptr_; }
  // A contiguous copy for late-bound calls, and writing it back.
  Args Contiguous();
  void WriteBack();
  // Stores array elements passed ByRef back into their arrays.
  void StoreBack(Frame& f);

 private:
  void Reserve(size_t n);
  // The next temporary, made on first use (an inline one costs nothing
  // until then).
  Variant& Next() {
    if (tmp_ == InlineTmp() && n_ == made_) new (&tmp_[made_++]) Variant();
    return tmp_[n_];
  }
  Variant* InlineTmp() { return reinterpret_cast<Variant*>(tmp_bytes_); }
  static constexpr size_t kInline = 6;
  size_t n_ = 0, cap_ = kInline, made_ = 0;
  alignas(Variant) unsigned char tmp_bytes_[kInline * sizeof(Variant)];
  Variant* ptr_inline_[kInline];
  Variant* ref_inline_[kInline];
  std::unique_ptr<Variant[]> tmp_heap_;
  std::unique_ptr<Variant*[]> ptr_heap_, ref_heap_;
  Variant* tmp_ = InlineTmp();
  Variant** ptr_ = ptr_inline_;
  Variant** ref_ = ref_inline_;
  std::vector<std::pair<size_t, const ExprNode*>> back_;
  bool lent_ = false;
};

struct Budget {
  int64_t instructions = 0;  // 0: no limit
  int32_t milliseconds = 0;  // 0: no limit
};

struct Runtime : std::enable_shared_from_this<Runtime> {
  Runtime();
  ~Runtime();

  // ---- names ----
  GlobalEntry& Global(std::string_view name);
  GlobalEntry* FindGlobal(std::string_view name);
  std::deque<GlobalEntry> globals;
  std::unordered_map<std::string, GlobalEntry*> global_index;
  std::vector<std::unique_ptr<CodeUnit>> units;
  std::vector<Ref<Object>> global_member_objects;  // AddObject(..., members as globals)

  // ---- running ----
  // Compiles and runs a text at script level; a syntax error adds nothing.
  void AddCode(std::string_view text);
  // Makes a compiled unit's declarations take effect; keeps its code.
  CodeUnit& Commit(std::unique_ptr<CodeUnit> unit);
  // Releases every script-level value while the engine still runs (so that
  // Class_Terminate runs), before the engine goes.
  void Shutdown();
  Variant CallProc(const CodeProc& p, ClassInstance* me, Variant* const* args, size_t n);
  // Calls a member of a script object, from script code (`caller`) or a host (null).
  Variant CallMember(Frame* caller, ClassInstance& obj, std::string_view name, CallKind kind,
                     Variant* const* args, size_t n);
  // The same for a member already looked up (null: the class has none, 438).
  Variant CallFound(Frame* caller, ClassInstance& obj, const CodeClass::Member* m, CallKind kind,
                    Variant* const* args, size_t n);
  Ref<Object> NewInstance(const CodeClass& cls);
  // Names that no script defines: the global-member objects of AddObject.
  bool TryGlobalMember(std::string_view name, CallKind kind, CallArgs* args, Variant& result);
  Variant CreateObject(const std::string& class_id);
  void HandleError(Frame& f, int line);  // inside a catch block
  void SetErr(const automation::Error& e, int line);

  // ---- budget ----
  void Tick() {
    if (--ticks_ <= 0) CheckBudget();
  }
  void CheckBudget();
  void Arm();  // at the start of a call from outside
  Budget budget;
  int64_t ticks_ = INT64_MAX;
  int64_t spent_ = 0;
  int64_t tick_chunk_ = INT64_MAX;
  int32_t start_ms_ = 0;
  bool exceeded_ = false;
  int active_ = 0;  // calls from outside under way

  std::shared_ptr<ErrState> err_state;  // shared with the Err object
  ErrState& err;
  Ref<Object> err_object;
  LibraryContext lib;
  std::function<Variant(const std::string&)> object_factory;
  ErrorInfo last_error;
};

// Entry from outside (the host API, a host calling a script object):
// arms the budget and the stack guard for the outermost call, and counts the
// work of regular-expression matches against the budget.
class Activation {
 public:
  explicit Activation(Runtime& rt);
  ~Activation();
  Activation(const Activation&) = delete;
  Activation& operator=(const Activation&) = delete;

 private:
  Runtime& rt_;
  std::unique_ptr<class StackBase> stack_;
  std::unique_ptr<RegExpWatch> watch_;
};

// Compiling (compiler.cpp).
std::unique_ptr<CodeUnit> CompileUnit(Runtime& rt, const ast::Unit& unit);
// An expression or statements compiled in the scope of a running frame (Eval, Execute).
ExprPtr CompileInScope(Runtime& rt, const Frame& f, const ast::Expr& e);
std::unique_ptr<CodeUnit> CompileStatementsInScope(Runtime& rt, const Frame& f, const ast::Unit& unit);

// Element access and default members of a value: `v(args)`.
Variant IndexValue(const Variant& v, CallArgs& args);
Variant IndexValue(const Variant& v, Variant* const* args, size_t n);
// Converts a Let value: objects give their default value.
Variant LetValue(Variant v);

}  // namespace corvane::script
