#include "script/engine.h"

#include "platform/create_object.h"
#include "script/parser.h"
#include "script/runtime.h"

namespace corvane::script {

using automation::Error;

namespace {

// Runs one call from outside: arms the budget, records the outcome.
template <class F>
auto Guarded(Runtime& rt, F&& f) -> decltype(f()) {
  Activation act(rt);
  try {
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
      rt.last_error = {};
    } else {
      auto r = f();
      rt.last_error = {};
      return r;
    }
  } catch (const SyntaxError& e) {
    rt.last_error = {e.number(), e.description(), e.source(), e.line(), e.column()};
    throw;
  } catch (const RuntimeError& e) {
    rt.last_error = {e.number(), e.description(), e.source(), e.line(), 0};
    throw;
  } catch (const BudgetExceeded& e) {
    rt.last_error = {e.number(), e.description(), e.source(), e.line, 0};
    throw;
  } catch (const Error& e) {
    rt.last_error = {e.number(), e.description(), e.source().empty() ? kRuntimeSource : e.source(), 0, 0};
    throw RuntimeError(e, 0);
  } catch (const std::bad_alloc&) {
    Error e(automation::err::kOutOfMemory);
    rt.last_error = {e.number(), e.description(), kRuntimeSource, 0, 0};
    throw RuntimeError(e, 0);
  }
}

}  // namespace

Engine::Engine() : rt_(std::make_shared<Runtime>()) {
  // Scripts may also make their RegExp objects by class id.
  static const bool registered = [] {
    platform::RegisterObjectClass("VBScript.RegExp", [] { return NewRegExp(); });
    return true;
  }();
  (void)registered;
}

Engine::~Engine() {
  try {
    rt_->Shutdown();
  } catch (...) {
  }
}

void Engine::AddObject(std::string_view name, automation::Ref<automation::Object> object, bool members_global) {
  GlobalEntry& e = rt_->Global(name);
  e.kind = GlobalEntry::Constant;
  e.value = Variant(object);
  if (members_global) rt_->global_member_objects.push_back(std::move(object));
}

void Engine::AddCode(std::string_view text) {
  Guarded(*rt_, [&] { rt_->AddCode(text); });
}

Variant Engine::Run(std::string_view procedure, automation::Args args) {
  return Guarded(*rt_, [&]() -> Variant {
    GlobalEntry* e = rt_->FindGlobal(procedure);
    if (!e || e->kind != GlobalEntry::Procedure) Raise(err::kProcNotDefined);
    std::vector<Variant*> ptrs;
    for (auto& a : args) ptrs.push_back(&a);
    return rt_->CallProc(*e->proc, nullptr, ptrs.data(), ptrs.size());
  });
}

Variant Engine::Eval(std::string_view expression) {
  return Guarded(*rt_, [&]() -> Variant {
    ast::ExprPtr tree = ParseExpression(expression);
    Frame f{*rt_, nullptr, nullptr, nullptr, false, 0};
    ExprPtr code = CompileInScope(*rt_, f, *tree);
    try {
      return code->Eval(f);
    } catch (const RuntimeError&) {
      throw;
    } catch (const Error& e) {
      throw RuntimeError(e, 1);
    }
  });
}

void Engine::SetBudget(int64_t instructions, int32_t milliseconds) {
  rt_->budget.instructions = instructions;
  rt_->budget.milliseconds = milliseconds;
}

void Engine::SetObjectFactory(std::function<Variant(const std::string&)> factory) {
  rt_->object_factory = std::move(factory);
}

const ErrorInfo& Engine::LastError() const { return rt_->last_error; }

}  // namespace corvane::script
