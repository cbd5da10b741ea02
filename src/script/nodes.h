// The compiled code's nodes: what the compiler builds and the runtime runs.
//
// Each node does its syntax tree node's work with every name already
// resolved (see runtime.h). Expression nodes are in expr_nodes.cpp,
// statement nodes in stmt_nodes.cpp; the compiler (compiler.cpp) only
// builds them. Only the engine's own files include this.
#pragma once

#include <string>
#include <vector>

#include "script/operators.h"
#include "script/runtime.h"

namespace corvane::script {

// The value stored by `x = v` or `Set x = v`.
Variant Assigned(Variant v, bool set);

// ---------------------------------------------------------------- values

class LiteralNode final : public ExprNode {
 public:
  explicit LiteralNode(Variant v, bool is_hard = true) : v_(std::move(v)) { hard = is_hard; }
  Variant Eval(Frame&) const override { return v_; }
  const Variant* Peek(Frame&) const override { return &v_; }
  bool Pure() const override { return true; }

 private:
  Variant v_;
};

class MeNode final : public ExprNode {
 public:
  Variant Eval(Frame& f) const override;
  bool Pure() const override { return true; }
};

class LocalVar final : public ExprNode {
 public:
  explicit LocalVar(int slot) : slot_(slot) {}
  Variant Eval(Frame& f) const override { return *f.slots[slot_]; }
  const Variant* Peek(Frame& f) const override { return f.slots[slot_]; }
  Variant* Var(Frame& f) const override { return f.slots[slot_]; }
  void Store(Frame& f, Variant v, bool set) const override {
    if (!set && !v.IsObject()) *f.slots[slot_] = std::move(v);  // the common Let of a plain value
    else *f.slots[slot_] = Assigned(std::move(v), set);
  }
  bool Pure() const override { return true; }

 private:
  int slot_;
};

class FieldVar final : public ExprNode {
 public:
  explicit FieldVar(int index) : index_(index) {}
  Variant Eval(Frame& f) const override;
  const Variant* Peek(Frame& f) const override { return Var(f); }
  Variant* Var(Frame& f) const override;
  void Store(Frame& f, Variant v, bool set) const override;
  bool Pure() const override { return true; }

 private:
  int index_;
};

// A script-level name: a variable, constant, procedure (called without
// arguments) or a name nothing defines yet. Inside a procedure a name no one
// defines is a variable of that call (`fallback` slot).
class GlobalVar final : public ExprNode {
 public:
  GlobalVar(GlobalEntry& e, int fallback, bool is_explicit) : e_(e), fallback_(fallback), explicit_(is_explicit) {}
  Variant Eval(Frame& f) const override;
  // The name written alone as a statement: a call of what it names. A name
  // nothing defines cannot be called: a type mismatch, as the language has it.
  void Run(Frame& f) const;
  Variant* Var(Frame& f) const override;
  void Store(Frame& f, Variant v, bool set) const override;
  bool Pure() const override { return e_.kind == GlobalEntry::Variable || e_.kind == GlobalEntry::Constant; }

 private:
  GlobalEntry& e_;
  int fallback_;
  bool explicit_;
};

class ParenNode final : public ExprNode {
 public:
  explicit ParenNode(ExprPtr e) : e_(std::move(e)) { hard = e_->hard; }
  Variant Eval(Frame& f) const override { return e_->Eval(f); }
  bool Pure() const override { return e_->Pure(); }

 private:
  ExprPtr e_;
};

// ---------------------------------------------------------------- operators

// A node of two operands.
class BinaryNode : public ExprNode {
 public:
  BinaryNode(ExprPtr l, ExprPtr r) : l_(std::move(l)), r_(std::move(r)), right_pure_(r_->Pure()) {}
  bool Pure() const override { return l_->Pure() && r_->Pure(); }

 protected:
  // The operands, read in place where they are locals or literals (the left
  // one only when the right one cannot change it), else evaluated.
  class Operands {
   public:
    Operands(Frame& f, const BinaryNode& n) {
      pa_ = n.right_pure_ ? n.l_->Peek(f) : nullptr;
      if (!pa_) {
        ta_ = n.l_->Eval(f);
        pa_ = &ta_;
      }
      pb_ = n.r_->Peek(f);
      if (!pb_) {
        tb_ = n.r_->Eval(f);
        pb_ = &tb_;
      }
    }
    Operands(const Operands&) = delete;
    Operands& operator=(const Operands&) = delete;
    const Variant& a() const { return *pa_; }
    const Variant& b() const { return *pb_; }

