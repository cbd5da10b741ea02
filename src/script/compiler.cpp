// The compiler: syntax tree to closure tree, and the nodes themselves.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "automation/enumeration.h"
#include "script/operators.h"
#include "script/parser.h"
#include "script/runtime.h"
#include "script/stack_guard.h"

namespace corvane::script {

using automation::Array;
using automation::EqualsNoCase;
using automation::Error;
using automation::Lower;
using automation::VarType;
namespace aerr = automation::err;

void ExprNode::Store(Frame&, Variant, bool) const { Raise(err::kIllegalAssignment); }

Flow BlockNode::Exec(Frame& f) const {
  for (const auto& s : stmts) {
    f.rt.Tick();
    try {
      Flow r = s->Exec(f);
      if (r != Flow::Normal) return r;
    } catch (...) {
      f.rt.HandleError(f, s->line);
    }
  }
  return Flow::Normal;
}

namespace {

// The value stored by `x = v` or `Set x = v`.
Variant Assigned(Variant v, bool set) {
  if (set) {
    if (!v.IsObject()) throw Error(aerr::kObjectRequired);
    return v;
  }
  return LetValue(std::move(v));
}

// ---------------------------------------------------------------- values

class LiteralNode : public ExprNode {
 public:
  explicit LiteralNode(Variant v, bool is_hard = true) : v_(std::move(v)) { hard = is_hard; }
  Variant Eval(Frame&) const override { return v_; }
  bool Pure() const override { return true; }

 private:
  Variant v_;
};

class MeNode : public ExprNode {
 public:
  Variant Eval(Frame& f) const override { return Variant(Ref<Object>(f.me)); }
  bool Pure() const override { return true; }
};

class LocalVar : public ExprNode {
 public:
  explicit LocalVar(int slot) : slot_(slot) {}
  Variant Eval(Frame& f) const override { return *f.slots[slot_]; }
  Variant* Var(Frame& f) const override { return f.slots[slot_]; }
  void Store(Frame& f, Variant v, bool set) const override { *f.slots[slot_] = Assigned(std::move(v), set); }
  bool Pure() const override { return true; }

 private:
  int slot_;
};

class FieldVar : public ExprNode {
 public:
  explicit FieldVar(int index) : index_(index) {}
  Variant Eval(Frame& f) const override { return f.me->state().fields[index_]; }
  Variant* Var(Frame& f) const override { return &f.me->state().fields[index_]; }
  void Store(Frame& f, Variant v, bool set) const override {
    f.me->state().fields[index_] = Assigned(std::move(v), set);
  }
  bool Pure() const override { return true; }

 private:
  int index_;
};

// A script-level name: a variable, constant, procedure (called without
// arguments) or a name nothing defines yet. Inside a procedure a name no one
// defines is a variable of that call (`fallback` slot).
class GlobalVar : public ExprNode {
 public:
  GlobalVar(GlobalEntry& e, int fallback, bool is_explicit) : e_(e), fallback_(fallback), explicit_(is_explicit) {}

  Variant Eval(Frame& f) const override {
    switch (e_.kind) {
      case GlobalEntry::Variable:
      case GlobalEntry::Constant: return e_.value;
      case GlobalEntry::Procedure: return f.rt.CallProc(*e_.proc, nullptr, nullptr, 0);
      case GlobalEntry::Class: throw Error(aerr::kTypeMismatch);
      case GlobalEntry::Undefined: break;
    }
    Variant result;
    if (f.rt.TryGlobalMember(e_.name, CallKind::MethodOrGet, nullptr, result)) return result;
    if (fallback_ >= 0) {
      if (explicit_) Raise(err::kVariableUndefined);
      return *f.slots[fallback_];
    }
    if (explicit_) Raise(err::kVariableUndefined);
    return Variant();
  }

  Variant* Var(Frame& f) const override {
    switch (e_.kind) {
      case GlobalEntry::Variable: return &e_.value;
      case GlobalEntry::Undefined:
        if (explicit_) Raise(err::kVariableUndefined);
        if (fallback_ >= 0) return f.slots[fallback_];
        e_.kind = GlobalEntry::Variable;
        return &e_.value;
      default: return nullptr;
    }
  }

  void Store(Frame& f, Variant v, bool set) const override {
    switch (e_.kind) {
      case GlobalEntry::Variable: e_.value = Assigned(std::move(v), set); return;
      case GlobalEntry::Undefined: {
        CallArgs args;
        args.Append(Assigned(v, set));
        Variant ignored;
        if (f.rt.TryGlobalMember(e_.name, set ? CallKind::PropertyPutRef : CallKind::PropertyPut, &args, ignored))
          return;
        if (explicit_) Raise(err::kVariableUndefined);
        if (fallback_ >= 0) {
          *f.slots[fallback_] = Assigned(std::move(v), set);
          return;
        }
        e_.value = Assigned(std::move(v), set);
        e_.kind = GlobalEntry::Variable;
        return;
      }
      default: Raise(err::kIllegalAssignment);
    }
  }
  bool Pure() const override { return e_.kind == GlobalEntry::Variable || e_.kind == GlobalEntry::Constant; }
  GlobalEntry& entry() const { return e_; }

 private:
  GlobalEntry& e_;
  int fallback_;
  bool explicit_;
};

class ParenNode : public ExprNode {
 public:
  explicit ParenNode(ExprPtr e) : e_(std::move(e)) { hard = e_->hard; }
  Variant Eval(Frame& f) const override { return e_->Eval(f); }
  bool Pure() const override { return e_->Pure(); }

 private:
  ExprPtr e_;
};

// ---------------------------------------------------------------- operators

class ArithNode : public ExprNode {
 public:
  ArithNode(BinaryFn fn, ExprPtr l, ExprPtr r) : fn_(fn), l_(std::move(l)), r_(std::move(r)) {}
  Variant Eval(Frame& f) const override {
    Variant a = l_->Eval(f);
    Variant b = r_->Eval(f);
    return fn_(a, b);
  }
  bool Pure() const override { return l_->Pure() && r_->Pure(); }

 private:
  BinaryFn fn_;
  ExprPtr l_, r_;
};

// Integer fast paths for the common loop arithmetic.
class AddNode : public ExprNode {
 public:
  AddNode(ExprPtr l, ExprPtr r, bool sub) : l_(std::move(l)), r_(std::move(r)), sub_(sub) {}
  Variant Eval(Frame& f) const override {
    Variant a = l_->Eval(f);
    Variant b = r_->Eval(f);
    VarType ta = a.type(), tb = b.type();
    if ((ta == VarType::Integer || ta == VarType::Long) && (tb == VarType::Integer || tb == VarType::Long)) {
      int64_t r = sub_ ? int64_t{a.ToLong()} - b.ToLong() : int64_t{a.ToLong()} + b.ToLong();
      if (ta == VarType::Integer && tb == VarType::Integer && r >= INT16_MIN && r <= INT16_MAX)
        return Variant(static_cast<int16_t>(r));
      if (r >= INT32_MIN && r <= INT32_MAX) return Variant(static_cast<int32_t>(r));
      return Variant(static_cast<double>(r));
    }
    return sub_ ? Subtract(a, b) : Add(a, b);
  }
  bool Pure() const override { return l_->Pure() && r_->Pure(); }

 private:
  ExprPtr l_, r_;
  bool sub_;
};

class ModNode : public ExprNode {
 public:
  ModNode(ExprPtr l, ExprPtr r) : l_(std::move(l)), r_(std::move(r)) {}
  Variant Eval(Frame& f) const override {
    Variant a = l_->Eval(f);
    Variant b = r_->Eval(f);
    VarType ta = a.type(), tb = b.type();
    if ((ta == VarType::Integer || ta == VarType::Long) && (tb == VarType::Integer || tb == VarType::Long)) {
      int32_t y = b.ToLong();
      if (y != 0 && y != -1) {
        int32_t r = a.ToLong() % y;
        if (ta == VarType::Integer && tb == VarType::Integer) return Variant(static_cast<int16_t>(r));
        return Variant(r);
      }
    }
    return Modulo(a, b);
  }
  bool Pure() const override { return l_->Pure() && r_->Pure(); }

