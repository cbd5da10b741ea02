// Statement nodes: blocks, assignments, control flow, declarations that run.
#include "automation/enumeration.h"
#include "script/nodes.h"
#include "script/operators.h"

namespace corvane::script {

using automation::Array;
using automation::Error;
using automation::VarType;
namespace aerr = automation::err;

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

CallStmt::CallStmt(ExprPtr e) : e_(std::move(e)), name_(dynamic_cast<const GlobalVar*>(e_.get())) {
  if (const auto* b = dynamic_cast<const BuiltinNode*>(e_.get())) {
    static constexpr std::string_view kConversions[] = {"CBool", "CByte", "CCur", "CDate", "CDbl",
                                                        "CInt",  "CLng",  "CSng", "CStr"};
    for (std::string_view c : kConversions)
      if (b->builtin().name == c) conversion_ = true;
  }
}

Flow CallStmt::Exec(Frame& f) const {
  if (conversion_) Raise(458);
  if (name_)
    name_->Run(f);
  else
    e_->Eval(f);
  return Flow::Normal;
}

Flow AssignStmt::Exec(Frame& f) const {
  target_->Store(f, value_->Eval(f), set_);
  return Flow::Normal;
}

Flow AppendStmt::Exec(Frame& f) const {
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

Flow IfStmt::Exec(Frame& f) const {
  for (const auto& arm : arms) {
    bool c;
    try {
      c = arm.cond->Test(f);
    } catch (...) {
      f.rt.HandleError(f, line);
      c = true;
    }
    if (c) return arm.body.Exec(f);
  }
  return else_block.Exec(f);
}

Flow SelectStmt::Exec(Frame& f) const {
  Variant v;
  try {
    v = LetValue(expr->Eval(f));
  } catch (...) {
    // Resumed: the value was never set, and the cases compare with Empty.
    f.rt.HandleError(f, line);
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

bool SelectStmt::Matches(Frame& f, const Variant& v, const Test& t) const {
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

namespace {

bool IsWhole(const Variant& v) { return v.type() == VarType::Integer || v.type() == VarType::Long; }

// A loop whose set-up failed, resumed: the statement after the set-up is
// the body's first, so the body runs once; its Next then finds no loop (92).
Flow RunOnceUninitialized(Frame& f, const BlockNode& body, int line) {
  Flow r = body.Exec(f);
  if (r == Flow::ExitFor) return Flow::Normal;
  if (r != Flow::Normal) return r;
  try {
    Raise(err::kForNotInitialized);
  } catch (...) {
    f.rt.HandleError(f, line);
  }
  return Flow::Normal;
}

}  // namespace

Flow ForStmt::Exec(Frame& f) const {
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
    return RunOnceUninitialized(f, body, line);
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

Flow ForStmt::WholeLoop(Frame& f, int32_t inc, double end, bool narrow) const {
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

namespace {

// What For Each walks: an array (an array variable is shared, not copied),
// or an object's enumerator (`_NewEnum`, whose Next fills in the next item),
// asked for one item at a time so that a collection changing during the walk
// is seen as it is. An object without one walks Count and Item(1 .. Count),
// read at the start.
void Source(Frame& f, Variant v, Variant& items, Variant& walk) {
  if (v.IsArray()) {
    items = std::move(v);
    return;
  }
  if (!v.IsObject()) throw Error(err::kNotACollection);
  const auto& o = v.AsObject();
  if (!o) throw Error(aerr::kObjectNotSet);
  bool has_enum = true;
  try {
    walk = o->Invoke(automation::kNewEnumMember, CallKind::PropertyGet, {});
  } catch (const BudgetExceeded&) {
    throw;
  } catch (const Error& x) {
    if (x.number() != aerr::kMemberNotSupported) throw;
    has_enum = false;
  }
  if (has_enum) {
    if (walk.IsArray()) {
      items = std::move(walk);
      walk = Variant();
    }
    return;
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
  std::vector<Variant> out;
  int32_t n = count.ToLong();
  for (int32_t i = 1; i <= n; ++i) {
    Variant index(i);
    out.push_back(o->Invoke("Item", CallKind::PropertyGet, Args(&index, 1)));
    f.rt.Tick();
  }
  items = Variant(Array::Of(std::move(out)));
}

}  // namespace

Flow ForEachStmt::Exec(Frame& f) const {
  Variant items, walk;
  try {
    Source(f, expr->Eval(f), items, walk);
  } catch (...) {
    f.rt.HandleError(f, line);
    return RunOnceUninitialized(f, body, line);
  }
  auto step = [&](const Variant& item) -> Flow {
    try {
      var->Store(f, item, item.IsObject());
    } catch (...) {
      f.rt.HandleError(f, line);
    }
    Flow r = body.Exec(f);
    f.rt.Tick();
    return r;
  };
  if (walk.IsObject()) {
    while (true) {
      Variant item;
      if (!automation::Invoke(walk, "Next", CallKind::Method, Args(&item, 1)).ToBool()) break;
      Flow r = step(item);
      if (r == Flow::ExitFor) break;
      if (r != Flow::Normal) return r;
    }
    return Flow::Normal;
  }
  const auto& elements = items.AsArray().Elements();
  for (size_t i = 0; i < elements.size(); ++i) {
    Flow r = step(elements[i]);
    if (r == Flow::ExitFor) break;
    if (r != Flow::Normal) return r;
  }
  return Flow::Normal;
}

Flow DoStmt::Exec(Frame& f) const {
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

// A failing test at the top goes on into the body; at the bottom it goes
// on after the loop, the statement that follows in either case.
bool DoStmt::Continue(Frame& f, bool top) const {
  try {
    bool c = cond->Test(f);
    return until ? !c : c;
  } catch (...) {
    f.rt.HandleError(f, line);
    return top;
  }
}

Flow OnErrorStmt::Exec(Frame& f) const {
  f.resume_next = resume_;
  f.rt.err.Clear();
  return Flow::Normal;
}

Flow WithStmt::Exec(Frame& f) const {
  try {
    *f.slots[slot_] = e_->Eval(f);
  } catch (...) {
    f.rt.HandleError(f, line);
  }
  Flow r = body.Exec(f);
  *f.slots[slot_] = Variant();
  return r;
}

Flow ReDimStmt::Exec(Frame& f) const {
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

Flow EraseStmt::Exec(Frame& f) const {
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

}  // namespace corvane::script
