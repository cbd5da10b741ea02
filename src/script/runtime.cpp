#include "script/runtime.h"

#include <algorithm>

#include "platform/create_object.h"
#include "platform/platform.h"
#include "script/parser.h"
#include "script/stack_guard.h"

namespace corvane::script {

using automation::Array;
using automation::Error;
using automation::Lower;
namespace aerr = automation::err;

namespace {

Array MakeArray(const std::vector<int32_t>& uppers) {
  std::vector<Array::Bound> bounds;
  for (int32_t u : uppers) bounds.push_back({0, u + 1});
  return Array(std::move(bounds));
}

Variant Assign(Variant v, bool set) {
  if (set) {
    if (!v.IsObject()) throw Error(aerr::kObjectRequired);
    return v;
  }
  return LetValue(std::move(v));
}

std::vector<int32_t> Subscripts(Variant* const* args, size_t n) {
  std::vector<int32_t> subs;
  subs.reserve(n);
  for (size_t i = 0; i < n; ++i) subs.push_back(LetValue(*args[i]).ToLong());
  return subs;
}

// Err.Raise with a failure code of the platform: the codes that stand for one
// of the language's errors become that error's number (FACILITY_CONTROL
// codes 0x800A0000 + n are n; a few standard codes have their own).
int32_t MapRaised(int32_t number) {
  uint32_t u = static_cast<uint32_t>(number);
  if ((u & 0xFFFF0000u) == 0x800A0000u) return static_cast<int32_t>(u & 0xFFFF);
  switch (u) {
    case 0x8007000Eu: return aerr::kOutOfMemory;              // E_OUTOFMEMORY
    case 0x80070057u: return aerr::kInvalidProcedureCall;     // E_INVALIDARG
    case 0x80004001u: return 445;                             // E_NOTIMPL
    case 0x80004002u: return 430;                             // E_NOINTERFACE
    case 0x80020003u: return aerr::kMemberNotSupported;       // DISP_E_MEMBERNOTFOUND
    case 0x80020005u: return aerr::kTypeMismatch;             // DISP_E_TYPEMISMATCH
    case 0x80020006u: return aerr::kMemberNotSupported;       // DISP_E_UNKNOWNNAME
    case 0x8002000Au: return aerr::kOverflow;                 // DISP_E_OVERFLOW
    case 0x8002000Bu: return aerr::kSubscriptOutOfRange;      // DISP_E_BADINDEX
    case 0x8002000Eu: return aerr::kWrongArgumentCount;       // DISP_E_BADPARAMCOUNT
    case 0x8002000Fu: return err::kArgumentNotOptional;       // DISP_E_PARAMNOTOPTIONAL
    case 0x80020012u: return aerr::kDivisionByZero;           // DISP_E_DIVBYZERO
    default: return number;
  }
}

// The Err object: Number (its default member), Description, Source,
// HelpFile, HelpContext, Raise and Clear.
class ErrObject : public Object {
 public:
  explicit ErrObject(std::shared_ptr<ErrState> state) : state_(std::move(state)) {}

