// Splits script text into tokens.
//
// Lines end at CR, LF or CR LF; a blank and `_` at the end of a line joins it
// to the next. `'` and `Rem` comments run to the end of the line. Reserved
// words come out as keywords, except right after a `.` where any word is a
// member name (`Err.Raise`, `rs.End`), and except the words that are keywords
// in one place only (Get, Step, Preserve, Property, Erase), which come out as
// names carrying their keyword for the parser to test. Numbers: decimal
// integers are Integer when they fit 16 bits, Long for 32 bits, Double
// beyond; `&H` (hexadecimal), `&O` and `&` (octal) literals are 16- or 32-bit
// patterns, a Long with a trailing `&`; anything with a point or exponent is
// a Double. A number ends at the first character that cannot continue it,
// so a word may follow with no blank (`1To`, `2Then`, `1Else`: an `e` makes
// an exponent only with digits after it). `#...#` is a date literal. Errors raise `SyntaxError` with the
// language's numbers (1032 invalid character, 1033 unterminated string ...).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "automation/variant.h"
#include "script/syntax_error.h"

namespace corvane::script {

enum class Tok : uint8_t {
  End,      // end of the text
  Newline,  // end of a line or ':'
  Ident,
  Keyword,
  Number,
  String,
  Date,
  // operators and punctuation
  Plus, Minus, Star, Slash, Backslash, Caret, Amp,
  Eq, Ne, Lt, Gt, Le, Ge,
  LParen, RParen, Comma, Dot,
};

// Reserved words.
enum class Kw : uint8_t {
  None,
  And, As, ByRef, ByVal, Call, Case, Class, Const, Dim, Do, Each, Else, ElseIf, Empty, End, Eqv,
  Erase, Exit, False, For, Function, Get, GoTo, If, Imp, In, Is, Let, Loop, Me, Mod, New, Next,
  Not, Nothing, Null, On, Option, Or, Preserve, Private, Property, Public, ReDim, Rem, Select, Set,
  Step, Stop, Sub, Then, To, True, Until, Wend, While, With, Xor,
};

struct Token {
  Tok type = Tok::End;
  Kw kw = Kw::None;
  bool space_before = false;  // whitespace separated it from the previous token
  bool colon = false;         // a Newline token that was a ':'
  bool continued = false;     // first on a line that a ` _` joined to the one before
  int line = 1;
  int column = 1;
  std::string text;              // identifier as written, string contents
  automation::Variant value;     // numbers and dates
};

// The whole text as tokens, ending with Tok::End.
std::vector<Token> Tokenize(std::string_view text);

// The reserved word of that name (any letter case), or Kw::None.
Kw KeywordOf(std::string_view word);

}  // namespace corvane::script
