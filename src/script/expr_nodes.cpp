// Expression nodes: values, operators and calls.
#include <cmath>
#include <typeinfo>

#include "automation/enumeration.h"
#include "script/nodes.h"
#include "script/operators.h"
#include "script/parser.h"

namespace corvane::script {

using automation::EqualsNoCase;
using automation::Error;
using automation::Lower;
using automation::VarType;
namespace aerr = automation::err;

bool ExprNode::Test(Frame& f) const { return Truth(Eval(f)); }

void ExprNode::Store(Frame&, Variant, bool) const { Raise(err::kIllegalAssignment); }

Variant Assigned(Variant v, bool set) {
  if (set) {
    if (!v.IsObject()) throw Error(aerr::kObjectRequired);
    return v;
  }
  return LetValue(std::move(v));
}

namespace {

bool IsWholeType(VarType t) { return t == VarType::Integer || t == VarType::Long; }

bool AllPure(const std::vector<ExprPtr>& args) {
  for (const auto& a : args)
    if (a && !a->Pure()) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- values

Variant MeNode::Eval(Frame& f) const { return Variant(Ref<Object>(f.me)); }

Variant FieldVar::Eval(Frame& f) const { return f.me->state().fields[index_]; }
Variant* FieldVar::Var(Frame& f) const { return &f.me->state().fields[index_]; }
void FieldVar::Store(Frame& f, Variant v, bool set) const {
  Variant& field = f.me->state().fields[index_];
  if (!set && !v.IsObject()) field = std::move(v);
  else field = Assigned(std::move(v), set);
}

Variant GlobalVar::Eval(Frame& f) const {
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

void GlobalVar::Run(Frame& f) const {
  if (e_.kind != GlobalEntry::Undefined) {
    Eval(f);
    return;
  }
  Variant result;
  if (f.rt.TryGlobalMember(e_.name, CallKind::MethodOrGet, nullptr, result)) return;
  if (explicit_) Raise(err::kVariableUndefined);
  // An implicit local that was given a value is a variable, read for nothing.
  if (fallback_ >= 0 && !f.slots[fallback_]->IsEmpty()) return;
  throw Error(aerr::kTypeMismatch);
}

Variant* GlobalVar::Var(Frame& f) const {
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

void GlobalVar::Store(Frame& f, Variant v, bool set) const {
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

// ---------------------------------------------------------------- operators

Variant ArithNode::Eval(Frame& f) const {
  Variant a = l_->Eval(f);
  Variant b = r_->Eval(f);
  return fn_(a, b);
}

Variant AddNode::Eval(Frame& f) const {
  Operands ops(f, *this);
  const Variant &a = ops.a(), &b = ops.b();
  VarType ta = a.type(), tb = b.type();
  if (IsWholeType(ta) && IsWholeType(tb)) {
    int64_t r = sub_ ? int64_t{a.ToLong()} - b.ToLong() : int64_t{a.ToLong()} + b.ToLong();
    if (ta == VarType::Integer && tb == VarType::Integer && r >= INT16_MIN && r <= INT16_MAX)
      return Variant(static_cast<int16_t>(r));
    if (r >= INT32_MIN && r <= INT32_MAX) return Variant(static_cast<int32_t>(r));
    return Variant(static_cast<double>(r));
  }
  // A Double with a Double or a whole number: a Double.
  if ((ta == VarType::Double && (tb == VarType::Double || IsWholeType(tb))) ||
      (tb == VarType::Double && IsWholeType(ta))) {
    double x = a.ToDouble(), y = b.ToDouble();
    double r = sub_ ? x - y : x + y;
    if (std::isfinite(r)) return Variant(r);
  }
  return sub_ ? Subtract(a, b) : Add(a, b);
}

Variant ModNode::Eval(Frame& f) const {
  Operands ops(f, *this);
  const Variant &a = ops.a(), &b = ops.b();
  VarType ta = a.type(), tb = b.type();
  if (IsWholeType(ta) && IsWholeType(tb)) {
    int32_t y = b.ToLong();
    if (y != 0 && y != -1) {
      int32_t r = a.ToLong() % y;
      if (ta == VarType::Integer && tb == VarType::Integer) return Variant(static_cast<int16_t>(r));
      return Variant(r);
    }
  }
  return Modulo(a, b);
}

namespace {

bool CompareWhole(ast::BinOp op, int32_t x, int32_t y) {
  switch (op) {
    case ast::BinOp::Eq: return x == y;
    case ast::BinOp::Ne: return x != y;
    case ast::BinOp::Lt: return x < y;
    case ast::BinOp::Gt: return x > y;
    case ast::BinOp::Le: return x <= y;
    default: return x >= y;
  }
}

}  // namespace

Variant CompareNode::Eval(Frame& f) const {
  Operands ops(f, *this);
  const Variant &a = ops.a(), &b = ops.b();
  if (IsWholeType(a.type()) && IsWholeType(b.type())) return Variant(CompareWhole(op_, a.ToLong(), b.ToLong()));
  return Compare(op_, a, b, l_->hard, r_->hard);
}

bool CompareNode::Test(Frame& f) const {
  Operands ops(f, *this);
  const Variant &a = ops.a(), &b = ops.b();
  if (IsWholeType(a.type()) && IsWholeType(b.type())) return CompareWhole(op_, a.ToLong(), b.ToLong());
  return Truth(Compare(op_, a, b, l_->hard, r_->hard));
}

Variant IsNode::Eval(Frame& f) const {
  Variant a = l_->Eval(f);
  Variant b = r_->Eval(f);
  return Variant(SameObject(a, b));
}

Variant UnaryNode::Eval(Frame& f) const {
  Variant v = e_->Eval(f);
  switch (op_) {
    case ast::UnOp::Neg: return Negate(v);
    case ast::UnOp::Not: return Not(v);
    case ast::UnOp::Plus: return v.IsObject() ? automation::DefaultValue(v) : v;
  }
  return v;
}

// ---------------------------------------------------------------- calls

BuiltinNode::BuiltinNode(const Builtin& b, std::vector<ExprPtr> args) : b_(b), args_(std::move(args)) {
  // Trailing left-out arguments are absent.
  while (!args_.empty() && !args_.back()) args_.pop_back();
}

Variant BuiltinNode::Eval(Frame& f) const {
  CallArgs a;
  a.Build(f, args_, ArgMode::Lend);
  size_t n = a.size();
  if (static_cast<int>(n) < b_.min_args || (b_.max_args >= 0 && static_cast<int>(n) > b_.max_args))
    throw Error(aerr::kWrongArgumentCount);
  Args span = a.Contiguous();
  return b_.call(std::span<const Variant>(span.data(), span.size()), f.rt.lib);
}

bool BuiltinNode::Pure() const { return AllPure(args_); }

namespace {

// Stores into an element of an array, or through an object's default member.
// False when `target` is neither.
bool StoreIndexed(Variant& target, CallArgs& a, Variant value, bool set) {
  if (target.IsArray()) {
    std::vector<int32_t> subs;
    for (size_t i = 0; i < a.size(); ++i) subs.push_back(a.ptrs()[i]->ToLong());
    Variant v = Assigned(std::move(value), set);
    target.MutableArray().At(std::span<const int32_t>(subs)) = std::move(v);
    return true;
  }
  if (target.IsObject()) {
    a.Append(Assigned(std::move(value), set));
    automation::Invoke(target, "", set ? CallKind::PropertyPutRef : CallKind::PropertyPut, a.Contiguous());
    return true;
  }
  return false;
}

}  // namespace

Variant IndexNode::Eval(Frame& f) const {
  CallArgs a;
  a.Build(f, args_, ArgMode::Values);
  if (Variant* p = base_->Var(f)) return IndexValue(*p, a);
  Variant v = base_->Eval(f);
  return IndexValue(v, a);
}

namespace {

Variant* ElementOf(Variant* array, CallArgs& a) {
  if (!array || !array->IsArray()) return nullptr;
  std::vector<int32_t> subs;
  for (size_t i = 0; i < a.size(); ++i) subs.push_back(LetValue(*a.ptrs()[i]).ToLong());
  return &array->MutableArray().At(std::span<const int32_t>(subs));
}

}  // namespace

Variant* IndexNode::Var(Frame& f) const {
  CallArgs a;
  a.Build(f, args_, ArgMode::Values);
  return ElementOf(base_->Var(f), a);
}

void IndexNode::Store(Frame& f, Variant value, bool set) const {
  CallArgs a;
  a.Build(f, args_, ArgMode::Values);
  Variant* p = base_->Var(f);
  Variant held;
  if (!p) {
    held = base_->Eval(f);
    p = &held;
  }
  if (!StoreIndexed(*p, a, std::move(value), set)) throw Error(aerr::kTypeMismatch);
}

bool IndexNode::Pure() const { return base_->Pure() && AllPure(args_); }

Variant GlobalCall::Eval(Frame& f) const {
  CallArgs a;
  switch (e_.kind) {
    case GlobalEntry::Procedure: {
      a.Build(f, args_, ArgMode::Refs);
      Variant r = f.rt.CallProc(*e_.proc, nullptr, a.ptrs(), a.size());
      a.StoreBack(f);
      return r;
    }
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

Variant* GlobalCall::Var(Frame& f) const {
  if (e_.kind != GlobalEntry::Variable || !e_.value.IsArray()) return nullptr;
  CallArgs a;
  a.Build(f, args_, ArgMode::Values);
  return ElementOf(&e_.value, a);
}

bool GlobalCall::Pure() const { return e_.kind == GlobalEntry::Variable && AllPure(args_); }

void GlobalCall::Store(Frame& f, Variant value, bool set) const {
  CallArgs a;
  a.Build(f, args_, ArgMode::Values);
  if (e_.kind == GlobalEntry::Variable && StoreIndexed(e_.value, a, std::move(value), set)) return;
  if (e_.kind == GlobalEntry::Undefined) {
    a.Append(Assigned(value, set));
    Variant ignored;
    if (f.rt.TryGlobalMember(e_.name, set ? CallKind::PropertyPutRef : CallKind::PropertyPut, &a, ignored))
      return;
    if (explicit_) Raise(err::kVariableUndefined);
  }
  throw Error(aerr::kTypeMismatch);
}

Variant MeCall::Eval(Frame& f) const {
  CallArgs a;
  a.Build(f, args_, ArgMode::Refs);
  Variant r = f.rt.CallMember(&f, *f.me, name_, CallKind::MethodOrGet, a.ptrs(), a.size());
  a.StoreBack(f);
  return r;
}

void MeCall::Store(Frame& f, Variant value, bool set) const {
  CallArgs a;
  a.Build(f, args_, ArgMode::Values);
  a.Append(Assigned(std::move(value), set));
  f.rt.CallMember(&f, *f.me, name_, set ? CallKind::PropertyPutRef : CallKind::PropertyPut, a.ptrs(), a.size());
}

MemberNode::MemberNode(ExprPtr obj, std::string name, std::vector<ExprPtr> args)
    : obj_(std::move(obj)), name_(std::move(name)), lower_(Lower(name_)), args_(std::move(args)),
      args_pure_(AllPure(args_)) {}

Variant MemberNode::Eval(Frame& f) const {
  // The object read in place when nothing can replace it before the call
  // holds it.
  Variant held;
  const Variant* peeked = args_pure_ ? obj_->Peek(f) : nullptr;
  if (!peeked) {
    held = obj_->Eval(f);
    peeked = &held;
  }
  const Variant& target = *peeked;
  if (!target.IsObject()) throw Error(aerr::kObjectRequired);
  const auto& o = target.AsObject();
  if (!o) throw Error(aerr::kObjectRequired);  // Nothing.Prop is 424, as the language has it
  CallArgs a;
  a.Build(f, args_, ArgMode::Refs);
  auto& held_object = *o;
  if (typeid(held_object) == typeid(ClassInstance)) {
    auto& inst = static_cast<ClassInstance&>(*o);
    // The member looked up once per class this node meets in a row.
    if (&inst.cls() != cached_cls_) {
      cached_member_ = inst.cls().Find(lower_);
      cached_cls_ = cached_member_ ? &inst.cls() : nullptr;
    }
    Variant r = f.rt.CallFound(&f, inst, cached_member_, CallKind::MethodOrGet, a.ptrs(), a.size());
    a.StoreBack(f);
    return r;
  }
  if (a.size() == 0) return o->Invoke(name_, CallKind::MethodOrGet, {});
  try {
    Variant r = o->Invoke(name_, CallKind::MethodOrGet, a.Contiguous());
    a.WriteBack();
    a.StoreBack(f);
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

void MemberNode::Store(Frame& f, Variant value, bool set) const {
  Variant target = obj_->Eval(f);
  if (!target.IsObject()) throw Error(aerr::kObjectRequired);
  const auto& o = target.AsObject();
  if (!o) throw Error(aerr::kObjectRequired);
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

Variant UnqualifiedNode::Eval(Frame&) const { Raise(err::kUnqualifiedReference); }

Variant NewNode::Eval(Frame& f) const {
  if (e_.kind == GlobalEntry::Class) return Variant(f.rt.NewInstance(*e_.cls));
  if (EqualsNoCase(e_.name, "RegExp")) return Variant(NewRegExp());
  Raise(err::kClassNotDefined);
}

namespace {

// What GetRef returns: a procedure called as the object's default member.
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

}  // namespace

Variant EngineCall::Eval(Frame& f) const {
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
      if (!arg.IsString()) throw Error(aerr::kTypeMismatch);  // Execute 42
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
      if (!arg.IsString()) throw Error(aerr::kTypeMismatch);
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

}  // namespace corvane::script
