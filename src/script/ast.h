// The syntax tree the parser builds and the compiler reads.
//
// An expression is a tagged record; a statement is one record per kind (a
// variant in `Stmt`). Every node keeps the line and column it starts at. A script unit (one AddCode text) is a list of
// statements plus its procedures and classes, which the compiler declares
// before it compiles any code, so a procedure may be used before its text.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "automation/variant.h"

namespace corvane::script::ast {

struct Expr;
struct Stmt;
using ExprPtr = std::unique_ptr<Expr>;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

enum class BinOp {
  Imp, Eqv, Xor, Or, And,
  Eq, Ne, Lt, Gt, Le, Ge, Is,
  Concat,
  Add, Sub, Mod, IntDiv, Mul, Div, Pow,
};

enum class ExprKind {
  Literal,   // value; `hard` literal for the comparison rules
  Name,      // name
  Me,
  Nothing,
  New,       // name: the class
  Member,    // object (null: the With object).name
  Call,      // target(args): call, index or default member
  Unary,     // op: Minus, Not (as BinOp::Sub / BinOp::Xor stand-ins below)
  Binary,
  Paren,     // (operand): a value, never a reference
  Missing,   // an argument left out: f(a, , c)
};

enum class UnOp { Neg, Not, Plus };

struct Expr {
  ExprKind kind;
  int line = 0, column = 0;
  automation::Variant value;  // Literal
  std::string name;           // Name, New, Member
  ExprPtr object;             // Member (null for `.x` inside With), Call target, Unary/Paren operand
  ExprPtr right;              // Binary right side (left is `object`)
  std::vector<ExprPtr> args;  // Call
  BinOp bin = BinOp::Add;
  UnOp un = UnOp::Neg;
  bool parens = false;        // Call written with parentheses
  int height = 1;             // of the subtree, bounded by the parser
};

enum class ExitWhat { Do, For, Sub, Function, Property };

struct DimDecl {
  std::string name;
  int line = 0, column = 0;
  bool is_array = false;           // Dim a() or Dim a(n)
  std::vector<ExprPtr> bounds;     // upper bounds (Dim: literals; ReDim: expressions)
  ExprPtr target;                  // ReDim: the variable (a Name or Member)
};

struct ConstDecl {
  std::string name;
  ExprPtr value;
  int line = 0, column = 0;
};

struct IfArm {
  ExprPtr cond;
  Block body;
};

struct CaseTest {
  enum Kind { Value, Range, Is } kind = Value;
  ExprPtr a, b;  // Value: a; Range: a To b; Is: op a
  BinOp op = BinOp::Eq;
};

struct CaseArm {
  std::vector<CaseTest> tests;
  Block body;
  int line = 0;
};

// One record per statement kind; a `Stmt` holds one of them.
struct Assign {  // target = value; Set target = value
  ExprPtr target, value;
  bool set = false;
};
struct Call {  // a Call/Member/Name expression run for its effect
  ExprPtr call;
  bool call_kw = false;  // written with the Call keyword
};
struct Dim {
  std::vector<DimDecl> decls;
  bool is_public = true;
};
struct ReDim {
  std::vector<DimDecl> decls;  // target + bounds
  bool preserve = false;
};
struct Const {
  std::vector<ConstDecl> consts;
  bool is_public = true;
};
struct Erase {
  std::vector<ExprPtr> targets;
};
struct If {
  std::vector<IfArm> arms;
  Block else_block;
};
struct Select {
  ExprPtr expr;
  std::vector<CaseArm> cases;
  Block else_block;
  bool has_else = false;
};
struct For {
  std::string var;
  ExprPtr from, to, step;  // step may be null
  Block body;
};
struct ForEach {
  std::string var;
  ExprPtr items;
  Block body;
};
struct Do {
  ExprPtr cond;  // may be null
  bool test_first = false, until = false;
  Block body;
};
struct While {
  ExprPtr cond;
  Block body;
};
struct Exit {
  ExitWhat what = ExitWhat::Do;
};
struct OnError {
  bool resume_next = false;
};
struct With {
  ExprPtr object;
  Block body;
};
struct OptionExplicit {};
struct Stop {};

struct Stmt {
  int line = 0, column = 0;
  std::variant<Assign, Call, Dim, ReDim, Const, Erase, If, Select, For, ForEach, Do, While, Exit, OnError, With,
               OptionExplicit, Stop>
      node;
};

// Calls `fn` on each block nested directly in `s` (the arms of an If, a
// loop's body, the cases of a Select ...).
template <class Fn>
void ForEachBlock(const Stmt& s, Fn&& fn) {
  std::visit(
      [&](const auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, If>) {
          for (const auto& arm : n.arms) fn(arm.body);
          fn(n.else_block);
        } else if constexpr (std::is_same_v<T, Select>) {
          for (const auto& c : n.cases) fn(c.body);
          fn(n.else_block);
        } else if constexpr (requires { n.body; }) {
          fn(n.body);
        }
      },
      s.node);
}

struct Param {
  std::string name;
  bool by_val = false;
  bool is_array = false;  // written as `a()`
};

enum class ProcKind { Sub, Function, PropertyGet, PropertyLet, PropertySet };

struct Procedure {
  ProcKind kind = ProcKind::Sub;
  std::string name;
  std::vector<Param> params;
  Block body;
  bool is_public = true;
  bool is_default = false;
  int line = 0, column = 0;
};

struct ClassField {
  std::string name;
  bool is_public = true;
  bool is_array = false;
  std::vector<ExprPtr> bounds;
  int line = 0, column = 0;
};

struct ClassDecl {
  std::string name;
  std::vector<ClassField> fields;
  std::vector<ConstDecl> consts;
  std::vector<std::unique_ptr<Procedure>> procs;
  int line = 0, column = 0;
};

struct Unit {
  bool option_explicit = false;
  Block body;  // the unit's script-level statements, in order
  std::vector<std::unique_ptr<Procedure>> procs;
  std::vector<std::unique_ptr<ClassDecl>> classes;
};

}  // namespace corvane::script::ast