 private:
  ExprPtr l_, r_;
};

class CompareNode : public ExprNode {
 public:
  CompareNode(ast::BinOp op, ExprPtr l, ExprPtr r) : op_(op), l_(std::move(l)), r_(std::move(r)) {}
  Variant Eval(Frame& f) const override {
    Variant a = l_->Eval(f);
    Variant b = r_->Eval(f);
    VarType ta = a.type(), tb = b.type();
    if ((ta == VarType::Integer || ta == VarType::Long) && (tb == VarType::Integer || tb == VarType::Long)) {
      int32_t x = a.ToLong(), y = b.ToLong();
      switch (op_) {
        case ast::BinOp::Eq: return Variant(x == y);
        case ast::BinOp::Ne: return Variant(x != y);
        case ast::BinOp::Lt: return Variant(x < y);
        case ast::BinOp::Gt: return Variant(x > y);
        case ast::BinOp::Le: return Variant(x <= y);
        default: return Variant(x >= y);
      }
    }
    return Compare(op_, a, b, l_->hard, r_->hard);
  }
  bool Pure() const override { return l_->Pure() && r_->Pure(); }

 private:
  ast::BinOp op_;
  ExprPtr l_, r_;
};

class IsNode : public ExprNode {
 public:
  IsNode(ExprPtr l, ExprPtr r) : l_(std::move(l)), r_(std::move(r)) {}
  Variant Eval(Frame& f) const override {
    Variant a = l_->Eval(f);
    Variant b = r_->Eval(f);
    return Variant(SameObject(a, b));
  }
  bool Pure() const override { return l_->Pure() && r_->Pure(); }

 private:
  ExprPtr l_, r_;
};

class UnaryNode : public ExprNode {
 public:
  UnaryNode(ast::UnOp op, ExprPtr e) : op_(op), e_(std::move(e)) { hard = e_->hard; }
  Variant Eval(Frame& f) const override {
    Variant v = e_->Eval(f);
    switch (op_) {
      case ast::UnOp::Neg: return Negate(v);
      case ast::UnOp::Not: return Not(v);
      case ast::UnOp::Plus: return v.IsObject() ? automation::DefaultValue(v) : v;
    }
    return v;
  }
  bool Pure() const override { return e_->Pure(); }

 private:
  ast::UnOp op_;
  ExprPtr e_;
};

// ---------------------------------------------------------------- calls

class BuiltinNode : public ExprNode {
 public:
  BuiltinNode(const Builtin& b, std::vector<ExprPtr> args) : b_(b), args_(std::move(args)) {
    // Trailing left-out arguments are absent.
    while (!args_.empty() && !args_.back()) args_.pop_back();
  }
  Variant Eval(Frame& f) const override {
    CallArgs a;
    a.Build(f, args_, ArgMode::Lend);
    size_t n = a.size();
    if (static_cast<int>(n) < b_.min_args || (b_.max_args >= 0 && static_cast<int>(n) > b_.max_args))
      throw Error(aerr::kWrongArgumentCount);
    Args span = a.Contiguous();
    return b_.call(std::span<const Variant>(span.data(), span.size()), f.rt.lib);
  }
  bool Pure() const override {
    for (const auto& a : args_)
      if (a && !a->Pure()) return false;
    return true;
  }

 private:
  const Builtin& b_;
  std::vector<ExprPtr> args_;
};

// `x(args)` on a variable or value: an element, or the default member.
class IndexNode : public ExprNode {
 public:
  IndexNode(ExprPtr base, std::vector<ExprPtr> args) : base_(std::move(base)), args_(std::move(args)) {}
  Variant Eval(Frame& f) const override {
    CallArgs a;
    a.Build(f, args_, ArgMode::Values);
    if (Variant* p = base_->Var(f)) return IndexValue(*p, a);
    Variant v = base_->Eval(f);
    return IndexValue(v, a);
  }
  void Store(Frame& f, Variant value, bool set) const override {
    CallArgs a;
    a.Build(f, args_, ArgMode::Values);
    Variant* p = base_->Var(f);
    Variant held;
    if (!p) {
      held = base_->Eval(f);
      p = &held;
    }
    if (p->IsArray()) {
      std::vector<int32_t> subs;
      for (size_t i = 0; i < a.size(); ++i) subs.push_back(a.ptrs()[i]->ToLong());
      Variant v = Assigned(std::move(value), set);
      p->MutableArray().At(std::span<const int32_t>(subs)) = std::move(v);
      return;
    }
    if (p->IsObject()) {
      a.Append(Assigned(std::move(value), set));
      Args span = a.Contiguous();
      automation::Invoke(*p, "", set ? CallKind::PropertyPutRef : CallKind::PropertyPut, span);
      return;
    }
    throw Error(aerr::kTypeMismatch);
  }
  bool Pure() const override {
    if (!base_->Pure()) return false;
    for (const auto& a : args_)
      if (a && !a->Pure()) return false;
    return true;
  }

 private:
  ExprPtr base_;
  std::vector<ExprPtr> args_;
};

// A call of a script-level name with arguments: `f(a, b)`, `f a, b`.
class GlobalCall : public ExprNode {
 public:
  GlobalCall(GlobalEntry& e, std::vector<ExprPtr> args, int fallback, bool is_explicit)
      : e_(e), args_(std::move(args)), fallback_(fallback), explicit_(is_explicit) {}
  Variant Eval(Frame& f) const override {
    CallArgs a;
    switch (e_.kind) {
      case GlobalEntry::Procedure:
        a.Build(f, args_, ArgMode::Refs);
        return f.rt.CallProc(*e_.proc, nullptr, a.ptrs(), a.size());
      case GlobalEntry::Variable:
      case GlobalEntry::Constant:
        a.Build(f, args_, ArgMode::Values);
        return IndexValue(e_.value, a);
      case GlobalEntry::Class: throw Error(aerr::kTypeMismatch);
      case GlobalEntry::Undefined: break;
    }
    a.Build(f, args_, ArgMode::Refs);
    Variant result;
    if (f.rt.TryGlobalMember(e_.name, CallKind::MethodOrGet, &a, result)) return result;
    if (explicit_) Raise(err::kVariableUndefined);
    // An implicit local of that name: only an array or an object takes the
    // parentheses; calling anything else, or a name nothing defines, is a
    // type mismatch, as the language has it.
    if (fallback_ >= 0) {
      Variant& local = *f.slots[fallback_];
      if (local.IsArray() || local.IsObject()) return IndexValue(local, a);
    }
    throw Error(aerr::kTypeMismatch);
  }
  void Store(Frame& f, Variant value, bool set) const override {
    CallArgs a;
    a.Build(f, args_, ArgMode::Values);
    if (e_.kind == GlobalEntry::Variable && e_.value.IsArray()) {
      std::vector<int32_t> subs;
      for (size_t i = 0; i < a.size(); ++i) subs.push_back(a.ptrs()[i]->ToLong());
      Variant v = Assigned(std::move(value), set);
      e_.value.MutableArray().At(std::span<const int32_t>(subs)) = std::move(v);
      return;
    }
    if (e_.kind == GlobalEntry::Variable && e_.value.IsObject()) {
      a.Append(Assigned(std::move(value), set));
      automation::Invoke(e_.value, "", set ? CallKind::PropertyPutRef : CallKind::PropertyPut, a.Contiguous());
      return;
    }
    if (e_.kind == GlobalEntry::Undefined) {
      a.Append(Assigned(value, set));
      Variant ignored;
      if (f.rt.TryGlobalMember(e_.name, set ? CallKind::PropertyPutRef : CallKind::PropertyPut, &a, ignored))
        return;
      if (explicit_) Raise(err::kVariableUndefined);
    }
    throw Error(aerr::kTypeMismatch);
  }

