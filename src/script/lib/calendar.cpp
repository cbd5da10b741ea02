#include "script/lib/calendar.h"

#include <cctype>
#include <cmath>
#include <vector>

#include "automation/error.h"

namespace corvane::script::lib {

namespace {

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int32_t DaysInMonth(int64_t y, int32_t m) {
  static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
constexpr std::string_view kMonthsShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::string_view kWeekdaysShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

bool StartsWithNoCase(std::string_view word, std::string_view name, size_t at_least) {
  if (word.size() < at_least || word.size() > name.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(word[i])) != std::tolower(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

int32_t MonthOfWord(std::string_view w) {
  for (int i = 0; i < 12; ++i)
    if (StartsWithNoCase(w, kMonths[i], 3)) return i + 1;
  if (StartsWithNoCase(w, "Sept", 4)) return 9;
  return 0;
}

bool IsWeekdayWord(std::string_view w) {
  for (auto name : kWeekdays)
    if (StartsWithNoCase(w, name, 3)) return true;
  return false;
}

struct Token {
  enum Kind { Number, Word, Colon, Separator } kind;
  std::string text;
  int64_t value = 0;
};

}  // namespace

int64_t DayNumber(int64_t year, int64_t month, int64_t day) { return automation::DayNumberOf(year, month, day); }

CivilDate DateOf(int64_t day_number) { return automation::CivilDateOf(day_number); }

int64_t DayPart(double serial) { return static_cast<int64_t>(std::trunc(serial)); }

int64_t SecondsPart(double serial) {
  double frac = std::fabs(serial - std::trunc(serial));
  int64_t secs = std::llround(frac * 86400.0);
  return secs >= 86400 ? 86399 : secs;
}

double Serial(int64_t day_number, double seconds) {
  double t = seconds / 86400.0;
  return day_number < 0 ? static_cast<double>(day_number) - t : static_cast<double>(day_number) + t;
}

int32_t WeekdayOf(int64_t day_number) {
  // Day 0 (30 December 1899) was a Saturday.
  int64_t w = (day_number + 6) % 7;
  if (w < 0) w += 7;
  return static_cast<int32_t>(w) + 1;
}

double CheckedSerial(double serial) {
  if (!(serial >= kMinSerial && serial < 2958466.0)) throw automation::Error(automation::err::kInvalidProcedureCall);
  return serial;
}

int32_t FullYear(int32_t year) {
  if (year >= 0 && year < 30) return 2000 + year;
  if (year >= 30 && year < 100) return 1900 + year;
  return year;
}

std::optional<double> ParseDateText(std::string_view text, int32_t current_year) {
  std::vector<Token> tokens;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isdigit(c)) {
      size_t j = i;
      int64_t v = 0;
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
        if (v < 100000) v = v * 10 + (text[j] - '0');
        ++j;
      }
      tokens.push_back({Token::Number, std::string(text.substr(i, j - i)), v});
      i = j;
    } else if (std::isalpha(c)) {
      size_t j = i;
      while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) ++j;
      tokens.push_back({Token::Word, std::string(text.substr(i, j - i))});
      i = j;
    } else if (c == ':') {
      tokens.push_back({Token::Colon, ":"});
      ++i;
    } else if (c == '/' || c == '-' || c == '.' || c == ',' || c == ' ' || c == '\t') {
      if (c != ' ' && c != '\t') tokens.push_back({Token::Separator, std::string(1, static_cast<char>(c))});
      ++i;
    } else {
      return std::nullopt;
    }
  }