  Variant Invoke(std::string_view name, CallKind kind, Args args) override {
    ErrState& e = *state_;
    std::string n = Lower(name);
    if (automation::IsPut(kind)) {
      if (args.size() != 1) throw Error(aerr::kWrongArgumentCount);
      const Variant& v = args[0];
      if (n.empty() || n == "number") e.number = v.ToLong();
      else if (n == "description") e.description = v.ToString();
      else if (n == "source") e.source = v.ToString();
      else if (n == "helpfile") e.help_file = v.ToString();
      else if (n == "helpcontext") e.help_context = v.ToLong();
      else throw Error(aerr::kMemberNotSupported);
      return {};
    }
    if (n.empty() || n == "number") return Variant(e.number);
    if (n == "description") return Variant(e.description);
    if (n == "source") return Variant(e.source);
    if (n == "helpfile") return Variant(e.help_file);
    if (n == "helpcontext") return Variant(e.help_context);
    if (n == "clear") {
      e.Clear();
      return {};
    }
    if (n == "raise") {
      automation::ExpectArgs(args, 1, 5);
      auto given = [&](size_t i) { return i < args.size() && !IsMissing(args[i]) && !args[i].IsEmpty(); };
      int32_t number = MapRaised(args[0].ToLong());
      if (number == 0) Raise(aerr::kInvalidProcedureCall);
      // What the arguments leave out comes from the Err object as it stands
      // (unless cleared), else from the language's text for the number.
      std::string source = given(1) ? args[1].ToString() : e.source.empty() ? kRuntimeSource : e.source;
      std::string description = given(2)              ? args[2].ToString()
                                : !e.description.empty() ? e.description
                                                         : Describe(number);
      e.raised_help_file = given(3) ? args[3].ToString() : e.help_file;
      e.raised_help_context = given(4) ? args[4].ToLong() : e.help_context;
      e.raised = number;
      throw Error(number, description, source);
    }
    throw Error(aerr::kMemberNotSupported);
  }
  std::string TypeName() const override { return "ErrObject"; }