 private:
  GlobalEntry& e_;
  std::vector<ExprPtr> args_;
  int fallback_;
  bool explicit_;
};

// A member of the running instance by its bare name (a method or property).
class MeCall : public ExprNode {
 public:
  MeCall(std::string lower, std::vector<ExprPtr> args) : name_(std::move(lower)), args_(std::move(args)) {}
  Variant Eval(Frame& f) const override {
    CallArgs a;
    a.Build(f, args_, ArgMode::Refs);
    return f.rt.CallMember(&f, *f.me, name_, CallKind::MethodOrGet, a.ptrs(), a.size());
  }
  void Store(Frame& f, Variant value, bool set) const override {
    CallArgs a;
    a.Build(f, args_, ArgMode::Values);
    a.Append(Assigned(std::move(value), set));
    f.rt.CallMember(&f, *f.me, name_, set ? CallKind::PropertyPutRef : CallKind::PropertyPut, a.ptrs(), a.size());
  }

 private:
  std::string name_;
  std::vector<ExprPtr> args_;
};

// `obj.name` and `obj.name(args)`: a late-bound member.
class MemberNode : public ExprNode {
 public:
  MemberNode(ExprPtr obj, std::string name, std::vector<ExprPtr> args)
      : obj_(std::move(obj)), name_(std::move(name)), lower_(Lower(name_)), args_(std::move(args)) {}

  Variant Eval(Frame& f) const override {
    Variant target = obj_->Eval(f);
    if (!target.IsObject()) throw Error(aerr::kObjectRequired);
    const auto& o = target.AsObject();
    if (!o) throw Error(aerr::kObjectNotSet);
    CallArgs a;
    a.Build(f, args_, ArgMode::Refs);
    if (auto* inst = dynamic_cast<ClassInstance*>(o.get()))
      return f.rt.CallMember(&f, *inst, lower_, CallKind::MethodOrGet, a.ptrs(), a.size());
    if (a.size() == 0) return o->Invoke(name_, CallKind::MethodOrGet, {});
    try {
      Variant r = o->Invoke(name_, CallKind::MethodOrGet, a.Contiguous());
      a.WriteBack();
      return r;
    } catch (const BudgetExceeded&) {
      throw;
    } catch (const Error& e) {
      // `m.SubMatches(0)`: a property without parameters, then its default
      // member with the arguments.
      if (e.number() != aerr::kWrongArgumentCount) throw;
    }
    Variant value = o->Invoke(name_, CallKind::PropertyGet, {});
    return IndexValue(value, a);
  }

  void Store(Frame& f, Variant value, bool set) const override {
    Variant target = obj_->Eval(f);
    if (!target.IsObject()) throw Error(aerr::kObjectRequired);
    const auto& o = target.AsObject();
    if (!o) throw Error(aerr::kObjectNotSet);
    CallArgs a;
    a.Build(f, args_, ArgMode::Values);
    a.Append(Assigned(std::move(value), set));
    CallKind kind = set ? CallKind::PropertyPutRef : CallKind::PropertyPut;
    if (auto* inst = dynamic_cast<ClassInstance*>(o.get())) {
      f.rt.CallMember(&f, *inst, lower_, kind, a.ptrs(), a.size());
      return;
    }
    o->Invoke(name_, kind, a.Contiguous());
  }

 private:
  ExprPtr obj_;
  std::string name_, lower_;
  std::vector<ExprPtr> args_;
};

class NewNode : public ExprNode {
 public:
  explicit NewNode(GlobalEntry& e) : e_(e) {}
  Variant Eval(Frame& f) const override {
    if (e_.kind == GlobalEntry::Class) return Variant(f.rt.NewInstance(*e_.cls));
    if (EqualsNoCase(e_.name, "RegExp")) return Variant(NewRegExp());
    Raise(err::kClassNotDefined);
  }

 private:
  GlobalEntry& e_;
};

// Built-ins that need the engine: Eval, Execute, ExecuteGlobal, GetRef, CreateObject.
enum class EngineFn { Eval, Execute, ExecuteGlobal, GetRef, CreateObject };

class ProcRef : public Object {
 public:
  ProcRef(std::weak_ptr<Runtime> rt, const CodeProc* p) : rt_(std::move(rt)), p_(p) {}
  Variant Invoke(std::string_view name, CallKind kind, Args args) override {
    auto rt = rt_.lock();
    if (!rt) throw Error(aerr::kObjectRequired);
    if (!name.empty()) throw Error(aerr::kMemberNotSupported);
    Activation act(*rt);
    std::vector<Variant*> ptrs;
    for (auto& a : args) ptrs.push_back(&a);
    return rt->CallProc(*p_, nullptr, ptrs.data(), ptrs.size());
  }
  std::string TypeName() const override { return "Object"; }

 private:
  std::weak_ptr<Runtime> rt_;
  const CodeProc* p_;
};

class EngineCall : public ExprNode {
 public:
  EngineCall(EngineFn fn, std::vector<ExprPtr> args) : fn_(fn), args_(std::move(args)) {}
  Variant Eval(Frame& f) const override {
    CallArgs a;
    a.Build(f, args_, ArgMode::Values);
    if (a.size() != 1) throw Error(aerr::kWrongArgumentCount);
    Variant arg = LetValue(*a.ptrs()[0]);
    switch (fn_) {
      case EngineFn::Eval: {
        std::string text = arg.ToString();
        ast::ExprPtr tree = ParseExpression(text);
        ExprPtr code = CompileInScope(f.rt, f, *tree);
        return code->Eval(f);
      }
      case EngineFn::Execute: {
        ast::Unit unit = ParseUnit(arg.ToString());
        auto code = CompileStatementsInScope(f.rt, f, unit);
        CodeUnit& u = f.rt.Commit(std::move(code));
        // The statements see the caller's variables, plus slots of their own.
        std::vector<Variant> own(static_cast<size_t>(std::max(0, u.nslots - f.nslots)));
        std::vector<Variant*> slots(f.slots, f.slots + f.nslots);
        for (auto& v : own) slots.push_back(&v);
        Frame g{f.rt, slots.data(), f.me, f.proc, false, static_cast<int>(slots.size())};
        u.body.Exec(g);
        return Variant();
      }
      case EngineFn::ExecuteGlobal:
        f.rt.AddCode(arg.ToString());
        return Variant();
      case EngineFn::GetRef: {
        GlobalEntry* e = f.rt.FindGlobal(arg.ToString());
        if (!e || e->kind != GlobalEntry::Procedure) throw Error(aerr::kInvalidProcedureCall);
        return Variant(automation::MakeRef<ProcRef>(f.rt.weak_from_this(), e->proc));
      }
      case EngineFn::CreateObject: return f.rt.CreateObject(arg.ToString());
    }
    return Variant();
  }

 private:
  EngineFn fn_;
  std::vector<ExprPtr> args_;
};

// ---------------------------------------------------------------- statements

class CallStmt : public StmtNode {
 public:
  explicit CallStmt(ExprPtr e) : e_(std::move(e)) {}
  Flow Exec(Frame& f) const override {
    e_->Eval(f);
    return Flow::Normal;
  }

 private:
  ExprPtr e_;
};

class AssignStmt : public StmtNode {
 public:
  AssignStmt(ExprPtr target, ExprPtr value, bool set) : target_(std::move(target)), value_(std::move(value)), set_(set) {}
  Flow Exec(Frame& f) const override {
    target_->Store(f, value_->Eval(f), set_);
    return Flow::Normal;
  }

 private:
  ExprPtr target_, value_;
  bool set_;
};

// `s = s & a & b ...`: appends to the text in place, so that building a
// string piece by piece stays linear. The pieces are evaluated before the
// text is touched; a piece that changed `s` itself would see the old text
// kept only when it is pure, the one difference to a plain assignment.
class AppendStmt : public StmtNode {
 public:
  AppendStmt(ExprPtr target, std::vector<ExprPtr> pieces, ExprPtr whole)
      : target_(std::move(target)), pieces_(std::move(pieces)), whole_(std::move(whole)) {}
  Flow Exec(Frame& f) const override {
    Variant* p = target_->Var(f);
    if (!p || !p->IsString()) {
      target_->Store(f, whole_->Eval(f), false);
      return Flow::Normal;
    }
    if (pieces_.size() == 1) {
      Variant v = pieces_[0]->Eval(f);
      p = target_->Var(f);
      if (!p->IsString()) {
        target_->Store(f, Concat(*p, v), false);
        return Flow::Normal;
      }
      AppendTo(const_cast<std::string&>(p->AsString()), v);
      return Flow::Normal;
    }
    std::vector<Variant> values;
    values.reserve(pieces_.size());
    for (const auto& piece : pieces_) values.push_back(piece->Eval(f));
    p = target_->Var(f);
    if (!p->IsString()) {
      Variant acc = *p;
      for (const auto& v : values) acc = Concat(acc, v);
      target_->Store(f, std::move(acc), false);
      return Flow::Normal;
    }
    // The variable owns its text; appending to it changes nothing else.
    auto& s = const_cast<std::string&>(p->AsString());
    for (const auto& v : values) AppendTo(s, v);
    return Flow::Normal;
  }

