// The language's operators on automation values.
//
// Arithmetic widens to the wider operand (Integer < Long < Single < Double,
// Single with Long giving Double), Empty counts as Integer 0, Boolean as an
// Integer -1/0, numeric text as Double; an Integer result that overflows
// becomes a Long, a Long one a Double. Null in, Null out (but `Null And
// False` is False, `Null Or True` True). `\` and `Mod` round their operands
// half to even first. `&` turns both sides into text, Null into "" unless both
// are Null. Objects take part through their default member.
//
// Comparison follows the rule for text against numbers: a literal ("hard")
// number turns the other side's text into a number, a literal text turns the
// other side's number into text, and two non-literals order any number before
// any text. Text that a literal number cannot read (or a literal Boolean:
// "True", "False" or a number) sorts after it, so no comparison raises 13.
#pragma once

#include "automation/variant.h"
#include "script/ast.h"

namespace corvane::script {

using automation::Variant;

Variant Add(const Variant& a, const Variant& b);
Variant Subtract(const Variant& a, const Variant& b);
Variant Multiply(const Variant& a, const Variant& b);
Variant Divide(const Variant& a, const Variant& b);
Variant IntDivide(const Variant& a, const Variant& b);
Variant Modulo(const Variant& a, const Variant& b);
Variant Power(const Variant& a, const Variant& b);
Variant Negate(const Variant& a);
Variant Not(const Variant& a);
Variant And(const Variant& a, const Variant& b);
Variant Or(const Variant& a, const Variant& b);
Variant Xor(const Variant& a, const Variant& b);
Variant Eqv(const Variant& a, const Variant& b);
Variant Imp(const Variant& a, const Variant& b);
Variant Concat(const Variant& a, const Variant& b);
// Appends b to the text a (a is text already), as `s = s & b` does.
void AppendTo(std::string& a, const Variant& b);
// The text of a value as `&` writes it (Null as "").
std::string ConcatText(const Variant& v);

// Eq, Ne, Lt, Gt, Le, Ge: Boolean, or Null when either side is Null.
Variant Compare(ast::BinOp op, const Variant& a, const Variant& b, bool a_hard, bool b_hard);

// `a Is b`: both objects (or Nothing), the same object.
bool SameObject(const Variant& a, const Variant& b);

// The value of a condition (If, While, Until): Null counts as False.
bool Truth(const Variant& v);

// The operator for a binary operator token (not Is and the comparisons).
using BinaryFn = Variant (*)(const Variant&, const Variant&);
BinaryFn ArithmeticOf(ast::BinOp op);

}  // namespace corvane::script
