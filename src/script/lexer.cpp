#include "script/lexer.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "automation/variant.h"

namespace corvane::script {

namespace {

using automation::Variant;

struct KeywordName {
  std::string_view name;
  Kw kw;
};

constexpr std::array kKeywords = {
    KeywordName{"and", Kw::And},         KeywordName{"as", Kw::As},
    KeywordName{"byref", Kw::ByRef},     KeywordName{"byval", Kw::ByVal},
    KeywordName{"call", Kw::Call},       KeywordName{"case", Kw::Case},
    KeywordName{"class", Kw::Class},     KeywordName{"const", Kw::Const},
    KeywordName{"dim", Kw::Dim},         KeywordName{"do", Kw::Do},
    KeywordName{"each", Kw::Each},       KeywordName{"else", Kw::Else},
    KeywordName{"elseif", Kw::ElseIf},   KeywordName{"empty", Kw::Empty},
    KeywordName{"end", Kw::End},         KeywordName{"eqv", Kw::Eqv},
    KeywordName{"erase", Kw::Erase},     KeywordName{"exit", Kw::Exit},
    KeywordName{"false", Kw::False},     KeywordName{"for", Kw::For},
    KeywordName{"function", Kw::Function}, KeywordName{"get", Kw::Get},
    KeywordName{"goto", Kw::GoTo},       KeywordName{"if", Kw::If},
    KeywordName{"imp", Kw::Imp},         KeywordName{"in", Kw::In},
    KeywordName{"is", Kw::Is},           KeywordName{"let", Kw::Let},
    KeywordName{"loop", Kw::Loop},       KeywordName{"me", Kw::Me},
    KeywordName{"mod", Kw::Mod},         KeywordName{"new", Kw::New},
    KeywordName{"next", Kw::Next},       KeywordName{"not", Kw::Not},
    KeywordName{"nothing", Kw::Nothing}, KeywordName{"null", Kw::Null},
    KeywordName{"on", Kw::On},           KeywordName{"option", Kw::Option},
    KeywordName{"or", Kw::Or},           KeywordName{"preserve", Kw::Preserve},
    KeywordName{"private", Kw::Private}, KeywordName{"property", Kw::Property},
    KeywordName{"public", Kw::Public},   KeywordName{"redim", Kw::ReDim},
    KeywordName{"rem", Kw::Rem},         KeywordName{"select", Kw::Select},
    KeywordName{"set", Kw::Set},         KeywordName{"step", Kw::Step},
    KeywordName{"stop", Kw::Stop},       KeywordName{"sub", Kw::Sub},
    KeywordName{"then", Kw::Then},       KeywordName{"to", Kw::To},
    KeywordName{"true", Kw::True},       KeywordName{"until", Kw::Until},
    KeywordName{"wend", Kw::Wend},       KeywordName{"while", Kw::While},
    KeywordName{"with", Kw::With},       KeywordName{"xor", Kw::Xor},
};

// Words that stay usable as names: they are keywords only where a statement
// expects them (Get in Property, Step in For, Preserve in ReDim, Property in
// a class, Erase at the start of a statement).
bool IsContextual(Kw k) {
  return k == Kw::Get || k == Kw::Step || k == Kw::Preserve || k == Kw::Property || k == Kw::Erase;
}

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

bool IsIdentStart(unsigned char c) { return std::isalpha(c) || c >= 0x80; }
bool IsIdentChar(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

// The text of a date literal: m/d/y or y-m-d, and/or h:m[:s] [AM|PM].
std::optional<double> ParseDateLiteral(std::string_view s) {
  std::vector<int64_t> nums;
  std::vector<char> seps;
  bool pm = false, am = false;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (std::isdigit(c)) {
      int64_t n = 0;
      size_t digits = 0;
      while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        if (++digits > 6) return std::nullopt;
        n = n * 10 + (s[i++] - '0');
      }
      nums.push_back(n);
    } else if (c == '/' || c == '-' || c == ':') {
      seps.push_back(static_cast<char>(c));
      ++i;
    } else if (c == ' ' || c == '\t') {
      seps.push_back(' ');
      ++i;
    } else if (std::isalpha(c)) {
      std::string word;
      while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i])))
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(s[i++])));
      if (word == "am" || word == "a") am = true;
      else if (word == "pm" || word == "p") pm = true;
      else return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  // Split into the date part (numbers joined by / or -) and the time part (by :).
  size_t n = 0;
  double day = 0, time = 0;
  bool have_date = false, have_time = false;
  size_t sep = 0;
  auto next_sep = [&]() -> char {
    while (sep < seps.size() && seps[sep] == ' ') ++sep;
    return sep < seps.size() ? seps[sep] : '\0';
  };
  // Date part.
  if (n < nums.size()) {
    size_t save_sep = sep;
    char c = next_sep();
    if (c == '/' || c == '-') {
      std::vector<int64_t> parts{nums[n++]};
      while (n < nums.size() && (next_sep() == c)) {
        ++sep;
        parts.push_back(nums[n++]);
      }
      int64_t y, m, d;
      if (parts.size() == 3 && c == '-' && parts[0] > 31) {
        y = parts[0], m = parts[1], d = parts[2];
      } else if (parts.size() == 3) {
        m = parts[0], d = parts[1], y = parts[2];
      } else if (parts.size() == 2) {
        m = parts[0], d = parts[1], y = 2000;  // no year: not a fixed date, refuse
        return std::nullopt;
      } else {
        return std::nullopt;
      }
      if (y < 100) y += y < 30 ? 2000 : 1900;
      if (m < 1 || m > 12 || d < 1 || d > 31 || y > 9999) return std::nullopt;
      day = static_cast<double>(automation::DayNumberOf(y, m, d));
      have_date = true;
    } else {
      sep = save_sep;
    }
  }
  if (n < nums.size()) {
    std::vector<int64_t> parts{nums[n++]};
    while (n < nums.size() && next_sep() == ':') {
      ++sep;
      parts.push_back(nums[n++]);
    }
    if (parts.size() < 2 && !(am || pm)) return std::nullopt;
    if (parts.size() > 3) return std::nullopt;
    int64_t h = parts[0], mi = parts.size() > 1 ? parts[1] : 0, se = parts.size() > 2 ? parts[2] : 0;
    if (am || pm) {
      if (h < 1 || h > 12) return std::nullopt;
      if (h == 12) h = 0;
      if (pm) h += 12;
    }
    if (h > 23 || mi > 59 || se > 59) return std::nullopt;
    time = static_cast<double>(h * 3600 + mi * 60 + se) / 86400.0;
    have_time = true;
  }
  if (n != nums.size() || (!have_date && !have_time)) return std::nullopt;
  // Before day 0 the time still counts forwards, so it is subtracted.
  return day < 0 ? day - time : day + time;
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {}

  std::vector<Token> Run() {
    while (true) {
      bool space = SkipBlanks();
      Token t;
      t.line = line_;
      t.column = Column();
      t.space_before = space;
      t.continued = continued_;
      continued_ = false;
      if (pos_ >= s_.size()) {
        t.type = Tok::End;
        Push(std::move(t));
        break;
      }
      char c = s_[pos_];
      if (c == '\r' || c == '\n') {
        NewLine();
        t.type = Tok::Newline;
        Push(std::move(t));
        continue;
      }
      if (c == '\'') {
        SkipToLineEnd();
        continue;
      }
      if (c == ':') {
        ++pos_;
        t.type = Tok::Newline;
        t.colon = true;
        Push(std::move(t));
        continue;
      }
      if (c == '"') {
        ReadString(t);
      } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                 (c == '.' && pos_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_ + 1])) &&
                  !AfterOperand())) {
        ReadNumber(t);
      } else if (c == '&' && AtRadixLiteral()) {
        ReadRadix(t);
      } else if (c == '#' ) {
        ReadDate(t);
      } else if (IsIdentStart(static_cast<unsigned char>(c))) {
        if (!ReadWord(t)) continue;  // a Rem comment
      } else if (c == '[') {
        // A bracketed name may hold any character but ']'.
        size_t end = s_.find(']', pos_ + 1);
        size_t nl = s_.find_first_of("\r\n", pos_ + 1);
        if (end == std::string_view::npos || (nl != std::string_view::npos && nl < end))
          throw SyntaxError(err::kInvalidCharacter, t.line, t.column);
        t.type = Tok::Ident;
        t.text = std::string(s_.substr(pos_ + 1, end - pos_ - 1));
        pos_ = end + 1;
      } else {
        ReadOperator(t);
      }
      Push(std::move(t));
    }
    return std::move(out_);
  }

 private:
  int Column() const { return static_cast<int>(pos_ - line_start_) + 1; }

  // A `.` right after a name or `)` is a member access, not a number.
  bool AfterOperand() const {
    if (out_.empty()) return false;
    const Token& p = out_.back();
    return ((p.type == Tok::Ident && p.kw == Kw::None) || p.type == Tok::RParen) &&
           !(pos_ > 0 && (s_[pos_ - 1] == ' ' || s_[pos_ - 1] == '\t'));
  }

  // `&H1F`, `&O17`, or `&17` where no operand comes before it (after one,
  // `&` is the concatenation operator: `n&1`).
  bool AtRadixLiteral() const {
    auto at = [&](size_t i) { return pos_ + i < s_.size() ? s_[pos_ + i] : '\0'; };
    char c = at(1);
    if (c == 'h' || c == 'H') return std::isxdigit(static_cast<unsigned char>(at(2)));
    if (c == 'o' || c == 'O') return IsOctalDigit(at(2));
    if (!IsOctalDigit(c) || out_.empty()) return IsOctalDigit(c);
    const Token& p = out_.back();
    switch (p.type) {
      case Tok::Ident: case Tok::Number: case Tok::String: case Tok::Date: case Tok::RParen: return false;
      case Tok::Keyword:
        return !(p.kw == Kw::True || p.kw == Kw::False || p.kw == Kw::Empty || p.kw == Kw::Null ||
                 p.kw == Kw::Nothing || p.kw == Kw::Me);
      default: return true;
    }
  }

  void Push(Token t) { out_.push_back(std::move(t)); }

  void NewLine() {
    if (s_[pos_] == '\r' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
    line_start_ = pos_;
  }

  void SkipToLineEnd() {
    while (pos_ < s_.size() && s_[pos_] != '\r' && s_[pos_] != '\n') ++pos_;
  }

  // Blanks and line continuations; true when something was skipped.
  bool SkipBlanks() {
    bool skipped = false;
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\0') {
        ++pos_;
        skipped = true;
      } else if (c == '_' && (skipped || pos_ == line_start_ || (pos_ > 0 && !IsIdentChar(static_cast<unsigned char>(s_[pos_ - 1]))))) {
        // `_` followed by blanks and a line end continues the line.
        size_t p = pos_ + 1;
        while (p < s_.size() && (s_[p] == ' ' || s_[p] == '\t')) ++p;
        if (p < s_.size() && (s_[p] == '\r' || s_[p] == '\n')) {
          pos_ = p;
          NewLine();
          skipped = true;
          continued_ = true;
        } else if (p >= s_.size()) {
          pos_ = p;
          skipped = true;
        } else {
          break;
        }
      } else {
        break;
      }
    }
    return skipped;
  }

  void ReadString(Token& t) {
    std::string text;
    ++pos_;
    while (true) {
      if (pos_ >= s_.size() || s_[pos_] == '\r' || s_[pos_] == '\n')
        throw SyntaxError(err::kUnterminatedString, t.line, t.column);
      char c = s_[pos_++];
      if (c == '"') {
        if (pos_ < s_.size() && s_[pos_] == '"') {
          text += '"';
          ++pos_;
          continue;
        }
        break;
      }
      text += c;
    }
    t.type = Tok::String;
    t.text = std::move(text);
  }

  void ReadNumber(Token& t) {
    size_t start = pos_;
    bool is_float = false;
    while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      is_float = true;
      ++pos_;
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    }
    // An exponent needs its digits; without them the `e` starts the next
    // word (`1Else`), as any other letter does (`1To`, `1Then`): the number
    // ends at the first character that cannot continue it.
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      size_t p = pos_ + 1;
      if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) ++p;
      if (p < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p]))) {
        is_float = true;
        pos_ = p;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      }
    }
    std::string text(s_.substr(start, pos_ - start));
    double d = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(d)) throw SyntaxError(err::kInvalidNumber, t.line, t.column);
    t.type = Tok::Number;
    if (!is_float && d <= 32767) t.value = Variant(static_cast<int16_t>(d));
    else if (!is_float && d <= 2147483647.0) t.value = Variant(static_cast<int32_t>(d));
    else t.value = Variant(d);
  }

  // Up to 16 bits an Integer of that bit pattern, up to 32 a Long; a
  // trailing `&` makes it a Long whatever its size (`&HFFFF&` is 65535).
  void ReadRadix(Token& t) {
    char kind = s_[pos_ + 1];
    bool hex = kind == 'h' || kind == 'H';
    pos_ += (hex || kind == 'o' || kind == 'O') ? 2 : 1;
    uint64_t v = 0;
    size_t digits = 0;
    while (pos_ < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[pos_]);
      int d = std::isdigit(c) ? c - '0' : (hex && std::isxdigit(c)) ? std::tolower(c) - 'a' + 10 : -1;
      if (d < 0 || (!hex && d > 7)) break;
      v = v * (hex ? 16 : 8) + static_cast<uint64_t>(d);
      if (v > 0xFFFFFFFFull) throw SyntaxError(err::kInvalidNumber, t.line, t.column);
      ++pos_;
      ++digits;
    }
    bool is_long = pos_ < s_.size() && s_[pos_] == '&';
    if (is_long) ++pos_;
    t.type = Tok::Number;
    if (v <= 0xFFFF && !is_long) t.value = Variant(static_cast<int16_t>(static_cast<uint16_t>(v)));
    else t.value = Variant(static_cast<int32_t>(static_cast<uint32_t>(v)));
  }

  void ReadDate(Token& t) {
    size_t end = pos_ + 1;
    while (end < s_.size() && s_[end] != '#' && s_[end] != '\r' && s_[end] != '\n') ++end;
    if (end >= s_.size() || s_[end] != '#') throw SyntaxError(err::kInvalidCharacter, t.line, t.column);
    std::string_view body = s_.substr(pos_ + 1, end - pos_ - 1);
    while (!body.empty() && body.front() == ' ') body.remove_prefix(1);
    while (!body.empty() && body.back() == ' ') body.remove_suffix(1);
    auto serial = ParseDateLiteral(body);
    if (!serial) throw SyntaxError(err::kSyntax, t.line, t.column);
    pos_ = end + 1;
    t.type = Tok::Date;
    t.value = Variant(automation::Date{*serial});
  }

  // A word; false when it was `Rem` (the rest of the line is skipped).
  bool ReadWord(Token& t) {
    size_t start = pos_;
    while (pos_ < s_.size() && IsIdentChar(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    t.text = std::string(s_.substr(start, pos_ - start));
    if (t.text.size() > 255) throw SyntaxError(1030, t.line, t.column);
    bool after_dot = !out_.empty() && out_.back().type == Tok::Dot && !t.space_before;
    Kw k = after_dot ? Kw::None : KeywordOf(t.text);
    if (k == Kw::Rem) {
      SkipToLineEnd();
      return false;
    }
    if (k != Kw::None && !IsContextual(k)) {
      t.type = Tok::Keyword;
      t.kw = k;
    } else {
      t.type = Tok::Ident;
      t.kw = k;  // contextual words keep their keyword for the parser to test
    }
    return true;
  }

  void ReadOperator(Token& t) {
    char c = s_[pos_++];
    char n = pos_ < s_.size() ? s_[pos_] : '\0';
    switch (c) {
      case '+': t.type = Tok::Plus; break;
      case '-': t.type = Tok::Minus; break;
      case '*': t.type = Tok::Star; break;
      case '/': t.type = Tok::Slash; break;
      case '\\': t.type = Tok::Backslash; break;
      case '^': t.type = Tok::Caret; break;
      case '&': t.type = Tok::Amp; break;
      case '(': t.type = Tok::LParen; break;
      case ')': t.type = Tok::RParen; break;
      case ',': t.type = Tok::Comma; break;
      case '.': t.type = Tok::Dot; break;
      case '=':
        t.type = Tok::Eq;
        if (n == '<') ++pos_, t.type = Tok::Le;       // =<
        else if (n == '>') ++pos_, t.type = Tok::Ge;  // =>
        break;
      case '<':
        t.type = Tok::Lt;
        if (n == '>') ++pos_, t.type = Tok::Ne;
        else if (n == '=') ++pos_, t.type = Tok::Le;
        break;
      case '>':
        t.type = Tok::Gt;
        if (n == '=') ++pos_, t.type = Tok::Ge;
        else if (n == '<') ++pos_, t.type = Tok::Ne;
        break;
      default:
        throw SyntaxError(err::kInvalidCharacter, t.line, t.column);
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
  size_t line_start_ = 0;
  int line_ = 1;
  bool continued_ = false;  // a line continuation since the last token
  std::vector<Token> out_;
};

}  // namespace

Kw KeywordOf(std::string_view word) {
  if (word.size() < 2 || word.size() > 8) return Kw::None;
  char lower[9];
  for (size_t i = 0; i < word.size(); ++i)
    lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
  std::string_view w(lower, word.size());
  for (const auto& k : kKeywords)
    if (k.name == w) return k.kw;
  return Kw::None;
}

std::vector<Token> Tokenize(std::string_view text) { return Lexer(text).Run(); }

}  // namespace corvane::script