 private:
  ExprPtr target_;
  std::vector<ExprPtr> pieces_;
  ExprPtr whole_;
};

class IfStmt : public StmtNode {
 public:
  struct Arm {
    ExprPtr cond;
    BlockNode body;
  };
  std::vector<Arm> arms;
  BlockNode else_block;

  Flow Exec(Frame& f) const override {
    for (const auto& arm : arms) {
      bool c;
      try {
        c = Truth(arm.cond->Eval(f));
      } catch (...) {
        f.rt.HandleError(f, line);
        c = true;
      }
      if (c) return arm.body.Exec(f);
    }
    return else_block.Exec(f);
  }
};

class SelectStmt : public StmtNode {
 public:
  struct Test {
    ast::CaseTest::Kind kind;
    ast::BinOp op;
    ExprPtr a, b;
  };
  struct Case {
    std::vector<Test> tests;
    BlockNode body;
  };
  ExprPtr expr;
  std::vector<Case> cases;
  BlockNode else_block;
  bool has_else = false;

  Flow Exec(Frame& f) const override {
    Variant v;
    try {
      v = LetValue(expr->Eval(f));
    } catch (...) {
      f.rt.HandleError(f, line);
      return cases.empty() ? else_block.Exec(f) : cases.front().body.Exec(f);
    }
    for (const auto& c : cases) {
      bool hit = false;
      try {
        for (const auto& t : c.tests) {
          if (Matches(f, v, t)) {
            hit = true;
            break;
          }
        }
      } catch (...) {
        f.rt.HandleError(f, line);
        hit = true;
      }
      if (hit) return c.body.Exec(f);
    }
    return else_block.Exec(f);
  }

 private:
  bool Matches(Frame& f, const Variant& v, const Test& t) const {
    bool hard = expr->hard;
    switch (t.kind) {
      case ast::CaseTest::Value: return Truth(Compare(ast::BinOp::Eq, v, t.a->Eval(f), hard, t.a->hard));
      case ast::CaseTest::Is: return Truth(Compare(t.op, v, t.a->Eval(f), hard, t.a->hard));
      case ast::CaseTest::Range:
        return Truth(Compare(ast::BinOp::Ge, v, t.a->Eval(f), hard, t.a->hard)) &&
               Truth(Compare(ast::BinOp::Le, v, t.b->Eval(f), hard, t.b->hard));
    }
    return false;
  }
};

bool IsWhole(const Variant& v) { return v.type() == VarType::Integer || v.type() == VarType::Long; }

class ForStmt : public StmtNode {
 public:
  ExprPtr var, from, to, step;
  BlockNode body;

  Flow Exec(Frame& f) const override {
    Variant start, end, inc(int16_t{1});
    Variant* p;
    try {
      start = LetValue(from->Eval(f));
      end = LetValue(to->Eval(f));
      if (step) inc = LetValue(step->Eval(f));
      for (const Variant* v : {&start, &end, &inc}) {
        if (v->IsNull()) throw Error(aerr::kInvalidUseOfNull);
        if (!automation::IsNumeric(*v) && v->type() != VarType::Date) throw Error(aerr::kTypeMismatch);
      }
      if (start.IsString()) start = Variant(start.ToDouble());
      if (start.IsEmpty()) start = Variant(int16_t{0});
      var->Store(f, start, false);
      p = var->Var(f);
      if (!p) throw Error(err::kInvalidForVariable);
    } catch (...) {
      f.rt.HandleError(f, line);
      return Flow::Normal;
    }
    if (IsWhole(start) && IsWhole(inc) && (IsWhole(end) || end.type() == VarType::Double)) {
      return WholeLoop(f, inc.ToLong(), end.ToDouble(), start.type() == VarType::Integer && inc.type() == VarType::Integer);
    }
    double e = end.ToDouble(), s = inc.ToDouble();
    while (true) {
      p = var->Var(f);
      double cur = p->ToDouble();
      if (s >= 0 ? cur > e : cur < e) break;
      Flow r = body.Exec(f);
      if (r == Flow::ExitFor) break;
      if (r != Flow::Normal) return r;
      f.rt.Tick();
      p = var->Var(f);
      *p = Add(*p, inc);
    }
    return Flow::Normal;
  }

 private:
  Flow WholeLoop(Frame& f, int32_t inc, double end, bool narrow) const {
    while (true) {
      Variant* p = var->Var(f);
      double cur;
      if (IsWhole(*p)) cur = p->ToLong();
      else cur = p->ToDouble();
      if (inc >= 0 ? cur > end : cur < end) break;
      Flow r = body.Exec(f);
      if (r == Flow::ExitFor) break;
      if (r != Flow::Normal) return r;
      f.rt.Tick();
      p = var->Var(f);
      if (IsWhole(*p)) {
        int64_t next = int64_t{p->ToLong()} + inc;
        if (narrow && p->type() == VarType::Integer && next >= INT16_MIN && next <= INT16_MAX)
          *p = Variant(static_cast<int16_t>(next));
        else if (next >= INT32_MIN && next <= INT32_MAX)
          *p = Variant(static_cast<int32_t>(next));
        else
          *p = Variant(static_cast<double>(next));
      } else {
        *p = Add(*p, Variant(inc));
      }
    }
    return Flow::Normal;
  }
};

class ForEachStmt : public StmtNode {
 public:
  ExprPtr var, expr;
  BlockNode body;

  Flow Exec(Frame& f) const override {
    Variant items;
    try {
      items = Items(f, expr->Eval(f));
    } catch (...) {
      f.rt.HandleError(f, line);
      return Flow::Normal;
    }
    const auto& elements = items.AsArray().Elements();
    for (size_t i = 0; i < elements.size(); ++i) {
      const Variant& item = elements[i];
      try {
        var->Store(f, item, item.IsObject());
      } catch (...) {
        f.rt.HandleError(f, line);
      }
      Flow r = body.Exec(f);
      if (r == Flow::ExitFor) break;
      if (r != Flow::Normal) return r;
      f.rt.Tick();
    }
    return Flow::Normal;
  }

 private:
  // The items to walk, as an array (an array variable is shared, not copied).
  // An object is asked for its enumerator (`_NewEnum`, whose Next fills in
  // the next item); one without walks Count and Item(1 .. Count).
  static Variant Items(Frame& f, Variant v) {
    if (v.IsArray()) return v;
    if (!v.IsObject()) throw Error(err::kNotACollection);
    const auto& o = v.AsObject();
    if (!o) throw Error(aerr::kObjectNotSet);
    std::vector<Variant> out;
    Variant e;
    bool has_enum = true;
    try {
      e = o->Invoke(automation::kNewEnumMember, CallKind::PropertyGet, {});
    } catch (const BudgetExceeded&) {
      throw;
    } catch (const Error& x) {
      if (x.number() != aerr::kMemberNotSupported) throw;
      has_enum = false;
    }
    if (has_enum) {
      if (e.IsArray()) return e;
      Variant item;
      while (automation::Invoke(e, "Next", CallKind::Method, Args(&item, 1)).ToBool()) {
        out.push_back(item);
        f.rt.Tick();
      }
      return Variant(Array::Of(std::move(out)));
    }
    Variant count;
    try {
      count = o->Invoke("Count", CallKind::PropertyGet, {});
    } catch (const BudgetExceeded&) {
      throw;
    } catch (const Error& x) {
      if (x.number() == aerr::kMemberNotSupported) throw Error(err::kNotACollection);
      throw;
    }
    int32_t n = count.ToLong();
    for (int32_t i = 1; i <= n; ++i) {
      Variant index(i);
      out.push_back(o->Invoke("Item", CallKind::PropertyGet, Args(&index, 1)));
      f.rt.Tick();
    }
    return Variant(Array::Of(std::move(out)));
  }
};

class DoStmt : public StmtNode {
 public:
  ExprPtr cond;  // may be null
  bool test_first = false, until = false;
  BlockNode body;

