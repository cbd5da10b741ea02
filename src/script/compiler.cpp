// The compiler: syntax tree to closure tree (the nodes of nodes.h).
//
// Declarations come first: a unit's classes, procedures, script-level
// variables and constants are declared before any of its code is compiled,
// a procedure's locals before its body. Then each statement kind compiles in
// its own function, which resolves every name to a slot, field, constant or
// script-level entry.
#include <algorithm>
#include <unordered_set>

#include "script/nodes.h"
#include "script/operators.h"
#include "script/stack_guard.h"

namespace corvane::script {

using automation::EqualsNoCase;
using automation::Lower;
namespace aerr = automation::err;

namespace {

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
    // A procedure defined again is no error: the later one wins, its
    // declaration coming after the earlier one's.
    std::unordered_set<std::string> procs;
    for (const auto& p : u.procs) {
      if (procs.insert(Lower(p->name)).second) Claim(unit_names_, p->name, p->line, p->column);
      auto proc = Shell(*p, nullptr);
      unit_.decls.push_back({&rt_.Global(p->name), GlobalEntry::Procedure, {}, proc.get(), nullptr, {}, false});
      unit_.procs.push_back(std::move(proc));
    }
    DeclareGlobals(u.body);
  }

  void DeclareGlobals(const ast::Block& block) {
    for (const auto& s : block) {
      if (const auto* dim = std::get_if<ast::Dim>(&s->node)) {
        for (const auto& d : dim->decls) {
          if (proc_ && d.bounds.empty() && !d.is_array) {
            DeclareExecuteLocal(d.name);
            continue;
          }
          Claim(unit_names_, d.name, d.line, d.column);
          GlobalEntry& e = rt_.Global(d.name);
          unit_.decls.push_back({&e, GlobalEntry::Variable, {}, nullptr, nullptr, Uppers(d.bounds), d.is_array});
          if (!d.bounds.empty()) fixed_globals_.insert(&e);
        }
      } else if (const auto* k = std::get_if<ast::Const>(&s->node)) {
        for (const auto& c : k->consts) {
          Claim(unit_names_, c.name, c.line, c.column);
          Variant v = ConstValue(*c.value);
          global_consts_[Lower(c.name)] = v;
          unit_.decls.push_back({&rt_.Global(c.name), GlobalEntry::Constant, v, nullptr, nullptr, {}, false});
        }
      } else {
        ast::ForEachBlock(*s, [&](const ast::Block& b) { DeclareGlobals(b); });
      }
    }
  }

