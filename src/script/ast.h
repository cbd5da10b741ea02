// The syntax tree the parser builds and the compiler reads.
//
// Expressions and statements are tagged records; every node keeps the line
// and column it starts at. A script unit (one AddCode text) is a list of
// statements plus its procedures and classes, which the compiler declares
// before it compiles any code, so a procedure may be used before its text.
#pragma once

#include <memory>
#include <string>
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

enum class StmtKind {
  Assign,      // target = value; set: Set target = value
  Call,        // a call statement: expr is a Call/Member/Name; `call_kw` when written with Call
  Dim,         // decls
  ReDim,       // decls (target + bounds), preserve
  Const,       // consts
  Erase,       // targets
  If,          // arms, else_block
  Select,      // expr, cases, else_block
  For,         // var, from, to, step, body
  ForEach,     // var, expr, body
  Do,          // test_first, until, cond (may be null), body
  While,       // cond, body
  Exit,        // exit_what
  OnError,     // resume_next
  With,        // expr, body
  OptionExplicit,
  Stop,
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

struct Stmt {
  StmtKind kind;
  int line = 0, column = 0;
  ExprPtr target, expr, from, to, step, cond;
  bool set = false, call_kw = false, preserve = false, resume_next = false, test_first = false,
       until = false, is_public = true;
  std::vector<DimDecl> decls;
  std::vector<ConstDecl> consts;
  std::vector<ExprPtr> targets;
  std::vector<IfArm> arms;
  std::vector<CaseArm> cases;
  Block body, else_block;
  bool has_else = false;
  std::string var;  // For / For Each control variable
  ExitWhat exit_what = ExitWhat::Do;
};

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