  Flow Exec(Frame& f) const override {
    while (true) {
      if (cond && test_first && !Continue(f, true)) break;
      Flow r = body.Exec(f);
      if (r == Flow::ExitDo) break;
      if (r != Flow::Normal) return r;
      if (cond && !test_first && !Continue(f, false)) break;
      f.rt.Tick();
    }
    return Flow::Normal;
  }

 private:
  // A failing test at the top goes on into the body; at the bottom it goes
  // on after the loop, the statement that follows in either case.
  bool Continue(Frame& f, bool top) const {
    try {
      bool c = Truth(cond->Eval(f));
      return until ? !c : c;
    } catch (...) {
      f.rt.HandleError(f, line);
      return top;
    }
  }
};

class ExitStmt : public StmtNode {
 public:
  explicit ExitStmt(Flow flow) : flow_(flow) {}
  Flow Exec(Frame&) const override { return flow_; }

 private:
  Flow flow_;
};

class OnErrorStmt : public StmtNode {
 public:
  explicit OnErrorStmt(bool resume) : resume_(resume) {}
  Flow Exec(Frame& f) const override {
    f.resume_next = resume_;
    f.rt.err.Clear();
    return Flow::Normal;
  }

 private:
  bool resume_;
};

class WithStmt : public StmtNode {
 public:
  WithStmt(int slot, ExprPtr e) : slot_(slot), e_(std::move(e)) {}
  BlockNode body;
  Flow Exec(Frame& f) const override {
    try {
      *f.slots[slot_] = e_->Eval(f);
    } catch (...) {
      f.rt.HandleError(f, line);
    }
    Flow r = body.Exec(f);
    *f.slots[slot_] = Variant();
    return r;
  }

 private:
  int slot_;
  ExprPtr e_;
};

class ReDimStmt : public StmtNode {
 public:
  struct Item {
    ExprPtr target;
    std::vector<ExprPtr> bounds;
    bool fixed = false;
  };
  std::vector<Item> items;
  bool preserve = false;

  Flow Exec(Frame& f) const override {
    for (const auto& item : items) {
      if (item.fixed) Raise(err::kArrayLocked);
      std::vector<Array::Bound> bounds;
      for (const auto& b : item.bounds) {
        int32_t upper = LetValue(b->Eval(f)).ToLong();
        if (upper < -1) throw Error(aerr::kSubscriptOutOfRange);
        bounds.push_back({0, upper + 1});
      }
      Variant* p = item.target->Var(f);
      if (!p) Raise(err::kIllegalAssignment);
      if (preserve && p->IsArray() && p->AsArray().Dimensions() > 0) {
        Array& a = p->MutableArray();
        if (a.Dimensions() != bounds.size()) throw Error(aerr::kSubscriptOutOfRange);
        for (size_t d = 0; d + 1 < bounds.size(); ++d)
          if (a.Bounds()[d].count != bounds[d].count) throw Error(aerr::kSubscriptOutOfRange);
        a.ResizeLast(bounds.back().count - 1);
      } else {
        *p = Variant(Array(std::move(bounds)));
      }
    }
    return Flow::Normal;
  }
};

class EraseStmt : public StmtNode {
 public:
  struct Item {
    ExprPtr target;
    bool fixed = false;
  };
  std::vector<Item> items;
  Flow Exec(Frame& f) const override {
    for (const auto& item : items) {
      Variant* p = item.target->Var(f);
      if (!p || !p->IsArray()) throw Error(aerr::kTypeMismatch);
      if (item.fixed) {
        for (auto& e : p->MutableArray().Elements()) e = Variant();
      } else {
        *p = Variant(Array());
      }
    }
    return Flow::Normal;
  }
};

class NoOpStmt : public StmtNode {
 public:
  Flow Exec(Frame&) const override { return Flow::Normal; }
};

// ---------------------------------------------------------------- compiler

class Compiler {
 public:
  Compiler(Runtime& rt, CodeUnit& unit) : rt_(rt), unit_(unit) {}

  // ---- the whole unit ----
  void Unit(const ast::Unit& u) {
    explicit_ = u.option_explicit;
    unit_.option_explicit = explicit_;
    DeclareUnit(u);
    for (size_t i = 0; i < u.classes.size(); ++i) CompileClassBodies(*u.classes[i], *unit_.classes[i]);
    for (size_t i = 0; i < u.procs.size(); ++i) Inner().CompileProcBody(*u.procs[i], *unit_.procs[i], nullptr);
    nslots_ = &unit_.nslots;
    CompileBlock(u.body, unit_.body);
  }

  // ---- statements run in the scope of a running frame (Execute) ----
  void InScope(const Frame& f, const ast::Unit& u) {
    EnterFrameScope(f);
    explicit_ = explicit_ || u.option_explicit;
    unit_.option_explicit = explicit_;
    DeclareUnit(u);
    for (size_t i = 0; i < u.classes.size(); ++i) CompileClassBodies(*u.classes[i], *unit_.classes[i]);
    for (size_t i = 0; i < u.procs.size(); ++i) Inner().CompileProcBody(*u.procs[i], *unit_.procs[i], nullptr);
    CompileBlock(u.body, unit_.body);
  }

  ExprPtr ExprInScope(const Frame& f, const ast::Expr& e) {
    EnterFrameScope(f);
    return Expr(e);
  }

 private:
  void EnterFrameScope(const Frame& f) {
    if (f.proc) {
      proc_ = const_cast<CodeProc*>(f.proc);
      cls_ = f.proc->cls;
      explicit_ = f.proc->option_explicit;
      no_fallback_ = true;
    }
    // New temporaries (With) follow the running frame's own slots.
    unit_.nslots = f.nslots;
    nslots_ = &unit_.nslots;
  }

  [[noreturn]] void Fail(int32_t number, int line, int column) { throw SyntaxError(number, line, column); }

  void Claim(std::unordered_set<std::string>& names, const std::string& name, int line, int column) {
    if (!names.insert(Lower(name)).second) Fail(err::kNameRedefined, line, column);
  }

  // Declares the unit's classes, procedures, variables and constants.
  void DeclareUnit(const ast::Unit& u) {
    for (const auto& c : u.classes) {
      Claim(unit_names_, c->name, c->line, c->column);
      auto cls = std::make_unique<CodeClass>();
      cls->name = c->name;
      DeclareClass(*c, *cls);
      unit_.decls.push_back({&rt_.Global(c->name), GlobalEntry::Class, {}, nullptr, cls.get(), {}, false});
      unit_.classes.push_back(std::move(cls));
    }
    for (const auto& p : u.procs) {
      Claim(unit_names_, p->name, p->line, p->column);
      auto proc = Shell(*p, nullptr);
      unit_.decls.push_back({&rt_.Global(p->name), GlobalEntry::Procedure, {}, proc.get(), nullptr, {}, false});
      unit_.procs.push_back(std::move(proc));
    }
    DeclareGlobals(u.body);
  }