   private:
    Variant ta_, tb_;
    const Variant *pa_, *pb_;
  };
  ExprPtr l_, r_;
  bool right_pure_;
};

class ArithNode final : public BinaryNode {
 public:
  ArithNode(BinaryFn fn, ExprPtr l, ExprPtr r) : BinaryNode(std::move(l), std::move(r)), fn_(fn) {}
  Variant Eval(Frame& f) const override;

 private:
  BinaryFn fn_;
};

// `+` and `-`, with integer fast paths for the common loop arithmetic.
class AddNode final : public BinaryNode {
 public:
  AddNode(ExprPtr l, ExprPtr r, bool sub) : BinaryNode(std::move(l), std::move(r)), sub_(sub) {}
  Variant Eval(Frame& f) const override;

 private:
  bool sub_;
};

class ModNode final : public BinaryNode {
 public:
  using BinaryNode::BinaryNode;
  Variant Eval(Frame& f) const override;
};

class CompareNode final : public BinaryNode {
 public:
  CompareNode(ast::BinOp op, ExprPtr l, ExprPtr r) : BinaryNode(std::move(l), std::move(r)), op_(op) {}
  Variant Eval(Frame& f) const override;
  bool Test(Frame& f) const override;

 private:
  ast::BinOp op_;
};

class IsNode final : public BinaryNode {
 public:
  using BinaryNode::BinaryNode;
  Variant Eval(Frame& f) const override;
};

class UnaryNode final : public ExprNode {
 public:
  UnaryNode(ast::UnOp op, ExprPtr e) : op_(op), e_(std::move(e)) { hard = e_->hard; }
  Variant Eval(Frame& f) const override;
  bool Pure() const override { return e_->Pure(); }

 private:
  ast::UnOp op_;
  ExprPtr e_;
};

// ---------------------------------------------------------------- calls

class BuiltinNode final : public ExprNode {
 public:
  BuiltinNode(const Builtin& b, std::vector<ExprPtr> args);
  Variant Eval(Frame& f) const override;
  bool Pure() const override;
  const Builtin& builtin() const { return b_; }

 private:
  const Builtin& b_;
  std::vector<ExprPtr> args_;
};

// `x(args)` on a variable or value: an element, or the default member.
class IndexNode final : public ExprNode {
 public:
  IndexNode(ExprPtr base, std::vector<ExprPtr> args) : base_(std::move(base)), args_(std::move(args)) {}
  Variant Eval(Frame& f) const override;
  Variant* Var(Frame& f) const override;
  void Store(Frame& f, Variant value, bool set) const override;
  bool Pure() const override;
  bool Element() const override { return true; }

 private:
  ExprPtr base_;
  std::vector<ExprPtr> args_;
};

// A call of a script-level name with arguments: `f(a, b)`, `f a, b`.
class GlobalCall final : public ExprNode {
 public:
  GlobalCall(GlobalEntry& e, std::vector<ExprPtr> args, int fallback, bool is_explicit)
      : e_(e), args_(std::move(args)), fallback_(fallback), explicit_(is_explicit) {}
  Variant Eval(Frame& f) const override;
  Variant* Var(Frame& f) const override;
  void Store(Frame& f, Variant value, bool set) const override;
  bool Pure() const override;
  bool Element() const override { return e_.kind == GlobalEntry::Variable; }

 private:
  GlobalEntry& e_;
  std::vector<ExprPtr> args_;
  int fallback_;
  bool explicit_;
};

// A member of the running instance by its bare name (a method or property).
class MeCall final : public ExprNode {
 public:
  MeCall(std::string lower, std::vector<ExprPtr> args) : name_(std::move(lower)), args_(std::move(args)) {}
  Variant Eval(Frame& f) const override;
  void Store(Frame& f, Variant value, bool set) const override;

 private:
  std::string name_;
  std::vector<ExprPtr> args_;
};

// `obj.name` and `obj.name(args)`: a late-bound member.
class MemberNode final : public ExprNode {
 public:
  MemberNode(ExprPtr obj, std::string name, std::vector<ExprPtr> args);
  Variant Eval(Frame& f) const override;
  void Store(Frame& f, Variant value, bool set) const override;

 private:
  ExprPtr obj_;
  std::string name_, lower_;
  std::vector<ExprPtr> args_;
  bool args_pure_;  // the arguments cannot change the variable that holds the object
  mutable const CodeClass* cached_cls_ = nullptr;
  mutable const CodeClass::Member* cached_member_ = nullptr;
};

// The object of `.name` with no With around it: error 505 when it runs, so
// that On Error catches it like any other runtime error.
class UnqualifiedNode final : public ExprNode {
 public:
  Variant Eval(Frame& f) const override;
};

class NewNode final : public ExprNode {
 public:
  explicit NewNode(GlobalEntry& e) : e_(e) {}
  Variant Eval(Frame& f) const override;

