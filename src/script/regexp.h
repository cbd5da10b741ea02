// The script's RegExp object and the Matches, Match and SubMatches objects
// its Execute answers.
//
// RegExp: Pattern, Global, IgnoreCase, Multiline (properties, off by default),
// Test(text), Execute(text), Replace(text, replacement). Patterns use the
// language's syntax (ECMAScript's: classes, \d \w \s \b, groups, (?: ), (?= ),
// (?! ), lazy quantifiers, back references); a bad pattern raises 5017 when it
// is used. Replace understands $1 to $99, $& (the match), $` and $' (the text
// before and after it) and $$. Positions (FirstIndex) count characters from 0.
//
// Matches and SubMatches: Count, Item(index from 0) as the default member, and
// `_NewEnum`, an enumerator of the items, for For Each (automation/enumeration.h). A Match's default member
// is its Value; a group that took part in no match is Empty.
//
// A match can take time exponential in the text (nested repeats backtrack).
// While a RegExpWatch lives, matches on its thread report their progress to
// it, one tick per kRegExpStepsPerTick reads of the text, and a tick may
// throw to end the match: the engine counts them against a script's budget.
#pragma once

#include <functional>

#include "automation/dispatch.h"

namespace corvane::script {

inline constexpr int32_t kRegExpSyntaxError = 5017;
inline constexpr int64_t kRegExpStepsPerTick = 100;

automation::Ref<automation::Object> NewRegExp();

class RegExpWatch {
 public:
  explicit RegExpWatch(std::function<void()> tick);
  ~RegExpWatch();
  RegExpWatch(const RegExpWatch&) = delete;
  RegExpWatch& operator=(const RegExpWatch&) = delete;

 private:
  std::function<void()> tick_;
  RegExpWatch* previous_;
  friend struct RegExpSteps;
};

}  // namespace corvane::script
