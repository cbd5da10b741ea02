// Late-bound calls: member tables, per-instance objects, errors of the calls.
#include "automation/dispatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "test_util.h"

namespace corvane::automation {
namespace {

using testing::ErrorNumberOf;
using testing::ErrorTextOf;

// A class with a static member table: a balance with a default member.
class Account : public Dispatchable<Account> {
 public:
  int32_t balance = 0;
  std::string owner = "nobody";

  static const MemberTable<Account>& Members() {
    static const auto table =
        MemberTable<Account>()
            .Property(
                "Balance",
                [](Account& a, Args args) {
                  ExpectArgs(args, 0);
                  return Variant(a.balance);
                },
                [](Account& a, Args index, const Variant& v) {
                  ExpectArgs(index, 0);
                  a.balance = v.ToLong();
                })
            .Getter("Owner",
                    [](Account& a, Args args) {
                      ExpectArgs(args, 0);
                      return Variant(a.owner);
                    })
            .Method("Deposit",
                    [](Account& a, Args args) {
                      ExpectArgs(args, 1);
                      a.balance += args[0].ToLong();
                      return Variant(a.balance);
                    })
            // Moves the balance out through its by-reference argument.
            .Method("TakeAll",
                    [](Account& a, Args args) {
                      ExpectArgs(args, 1);
                      args[0] = Variant(a.balance);
                      a.balance = 0;
                      return Variant();
                    })
            .Method("Swap",
                    [](Account&, Args args) {
                      ExpectArgs(args, 2);
                      std::swap(args[0], args[1]);
                      return Variant();
                    })
            .Method("Fail", [](Account&, Args) -> Variant { throw Error(err::kInvalidProcedureCall); })
            .Getter("", [](Account& a, Args args) {
              ExpectArgs(args, 0);
              return Variant(a.balance);
            });
    return table;
  }
  std::string TypeName() const override { return "Account"; }
};

Variant NewAccount(int32_t balance) {
  auto a = MakeRef<Account>();
  a->balance = balance;
  return Variant(a);
}

TEST(MemberTableTest, NamesMatchInAnyLetterCase) {
  Variant acct = NewAccount(10);
  for (const char* name : {"Balance", "BALANCE", "balance", "bAlAnCe"}) {
    EXPECT_EQ(Call(acct, name), Variant(10)) << name;
    Put(acct, name, Variant("25"));
    EXPECT_EQ(Call(acct, "Balance"), Variant(25)) << name;
    Put(acct, "Balance", Variant(10));
  }
  const auto& members = Account::Members();
  EXPECT_TRUE(members.Has("DEPOSIT"));
  EXPECT_FALSE(members.Has("Withdraw"));
  EXPECT_EQ(members.Names(),
            (std::vector<std::string>{"Balance", "Owner", "Deposit", "TakeAll", "Swap", "Fail", ""}));
}

TEST(MemberTableTest, MethodsAndDefaultMember) {
  Variant acct = NewAccount(5);
  EXPECT_EQ(Call(acct, "Deposit", 7), Variant(12));
  EXPECT_EQ(Call(acct, "Deposit", "3"), Variant(15));
  // The default member stands for the object wherever a value is needed.
  EXPECT_EQ(Call(acct, ""), Variant(15));
  EXPECT_EQ(acct.ToString(), "15");
  EXPECT_EQ(acct.ToLong(), 15);
  EXPECT_TRUE(IsNumeric(acct));
  EXPECT_EQ(DefaultValue(acct), Variant(15));
  EXPECT_EQ(TypeName(acct), "Account");
}

TEST(MemberTableTest, ArgumentsAreByReferenceThroughInvoke) {
  Variant acct = NewAccount(40);
  Variant out = "untouched";
  Invoke(acct, "TakeAll", CallKind::Method, Args(&out, 1));
  EXPECT_EQ(out, Variant(40));
  EXPECT_EQ(Call(acct, "Balance"), Variant(0));

  Variant pair[2] = {"left", 2};
  Invoke(acct, "swap", CallKind::MethodOrGet, Args(pair, 2));
  EXPECT_EQ(pair[0], Variant(2));
  EXPECT_EQ(pair[1], Variant("left"));

  // Call passes copies: the caller's values stay as they were.
  Put(acct, "Balance", 9);
  Variant mine = "mine";
  Call(acct, "TakeAll", mine);
  EXPECT_EQ(mine, Variant("mine"));
  EXPECT_EQ(Call(acct, "Balance"), Variant(0));
}

struct CallErrorCase {
  const char* what;
  Variant target;
  const char* member;
  CallKind kind;
  int nargs;
  int32_t error;
  const char* description;
  friend void PrintTo(const CallErrorCase& c, std::ostream* os) { *os << c.what; }
};

class CallErrorTest : public ::testing::TestWithParam<CallErrorCase> {};

TEST_P(CallErrorTest, RaisesThePlatformError) {
  const auto& c = GetParam();
  std::vector<Variant> args(static_cast<size_t>(c.nargs), Variant(1));
  auto call = [&] { Invoke(c.target, c.member, c.kind, Args(args.data(), args.size())); };
  EXPECT_EQ(ErrorNumberOf(call), c.error);
  EXPECT_EQ(ErrorTextOf(call), c.description);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallErrorTest,
    ::testing::ValuesIn(std::vector<CallErrorCase>{
        CallErrorCase{"Long", Variant(5), "Balance", CallKind::MethodOrGet, 0, 424, "Object required"},
        CallErrorCase{"Empty", Variant(), "Balance", CallKind::MethodOrGet, 0, 424, "Object required"},
        CallErrorCase{"String", Variant("obj"), "Balance", CallKind::PropertyPut, 1, 424, "Object required"},
        CallErrorCase{"Array", Variant(Array::Of({1})), "", CallKind::MethodOrGet, 1, 424, "Object required"},
        CallErrorCase{"Nothing", Variant(Ref<Object>()), "Balance", CallKind::MethodOrGet, 0, 91,
                      "Object variable not set"},
        CallErrorCase{"Unknown", NewAccount(0), "Withdraw", CallKind::MethodOrGet, 0, 438,
                      "Object doesn't support this property or method"},
        CallErrorCase{"UnknownPut", NewAccount(0), "Withdraw", CallKind::PropertyPut, 1, 438,
                      "Object doesn't support this property or method"},
        CallErrorCase{"TooFew", NewAccount(0), "Deposit", CallKind::Method, 0, 450,
                      "Wrong number of arguments or invalid property assignment"},
        CallErrorCase{"TooMany", NewAccount(0), "Deposit", CallKind::Method, 2, 450,
                      "Wrong number of arguments or invalid property assignment"},
        CallErrorCase{"GetWithIndex", NewAccount(0), "Balance", CallKind::PropertyGet, 1, 450,
                      "Wrong number of arguments or invalid property assignment"},
        CallErrorCase{"PutReadOnly", NewAccount(0), "Owner", CallKind::PropertyPut, 1, 450,
                      "Wrong number of arguments or invalid property assignment"},
        CallErrorCase{"PutNoValue", NewAccount(0), "Balance", CallKind::PropertyPut, 0, 450,
                      "Wrong number of arguments or invalid property assignment"},
        CallErrorCase{"Raised", NewAccount(0), "Fail", CallKind::Method, 0, 5,
                      "Invalid procedure call or argument"}}),
    [](const auto& p) { return std::string(p.param.what); });

TEST(MemberTableTest, PutConvertsTheValue) {
  Variant acct = NewAccount(0);
  EXPECT_EQ(ErrorNumberOf([&] { Put(acct, "Balance", "abc"); }), err::kTypeMismatch);
  EXPECT_EQ(ErrorNumberOf([&] { Put(acct, "Balance", 3e9); }), err::kOverflow);
  Put(acct, "Balance", 2.5);
  EXPECT_EQ(Call(acct, "Balance"), Variant(2));
}

// ---- FunctionObject ----

TEST(FunctionObjectTest, StoredValuesAndMethods) {
  auto fo = MakeRef<FunctionObject>("Response");
  std::vector<std::string> written;
  fo->Value("Buffer", true)
      .Value("", "default text")
      .On("Write", [&](Args args) {
        ExpectArgs(args, 1);
        written.push_back(args[0].ToString());
        return Variant();
      })
      .On("Twice", [](Args args) {
        ExpectArgs(args, 1);
        args[0] = Variant(args[0].ToLong() * 2);
        return Variant("done");
      });
  Variant r(fo);

  EXPECT_EQ(TypeName(r), "Response");
  EXPECT_EQ(Call(r, "BUFFER"), Variant(true));
  Put(r, "buffer", false);
  EXPECT_EQ(Call(r, "Buffer"), Variant(false));
  EXPECT_EQ(r.ToString(), "default text");

  Call(r, "write", "a");
  Call(r, "WRITE", 2.5);
  EXPECT_EQ(written, (std::vector<std::string>{"a", "2.5"}));

  Variant n = 21;
  EXPECT_EQ(Invoke(r, "Twice", CallKind::Method, Args(&n, 1)), Variant("done"));
  EXPECT_EQ(n, Variant(42));

  // A later On replaces the earlier one.
  fo->On("twice", [](Args) { return Variant("replaced"); });
  EXPECT_EQ(Call(r, "Twice", 1), Variant("replaced"));

  EXPECT_EQ(ErrorNumberOf([&] { Call(r, "Missing"); }), err::kMemberNotSupported);
  EXPECT_EQ(ErrorNumberOf([&] { Call(r, "Buffer", 1); }), err::kWrongArgumentCount);
  EXPECT_EQ(ErrorNumberOf([&] { Invoke(r, "Buffer", CallKind::PropertyPut, {}); }), err::kWrongArgumentCount);
  EXPECT_EQ(ErrorNumberOf([&] { Put(r, "Write", 1); }), err::kMemberNotSupported);
  EXPECT_EQ(ErrorNumberOf([&] { Call(r, "Write"); }), err::kWrongArgumentCount);
}

// A member that lets go of the last reference to its own object (a host that
// drops its handle while the call runs) must still finish its call safely.
TEST(InvokeTest, ObjectStaysAliveUntilItsCallReturns) {
  auto log = std::make_shared<std::vector<std::string>>();
  Variant holder;
  {
    auto fo = MakeRef<FunctionObject>();
    fo->On("Close", [&holder, log](Args) {
      holder = Variant();
      log->push_back("closed");
      return Variant("done");
    });
    holder = Variant(fo);
  }
  EXPECT_EQ(Call(holder, "Close"), Variant("done"));
  EXPECT_TRUE(holder.IsEmpty());
  EXPECT_EQ(*log, (std::vector<std::string>{"closed"}));
}

// A default member that answers with its own object cannot loop forever.
TEST(InvokeTest, DefaultMemberChainsEndInAValue) {
  auto inner = MakeRef<FunctionObject>();
  inner->Value("", "inner text");
  auto outer = MakeRef<FunctionObject>();
  outer->Value("", Variant(inner));
  EXPECT_EQ(DefaultValue(Variant(outer)), Variant("inner text"));

  auto self = MakeRef<FunctionObject>();
  self->On("", [raw = self.get()](Args) { return Variant(Ref<Object>(raw)); });
  EXPECT_EQ(ErrorNumberOf([&] { (void)Variant(self).ToString(); }), err::kTypeMismatch);
  EXPECT_EQ(DefaultValue(Variant(7)), Variant(7));
}

// ---- errors ----

TEST(ErrorTest, StandardNumbersAndMessages) {
  struct {
    int32_t number;
    const char* text;
  } cases[] = {{5, "Invalid procedure call or argument"},
               {6, "Overflow"},
               {7, "Out of memory"},
               {9, "Subscript out of range"},
               {11, "Division by zero"},
               {13, "Type mismatch"},
               {53, "File not found"},
               {70, "Permission denied"},
               {91, "Object variable not set"},
               {94, "Invalid use of Null"},
               {424, "Object required"},
               {429, "ActiveX component can't create object"},
               {438, "Object doesn't support this property or method"},
               {450, "Wrong number of arguments or invalid property assignment"},
               {1001, "Application-defined or object-defined error"}};
  for (const auto& c : cases) {
    EXPECT_EQ(StandardDescription(c.number), c.text) << c.number;
    Error e(c.number);
    EXPECT_EQ(e.number(), c.number);
    EXPECT_EQ(e.description(), c.text);
    EXPECT_STREQ(e.what(), c.text);
    EXPECT_EQ(e.source(), "");
  }
  Error custom(1001, "Printer on fire", "Spooler");
  EXPECT_EQ(custom.description(), "Printer on fire");
  EXPECT_EQ(custom.source(), "Spooler");
}

TEST(ErrorTest, AnyExceptionBecomesAnAutomationError) {
  auto as_error = [](auto thrower) {
    try {
      thrower();
    } catch (...) {
      return CurrentAsError();
    }
    return Error(0, "");
  };
  Error passed = as_error([] { throw Error(13, "Kind mismatch", "Here"); });
  EXPECT_EQ(passed.number(), 13);
  EXPECT_EQ(passed.description(), "Kind mismatch");
  EXPECT_EQ(passed.source(), "Here");

  Error runtime = as_error([] { throw std::runtime_error("disk on fire"); });
  EXPECT_EQ(runtime.number(), err::kInternalError);
  EXPECT_EQ(runtime.description(), "disk on fire");

  Error memory = as_error([] { throw std::bad_alloc(); });
  EXPECT_EQ(memory.number(), err::kOutOfMemory);
  EXPECT_EQ(memory.description(), "Out of memory");

  Error other = as_error([] { throw 42; });
  EXPECT_EQ(other.number(), err::kInternalError);
  EXPECT_EQ(other.description(), "Internal error");
}

}  // namespace
}  // namespace corvane::automation