  void DeclareGlobals(const ast::Block& block) {
    for (const auto& s : block) {
      switch (s->kind) {
        case ast::StmtKind::Dim:
          for (const auto& d : s->decls) {
            Claim(unit_names_, d.name, d.line, d.column);
            GlobalEntry& e = rt_.Global(d.name);
            unit_.decls.push_back({&e, GlobalEntry::Variable, {}, nullptr, nullptr, Uppers(d.bounds), d.is_array});
            if (!d.bounds.empty()) fixed_globals_.insert(&e);
          }
          break;
        case ast::StmtKind::Const:
          for (const auto& c : s->consts) {
            Claim(unit_names_, c.name, c.line, c.column);
            Variant v = ConstValue(*c.value);
            global_consts_[Lower(c.name)] = v;
            unit_.decls.push_back({&rt_.Global(c.name), GlobalEntry::Constant, v, nullptr, nullptr, {}, false});
          }
          break;
        default:
          for (const auto& arm : s->arms) DeclareGlobals(arm.body);
          DeclareGlobals(s->body);
          DeclareGlobals(s->else_block);
          for (const auto& c : s->cases) DeclareGlobals(c.body);
          break;
      }
    }
  }

  std::vector<int32_t> Uppers(const std::vector<ast::ExprPtr>& bounds) {
    std::vector<int32_t> out;
    for (const auto& b : bounds) {
      double d = b->value.ToDouble();
      if (d < -1 || d > 1e8) Fail(aerr::kSubscriptOutOfRange, b->line, b->column);
      out.push_back(static_cast<int32_t>(d));
    }
    return out;
  }

  Variant ConstValue(const ast::Expr& e) {
    switch (e.kind) {
      case ast::ExprKind::Literal: return e.value;
      case ast::ExprKind::Nothing: return Variant(Ref<Object>());
      case ast::ExprKind::Unary: {
        Variant v = ConstValue(*e.object);
        return e.un == ast::UnOp::Neg ? Negate(v) : v;
      }
      case ast::ExprKind::Name: {
        if (auto v = FindConst(Lower(e.name))) return *v;
        if (auto* c = FindConstant(e.name)) return *c;
        Fail(err::kExpectedLiteral, e.line, e.column);
      }
      default: Fail(err::kExpectedLiteral, e.line, e.column);
    }
  }

  const Variant* FindConst(const std::string& lower) {
    if (proc_) {
      auto it = proc_->consts.find(lower);
      if (it != proc_->consts.end()) return &it->second;
    }
    if (cls_) {
      auto it = cls_->consts.find(lower);
      if (it != cls_->consts.end()) return &it->second;
    }
    auto it = global_consts_.find(lower);
    if (it != global_consts_.end()) return &it->second;
    return nullptr;
  }

  std::unique_ptr<CodeProc> Shell(const ast::Procedure& p, const CodeClass* cls) {
    auto proc = std::make_unique<CodeProc>();
    proc->name = p.name;
    proc->kind = p.kind;
    proc->is_public = p.is_public;
    proc->is_default = p.is_default;
    proc->cls = cls;
    for (const auto& prm : p.params) proc->by_ref.push_back(!prm.by_val);
    return proc;
  }

  void DeclareClass(const ast::ClassDecl& c, CodeClass& cls) {
    std::unordered_set<std::string> names;
    for (const auto& k : c.consts) {
      Claim(names, k.name, k.line, k.column);
      cls.consts[Lower(k.name)] = ConstValue(*k.value);
    }
    for (const auto& fd : c.fields) {
      Claim(names, fd.name, fd.line, fd.column);
      CodeClass::Field field{fd.name, Uppers(fd.bounds), fd.is_array};
      auto& m = cls.members[Lower(fd.name)];
      m.field = static_cast<int>(cls.fields.size());
      m.is_public = fd.is_public;
      cls.fields.push_back(std::move(field));
    }
    for (const auto& p : c.procs) {
      auto proc = Shell(*p, &cls);
      std::string lower = Lower(p->name);
      auto& m = cls.members[lower];
      if (m.field >= 0) Fail(err::kNameRedefined, p->line, p->column);
      const CodeProc** place = nullptr;
      switch (p->kind) {
        case ast::ProcKind::Sub:
        case ast::ProcKind::Function: place = &m.method; break;
        case ast::ProcKind::PropertyGet: place = &m.get; break;
        case ast::ProcKind::PropertyLet: place = &m.let; break;
        case ast::ProcKind::PropertySet: place = &m.set; break;
      }
      bool is_prop = p->kind != ast::ProcKind::Sub && p->kind != ast::ProcKind::Function;
      if (*place || (is_prop && m.method) || (!is_prop && (m.get || m.let || m.set)))
        Fail(err::kNameRedefined, p->line, p->column);
      *place = proc.get();
      m.is_public = p->is_public;
      if (p->is_default) cls.default_member = proc.get();
      if (p->kind == ast::ProcKind::Sub && lower == "class_initialize") cls.initialize = proc.get();
      if (p->kind == ast::ProcKind::Sub && lower == "class_terminate") cls.terminate = proc.get();
      cls.procs.push_back(std::move(proc));
    }
  }

  void CompileClassBodies(const ast::ClassDecl& c, CodeClass& cls) {
    for (size_t i = 0; i < c.procs.size(); ++i) Inner().CompileProcBody(*c.procs[i], *cls.procs[i], &cls);
  }

  // A compiler for one procedure of this unit: the unit's names, a scope of its own.
  Compiler Inner() const {
    Compiler inner(rt_, unit_);
    inner.explicit_ = explicit_;
    inner.unit_names_ = unit_names_;
    inner.global_consts_ = global_consts_;
    inner.fixed_globals_ = fixed_globals_;
    return inner;
  }

  // ---- procedures ----
  void CompileProcBody(const ast::Procedure& p, CodeProc& proc, const CodeClass* cls) {
    Compiler& c = *this;
    c.proc_ = &proc;
    c.cls_ = cls;
    proc.option_explicit = explicit_;
    std::unordered_set<std::string> names;
    for (size_t i = 0; i < p.params.size(); ++i) {
      proc.locals[Lower(p.params[i].name)] = static_cast<int>(i);
      names.insert(Lower(p.params[i].name));
    }
    proc.nslots = static_cast<int>(p.params.size());
    if (p.kind == ast::ProcKind::Function || p.kind == ast::ProcKind::PropertyGet) {
      proc.result_slot = proc.nslots++;
      result_name_ = Lower(p.name);
    }
    DeclareLocals(p.body, proc, names);
    c.nslots_ = &proc.nslots;
    CompileBlock(p.body, proc.body);
  }

  void DeclareLocals(const ast::Block& block, CodeProc& proc, std::unordered_set<std::string>& names) {
    for (const auto& s : block) {
      switch (s->kind) {
        case ast::StmtKind::Dim:
          for (const auto& d : s->decls) {
            std::string lower = Lower(d.name);
            if (!names.insert(lower).second || lower == result_name_) Fail(err::kNameRedefined, d.line, d.column);
            int slot = proc.nslots++;
            proc.locals[lower] = slot;
            if (!d.bounds.empty()) {
              proc.arrays.push_back({slot, Uppers(d.bounds)});
              fixed_locals_.insert(slot);
            } else if (d.is_array) {
              proc.arrays.push_back({slot, {}});
              dynamic_array_locals_.insert(slot);
            }
          }
          break;
        case ast::StmtKind::Const:
          for (const auto& k : s->consts) {
            std::string lower = Lower(k.name);
            if (!names.insert(lower).second) Fail(err::kNameRedefined, k.line, k.column);
            proc.consts[lower] = ConstValue(*k.value);
          }
          break;
        case ast::StmtKind::ReDim:
          // ReDim of a name nothing else declares makes it a local.
          for (const auto& d : s->decls) {
            if (d.name.empty()) continue;
            std::string lower = Lower(d.name);
            if (names.count(lower) || lower == result_name_) continue;
            if (cls_ && cls_->Find(lower)) continue;
            if (GlobalKnown(lower)) continue;
            names.insert(lower);
            proc.locals[lower] = proc.nslots++;
          }
          break;
        default:
          for (const auto& arm : s->arms) DeclareLocals(arm.body, proc, names);
          DeclareLocals(s->body, proc, names);
          DeclareLocals(s->else_block, proc, names);
          for (const auto& c : s->cases) DeclareLocals(c.body, proc, names);
          break;
      }
    }
  }

  bool GlobalKnown(const std::string& lower) {
    if (unit_names_.count(lower)) return true;
    GlobalEntry* e = rt_.FindGlobal(lower);
    return e && e->kind != GlobalEntry::Undefined;
  }

