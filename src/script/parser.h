// Parses script text into a syntax tree.
//
// Raises `SyntaxError` (number, line, column) at the first error. Two
// contexts: a whole script unit (statements, procedures, classes), and a
// single expression (for Eval).
#pragma once

#include <string_view>

#include "script/ast.h"

namespace corvane::script {

ast::Unit ParseUnit(std::string_view text);
ast::ExprPtr ParseExpression(std::string_view text);

}  // namespace corvane::script