 private:
  std::shared_ptr<ErrState> state_;
};

thread_local bool g_draining = false;
thread_local std::vector<std::vector<Variant>> g_pending;

}  // namespace

Variant LetValue(Variant v) {
  if (!v.IsObject()) return v;
  if (!v.AsObject()) throw Error(aerr::kObjectNotSet);
  return automation::DefaultValue(v);
}

Variant IndexValue(const Variant& v, Variant* const* args, size_t n) {
  if (v.IsArray()) {
    const Array& a = v.AsArray();
    if (n == 1) return a.At({LetValue(*args[0]).ToLong()});
    std::vector<int32_t> subs = Subscripts(args, n);
    return a.At(std::span<const int32_t>(subs));
  }
  if (v.IsObject()) {
    const auto& o = v.AsObject();
    if (!o) throw Error(aerr::kObjectNotSet);
    std::vector<Variant> copy;
    copy.reserve(n);
    for (size_t i = 0; i < n; ++i) copy.push_back(*args[i]);
    return o->Invoke("", CallKind::MethodOrGet, Args(copy.data(), copy.size()));
  }
  if (n == 0) return v;
  throw Error(aerr::kTypeMismatch);
}

Variant IndexValue(const Variant& v, CallArgs& args) { return IndexValue(v, args.ptrs(), args.size()); }

// ---------------------------------------------------------------- CallArgs

CallArgs::~CallArgs() {
  if (lent_)
    for (size_t i = 0; i < n_; ++i)
      if (ref_[i]) *ref_[i] = std::move(tmp_[i]);
  for (size_t i = made_; i-- > 0;) InlineTmp()[i].~Variant();
}

void CallArgs::Reserve(size_t n) {
  if (n <= cap_) return;
  tmp_heap_ = std::make_unique<Variant[]>(n);
  ptr_heap_ = std::make_unique<Variant*[]>(n);
  ref_heap_ = std::make_unique<Variant*[]>(n);
  for (size_t i = 0; i < n_; ++i) {
    tmp_heap_[i] = std::move(tmp_[i]);
    ref_heap_[i] = ref_[i];
    ptr_heap_[i] = ref_[i] ? ref_[i] : &tmp_heap_[i];
  }
  tmp_ = tmp_heap_.get();
  ptr_ = ptr_heap_.get();
  ref_ = ref_heap_.get();
  cap_ = n;
}

void CallArgs::Build(Frame& f, const std::vector<std::unique_ptr<ExprNode>>& exprs, ArgMode mode) {
  Reserve(exprs.size() + 1);
  size_t first = n_;
  for (const auto& e : exprs) {
    Variant* r = nullptr;
    Variant& slot = Next();
    if (!e) {
      slot = Missing();
    } else if (e->Element()) {
      // An array element goes as its value; ByRef, stored back afterwards
      // (only with pure indices, which may be read again).
      Variant* p = e->Pure() ? e->Var(f) : nullptr;
      if (p) {
        slot = *p;
        if (mode == ArgMode::Refs) back_.emplace_back(n_, e.get());
      } else {
        slot = e->Eval(f);
      }
    } else if (mode != ArgMode::Values && (r = e->Var(f)) != nullptr) {
      // Lent variables are taken once every argument is evaluated (below):
      // a later argument may still read them.
    } else {
      slot = e->Eval(f);
    }
    ref_[n_] = r;
    ptr_[n_] = (r && mode == ArgMode::Refs) ? r : &tmp_[n_];
    ++n_;
  }
  if (mode != ArgMode::Lend) return;
  for (size_t i = first; i < n_; ++i) {
    Variant* r = ref_[i];
    if (!r) continue;
    bool repeated = std::find(ref_ + first, ref_ + i, r) != ref_ + i ||
                    std::find(ref_ + i + 1, ref_ + n_, r) != ref_ + n_;
    if ((r->IsString() || r->IsArray()) && !repeated) {
      tmp_[i] = std::move(*r);
      lent_ = true;
    } else {
      tmp_[i] = *r;
      ref_[i] = nullptr;
    }
  }
}

void CallArgs::Append(Variant v) {
  Reserve(n_ + 1);
  Next() = std::move(v);
  ref_[n_] = nullptr;
  ptr_[n_] = &tmp_[n_];
  ++n_;
}

Args CallArgs::Contiguous() {
  if (!lent_)
    for (size_t i = 0; i < n_; ++i)
      if (ref_[i]) tmp_[i] = *ref_[i];
  return Args(tmp_, n_);
}

void CallArgs::StoreBack(Frame& f) {
  for (const auto& [i, e] : back_) e->Store(f, tmp_[i], tmp_[i].IsObject());
}

void CallArgs::WriteBack() {
  if (lent_) return;
  for (size_t i = 0; i < n_; ++i)
    if (ref_[i]) *ref_[i] = std::move(tmp_[i]);
}

// ---------------------------------------------------------------- Runtime

Runtime::Runtime() : err_state(std::make_shared<ErrState>()), err(*err_state) {
  err_object = automation::MakeRef<ErrObject>(err_state);
  GlobalEntry& e = Global("Err");
  e.kind = GlobalEntry::Constant;
  e.value = Variant(err_object);
}

Runtime::~Runtime() = default;

GlobalEntry& Runtime::Global(std::string_view name) {
  std::string key = Lower(name);
  auto it = global_index.find(key);
  if (it != global_index.end()) return *it->second;
  globals.emplace_back();
  GlobalEntry& e = globals.back();
  e.name = std::string(name);
  global_index.emplace(std::move(key), &e);
  return e;
}

GlobalEntry* Runtime::FindGlobal(std::string_view name) {
  auto it = global_index.find(Lower(name));
  return it == global_index.end() ? nullptr : it->second;
}

CodeUnit& Runtime::Commit(std::unique_ptr<CodeUnit> unit) {
  for (auto& d : unit->decls) {
    GlobalEntry& e = *d.entry;
    switch (d.kind) {
      case GlobalEntry::Class:
        e.kind = GlobalEntry::Class;
        e.cls = d.cls;
        e.value = Variant();
        break;
      case GlobalEntry::Procedure:
        e.kind = GlobalEntry::Procedure;
        e.proc = d.proc;
        e.value = Variant();
        break;
      case GlobalEntry::Constant:
        e.kind = GlobalEntry::Constant;
        e.value = d.value;
        break;
      case GlobalEntry::Variable:
        if (e.kind != GlobalEntry::Variable) {
          e.kind = GlobalEntry::Variable;
          e.value = d.is_array ? Variant(MakeArray(d.uppers)) : Variant();
        }
        e.fixed_array = !d.uppers.empty();
        break;
      case GlobalEntry::Undefined:
        break;
    }
  }
  unit->decls.clear();
  units.push_back(std::move(unit));
  return *units.back();
}

void Runtime::AddCode(std::string_view text) {
  ast::Unit tree = ParseUnit(text);
  CodeUnit& u = Commit(CompileUnit(*this, tree));
  std::vector<Variant> own(static_cast<size_t>(u.nslots));
  std::vector<Variant*> slots;
  for (auto& v : own) slots.push_back(&v);
  Frame f{*this, slots.data(), nullptr, nullptr, false, u.nslots};
  u.body.Exec(f);
}

void Runtime::Shutdown() {
  Activation act(*this);
  // The script's variables first: their Class_Terminate may still use the
  // named objects of the host, which go last.
  for (auto kind : {GlobalEntry::Variable, GlobalEntry::Constant}) {
    for (auto& e : globals) {
      if (e.kind != kind) continue;
      try {
        Variant old = std::move(e.value);
        e.value = Variant();
      } catch (...) {
      }
    }
  }
}

Variant Runtime::CallProc(const CodeProc& p, ClassInstance* me, Variant* const* args, size_t n) {
  if (n != p.params()) throw Error(aerr::kWrongArgumentCount);
  if (StackExhausted()) Raise(err::kOutOfStack);
  Tick();
  // The frame's own variables: only as many as the procedure has, made in
  // place (a small frame costs no allocation).
  constexpr size_t kInline = 8;
  const size_t ns = static_cast<size_t>(p.nslots);
  struct Own {
    alignas(Variant) unsigned char inline_bytes[kInline * sizeof(Variant)];
    Variant* ptr_inline[kInline];
    std::unique_ptr<Variant[]> vars_heap;
    std::unique_ptr<Variant*[]> ptr_heap;
    Variant* vars;
    Variant** ptr;
    size_t made = 0;  // of the inline ones
    explicit Own(size_t ns) {
      if (ns <= kInline) {
        vars = reinterpret_cast<Variant*>(inline_bytes);
        ptr = ptr_inline;
        for (; made < ns; ++made) new (&vars[made]) Variant();
      } else {
        vars_heap = std::make_unique<Variant[]>(ns);
        ptr_heap = std::make_unique<Variant*[]>(ns);
        vars = vars_heap.get();
        ptr = ptr_heap.get();
      }
    }
    ~Own() {
      for (size_t i = made; i-- > 0;) vars[i].~Variant();
    }
  } own(ns);
  Variant** ptr = own.ptr;
  for (size_t i = 0; i < n; ++i) {
    if (p.by_ref[i]) {
      ptr[i] = args[i];
    } else {
      own.vars[i] = *args[i];
      ptr[i] = &own.vars[i];
    }
  }
  for (size_t i = n; i < ns; ++i) ptr[i] = &own.vars[i];
  for (const auto& a : p.arrays) own.vars[a.slot] = Variant(MakeArray(a.uppers));
  Ref<Object> keep(me);
  Frame f{*this, ptr, me, &p, false, p.nslots};
  p.body.Exec(f);
  if (p.result_slot >= 0) return std::move(own.vars[p.result_slot]);
  return {};
}

Variant Runtime::CallMember(Frame* caller, ClassInstance& obj, std::string_view lname, CallKind kind,
                            Variant* const* args, size_t n) {
  const CodeClass& cls = obj.cls();
  const CodeClass::Member* m = nullptr;
  if (lname.empty()) {
    if (!cls.default_member) throw Error(aerr::kMemberNotSupported);
    m = cls.Find(Lower(cls.default_member->name));
  } else {
    m = cls.Find(std::string(lname));
  }
  return CallFound(caller, obj, m, kind, args, n);
}

Variant Runtime::CallFound(Frame* caller, ClassInstance& obj, const CodeClass::Member* m, CallKind kind,
                           Variant* const* args, size_t n) {
  const CodeClass& cls = obj.cls();
  if (!m) throw Error(aerr::kMemberNotSupported);
  bool inside = caller && caller->me && &caller->me->cls() == &cls;
  if (!m->is_public && !inside) throw Error(aerr::kMemberNotSupported);
  Ref<Object> keep(&obj);
  auto store_field = [&](bool set) -> Variant {
    if (n == 0) throw Error(aerr::kWrongArgumentCount);
    Variant& field = obj.state().fields[static_cast<size_t>(m->field)];
    Variant value = Assign(*args[n - 1], set);
    if (n == 1) {
      field = std::move(value);
      return {};
    }
    if (field.IsArray()) {
      std::vector<int32_t> subs = Subscripts(args, n - 1);
      field.MutableArray().At(std::span<const int32_t>(subs)) = std::move(value);
      return {};
    }
    if (field.IsObject()) {
      std::vector<Variant> copy;
      for (size_t i = 0; i + 1 < n; ++i) copy.push_back(*args[i]);
      copy.push_back(std::move(value));
      automation::Invoke(field, "", kind, Args(copy.data(), copy.size()));
      return {};
    }
    throw Error(aerr::kTypeMismatch);
  };
  if (kind == CallKind::PropertyPutRef) {
    if (m->set) return CallProc(*m->set, &obj, args, n);
    if (m->field >= 0) return store_field(true);
    throw Error(aerr::kMemberNotSupported);
  }
  if (kind == CallKind::PropertyPut) {
    if (m->let) return CallProc(*m->let, &obj, args, n);
    if (m->field >= 0) return store_field(false);
    throw Error(aerr::kMemberNotSupported);
  }
  // Arguments to a property or field that takes none index its value: an array's
  // element or an object's default member; a plain value has no such
  // member (438).
  auto index = [&](const Variant& v) -> Variant {
    if (!v.IsArray() && !v.IsObject()) throw Error(aerr::kMemberNotSupported);
    return IndexValue(v, args, n);
  };
  if (m->method) return CallProc(*m->method, &obj, args, n);
  if (m->get) {
    if (n > 0 && m->get->params() == 0) return index(CallProc(*m->get, &obj, nullptr, 0));
    return CallProc(*m->get, &obj, args, n);
  }
  if (m->field >= 0) {
    const Variant& v = obj.state().fields[static_cast<size_t>(m->field)];
    if (n == 0) return v;
    return index(v);
  }
  throw Error(aerr::kMemberNotSupported);
}

Ref<Object> Runtime::NewInstance(const CodeClass& cls) {
  auto st = std::make_shared<InstanceState>();
  st->rt = weak_from_this();
  st->cls = &cls;
  st->type_name = cls.name;
  st->fields.resize(cls.fields.size());
  for (size_t i = 0; i < cls.fields.size(); ++i)
    if (cls.fields[i].is_array) st->fields[i] = Variant(MakeArray(cls.fields[i].uppers));
  Ref<ClassInstance> obj(new ClassInstance(st));
  if (cls.initialize) CallProc(*cls.initialize, obj.get(), nullptr, 0);
  return obj;
}

bool Runtime::TryGlobalMember(std::string_view name, CallKind kind, CallArgs* args, Variant& result) {
  for (const auto& o : global_member_objects) {
    try {
      if (args) {
        result = o->Invoke(name, kind, args->Contiguous());
        args->WriteBack();
      } else {
        result = o->Invoke(name, kind, {});
      }
      return true;
    } catch (const BudgetExceeded&) {
      throw;
    } catch (const Error& e) {
      if (e.number() != aerr::kMemberNotSupported) throw;
    }
  }
  return false;
}

Variant Runtime::CreateObject(const std::string& class_id) {
  if (!object_factory) return platform::CreateObject(class_id);
  return object_factory(class_id);
}

void Runtime::SetErr(const Error& e, int line) {
  bool raised = err.raised != 0 && err.raised == e.number();
  err.help_file = raised ? std::move(err.raised_help_file) : std::string();
  err.help_context = raised ? err.raised_help_context : 0;
  err.raised = 0;
  err.number = e.number();
  err.description = e.description();
  err.source = e.source().empty() ? kRuntimeSource : e.source();
  err.line = line;
}

void Runtime::HandleError(Frame& f, int line) {
  try {
    throw;
  } catch (BudgetExceeded& e) {
    if (e.line == 0) e.line = line;
    throw;
  } catch (const RuntimeError& e) {
    if (!f.resume_next) throw;
    SetErr(e, e.line());
  } catch (const SyntaxError& e) {
    // From Execute or Eval text: an error of the statement that ran it.
    if (!f.resume_next) throw RuntimeError(e, line);
    SetErr(e, line);
  } catch (const Error& e) {
    if (!f.resume_next) throw RuntimeError(e, line);
    SetErr(e, line);
  } catch (const std::bad_alloc&) {
    Error e(aerr::kOutOfMemory);
    if (!f.resume_next) throw RuntimeError(e, line);
    SetErr(e, line);
  } catch (const std::exception& ex) {
    Error e(aerr::kInternalError, ex.what());
    if (!f.resume_next) throw RuntimeError(e, line);
    SetErr(e, line);
  }
  // Anything else (QuitScript) goes on unwinding.
}

void Runtime::Arm() {
  exceeded_ = false;
  spent_ = 0;
  if (budget.instructions <= 0 && budget.milliseconds <= 0) {
    tick_chunk_ = INT64_MAX / 2;
  } else {
    tick_chunk_ = 1000;
    if (budget.instructions > 0) tick_chunk_ = std::min<int64_t>(tick_chunk_, budget.instructions);
    start_ms_ = platform::Current().TickCount();
  }
  ticks_ = tick_chunk_;
}

void Runtime::CheckBudget() {
  if (!exceeded_) {
    spent_ += tick_chunk_ - ticks_;
    if (budget.instructions > 0 && spent_ >= budget.instructions) exceeded_ = true;
    if (budget.milliseconds > 0 &&
        static_cast<int32_t>(static_cast<uint32_t>(platform::Current().TickCount()) - static_cast<uint32_t>(start_ms_)) >=
            budget.milliseconds)
      exceeded_ = true;
    ticks_ = tick_chunk_;
  }
  if (exceeded_) {
    ticks_ = 0;
    throw BudgetExceeded();
  }
}

// ---------------------------------------------------------------- Activation

Activation::Activation(Runtime& rt) : rt_(rt) {
  if (rt_.active_++ == 0) {
    stack_ = std::make_unique<StackBase>();
    rt_.Arm();
    watch_ = std::make_unique<RegExpWatch>([&rt] { rt.Tick(); });
  }
}

Activation::~Activation() { --rt_.active_; }

// ---------------------------------------------------------------- instances

ClassInstance::~ClassInstance() {
  // Without the engine there is no code to run (and the class is gone).
  auto rt = terminated_ ? nullptr : st_->rt.lock();
  if (rt && st_->cls->terminate) {
    {
      try {
        Ref<ClassInstance> again(new ClassInstance(st_, true));
        Activation act(*rt);
        rt->CallProc(*st_->cls->terminate, again.get(), nullptr, 0);
      } catch (...) {
        // A failing Class_Terminate cannot report anywhere.
      }
    }
  }
  if (st_.use_count() != 1) return;
  // Release the fields iteratively: a long chain of objects must not recurse.
  g_pending.push_back(std::move(st_->fields));
  if (g_draining) return;
  g_draining = true;
  while (!g_pending.empty()) {
    std::vector<Variant> v = std::move(g_pending.back());
    g_pending.pop_back();
    v.clear();
  }
  g_draining = false;
}

Variant ClassInstance::Invoke(std::string_view name, CallKind kind, Args args) {
  auto rt = st_->rt.lock();
  if (!rt) throw Error(aerr::kObjectRequired);
  Activation act(*rt);
  std::vector<Variant*> ptrs;
  ptrs.reserve(args.size());
  for (auto& a : args) ptrs.push_back(&a);
  return rt->CallMember(nullptr, *this, Lower(name), kind, ptrs.data(), ptrs.size());
}

}  // namespace corvane::script
