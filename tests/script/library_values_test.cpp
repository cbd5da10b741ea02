// Conversions, type tests, arrays and numbers.
#include <cmath>
#include <vector>

#include "automation/dispatch.h"
#include "library_test_util.h"

namespace corvane::script::testing {
namespace {

using automation::Array;
using automation::Currency;
using automation::Date;
using automation::FunctionObject;
using automation::MakeRef;
using automation::Ref;
namespace err = automation::err;

Variant WithDefault(Variant value) {
  auto o = MakeRef<FunctionObject>("Field");
  o->Value("", std::move(value));
  return Variant(o);
}

TEST_P(CallTest, GivesTheDocumentedValue) { Check(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Conversions, CallTest,
    ::testing::ValuesIn(std::vector<CallCase>{
        Gives("CInt", {2345.5678}, Int(2346)), Gives("CInt", {2.5}, Int(2)), Gives("CInt", {3.5}, Int(4)),
        Gives("CInt", {"-2.5"}, Int(-2)), Gives("CInt", {Variant()}, Int(0)), Gives("CInt", {true}, Int(-1)),
        Fails("CInt", {32767.5}, err::kOverflow), Fails("CInt", {"abc"}, err::kTypeMismatch),
        Fails("CInt", {Null()}, err::kInvalidUseOfNull), Gives("CLng", {25427.45}, Lng(25427)),
        Gives("CLng", {25427.55}, Lng(25428)), Fails("CLng", {2147483648.0}, err::kOverflow),
        Gives("CByte", {125.5678}, Variant(uint8_t{126})), Fails("CByte", {256.0}, err::kOverflow),
        Fails("CByte", {Lng(-1)}, err::kOverflow), Gives("CCur", {543.214588 * 2}, Variant(Currency{10864292})),
        Gives("CCur", {"1.23455"}, Variant(Currency{12346})), Gives("CCur", {"1.23445"}, Variant(Currency{12344})),
        Gives("CDbl", {"1e3"}, 1000.0), Gives("CDbl", {Lng(3)}, 3.0), Gives("CSng", {"2.5"}, Variant(2.5f)),
        Gives("CStr", {437.324}, "437.324"), Gives("CStr", {true}, "True"), Gives("CStr", {Variant()}, ""),
        Gives("CStr", {Variant(Currency{15000})}, "1.5"), Fails("CStr", {Null()}, err::kInvalidUseOfNull),
        Gives("CBool", {Lng(5)}, true), Gives("CBool", {"false"}, false), Gives("CBool", {Variant()}, false),
        Fails("CBool", {"maybe"}, err::kTypeMismatch), Gives("CStr", {WithDefault(Lng(7))}, "7"),
        Gives("CDate", {"1/31/2024"}, Variant(Date{45322})), Gives("CDate", {Lng(45322)}, Variant(Date{45322})),
        Gives("CDate", {"2024-01-31 18:00"}, Variant(Date{45322.75})),
        Fails("CDate", {"not a date"}, err::kTypeMismatch), Fails("CDate", {Null()}, err::kInvalidUseOfNull),
        Fails("CInt", {}, err::kWrongArgumentCount), Fails("CInt", {Lng(1), Lng(2)}, err::kWrongArgumentCount)}));

INSTANTIATE_TEST_SUITE_P(
    TypeTests, CallTest,
    ::testing::ValuesIn(std::vector<CallCase>{
        Gives("IsEmpty", {Variant()}, true), Gives("IsEmpty", {""}, false), Gives("IsEmpty", {Null()}, false),
        Gives("IsNull", {Null()}, true), Gives("IsNull", {Variant()}, false), Gives("IsNumeric", {"12.5"}, true),
        Gives("IsNumeric", {"12a"}, false), Gives("IsNumeric", {Variant()}, true), Gives("IsNumeric", {Null()}, false),
        Gives("IsNumeric", {Variant(Currency{1})}, true), Gives("IsArray", {Variant(Array::Of({}))}, true),
        Gives("IsArray", {"a"}, false), Gives("IsObject", {Variant(Ref<automation::Object>())}, true),
        Gives("IsObject", {WithDefault(Lng(1))}, true), Gives("IsObject", {Lng(1)}, false),
        Gives("IsDate", {"1/31/2024"}, true), Gives("IsDate", {"January 31, 2024"}, true),
        Gives("IsDate", {"13:45"}, true), Gives("IsDate", {"2/30/2024"}, false), Gives("IsDate", {"hello"}, false),
        Gives("IsDate", {Variant(Date{1})}, true), Gives("IsDate", {Lng(45000)}, false), Gives("IsDate", {Null()}, false),
        Gives("VarType", {Variant()}, Int(0)), Gives("VarType", {Null()}, Int(1)), Gives("VarType", {Int(1)}, Int(2)),
        Gives("VarType", {Lng(1)}, Int(3)), Gives("VarType", {Variant(1.0f)}, Int(4)), Gives("VarType", {1.0}, Int(5)),
        Gives("VarType", {Variant(Currency{1})}, Int(6)), Gives("VarType", {Variant(Date{1})}, Int(7)),
        Gives("VarType", {"s"}, Int(8)), Gives("VarType", {Variant(Ref<automation::Object>())}, Int(9)),
        Gives("VarType", {Missing()}, Int(10)), Gives("VarType", {true}, Int(11)),
        Gives("VarType", {Variant(uint8_t{1})}, Int(17)), Gives("VarType", {Variant(Array::Of({}))}, Int(8204)),
        Gives("VarType", {WithDefault("text")}, Int(8)),
        Gives("VarType", {Variant(MakeRef<FunctionObject>("Thing"))}, Int(9)),
        Gives("TypeName", {Variant()}, "Empty"), Gives("TypeName", {Null()}, "Null"),
        Gives("TypeName", {Int(1)}, "Integer"), Gives("TypeName", {Lng(1)}, "Long"),
        Gives("TypeName", {Variant(uint8_t{1})}, "Byte"), Gives("TypeName", {Variant(Currency{1})}, "Currency"),
        Gives("TypeName", {"s"}, "String"), Gives("TypeName", {Variant(Array::Of({}))}, "Variant()"),
        Gives("TypeName", {Variant(Ref<automation::Object>())}, "Nothing"),
        Gives("TypeName", {Variant(MakeRef<FunctionObject>("Recordset"))}, "Recordset")}));

INSTANTIATE_TEST_SUITE_P(
    Numbers, CallTest,
    ::testing::ValuesIn(std::vector<CallCase>{
        Gives("Abs", {Int(-5)}, Int(5)), Gives("Abs", {-2.5}, 2.5), Gives("Abs", {"-3"}, 3.0),
        Gives("Abs", {Int(-32768)}, Lng(32768)), Gives("Abs", {Variant()}, Int(0)), Gives("Abs", {Null()}, Null()),
        Gives("Abs", {Variant(Currency{-15000})}, Variant(Currency{15000})),
        Fails("Abs", {"x"}, err::kTypeMismatch), Gives("Sgn", {Lng(12)}, Int(1)), Gives("Sgn", {-2.4}, Int(-1)),
        Gives("Sgn", {0.0}, Int(0)), Gives("Int", {99.8}, 99.0), Gives("Int", {-99.8}, -100.0),
        Gives("Int", {-8.4}, -9.0), Gives("Fix", {-8.4}, -8.0), Gives("Fix", {99.2}, 99.0), Gives("Int", {Lng(7)}, Lng(7)),
        Gives("Int", {Null()}, Null()), Gives("Fix", {"2.7"}, 2.0), Gives("Int", {Variant(2.5f)}, Variant(2.0f)),
        Gives("Round", {2.5}, 2.0), Gives("Round", {3.5}, 4.0), Gives("Round", {-2.5}, -2.0), Gives("Round", {0.5}, 0.0),
        Gives("Round", {1.5}, 2.0), Gives("Round", {3.14159, Lng(2)}, 3.14), Gives("Round", {0.125, Lng(2)}, 0.12),
        Gives("Round", {0.375, Lng(2)}, 0.38), Gives("Round", {Lng(7), Lng(2)}, Lng(7)), Gives("Round", {"2.5"}, 2.0),
        Gives("Round", {Null()}, Null()), Fails("Round", {1.0, Lng(-1)}, err::kInvalidProcedureCall),
        Gives("Round", {Variant(Currency{25000})}, Variant(Currency{20000})),
        Gives("Round", {Variant(Currency{12345}), Lng(3)}, Variant(Currency{12340})),
        Gives("Round", {Variant(Currency{12355}), Lng(3)}, Variant(Currency{12360})),
        Gives("Sqr", {Lng(4)}, 2.0), Gives("Sqr", {0.0}, 0.0), Fails("Sqr", {-1.0}, err::kInvalidProcedureCall),
        Fails("Sqr", {Null()}, err::kInvalidUseOfNull), Gives("Exp", {0.0}, 1.0), Fails("Exp", {1000.0}, err::kOverflow),
        Gives("Log", {1.0}, 0.0), Fails("Log", {0.0}, err::kInvalidProcedureCall), Gives("Atn", {0.0}, 0.0),
        Gives("Sin", {0.0}, 0.0), Gives("Cos", {0.0}, 1.0), Gives("Tan", {0.0}, 0.0),
        Gives("Hex", {Lng(5)}, "5"), Gives("Hex", {Lng(10)}, "A"), Gives("Hex", {Lng(459)}, "1CB"),
        Gives("Hex", {Int(-1)}, "FFFF"), Gives("Hex", {Lng(-1)}, "FFFFFFFF"), Gives("Hex", {Lng(65536)}, "10000"),
        Gives("Hex", {2.5}, "2"), Gives("Hex", {Variant()}, "0"), Gives("Hex", {Null()}, Null()),
        Fails("Hex", {4294967296.0}, err::kOverflow), Gives("Oct", {Lng(4)}, "4"), Gives("Oct", {Lng(8)}, "10"),
        Gives("Oct", {Lng(459)}, "713"), Gives("Oct", {Int(-1)}, "177777"), Gives("Oct", {Null()}, Null()),
        Gives("RGB", {Lng(255), Lng(0), Lng(0)}, Lng(255)), Gives("RGB", {Lng(1), Lng(2), Lng(3)}, Lng(197121)),
        Gives("RGB", {Lng(300), Lng(0), Lng(0)}, Lng(255))}));

INSTANTIATE_TEST_SUITE_P(
    Arrays, CallTest,
    ::testing::ValuesIn(std::vector<CallCase>{
        Gives("UBound", {Variant(Array::Of({1, 2, 3}))}, Lng(2)), Gives("LBound", {Variant(Array::Of({1}))}, Lng(0)),
        Gives("UBound", {Variant(Array::Of({}))}, Lng(-1)), Gives("UBound", {Variant(Array({{1, 3}, {5, 2}})), Lng(2)}, Lng(6)),
        Gives("LBound", {Variant(Array({{1, 3}, {5, 2}})), Lng(2)}, Lng(5)),
        Fails("UBound", {Variant(Array::Of({1})), Lng(2)}, err::kSubscriptOutOfRange),
        Fails("UBound", {Variant(Array::Of({1})), Lng(0)}, err::kSubscriptOutOfRange),
        Fails("UBound", {Variant(Array())}, err::kSubscriptOutOfRange), Fails("UBound", {"abc"}, err::kTypeMismatch),
        Fails("LBound", {Variant()}, err::kTypeMismatch),
        Gives("Array", {}, Variant(Array::Of({}))), Gives("Array", {Lng(1), "b", Null()}, Variant(Array::Of({Lng(1), "b", Null()}))),
        Gives("Filter", {Variant(Array::Of({"Monday", "Tuesday", "Wednesday"})), "Mon"}, Variant(Array::Of({"Monday"}))),
        Gives("Filter", {Variant(Array::Of({"Monday", "Tuesday", "Wednesday"})), "day", false}, Variant(Array::Of({}))),
        Gives("Filter", {Variant(Array::Of({"Monday", "Tuesday", "Wednesday"})), "mon", true, Lng(1)},
              Variant(Array::Of({"Monday"}))),
        Gives("Filter", {Variant(Array::Of({"Monday", "Tuesday", "Wednesday"})), "Tue", false},
              Variant(Array::Of({"Monday", "Wednesday"}))),
        Gives("Filter", {Variant(Array::Of({Lng(10), Lng(21)})), "1"}, Variant(Array::Of({"10", "21"}))),
        Fails("Filter", {"abc", "a"}, err::kTypeMismatch), Fails("Filter", {Null(), "a"}, err::kInvalidUseOfNull)}));

// Rnd: the same negative number gives the same value, 0 repeats the last one.
TEST(RndTest, FollowsTheDocumentedSequenceRules) {
  LibraryContext a, b;
  Variant first = CallNamed("Rnd", {}, a);
  ASSERT_EQ(first.type(), automation::VarType::Single);
  EXPECT_GE(first.ToDouble(), 0.0);
  EXPECT_LT(first.ToDouble(), 1.0);
  EXPECT_EQ(CallNamed("Rnd", {Lng(0)}, a), first);
  // Two fresh engines give the same sequence.
  EXPECT_EQ(CallNamed("Rnd", {}, b), first);
  Variant second = CallNamed("Rnd", {}, a);
  EXPECT_NE(second, first);
  EXPECT_EQ(CallNamed("Rnd", {Lng(1)}, b), second);
  // A negative argument reseeds: the same value every time.
  Variant n1 = CallNamed("Rnd", {Lng(-1)}, a);
  CallNamed("Rnd", {}, b);
  EXPECT_EQ(CallNamed("Rnd", {Lng(-1)}, b), n1);
  EXPECT_NE(CallNamed("Rnd", {Lng(-2)}, b), n1);
  // Randomize with the same number after Rnd(-1) repeats the sequence.
  CallNamed("Rnd", {Lng(-1)}, a);
  CallNamed("Randomize", {Lng(10)}, a);
  Variant r1 = CallNamed("Rnd", {}, a);
  CallNamed("Rnd", {Lng(-1)}, b);
  CallNamed("Randomize", {Lng(10)}, b);
  EXPECT_EQ(CallNamed("Rnd", {}, b), r1);
  // Every value lies in [0, 1).
  for (int i = 0; i < 10000; ++i) {
    double v = CallNamed("Rnd", {}, a).ToDouble();
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
  }
}

}  // namespace
}  // namespace corvane::script::testing