  int NewSlot() { return (*nslots_)++; }

  // ---- names ----
  enum class Use { Value, Call };

  ExprPtr Name(const std::string& name, std::vector<ExprPtr>* args, bool parens, int line, int column) {
    std::string lower = Lower(name);
    bool has_args = args && (!args->empty() || parens);
    auto with_args = [&](ExprPtr base) -> ExprPtr {
      if (!has_args) return base;
      return std::make_unique<IndexNode>(std::move(base), std::move(*args));
    };
    if (proc_) {
      if (!result_name_.empty() && lower == result_name_ && !has_args)
        return std::make_unique<LocalVar>(proc_->result_slot);
      if (lower != result_name_ || !has_args) {
        auto it = proc_->locals.find(lower);
        if (it != proc_->locals.end()) return with_args(std::make_unique<LocalVar>(it->second));
      }
      auto c = proc_->consts.find(lower);
      if (c != proc_->consts.end()) return with_args(std::make_unique<LiteralNode>(c->second));
    }
    if (cls_) {
      if (const auto* m = cls_->Find(lower)) {
        if (m->field >= 0) return with_args(std::make_unique<FieldVar>(m->field));
        std::vector<ExprPtr> a;
        if (args) a = std::move(*args);
        return std::make_unique<MeCall>(lower, std::move(a));
      }
      auto c = cls_->consts.find(lower);
      if (c != cls_->consts.end()) return with_args(std::make_unique<LiteralNode>(c->second));
    }
    if (auto it = global_consts_.find(lower); it != global_consts_.end())
      return with_args(std::make_unique<LiteralNode>(it->second));
    if (!GlobalKnown(lower)) {
      if (auto fn = EngineFnOf(lower)) {
        std::vector<ExprPtr> a;
        if (args) a = std::move(*args);
        return std::make_unique<EngineCall>(*fn, std::move(a));
      }
      if (const Builtin* b = FindBuiltin(name)) {
        std::vector<ExprPtr> a;
        if (args) a = std::move(*args);
        return std::make_unique<BuiltinNode>(*b, std::move(a));
      }
      if (const Variant* k = FindConstant(name)) return with_args(std::make_unique<LiteralNode>(*k));
    }
    GlobalEntry& e = rt_.Global(name);
    int fallback = -1;
    if (proc_) {
      auto it = proc_->implicit.find(lower);
      if (it != proc_->implicit.end()) {
        fallback = it->second;
      } else if (!no_fallback_ && !GlobalKnown(lower)) {
        fallback = NewSlot();
        proc_->implicit[lower] = fallback;
      }
    }
    if (has_args) {
      std::vector<ExprPtr> a;
      if (args) a = std::move(*args);
      return std::make_unique<GlobalCall>(e, std::move(a), fallback, explicit_);
    }
    return std::make_unique<GlobalVar>(e, fallback, explicit_);
  }

  static std::optional<EngineFn> EngineFnOf(const std::string& lower) {
    if (lower == "eval") return EngineFn::Eval;
    if (lower == "execute") return EngineFn::Execute;
    if (lower == "executeglobal") return EngineFn::ExecuteGlobal;
    if (lower == "getref") return EngineFn::GetRef;
    if (lower == "createobject") return EngineFn::CreateObject;
    return std::nullopt;
  }

  // ---- expressions ----
  std::vector<ExprPtr> ArgList(const std::vector<ast::ExprPtr>& args) {
    std::vector<ExprPtr> out;
    for (const auto& a : args) out.push_back(a->kind == ast::ExprKind::Missing ? nullptr : Expr(*a));
    return out;
  }

  ExprPtr WithObject(int line, int column) {
    if (with_.empty()) Fail(505 /* invalid or unqualified reference */, line, column);
    return std::make_unique<LocalVar>(with_.back());
  }

  ExprPtr Expr(const ast::Expr& e) {
    if (StackExhausted()) Fail(err::kOutOfStack, e.line, e.column);
    ExprPtr out = ExprInner(e);
    out->line = e.line;
    return out;
  }

  ExprPtr ExprInner(const ast::Expr& e) {
    switch (e.kind) {
      case ast::ExprKind::Literal: return std::make_unique<LiteralNode>(e.value);
      case ast::ExprKind::Nothing: return std::make_unique<LiteralNode>(Variant(Ref<Object>()), false);
      case ast::ExprKind::Me:
        if (!cls_) Fail(err::kInvalidMe, e.line, e.column);
        return std::make_unique<MeNode>();
      case ast::ExprKind::New: return std::make_unique<NewNode>(rt_.Global(e.name));
      case ast::ExprKind::Name: return Name(e.name, nullptr, false, e.line, e.column);
      case ast::ExprKind::Member: {
        ExprPtr obj = e.object ? Expr(*e.object) : WithObject(e.line, e.column);
        return std::make_unique<MemberNode>(std::move(obj), e.name, std::vector<ExprPtr>{});
      }
      case ast::ExprKind::Call: {
        std::vector<ExprPtr> args = ArgList(e.args);
        const ast::Expr& target = *e.object;
        if (target.kind == ast::ExprKind::Name) return Name(target.name, &args, e.parens, e.line, e.column);
        if (target.kind == ast::ExprKind::Member) {
          ExprPtr obj = target.object ? Expr(*target.object) : WithObject(target.line, target.column);
          return std::make_unique<MemberNode>(std::move(obj), target.name, std::move(args));
        }
        ExprPtr base = Expr(target);
        if (args.empty() && !e.parens) return base;
        return std::make_unique<IndexNode>(std::move(base), std::move(args));
      }
      case ast::ExprKind::Unary: return std::make_unique<UnaryNode>(e.un, Expr(*e.object));
      case ast::ExprKind::Paren: return std::make_unique<ParenNode>(Expr(*e.object));
      case ast::ExprKind::Missing: Fail(err::kExpectedExpression, e.line, e.column);
      case ast::ExprKind::Binary: {
        ExprPtr l = Expr(*e.object);
        ExprPtr r = Expr(*e.right);
        switch (e.bin) {
          case ast::BinOp::Eq: case ast::BinOp::Ne: case ast::BinOp::Lt: case ast::BinOp::Gt:
          case ast::BinOp::Le: case ast::BinOp::Ge:
            return std::make_unique<CompareNode>(e.bin, std::move(l), std::move(r));
          case ast::BinOp::Is: return std::make_unique<IsNode>(std::move(l), std::move(r));
          case ast::BinOp::Add: return std::make_unique<AddNode>(std::move(l), std::move(r), false);
          case ast::BinOp::Sub: return std::make_unique<AddNode>(std::move(l), std::move(r), true);
          case ast::BinOp::Mod: return std::make_unique<ModNode>(std::move(l), std::move(r));
          default: return std::make_unique<ArithNode>(ArithmeticOf(e.bin), std::move(l), std::move(r));
        }
      }
    }
    Fail(err::kSyntax, e.line, e.column);
  }

  // ---- statements ----
  void CompileBlock(const ast::Block& in, BlockNode& out) {
    for (const auto& s : in) {
      if (StackExhausted()) Fail(err::kOutOfStack, s->line, s->column);
      StmtPtr node = Stmt(*s);
      if (!node) continue;
      node->line = s->line;
      out.stmts.push_back(std::move(node));
    }
  }

  bool SameVariable(const ast::Expr& a, const ast::Expr& b) {
    return a.kind == ast::ExprKind::Name && b.kind == ast::ExprKind::Name && EqualsNoCase(a.name, b.name);
  }

  // The pieces of `x & a & b` when its leftmost operand is `target`.
  bool AppendPieces(const ast::Expr& value, const ast::Expr& target, std::vector<const ast::Expr*>& pieces) {
    const ast::Expr* e = &value;
    while (e->kind == ast::ExprKind::Binary && e->bin == ast::BinOp::Concat) {
      pieces.push_back(e->right.get());
      e = e->object.get();
    }
    if (pieces.empty() || !SameVariable(*e, target)) return false;
    std::reverse(pieces.begin(), pieces.end());
    return true;
  }