 private:
  GlobalEntry& e_;
};

// Built-ins that need the engine: Eval, Execute, ExecuteGlobal, GetRef, CreateObject.
enum class EngineFn { Eval, Execute, ExecuteGlobal, GetRef, CreateObject };

class EngineCall final : public ExprNode {
 public:
  EngineCall(EngineFn fn, std::vector<ExprPtr> args) : fn_(fn), args_(std::move(args)) {}
  Variant Eval(Frame& f) const override;

 private:
  EngineFn fn_;
  std::vector<ExprPtr> args_;
};

// ---------------------------------------------------------------- statements

class CallStmt final : public StmtNode {
 public:
  explicit CallStmt(ExprPtr e);
  Flow Exec(Frame& f) const override;

 private:
  ExprPtr e_;
  const GlobalVar* name_ = nullptr;  // e_ when it is a bare script-level name
  // A conversion function (CInt ...) called as a statement: error 458, as
  // the language has it.
  bool conversion_ = false;
};

class AssignStmt final : public StmtNode {
 public:
  AssignStmt(ExprPtr target, ExprPtr value, bool set) : target_(std::move(target)), value_(std::move(value)), set_(set) {}
  Flow Exec(Frame& f) const override;

 private:
  ExprPtr target_, value_;
  bool set_;
};

// `s = s & a & b ...`: appends to the text in place, so that building a
// string piece by piece stays linear. The pieces are evaluated before the
// text is touched; a piece that changed `s` itself would see the old text
// kept only when it is pure, the one difference to a plain assignment.
class AppendStmt final : public StmtNode {
 public:
  AppendStmt(ExprPtr target, std::vector<ExprPtr> pieces, ExprPtr whole)
      : target_(std::move(target)), pieces_(std::move(pieces)), whole_(std::move(whole)) {}
  Flow Exec(Frame& f) const override;

 private:
  ExprPtr target_;
  std::vector<ExprPtr> pieces_;
  ExprPtr whole_;
};

class IfStmt final : public StmtNode {
 public:
  struct Arm {
    ExprPtr cond;
    BlockNode body;
  };
  std::vector<Arm> arms;
  BlockNode else_block;

  Flow Exec(Frame& f) const override;
};

class SelectStmt final : public StmtNode {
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

  Flow Exec(Frame& f) const override;

 private:
  bool Matches(Frame& f, const Variant& v, const Test& t) const;
};

class ForStmt final : public StmtNode {
 public:
  ExprPtr var, from, to, step;
  BlockNode body;

  Flow Exec(Frame& f) const override;

 private:
  Flow WholeLoop(Frame& f, int32_t inc, double end, bool narrow) const;
};

class ForEachStmt final : public StmtNode {
 public:
  ExprPtr var, expr;
  BlockNode body;

  Flow Exec(Frame& f) const override;
};

class DoStmt final : public StmtNode {
 public:
  ExprPtr cond;  // may be null
  bool test_first = false, until = false;
  BlockNode body;

  Flow Exec(Frame& f) const override;

 private:
  bool Continue(Frame& f, bool top) const;
};

class ExitStmt final : public StmtNode {
 public:
  explicit ExitStmt(Flow flow) : flow_(flow) {}
  Flow Exec(Frame&) const override { return flow_; }

 private:
  Flow flow_;
};

class OnErrorStmt final : public StmtNode {
 public:
  explicit OnErrorStmt(bool resume) : resume_(resume) {}
  Flow Exec(Frame& f) const override;

 private:
  bool resume_;
};

class WithStmt final : public StmtNode {
 public:
  WithStmt(int slot, ExprPtr e) : slot_(slot), e_(std::move(e)) {}
  BlockNode body;
  Flow Exec(Frame& f) const override;

 private:
  int slot_;
  ExprPtr e_;
};

class ReDimStmt final : public StmtNode {
 public:
  struct Item {
    ExprPtr target;
    std::vector<ExprPtr> bounds;
    bool fixed = false;
  };
  std::vector<Item> items;
  bool preserve = false;

  Flow Exec(Frame& f) const override;
};

class EraseStmt final : public StmtNode {
 public:
  struct Item {
    ExprPtr target;
    bool fixed = false;
  };
  std::vector<Item> items;

  Flow Exec(Frame& f) const override;
};

}  // namespace corvane::script
