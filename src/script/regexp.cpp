#include "script/regexp.h"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <locale>
#include <optional>
#include <regex>
#include <vector>

#include "automation/enumeration.h"
#include "script/lib/support.h"
#include "script/library.h"

namespace corvane::script {

namespace {

using automation::Args;
using automation::Array;
using automation::Dispatchable;
using automation::Error;
using automation::MakeRef;
using automation::MemberTable;
using automation::Ref;
using automation::Variant;
namespace err = automation::err;

std::wstring Wide(std::string_view s) {
  std::u32string t = lib::Decode(s);
  return std::wstring(t.begin(), t.end());
}

std::string Narrow(const std::wstring& s) {
  return lib::Encode(std::u32string(s.begin(), s.end()));
}

// Whether a back-reference (\N) or a count ({N}, {N,M}) has more digits than
// std::regex reads without overflowing its int. Such a pattern is a syntax
// error either way: no pattern has that many groups, no count that large
// fits the matcher.
bool HasOverlongNumber(std::wstring_view p) {
  constexpr size_t kMaxDigits = 9;
  auto digits_at = [&](size_t i) {
    size_t n = 0;
    while (i + n < p.size() && p[i + n] >= L'0' && p[i + n] <= L'9') ++n;
    return n;
  };
  bool in_class = false;
  bool in_count = false;
  for (size_t i = 0; i < p.size(); ++i) {
    wchar_t c = p[i];
    if (c == L'\\') {
      if (digits_at(i + 1) > kMaxDigits) return true;
      ++i;  // the escaped character
    } else if (in_class) {
      in_class = c != L']';
    } else if (c == L'[') {
      in_class = true;
    } else if (c == L'{') {
      in_count = true;
    } else if (c == L'}') {
      in_count = false;
    } else if (in_count) {
      size_t n = digits_at(i);
      if (n > kMaxDigits) return true;
      if (n > 0) i += n - 1;
    }
  }
  return false;
}

// A read-only list of values, for Matches and SubMatches.
class ItemList : public Dispatchable<ItemList> {
 public:
  ItemList(std::string type_name, std::vector<Variant> items)
      : type_name_(std::move(type_name)), items_(std::move(items)) {}

  static const MemberTable<ItemList>& Members() {
    static const auto table = MemberTable<ItemList>()
                                  .Getter("Count", [](ItemList& l, Args a) {
                                    automation::ExpectArgs(a, 0);
                                    return Variant(static_cast<int32_t>(l.items_.size()));
                                  })
                                  .Getter("Item", [](ItemList& l, Args a) { return l.Item(a); })
                                  .Getter("", [](ItemList& l, Args a) { return l.Item(a); })
                                  .Getter("_NewEnum", [](ItemList& l, Args a) {
                                    automation::ExpectArgs(a, 0);
                                    return Variant(automation::MakeEnumerator(l.items_));
                                  });
    return table;
  }
  std::string TypeName() const override { return type_name_; }

 private:
  Variant Item(Args a) {
    automation::ExpectArgs(a, 1);
    int32_t i = a[0].ToLong();
    if (i < 0 || static_cast<size_t>(i) >= items_.size()) throw Error(err::kInvalidProcedureCall);
    return items_[static_cast<size_t>(i)];
  }
  std::string type_name_;
  std::vector<Variant> items_;
};

class Match : public Dispatchable<Match> {
 public:
  Match(std::string value, int32_t first_index, int32_t length, std::vector<Variant> groups)
      : value_(std::move(value)), first_index_(first_index), length_(length),
        submatches_(MakeRef<ItemList>("ISubMatches", std::move(groups))) {}

  static const MemberTable<Match>& Members() {
    static const auto table = MemberTable<Match>()
                                  .Getter("Value", [](Match& m, Args) { return Variant(m.value_); })
                                  .Getter("", [](Match& m, Args) { return Variant(m.value_); })
                                  .Getter("FirstIndex", [](Match& m, Args) { return Variant(m.first_index_); })
                                  .Getter("Length", [](Match& m, Args) { return Variant(m.length_); })
                                  .Getter("SubMatches", [](Match& m, Args a) {
                                    // m.SubMatches(0): the engine asks again without arguments.
                                    ExpectArgs(a, 0);
                                    return Variant(m.submatches_);
                                  });
    return table;
  }
  std::string TypeName() const override { return "IMatch2"; }

