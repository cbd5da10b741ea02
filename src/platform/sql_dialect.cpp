#include "platform/sql_dialect.h"

#include <cctype>
#include <optional>
#include <vector>

#include "automation/error.h"
#include "automation/object.h"

namespace corvane::platform {

namespace {

using automation::Error;

bool IsWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

[[noreturn]] void Unsupported(const std::string& what) {
  throw Error(kSqlCommandError, what + " cannot be run against this database", "SQL");
}

class Rewriter {
 public:
  explicit Rewriter(std::string_view sql) : s_(sql) { frames_.emplace_back(); }

  std::string Run() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '\'' || c == '"' || c == '`') {
        CopyQuoted(c, c);
      } else if (c == '[') {
        CopyQuoted('[', ']');
      } else if (IsBlank(c)) {
        out_ += c;
        ++i_;
        continue;
      } else if (c == '-' && Next() == '-') {
        CopyUntil("\n");
        continue;
      } else if (c == '/' && Next() == '*') {
        CopyUntil("*/");
        continue;
      } else if (c == '(') {
        frames_.emplace_back();
        out_ += c;
        ++i_;
      } else if (c == ')') {
        if (frames_.size() > 1) {
          Flush();
          frames_.pop_back();
        }
        out_ += c;
        ++i_;
      } else if (c == ';') {
        Flush();
        frames_.back() = Frame{};
        out_ += c;
        ++i_;
      } else if (IsWordStart(c)) {
        Word();
      } else {
        out_ += c;
        ++i_;
      }
      code_end_ = out_.size();
    }
    while (!frames_.empty()) {
      Flush();
      frames_.pop_back();
    }
    return out_;
  }

 private:
  struct Frame {
    std::optional<std::string> limit;
    bool compound = false;
  };

  char Next() const { return i_ + 1 < s_.size() ? s_[i_ + 1] : '\0'; }

  void CopyQuoted(char open, char close) {
    size_t end = i_ + 1;
    while (end < s_.size()) {
      if (s_[end] == close) {
        // A doubled closing quote stands for itself inside the text.
        if (open == close && end + 1 < s_.size() && s_[end + 1] == close) {
          end += 2;
          continue;
        }
        ++end;
        break;
      }
      ++end;
    }
    out_.append(s_.substr(i_, end - i_));
    i_ = end;
  }

  void CopyUntil(std::string_view terminator) {
    size_t end = s_.find(terminator, i_ + 2);
    end = end == std::string_view::npos ? s_.size() : end + terminator.size();
    out_.append(s_.substr(i_, end - i_));
    i_ = end;
  }

  // The word starting at `at`, or empty.
  std::string_view WordAt(size_t at) const {
    if (at >= s_.size() || !IsWordStart(s_[at])) return {};
    size_t end = at;
    while (end < s_.size() && IsWordChar(s_[end])) ++end;
    return s_.substr(at, end - at);
  }
  size_t SkipBlanks(size_t at) const {
    while (at < s_.size() && IsBlank(s_[at])) ++at;
    return at;
  }

  void Word() {
    std::string_view word = WordAt(i_);
    std::string upper = automation::Upper(word);
    Frame& frame = frames_.back();
    if (upper == "UNION" || upper == "INTERSECT" || upper == "EXCEPT") {
      if (frame.limit) Unsupported("TOP in a compound query");
      frame.compound = true;
    }
    if (upper == "SELECT" && Top(frame)) return;
    out_.append(word);
    i_ += word.size();
  }

  // At SELECT: takes "[DISTINCT|ALL] TOP n" when it follows; false when not.
  bool Top(Frame& frame) {
    size_t at = SkipBlanks(i_ + 6);
    size_t quantifier_end = at;
    std::string quantifier = automation::Upper(WordAt(at));
    if (quantifier == "DISTINCT" || quantifier == "ALL") {
      quantifier_end = at + quantifier.size();
      at = SkipBlanks(quantifier_end);
    } else {
      quantifier_end = i_ + 6;
    }
    if (automation::Upper(WordAt(at)) != "TOP") return false;
    size_t n_at = SkipBlanks(at + 3);
    bool parenthesised = n_at < s_.size() && s_[n_at] == '(';
    size_t digits = parenthesised ? SkipBlanks(n_at + 1) : n_at;
    size_t end = digits;
    while (end < s_.size() && std::isdigit(static_cast<unsigned char>(s_[end]))) ++end;
    if (end == digits) return false;  // a column called "top", not the clause
    std::string n(s_.substr(digits, end - digits));
    if (parenthesised) {
      end = SkipBlanks(end);
      if (end >= s_.size() || s_[end] != ')') return false;
      ++end;
    }
    std::string after = automation::Upper(WordAt(SkipBlanks(end)));
    if (after == "PERCENT") Unsupported("TOP n PERCENT");
    if (after == "WITH") Unsupported("TOP n WITH TIES");
    if (frame.compound || frame.limit) Unsupported("TOP in a compound query");
    frame.limit = n;
    out_.append(s_.substr(i_, quantifier_end - i_));
    i_ = end;
    return true;
  }

  void Flush() {
    Frame& frame = frames_.back();
    if (!frame.limit) return;
    // Right after the query's last code, before any blanks or comments that
    // follow it (a LIMIT behind a "--" comment would be no LIMIT).
    std::string limit = " LIMIT " + *frame.limit;
    out_.insert(code_end_, limit);
    code_end_ += limit.size();
    frame.limit.reset();
  }

  std::string_view s_;
  size_t i_ = 0;
  std::string out_;
  size_t code_end_ = 0;  // end of the last code copied to out_ (not blank, not comment)
  std::vector<Frame> frames_;
};

}  // namespace

std::string ToSqlite(std::string_view sql) { return Rewriter(sql).Run(); }

}  // namespace corvane::platform