  StmtPtr Stmt(const ast::Stmt& s) {
    switch (s.kind) {
      case ast::StmtKind::Assign: {
        std::vector<const ast::Expr*> pieces;
        if (!s.set && AppendPieces(*s.expr, *s.target, pieces)) {
          ExprPtr target = Expr(*s.target);
          std::vector<ExprPtr> nodes;
          for (const auto* p : pieces) nodes.push_back(Expr(*p));
          return std::make_unique<AppendStmt>(std::move(target), std::move(nodes), Expr(*s.expr));
        }
        return std::make_unique<AssignStmt>(Expr(*s.target), Expr(*s.expr), s.set);
      }
      case ast::StmtKind::Call: return std::make_unique<CallStmt>(CallExpr(*s.expr));
      // Declarations take effect before the code runs: script-level ones when
      // the unit is accepted, a procedure's when it is called.
      case ast::StmtKind::Dim:
      case ast::StmtKind::Const: return nullptr;
      case ast::StmtKind::OptionExplicit:
      case ast::StmtKind::Stop: return nullptr;
      case ast::StmtKind::ReDim: {
        auto node = std::make_unique<ReDimStmt>();
        node->preserve = s.preserve;
        for (const auto& d : s.decls) {
          ReDimStmt::Item item;
          item.target = Expr(*d.target);
          item.fixed = IsFixed(*d.target);
          for (const auto& b : d.bounds) item.bounds.push_back(Expr(*b));
          node->items.push_back(std::move(item));
        }
        return node;
      }
      case ast::StmtKind::Erase: {
        auto node = std::make_unique<EraseStmt>();
        for (const auto& t : s.targets) node->items.push_back({Expr(*t), IsFixed(*t)});
        return node;
      }
      case ast::StmtKind::If: {
        auto node = std::make_unique<IfStmt>();
        for (const auto& arm : s.arms) {
          IfStmt::Arm a;
          a.cond = Expr(*arm.cond);
          CompileBlock(arm.body, a.body);
          node->arms.push_back(std::move(a));
        }
        CompileBlock(s.else_block, node->else_block);
        return node;
      }
      case ast::StmtKind::Select: {
        auto node = std::make_unique<SelectStmt>();
        node->expr = Expr(*s.expr);
        for (const auto& c : s.cases) {
          SelectStmt::Case cs;
          for (const auto& t : c.tests) {
            SelectStmt::Test test{t.kind, t.op, Expr(*t.a), t.b ? Expr(*t.b) : nullptr};
            cs.tests.push_back(std::move(test));
          }
          CompileBlock(c.body, cs.body);
          node->cases.push_back(std::move(cs));
        }
        node->has_else = s.has_else;
        CompileBlock(s.else_block, node->else_block);
        return node;
      }
      case ast::StmtKind::For: {
        auto node = std::make_unique<ForStmt>();
        node->var = LoopVar(s);
        node->from = Expr(*s.from);
        node->to = Expr(*s.to);
        if (s.step) node->step = Expr(*s.step);
        ++loops_for_;
        CompileBlock(s.body, node->body);
        --loops_for_;
        return node;
      }
      case ast::StmtKind::ForEach: {
        auto node = std::make_unique<ForEachStmt>();
        node->var = LoopVar(s);
        node->expr = Expr(*s.expr);
        ++loops_for_;
        CompileBlock(s.body, node->body);
        --loops_for_;
        return node;
      }
      case ast::StmtKind::Do:
      case ast::StmtKind::While: {
        auto node = std::make_unique<DoStmt>();
        if (s.cond) node->cond = Expr(*s.cond);
        node->test_first = s.kind == ast::StmtKind::While || s.test_first;
        node->until = s.until;
        if (s.kind == ast::StmtKind::While) ++loops_while_;
        else ++loops_do_;
        CompileBlock(s.body, node->body);
        if (s.kind == ast::StmtKind::While) --loops_while_;
        else --loops_do_;
        return node;
      }
      case ast::StmtKind::Exit: {
        switch (s.exit_what) {
          case ast::ExitWhat::Do:
            if (loops_do_ == 0) Fail(err::kInvalidExit, s.line, s.column);
            return std::make_unique<ExitStmt>(Flow::ExitDo);
          case ast::ExitWhat::For:
            if (loops_for_ == 0) Fail(err::kInvalidExit, s.line, s.column);
            return std::make_unique<ExitStmt>(Flow::ExitFor);
          case ast::ExitWhat::Sub:
            if (!proc_ || proc_->kind != ast::ProcKind::Sub) Fail(err::kInvalidExit, s.line, s.column);
            return std::make_unique<ExitStmt>(Flow::ExitProc);
          case ast::ExitWhat::Function:
            if (!proc_ || proc_->kind != ast::ProcKind::Function) Fail(err::kInvalidExit, s.line, s.column);
            return std::make_unique<ExitStmt>(Flow::ExitProc);
          case ast::ExitWhat::Property:
            if (!proc_ || proc_->kind == ast::ProcKind::Sub || proc_->kind == ast::ProcKind::Function)
              Fail(err::kInvalidExit, s.line, s.column);
            return std::make_unique<ExitStmt>(Flow::ExitProc);
        }
        return nullptr;
      }
      case ast::StmtKind::OnError: return std::make_unique<OnErrorStmt>(s.resume_next);
      case ast::StmtKind::With: {
        int slot = NewSlot();
        auto node = std::make_unique<WithStmt>(slot, Expr(*s.expr));
        with_.push_back(slot);
        CompileBlock(s.body, node->body);
        with_.pop_back();
        return node;
      }
    }
    return nullptr;
  }

  ExprPtr LoopVar(const ast::Stmt& s) {
    ast::Expr name;
    name.kind = ast::ExprKind::Name;
    name.name = s.var;
    name.line = s.line;
    name.column = s.column;
    return Expr(name);
  }

  bool IsFixed(const ast::Expr& target) {
    if (target.kind != ast::ExprKind::Name) return false;
    std::string lower = Lower(target.name);
    if (proc_) {
      auto it = proc_->locals.find(lower);
      if (it != proc_->locals.end()) return fixed_locals_.count(it->second) != 0;
    }
    if (cls_) {
      if (const auto* m = cls_->Find(lower)) return m->field >= 0 && !cls_->fields[m->field].uppers.empty();
    }
    GlobalEntry* e = rt_.FindGlobal(lower);
    return e && (fixed_globals_.count(e) || e->fixed_array);
  }

  // A call statement: the call node, with names that are variables called
  // like procedures where they are procedures.
  ExprPtr CallExpr(const ast::Expr& e) { return Expr(e); }

  Runtime& rt_;
  CodeUnit& unit_;
  bool explicit_ = false;
  bool no_fallback_ = false;
  CodeProc* proc_ = nullptr;
  const CodeClass* cls_ = nullptr;
  int* nslots_ = nullptr;
  std::string result_name_;
  std::unordered_set<std::string> unit_names_;
  std::unordered_map<std::string, Variant> global_consts_;
  std::unordered_set<const GlobalEntry*> fixed_globals_;
  std::unordered_set<int> fixed_locals_;
  std::unordered_set<int> dynamic_array_locals_;
  std::vector<int> with_;
  int loops_for_ = 0, loops_do_ = 0, loops_while_ = 0;
};

}  // namespace

std::unique_ptr<CodeUnit> CompileUnit(Runtime& rt, const ast::Unit& unit) {
  auto code = std::make_unique<CodeUnit>();
  Compiler(rt, *code).Unit(unit);
  return code;
}

ExprPtr CompileInScope(Runtime& rt, const Frame& f, const ast::Expr& e) {
  // Temporary slots are not available in a running frame: an Eval text uses none.
  CodeUnit scratch;
  ExprPtr out = Compiler(rt, scratch).ExprInScope(f, e);
  return out;
}

std::unique_ptr<CodeUnit> CompileStatementsInScope(Runtime& rt, const Frame& f, const ast::Unit& unit) {
  auto code = std::make_unique<CodeUnit>();
  Compiler(rt, *code).InScope(f, unit);
  return code;
}

}  // namespace corvane::script
