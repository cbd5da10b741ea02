// The SQL front: TOP n of the host's dialects as SQLite's LIMIT.
#include "platform/sql_dialect.h"

#include <gtest/gtest.h>

#include "platform_test_util.h"

namespace corvane::platform {
namespace {

using testing::ErrorNumberOf;

TEST(SqlDialectTest, RewritesTopAsLimit) {
  struct Case {
    std::string sql;
    std::string sqlite;
  } cases[] = {
      {"SELECT TOP 1 UserID FROM MenuUsers WHERE SecID = ?", "SELECT UserID FROM MenuUsers WHERE SecID = ? LIMIT 1"},
      {"select top 10 * from Menus order by SortOrder", "select * from Menus order by SortOrder LIMIT 10"},
      {"SELECT DISTINCT TOP 2 MenuItem FROM Menus", "SELECT DISTINCT MenuItem FROM Menus LIMIT 2"},
      {"SELECT ALL TOP (3) MenuItem FROM Menus", "SELECT ALL MenuItem FROM Menus LIMIT 3"},
      {"SELECT TOP 1 a FROM t;", "SELECT a FROM t LIMIT 1;"},
      {"SELECT TOP 1 a FROM t  \n", "SELECT a FROM t LIMIT 1  \n"},
      {"SELECT TOP 1 a FROM t -- the first", "SELECT a FROM t LIMIT 1 -- the first"},
      {"SELECT TOP 1 a FROM t /* the first */", "SELECT a FROM t LIMIT 1 /* the first */"},
      // A sub-query gets its own LIMIT, before its closing parenthesis.
      {"SELECT MenuPOP.MenuText FROM MenuPOP WHERE MenuPOP.UserID = (SELECT TOP 1 UserID FROM MenuUsers WHERE SecID = ?) "
       "ORDER BY MenuPOP.SortOrder",
       "SELECT MenuPOP.MenuText FROM MenuPOP WHERE MenuPOP.UserID = (SELECT UserID FROM MenuUsers WHERE SecID = ? LIMIT 1) "
       "ORDER BY MenuPOP.SortOrder"},
      {"SELECT TOP 2 a FROM t WHERE b IN (SELECT TOP 5 c FROM u WHERE f(d, (1)) > 0) ORDER BY a",
       "SELECT a FROM t WHERE b IN (SELECT c FROM u WHERE f(d, (1)) > 0 LIMIT 5) ORDER BY a LIMIT 2"},
      // Quoted text, bracketed names and comments stay as they are.
      {"SELECT a FROM t WHERE b = 'SELECT TOP 1 x' AND [SELECT TOP 1] = \"TOP 2\"",
       "SELECT a FROM t WHERE b = 'SELECT TOP 1 x' AND [SELECT TOP 1] = \"TOP 2\""},
      {"SELECT TOP 1 a FROM t WHERE b = 'it''s (' -- )\n", "SELECT a FROM t WHERE b = 'it''s (' LIMIT 1 -- )\n"},
      // No TOP clause: copied unchanged.
      {"SELECT top FROM t", "SELECT top FROM t"},
      {"SELECT top, x FROM t", "SELECT top, x FROM t"},
      {"SELECT stop1 FROM t", "SELECT stop1 FROM t"},
      {"UPDATE MenuUsers SET LastSessTime = Now() WHERE SecID = ?",
       "UPDATE MenuUsers SET LastSessTime = Now() WHERE SecID = ?"},
      {"SELECT a FROM t UNION SELECT b FROM u", "SELECT a FROM t UNION SELECT b FROM u"},
      {"SELECT a FROM (SELECT TOP 1 a FROM t) UNION SELECT b FROM u",
       "SELECT a FROM (SELECT a FROM t LIMIT 1) UNION SELECT b FROM u"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToSqlite(c.sql), c.sqlite) << c.sql;
}

TEST(SqlDialectTest, RefusesWhatLimitCannotSay) {
  const char* refused[] = {
      "SELECT TOP 10 PERCENT a FROM t",
      "SELECT TOP 1 WITH TIES a FROM t ORDER BY a",
      "SELECT TOP 1 a FROM t UNION SELECT b FROM u",
      "SELECT a FROM t UNION SELECT TOP 1 b FROM u",
      "SELECT a FROM t WHERE x IN (SELECT TOP 1 b FROM u EXCEPT SELECT c FROM v)",
  };
  for (const char* sql : refused) EXPECT_EQ(ErrorNumberOf([&] { ToSqlite(sql); }), kSqlCommandError) << sql;
}

}  // namespace
}  // namespace corvane::platform