 private:
  std::string value_;
  int32_t first_index_;
  int32_t length_;
  Ref<ItemList> submatches_;
};

thread_local RegExpWatch* g_watch = nullptr;

}  // namespace

// The reads of one match call, for the watch of the calling thread.
struct RegExpSteps {
  RegExpWatch* watch = g_watch;
  int64_t left = kRegExpStepsPerTick;
  void Count() {
    if (--left > 0) return;
    left = kRegExpStepsPerTick;
    if (watch) watch->tick_();
  }
};

RegExpWatch::RegExpWatch(std::function<void()> tick) : tick_(std::move(tick)), previous_(g_watch) {
  g_watch = this;
}
RegExpWatch::~RegExpWatch() { g_watch = previous_; }

namespace {

using Iterator = std::wstring::const_iterator;

// An iterator over the text that counts the matcher's reads.
class Counted {
 public:
  using iterator_category = std::bidirectional_iterator_tag;
  using value_type = wchar_t;
  using difference_type = std::ptrdiff_t;
  using pointer = const wchar_t*;
  using reference = const wchar_t&;

  Counted() = default;
  Counted(Iterator at, RegExpSteps* steps) : at_(at), steps_(steps) {}
  reference operator*() const {
    if (steps_) steps_->Count();
    return *at_;
  }
  pointer operator->() const { return &**this; }
  Counted& operator++() {
    ++at_;
    return *this;
  }
  Counted operator++(int) {
    Counted before = *this;
    ++at_;
    return before;
  }
  Counted& operator--() {
    --at_;
    return *this;
  }
  Counted operator--(int) {
    Counted before = *this;
    --at_;
    return before;
  }
  friend bool operator==(const Counted& a, const Counted& b) { return a.at_ == b.at_; }
  Iterator base() const { return at_; }