  // `Dim` in a text that Execute runs inside a procedure: a variable of that
  // call, not a script-level one. A name the procedure already has (declared
  // or implicit) is that variable; another gets a slot of the Execute frame.
  void DeclareExecuteLocal(const std::string& name) {
    std::string lower = Lower(name);
    if (proc_->locals.count(lower) || exec_locals_.count(lower)) return;
    auto it = proc_->implicit.find(lower);
    exec_locals_[lower] = it != proc_->implicit.end() ? it->second : NewSlot();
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
      if (const auto* dim = std::get_if<ast::Dim>(&s->node)) {
        for (const auto& d : dim->decls) DeclareLocal(d, proc, names);
      } else if (const auto* k = std::get_if<ast::Const>(&s->node)) {
        for (const auto& c : k->consts) {
          std::string lower = Lower(c.name);
          if (!names.insert(lower).second) Fail(err::kNameRedefined, c.line, c.column);
          proc.consts[lower] = ConstValue(*c.value);
        }
      } else if (const auto* redim = std::get_if<ast::ReDim>(&s->node)) {
        // ReDim of a name nothing else declares makes it a local.
        for (const auto& d : redim->decls) {
          if (d.name.empty()) continue;
          std::string lower = Lower(d.name);
          if (names.count(lower) || lower == result_name_) continue;
          if (cls_ && cls_->Find(lower)) continue;
          if (GlobalKnown(lower)) continue;
          names.insert(lower);
          proc.locals[lower] = proc.nslots++;
        }
      } else {
        ast::ForEachBlock(*s, [&](const ast::Block& b) { DeclareLocals(b, proc, names); });
      }
    }
  }

  void DeclareLocal(const ast::DimDecl& d, CodeProc& proc, std::unordered_set<std::string>& names) {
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
      if (auto it = exec_locals_.find(lower); it != exec_locals_.end())
        return with_args(std::make_unique<LocalVar>(it->second));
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

  // The object of `.x`: the innermost With's, or none (error 505 when it runs).
  ExprPtr WithObject() {
    if (with_.empty()) return std::make_unique<UnqualifiedNode>();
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
        ExprPtr obj = e.object ? Expr(*e.object) : WithObject();
        return std::make_unique<MemberNode>(std::move(obj), e.name, std::vector<ExprPtr>{});
      }
      case ast::ExprKind::Call: {
        std::vector<ExprPtr> args = ArgList(e.args);
        const ast::Expr& target = *e.object;
        if (target.kind == ast::ExprKind::Name) return Name(target.name, &args, e.parens, e.line, e.column);
        if (target.kind == ast::ExprKind::Member) {
          ExprPtr obj = target.object ? Expr(*target.object) : WithObject();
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

  // One statement: each kind compiles in its own function below; null for
  // those that leave no code.
  StmtPtr Stmt(const ast::Stmt& s) {
    return std::visit([&](const auto& node) { return Compile(node, s); }, s.node);
  }

  // assignstat -> [SET | LET] target '=' expr
  StmtPtr Compile(const ast::Assign& a, const ast::Stmt&) {
    std::vector<const ast::Expr*> pieces;
    if (!a.set && AppendPieces(*a.value, *a.target, pieces)) {
      ExprPtr target = Expr(*a.target);
      std::vector<ExprPtr> nodes;
      for (const auto* p : pieces) nodes.push_back(Expr(*p));
      return std::make_unique<AppendStmt>(std::move(target), std::move(nodes), Expr(*a.value));
    }
    return std::make_unique<AssignStmt>(Expr(*a.target), Expr(*a.value), a.set);
  }

  // callstat -> [CALL] name [args]
  StmtPtr Compile(const ast::Call& c, const ast::Stmt&) { return std::make_unique<CallStmt>(Expr(*c.call)); }

  // Declarations take effect before the code runs: script-level ones when
  // the unit is accepted, a procedure's when it is called.
  // dimstat -> (DIM | PUBLIC | PRIVATE) decl {',' decl}
  StmtPtr Compile(const ast::Dim&, const ast::Stmt&) { return nullptr; }
  // conststat -> [PUBLIC | PRIVATE] CONST name '=' literal {',' name '=' literal}
  StmtPtr Compile(const ast::Const&, const ast::Stmt&) { return nullptr; }
  // OPTION EXPLICIT
  StmtPtr Compile(const ast::OptionExplicit&, const ast::Stmt&) { return nullptr; }
  // STOP
  StmtPtr Compile(const ast::Stop&, const ast::Stmt&) { return nullptr; }

  // redimstat -> REDIM [PRESERVE] target '(' bounds ')' {',' target '(' bounds ')'}
  StmtPtr Compile(const ast::ReDim& r, const ast::Stmt&) {
    auto node = std::make_unique<ReDimStmt>();
    node->preserve = r.preserve;
    for (const auto& d : r.decls) {
      ReDimStmt::Item item;
      item.target = Expr(*d.target);
      item.fixed = IsFixed(*d.target);
      for (const auto& b : d.bounds) item.bounds.push_back(Expr(*b));
      node->items.push_back(std::move(item));
    }
    return node;
  }

  // erasestat -> ERASE target {',' target}
  StmtPtr Compile(const ast::Erase& e, const ast::Stmt&) {
    auto node = std::make_unique<EraseStmt>();
    for (const auto& t : e.targets) node->items.push_back({Expr(*t), IsFixed(*t)});
    return node;
  }

  // ifstat -> IF cond THEN block {ELSEIF cond THEN block} [ELSE block] END IF
  StmtPtr Compile(const ast::If& s, const ast::Stmt&) {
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

  // selectstat -> SELECT CASE expr {CASE tests block} [CASE ELSE block] END SELECT
  StmtPtr Compile(const ast::Select& s, const ast::Stmt&) {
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
    CompileBlock(s.else_block, node->else_block);
    return node;
  }

  // forstat -> FOR name '=' expr TO expr [STEP expr] block NEXT
  StmtPtr Compile(const ast::For& s, const ast::Stmt& at) {
    auto node = std::make_unique<ForStmt>();
    node->var = LoopVar(s.var, at);
    node->from = Expr(*s.from);
    node->to = Expr(*s.to);
    if (s.step) node->step = Expr(*s.step);
    ++loops_for_;
    CompileBlock(s.body, node->body);
    --loops_for_;
    return node;
  }

  // foreachstat -> FOR EACH name IN expr block NEXT
  StmtPtr Compile(const ast::ForEach& s, const ast::Stmt& at) {
    auto node = std::make_unique<ForEachStmt>();
    node->var = LoopVar(s.var, at);
    node->expr = Expr(*s.items);
    ++loops_for_;
    CompileBlock(s.body, node->body);
    --loops_for_;
    return node;
  }

  // dostat -> DO [(WHILE | UNTIL) cond] block LOOP [(WHILE | UNTIL) cond]
  StmtPtr Compile(const ast::Do& s, const ast::Stmt&) {
    auto node = std::make_unique<DoStmt>();
    if (s.cond) node->cond = Expr(*s.cond);
    node->test_first = s.test_first;
    node->until = s.until;
    ++loops_do_;
    CompileBlock(s.body, node->body);
    --loops_do_;
    return node;
  }

  // whilestat -> WHILE cond block WEND (Exit Do does not leave it)
  StmtPtr Compile(const ast::While& s, const ast::Stmt&) {
    auto node = std::make_unique<DoStmt>();
    node->cond = Expr(*s.cond);
    node->test_first = true;
    ++loops_while_;
    CompileBlock(s.body, node->body);
    --loops_while_;
    return node;
  }

  // exitstat -> EXIT (DO | FOR | SUB | FUNCTION | PROPERTY), inside what it leaves
  StmtPtr Compile(const ast::Exit& s, const ast::Stmt& at) {
    bool inside = false;
    Flow flow = Flow::ExitProc;
    switch (s.what) {
      case ast::ExitWhat::Do: inside = loops_do_ > 0, flow = Flow::ExitDo; break;
      case ast::ExitWhat::For: inside = loops_for_ > 0, flow = Flow::ExitFor; break;
      case ast::ExitWhat::Sub: inside = proc_ && proc_->kind == ast::ProcKind::Sub; break;
      case ast::ExitWhat::Function: inside = proc_ && proc_->kind == ast::ProcKind::Function; break;
      case ast::ExitWhat::Property:
        inside = proc_ && proc_->kind != ast::ProcKind::Sub && proc_->kind != ast::ProcKind::Function;
        break;
    }
    if (!inside) Fail(err::kInvalidExit, at.line, at.column);
    return std::make_unique<ExitStmt>(flow);
  }

  // onerrorstat -> ON ERROR (RESUME NEXT | GOTO 0)
  StmtPtr Compile(const ast::OnError& s, const ast::Stmt&) { return std::make_unique<OnErrorStmt>(s.resume_next); }

  // withstat -> WITH expr block END WITH
  StmtPtr Compile(const ast::With& s, const ast::Stmt&) {
    int slot = NewSlot();
    auto node = std::make_unique<WithStmt>(slot, Expr(*s.object));
    with_.push_back(slot);
    CompileBlock(s.body, node->body);
    with_.pop_back();
    return node;
  }

  ExprPtr LoopVar(const std::string& var, const ast::Stmt& at) {
    ast::Expr name;
    name.kind = ast::ExprKind::Name;
    name.name = var;
    name.line = at.line;
    name.column = at.column;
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

  Runtime& rt_;
  CodeUnit& unit_;
  bool explicit_ = false;
  bool no_fallback_ = false;
  std::unordered_map<std::string, int> exec_locals_;  // Dim in Execute text in a procedure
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