  // The time: h:mm[:ss] and an AM/PM word, or a number with AM/PM.
  bool has_time = false;
  int64_t hour = 0, minute = 0, second = 0;
  std::vector<Token> rest;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind == Token::Number && i + 2 < tokens.size() && tokens[i + 1].kind == Token::Colon &&
        tokens[i + 2].kind == Token::Number) {
      if (has_time) return std::nullopt;
      has_time = true;
      hour = t.value;
      minute = tokens[i + 2].value;
      i += 2;
      if (i + 2 < tokens.size() && tokens[i + 1].kind == Token::Colon && tokens[i + 2].kind == Token::Number) {
        second = tokens[i + 2].value;
        i += 2;
      }
      // A decimal fraction of a second is dropped.
      if (i + 2 < tokens.size() && tokens[i + 1].text == "." && tokens[i + 2].kind == Token::Number) i += 2;
      continue;
    }
    rest.push_back(t);
  }
  tokens.swap(rest);
  rest.clear();
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    bool am = StartsWithNoCase(t.text, "AM", 1) && t.text.size() == 2, pm = StartsWithNoCase(t.text, "PM", 1) && t.text.size() == 2;
    if (t.kind == Token::Word && (am || pm)) {
      if (!has_time) {
        // "1 PM": the number before it is the hour.
        if (rest.empty() || rest.back().kind != Token::Number) return std::nullopt;
        hour = rest.back().value;
        rest.pop_back();
        has_time = true;
      }
      if (hour < 1 || hour > 12) return std::nullopt;
      if (am && hour == 12) hour = 0;
      if (pm && hour != 12) hour += 12;
      continue;
    }
    rest.push_back(t);
  }
  if (has_time && (hour > 23 || minute > 59 || second > 59)) return std::nullopt;

  // The date: numbers and at most one month name; a weekday name is skipped.
  std::vector<const Token*> numbers;
  int32_t month_word = 0;
  bool month_first = false;
  for (const Token& t : rest) {
    if (t.kind == Token::Number) {
      numbers.push_back(&t);
    } else if (t.kind == Token::Word) {
      if (int32_t m = MonthOfWord(t.text)) {
        if (month_word) return std::nullopt;
        month_word = m;
        month_first = numbers.empty();
      } else if (!IsWeekdayWord(t.text)) {
        return std::nullopt;
      }
    } else if (t.kind == Token::Colon) {
      return std::nullopt;
    }
  }
  (void)month_first;
  auto year_of = [](const Token* t) {
    return t->text.size() <= 2 ? FullYear(static_cast<int32_t>(t->value)) : static_cast<int32_t>(t->value);
  };
  bool has_date = !numbers.empty() || month_word;
  int64_t y = 0, m = 0, d = 0;
  if (!has_date) {
    if (!has_time) return std::nullopt;
  } else if (month_word) {
    m = month_word;
    if (numbers.size() == 1) {
      if (numbers[0]->value > 31 || numbers[0]->text.size() > 2) y = year_of(numbers[0]), d = 1;
      else y = current_year, d = numbers[0]->value;
    } else if (numbers.size() == 2) {
      if (numbers[0]->value > 31 || numbers[0]->text.size() > 2) y = year_of(numbers[0]), d = numbers[1]->value;
      else d = numbers[0]->value, y = year_of(numbers[1]);
    } else {
      return std::nullopt;
    }
  } else if (numbers.size() == 3) {
    const Token *a = numbers[0], *b = numbers[1], *c = numbers[2];
    if (a->text.size() > 2 || a->value > 31) {
      y = year_of(a), m = b->value, d = c->value;
    } else {
      m = a->value, d = b->value, y = year_of(c);
      if (m > 12 && d <= 12) std::swap(m, d);
    }
  } else if (numbers.size() == 2) {
    const Token *a = numbers[0], *b = numbers[1];
    if (a->text.size() > 2 || a->value > 31) {
      y = year_of(a), m = b->value, d = 1;
    } else if (a->value <= 12 && b->value <= DaysInMonth(current_year, static_cast<int32_t>(a->value))) {
      y = current_year, m = a->value, d = b->value;
    } else if (a->value > 12 && b->value <= 12) {
      y = current_year, m = b->value, d = a->value;
    } else if (a->value <= 12) {
      y = year_of(b), m = a->value, d = 1;
    } else {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  int64_t day_number = 0;
  if (has_date) {
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, static_cast<int32_t>(m)))
      return std::nullopt;
    day_number = DayNumber(y, m, d);
  }
  return Serial(day_number, static_cast<double>(hour * 3600 + minute * 60 + second));
}

std::string_view MonthNameOf(int32_t month, bool abbreviate) {
  return abbreviate ? kMonthsShort[month - 1] : kMonths[month - 1];
}

std::string_view WeekdayNameOf(int32_t weekday, bool abbreviate) {
  return abbreviate ? kWeekdaysShort[weekday - 1] : kWeekdays[weekday - 1];
}

}  // namespace corvane::script::lib