 private:
  Iterator at_{};
  RegExpSteps* steps_ = nullptr;
};

using Found = std::match_results<Counted>;

// Runs f on a thread with a large stack when the text is long: the standard
// library's matcher recurses once per character on some patterns.
template <class F>
void WithDeepStack(size_t text_length, F& f) {
  constexpr size_t kShortText = 2000;
  if (text_length <= kShortText) {
    f();
    return;
  }
  struct Job {
    F* f;
    std::exception_ptr error;
  } job{&f, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Address space only: pages are committed as the recursion reaches them.
  size_t stack = std::min(std::max(size_t{64} << 20, text_length * 4096), size_t{1} << 32);
  pthread_attr_setstacksize(&attr, stack);
  pthread_t thread;
  auto run = [](void* p) -> void* {
    auto* j = static_cast<Job*>(p);
    try {
      (*j->f)();
    } catch (...) {
      j->error = std::current_exception();
    }
    return nullptr;
  };
  int rc = pthread_create(&thread, &attr, run, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) throw Error(err::kOutOfMemory);
  pthread_join(thread, nullptr);
  if (job.error) std::rethrow_exception(job.error);
}

class RegExp : public Dispatchable<RegExp> {
 public:
  static const MemberTable<RegExp>& Members() {
    static const auto table =
        MemberTable<RegExp>()
            .Property(
                "Pattern", [](RegExp& r, Args) { return Variant(r.pattern_); },
                [](RegExp& r, Args, const Variant& v) {
                  r.pattern_ = v.ToString();
                  r.compiled_.reset();
                })
            .Property(
                "Global", [](RegExp& r, Args) { return Variant(r.global_); },
                [](RegExp& r, Args, const Variant& v) { r.global_ = v.ToBool(); })
            .Property(
                "IgnoreCase", [](RegExp& r, Args) { return Variant(r.ignore_case_); },
                [](RegExp& r, Args, const Variant& v) {
                  r.ignore_case_ = v.ToBool();
                  r.compiled_.reset();
                })
            .Property(
                "Multiline", [](RegExp& r, Args) { return Variant(r.multiline_); },
                [](RegExp& r, Args, const Variant& v) {
                  r.multiline_ = v.ToBool();
                  r.compiled_.reset();
                })
            .Method("Test",
                    [](RegExp& r, Args a) {
                      automation::ExpectArgs(a, 1);
                      return Variant(r.Test(a[0].ToString()));
                    })
            .Method("Execute",
                    [](RegExp& r, Args a) {
                      automation::ExpectArgs(a, 1);
                      return r.Execute(a[0].ToString());
                    })
            .Method("Replace", [](RegExp& r, Args a) {
              automation::ExpectArgs(a, 2);
              return Variant(r.Replace(a[0].ToString(), ComText(a[1])));
            });
    return table;
  }
  std::string TypeName() const override { return "IRegExp2"; }

  // The replacement as the platform turns a value into a string argument:
  // a Boolean is "-1" or "0", Null does not convert (13), an object gives its
  // default value's text.
  static std::string ComText(const Variant& v) {
    Variant plain = automation::DefaultValue(v);
    if (plain.IsNull()) throw automation::Error(automation::err::kTypeMismatch);
    if (plain.type() == automation::VarType::Boolean) return plain.AsBool() ? "-1" : "0";
    return plain.ToString();
  }

 private:
  const std::wregex& Compiled() {
    if (!compiled_) {
      auto flags = std::regex_constants::ECMAScript;
      if (ignore_case_) flags |= std::regex_constants::icase;
      if (multiline_) flags |= std::regex_constants::multiline;
      std::wregex re;
      // Letter case beyond ASCII needs a Unicode locale; only then, since it
      // would also widen \w and \b beyond the ASCII word characters.
      if (ignore_case_) {
        try {
          re.imbue(std::locale("C.UTF-8"));
        } catch (const std::exception&) {
          // No such locale here: letter case is then ASCII only.
        }
      }
      std::wstring wide = Wide(pattern_);
      if (HasOverlongNumber(wide)) throw Error(kRegExpSyntaxError, "Syntax error in regular expression");
      try {
        re.assign(wide, flags);
      } catch (const std::regex_error&) {
        throw Error(kRegExpSyntaxError, "Syntax error in regular expression");
      }
      compiled_ = std::move(re);
    }
    return *compiled_;
  }

  // Calls f(match) for the first match, or every match when Global; an empty
  // match moves the search on by one character.
  template <class F>
  void ForEachMatch(const std::wstring& text, F f) {
    const std::wregex& re = Compiled();
    RegExpSteps steps;
    auto body = [&] {
      const Counted last(text.end(), &steps);
      Counted pos(text.begin(), &steps);
      auto flags = std::regex_constants::match_default;
      Found m;
      while (true) {
        if (!std::regex_search(pos, last, m, re, flags)) break;
        f(m);
        if (!global_) break;
        Counted end = m[0].second;
        if (m[0].first == end) {
          if (end == last) break;
          ++end;
          // Text skipped over by an empty match is still copied by the caller.
        }
        pos = end;
        flags = std::regex_constants::match_prev_avail;
      }
    };
    try {
      WithDeepStack(text.size(), body);
    } catch (const std::regex_error&) {
      throw Error(err::kOutOfMemory, "Out of memory: the regular expression is too complex");
    }
  }

  bool Test(const std::string& s) {
    std::wstring text = Wide(s);
    bool found = false;
    bool global = global_;
    global_ = false;
    try {
      ForEachMatch(text, [&](const Found&) { found = true; });
    } catch (...) {
      global_ = global;
      throw;
    }
    global_ = global;
    return found;
  }

  Variant Execute(const std::string& s) {
    std::wstring text = Wide(s);
    std::vector<Variant> matches;
    ForEachMatch(text, [&](const Found& m) {
      std::vector<Variant> groups;
      for (size_t g = 1; g < m.size(); ++g)
        groups.push_back(m[g].matched ? Variant(Narrow(m[g].str())) : Variant());
      int32_t first = static_cast<int32_t>(m[0].first.base() - text.begin());
      matches.emplace_back(MakeRef<Match>(Narrow(m[0].str()), first, static_cast<int32_t>(m[0].length()),
                                          std::move(groups)));
    });
    return Variant(MakeRef<ItemList>("IMatchCollection2", std::move(matches)));
  }

  std::string Replace(const std::string& s, const std::string& replacement) {
    std::wstring text = Wide(s), with = Wide(replacement);
    std::wstring out;
    Iterator copied = text.begin();
    ForEachMatch(text, [&](const Found& m) {
      out.append(copied, m[0].first.base());
      out += Expand(m, with, text);
      copied = m[0].second.base();
    });
    out.append(copied, Iterator(text.end()));
    return Narrow(out);
  }

  // $1..$99, $&, $`, $', $$; anything else after $ stays as written.
  static std::wstring Expand(const Found& m, const std::wstring& with, const std::wstring& text) {
    std::wstring out;
    for (size_t i = 0; i < with.size(); ++i) {
      wchar_t c = with[i];
      if (c != L'$' || i + 1 == with.size()) {
        out += c;
        continue;
      }
      wchar_t n = with[i + 1];
      if (n == L'$') {
        out += L'$';
        ++i;
      } else if (n == L'&') {
        out += m[0].str();
        ++i;
      } else if (n == L'`') {
        out.append(Iterator(text.begin()), m[0].first.base());
        ++i;
      } else if (n == L'\'') {
        out.append(m[0].second.base(), Iterator(text.end()));
        ++i;
      } else if (n >= L'0' && n <= L'9') {
        size_t group = static_cast<size_t>(n - L'0');
        size_t used = 1;
        if (i + 2 < with.size() && with[i + 2] >= L'0' && with[i + 2] <= L'9') {
          size_t two = group * 10 + static_cast<size_t>(with[i + 2] - L'0');
          if (two >= 1 && two < m.size()) group = two, used = 2;
        }
        if (group >= 1 && group < m.size()) {
          out += m[group].str();
          i += used;
        } else {
          out += c;
        }
      } else {
        out += c;
      }
    }
    return out;
  }

  std::string pattern_;
  bool global_ = false;
  bool ignore_case_ = false;
  bool multiline_ = false;
  std::optional<std::wregex> compiled_;
};

}  // namespace

Ref<automation::Object> NewRegExp() { return MakeRef<RegExp>(); }

}  // namespace corvane::script
