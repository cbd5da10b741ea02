// The C boundary: values both ways, C++ objects called through the C table,
// C objects called from C++, identity and reference counts.
#include "automation/bridge.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "test_util.h"

namespace corvane::automation {
namespace {

using testing::ErrorNumberOf;

// ---- C-side helpers, written as a C caller would ----

cv_variant CLong(int32_t v) {
  cv_variant c{CV_LONG, {}};
  c.u.long_ = v;
  return c;
}

cv_variant CString(const char* data, size_t length) {
  cv_variant c{CV_STRING, {}};
  c.u.string.data = static_cast<char*>(malloc(length + 1));
  memcpy(c.u.string.data, data, length);
  c.u.string.data[length] = '\0';
  c.u.string.length = length;
  return c;
}

cv_variant CString(const char* s) { return CString(s, strlen(s)); }

std::string Text(const cv_variant& c) { return std::string(c.u.string.data, c.u.string.length); }

char* CDup(const char* s) {
  char* p = static_cast<char*>(malloc(strlen(s) + 1));
  strcpy(p, s);
  return p;
}

// ---- a hand-written C object: a gauge with a level and a label ----
//
//   Level (get/put, Long)   Label (get/put, String)
//   Scale(factor)  level *= factor; factor is replaced by the text "scaled";
//                  returns the new level
//   Visit(obj)     calls obj.Deposit(level) and returns its result
//   Echo(x)        returns x
//   Fail           error 5 without a description
//   Explain        error 1001 "Gauge is stuck", source "Gauge"
struct Gauge {
  cv_object base;
  uint32_t refs;
  int32_t level;
  char* label;
  int* destroyed;
};

uint32_t GaugeAddRef(cv_object* self) { return ++reinterpret_cast<Gauge*>(self)->refs; }

uint32_t GaugeRelease(cv_object* self) {
  Gauge* g = reinterpret_cast<Gauge*>(self);
  uint32_t left = --g->refs;
  if (left == 0) {
    ++*g->destroyed;
    free(g->label);
    free(g);
  }
  return left;
}

int32_t GaugeInvoke(cv_object* self, const char* name, int32_t flags, cv_variant* args, int32_t argc,
                    cv_variant* result, cv_error* error) {
  Gauge* g = reinterpret_cast<Gauge*>(self);
  const bool put = (flags & CV_PROPERTYPUT) != 0;
  if (strcasecmp(name, "Level") == 0) {
    if (put) {
      if (argc != 1) return 450;
      if (args[0].type == CV_LONG) g->level = args[0].u.long_;
      else if (args[0].type == CV_INTEGER) g->level = args[0].u.integer;
      else return 13;
      return 0;
    }
    if (argc != 0) return 450;
    *result = CLong(g->level);
    return 0;
  }
  if (strcasecmp(name, "Label") == 0) {
    if (put) {
      if (argc != 1 || args[0].type != CV_STRING) return 13;
      free(g->label);
      g->label = CDup(args[0].u.string.data);
      return 0;
    }
    *result = CString(g->label);
    return 0;
  }
  if (strcasecmp(name, "Scale") == 0) {
    if (argc != 1 || args[0].type != CV_LONG) return 13;
    g->level *= args[0].u.long_;
    cv_variant_clear(&args[0]);
    args[0] = CString("scaled");
    *result = CLong(g->level);
    return 0;
  }
  if (strcasecmp(name, "Visit") == 0) {
    if (argc != 1 || args[0].type != CV_OBJECT || !args[0].u.object) return 424;
    cv_object* other = args[0].u.object;
    cv_variant amount = CLong(g->level);
    int32_t rc = other->vtbl->invoke(other, "Deposit", CV_METHOD, &amount, 1, result, error);
    cv_variant_clear(&amount);
    return rc;
  }
  if (strcasecmp(name, "Echo") == 0) {
    if (argc != 1) return 450;
    *result = args[0];
    if (result->type == CV_OBJECT && result->u.object) result->u.object->vtbl->add_ref(result->u.object);
    if (result->type == CV_STRING) *result = CString(args[0].u.string.data, args[0].u.string.length);
    return 0;
  }
  if (strcasecmp(name, "Fail") == 0) return 5;
  if (strcasecmp(name, "Explain") == 0) {
    error->number = 1001;
    error->description = CDup("Gauge is stuck");
    error->source = CDup("Gauge");
    return 1001;
  }
  return 438;
}

const cv_object_vtbl kGaugeVtbl = {GaugeAddRef, GaugeRelease, GaugeInvoke};

// A new gauge holding one reference, owned by the caller.
cv_object* NewGauge(int32_t level, int* destroyed) {
  Gauge* g = static_cast<Gauge*>(malloc(sizeof(Gauge)));
  g->base.vtbl = &kGaugeVtbl;
  g->refs = 1;
  g->level = level;
  g->label = CDup("gauge");
  g->destroyed = destroyed;
  return &g->base;
}

uint32_t RefsOf(cv_object* o) { return reinterpret_cast<Gauge*>(o)->refs; }

// ---- a C++ object to export ----

class Meter : public Dispatchable<Meter> {
 public:
  static inline int live = 0;
  Meter() { ++live; }
  ~Meter() override { --live; }

  int32_t value = 0;
  static inline std::function<void()> on_detach;

  static const MemberTable<Meter>& Members() {
    static const auto table =
        MemberTable<Meter>()
            .Property(
                "Value",
                [](Meter& m, Args a) {
                  ExpectArgs(a, 0);
                  return Variant(m.value);
                },
                [](Meter& m, Args, const Variant& v) { m.value = v.ToLong(); })
            .Method("Deposit",
                    [](Meter& m, Args a) {
                      ExpectArgs(a, 1);
                      m.value += a[0].ToLong();
                      return Variant(m.value);
                    })
            .Method("TakeAll",
                    [](Meter& m, Args a) {
                      ExpectArgs(a, 1);
                      a[0] = Variant(m.value);
                      m.value = 0;
                      return Variant();
                    })
            .Method("Swap",
                    [](Meter&, Args a) {
                      ExpectArgs(a, 2);
                      std::swap(a[0], a[1]);
                      return Variant();
                    })
            .Method("Spawn",
                    [](Meter& m, Args) {
                      auto child = MakeRef<Meter>();
                      child->value = m.value + 1;
                      return Variant(child);
                    })
            // Reads the level of the object it is given and adds it.
            .Method("Visit",
                    [](Meter& m, Args a) {
                      ExpectArgs(a, 1);
                      m.value += Call(a[0], "Level").ToLong();
                      return Call(a[0], "Label");
                    })
            .Method("TakeThenFail",
                    [](Meter&, Args a) -> Variant {
                      a[0] = Variant("half done");
                      throw Error(err::kInvalidProcedureCall);
                    })
            .Method("Burn", [](Meter&, Args) -> Variant { throw std::runtime_error("disk on fire"); })
            .Method("Starve", [](Meter&, Args) -> Variant { throw std::bad_alloc(); })
            .Method("Throw42", [](Meter&, Args) -> Variant { throw 42; })
            .Method("Explain", [](Meter&, Args) -> Variant { throw Error(1001, "Meter is stuck", "Meter"); })
            .Method("ThrowZero", [](Meter&, Args) -> Variant { throw Error(0, "no number"); })
            // Runs the test's hook (which may drop the caller's last reference),
            // then goes on using the object.
            .Method("Detach",
                    [](Meter& m, Args) {
                      if (on_detach) on_detach();
                      m.value = -1;
                      return Variant(m.value);
                    })
            .Getter("", [](Meter& m, Args) { return Variant(m.value); });
    return table;
  }
};

// Every test ends with nothing left alive on either side.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exports_at_start_ = LiveExports();
    ASSERT_EQ(Meter::live, 0);
  }
  void TearDown() override {
    EXPECT_EQ(LiveExports(), exports_at_start_);
    EXPECT_EQ(Meter::live, 0);
  }
  int64_t exports_at_start_ = 0;
};

// ---- values ----

struct RoundTripCase {
  const char* what;
  Variant value;
  int32_t c_type;
  friend void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.what; }
};

class RoundTripTest : public BridgeTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTripTest, ComesBackEqual) {
  const auto& c = GetParam();
  cv_variant out{CV_EMPTY, {}};
  ToAbi(c.value, &out);
  EXPECT_EQ(out.type, c.c_type);
  EXPECT_EQ(FromAbi(out), c.value);
  // A second conversion of the C copy gives the same again (nothing was moved out).
  EXPECT_EQ(FromAbi(out), c.value);
  cv_variant_clear(&out);
  EXPECT_EQ(out.type, CV_EMPTY);
}

Array FieldsByRows() {
  Array t({{1, 2}, {0, 3}});  // fields 1 To 2, rows 0 To 2
  for (int32_t r = 0; r < 3; ++r) {
    t.At({1, r}) = Variant("name " + std::to_string(r));
    t.At({2, r}) = Variant(r * 1.5);
  }
  return t;
}

INSTANTIATE_TEST_SUITE_P(
    Values, RoundTripTest,
    ::testing::ValuesIn(std::vector<RoundTripCase>{
        RoundTripCase{"Empty", Variant(), CV_EMPTY}, RoundTripCase{"Null", Variant::Null(), CV_NULL},
        RoundTripCase{"True", Variant(true), CV_BOOLEAN}, RoundTripCase{"False", Variant(false), CV_BOOLEAN},
        RoundTripCase{"IntegerMin", Variant(int16_t{-32768}), CV_INTEGER},
        RoundTripCase{"Long", Variant(-2147483647 - 1), CV_LONG},
        RoundTripCase{"Single", Variant(2.5f), CV_SINGLE}, RoundTripCase{"Double", Variant(1.0 / 3), CV_DOUBLE},
        RoundTripCase{"Date", Variant(Date{36526.75}), CV_DATE}, RoundTripCase{"EmptyText", Variant(""), CV_STRING},
        RoundTripCase{"Byte", Variant(uint8_t{255}), CV_BYTE},
        RoundTripCase{"CurrencyMin", Variant(Currency{INT64_MIN}), CV_CURRENCY},
        RoundTripCase{"Currency", Variant(Currency{-12345678}), CV_CURRENCY},
        RoundTripCase{"LeftOutArgument", Variant(ErrorCode{ErrorCode::kParamNotFound}), CV_ERROR},
        RoundTripCase{"Utf8", Variant("Grüße, \"world\" <b>&amp;</b>"), CV_STRING},
        RoundTripCase{"EmbeddedNul", Variant(std::string("a\0b\0", 4)), CV_STRING},
        RoundTripCase{"Nothing", Variant(Ref<Object>()), CV_OBJECT},
        RoundTripCase{"NoDimensions", Variant(Array()), CV_ARRAY},
        RoundTripCase{"EmptyArray", Variant(Array::Of({})), CV_ARRAY},
        RoundTripCase{"Mixed", Variant(Array::Of({1, "two", 3.0, Variant::Null(), true})), CV_ARRAY},
        RoundTripCase{"TwoDimensions", Variant(FieldsByRows()), CV_ARRAY},
        RoundTripCase{"Nested", Variant(Array::Of({Variant(FieldsByRows()), Variant(Array::Of({"x"}))})), CV_ARRAY}}),
    [](const auto& p) { return std::string(p.param.what); });

// ---- a String crossing in its malloc()ed block ----

// A C object whose Page member answers a text and remembers its block.
struct Pager {
  cv_object base;
  uint32_t refs;
  const char* handed;
};

uint32_t PagerAddRef(cv_object* self) { return ++reinterpret_cast<Pager*>(self)->refs; }
uint32_t PagerRelease(cv_object* self) { return --reinterpret_cast<Pager*>(self)->refs; }
int32_t PagerInvoke(cv_object* self, const char*, int32_t, cv_variant*, int32_t, cv_variant* result, cv_error*) {
  *result = CString("<html>the page</html>");
  reinterpret_cast<Pager*>(self)->handed = result->u.string.data;
  return 0;
}
const cv_object_vtbl kPagerVtbl = {PagerAddRef, PagerRelease, PagerInvoke};

TEST_F(BridgeTest, AResultTextCrossesInItsBlockWithoutACopy) {
  // Out: the block the C++ member answered with is the block the C caller gets.
  const char* built = nullptr;
  auto page = MakeRef<FunctionObject>("Page");
  page->On("Page", [&](Args) {
    MallocText text = MallocText::Copy("<html>built</html>");
    built = text.data();
    return Variant(std::move(text));
  });
  page->On("Plain", [](Args) { return Variant("plain"); });
  page->On("Nothing", [](Args) { return Variant(MallocText()); });
  cv_object* out = Export(page);
  cv_variant result{CV_EMPTY, {}};
  cv_error error{0, nullptr, nullptr};
  ASSERT_EQ(out->vtbl->invoke(out, "Page", CV_METHOD, nullptr, 0, &result, &error), 0);
  ASSERT_EQ(result.type, CV_STRING);
  EXPECT_EQ(result.u.string.data, built);
  EXPECT_EQ(Text(result), "<html>built</html>");
  EXPECT_EQ(result.u.string.data[result.u.string.length], '\0');
  cv_variant_clear(&result);
  // A plain String and the empty text without a block arrive as C strings too.
  ASSERT_EQ(out->vtbl->invoke(out, "Plain", CV_METHOD, nullptr, 0, &result, &error), 0);
  EXPECT_EQ(Text(result), "plain");
  cv_variant_clear(&result);
  ASSERT_EQ(out->vtbl->invoke(out, "Nothing", CV_METHOD, nullptr, 0, &result, &error), 0);
  ASSERT_EQ(result.type, CV_STRING);
  ASSERT_NE(result.u.string.data, nullptr);
  EXPECT_EQ(Text(result), "");
  cv_variant_clear(&result);
  out->vtbl->release(out);

  // In: the block the C side answered with is adopted, not copied, and freed
  // once, by whoever holds it last.
  Pager pager{{&kPagerVtbl}, 1, nullptr};
  {
    Ref<Object> imported = Import(&pager.base);
    Variant text = imported->Invoke("Page", CallKind::Method, Args());
    ASSERT_TRUE(text.IsString());
    Variant copy = text;  // a copy has a block of its own
    MallocText taken = text.TakeMallocText();
    EXPECT_EQ(taken.data(), pager.handed);
    EXPECT_EQ(taken.View(), "<html>the page</html>");
    EXPECT_EQ(copy.ToString(), "<html>the page</html>");
    // Back out again as it is.
    cv_variant again{CV_EMPTY, {}};
    ToAbi(Variant(std::move(taken)), &again);
    EXPECT_EQ(again.u.string.data, pager.handed);
    cv_variant_clear(&again);
  }
  EXPECT_EQ(pager.refs, 1u);
}

TEST_F(BridgeTest, CLayoutOfValues) {
  cv_variant c{CV_EMPTY, {}};
  ToAbi(Variant(true), &c);
  EXPECT_EQ(c.u.boolean, -1);
  ToAbi(Variant(false), &c);
  EXPECT_EQ(c.u.boolean, 0);
  ToAbi(Variant(Currency{15000}), &c);
  EXPECT_EQ(c.u.currency, 15000);
  ToAbi(Variant(ErrorCode{ErrorCode::kParamNotFound}), &c);
  EXPECT_EQ(static_cast<uint32_t>(c.u.error), 0x80020004u);

  ToAbi(Variant(std::string("ab\0c", 4)), &c);
  ASSERT_EQ(c.type, CV_STRING);
  EXPECT_EQ(c.u.string.length, 4u);
  EXPECT_EQ(memcmp(c.u.string.data, "ab\0c", 5), 0);  // NUL-terminated too
  cv_variant_clear(&c);

  ToAbi(Variant(FieldsByRows()), &c);
  ASSERT_EQ(c.type, CV_ARRAY);
  const cv_array* a = c.u.array;
  ASSERT_EQ(a->dimensions, 2u);
  EXPECT_EQ(a->bounds[0].lower, 1);
  EXPECT_EQ(a->bounds[0].count, 2);
  EXPECT_EQ(a->bounds[1].lower, 0);
  EXPECT_EQ(a->bounds[1].count, 3);
  // The first index varies fastest: (field 1, row 2) is element 4.
  ASSERT_EQ(a->elements[4].type, CV_STRING);
  EXPECT_EQ(Text(a->elements[4]), "name 2");
  ASSERT_EQ(a->elements[5].type, CV_DOUBLE);
  EXPECT_EQ(a->elements[5].u.double_, 3.0);
  cv_variant_clear(&c);

  // A C array with a null pointer reads as an array without dimensions.
  cv_variant null_array{CV_ARRAY, {}};
  EXPECT_EQ(FromAbi(null_array), Variant(Array()));
  cv_variant unknown{12345, {}};
  EXPECT_EQ(ErrorNumberOf([&] { (void)FromAbi(unknown); }), err::kTypeMismatch);
}

TEST_F(BridgeTest, ObjectsInValuesKeepTheirIdentity) {
  auto meter = MakeRef<Meter>();
  Array holder({{0, 2}, {0, 1}});
  holder.At({1, 0}) = Variant(meter);
  Variant v(Array::Of({Variant(meter), Variant(std::move(holder))}));

  cv_variant c{CV_EMPTY, {}};
  ToAbi(v, &c);
  // One C object for the one C++ object, with a reference per place.
  EXPECT_EQ(LiveExports(), exports_at_start_ + 1);
  EXPECT_EQ(c.u.array->elements[0].u.object, c.u.array->elements[1].u.array->elements[1].u.object);
  Variant back = FromAbi(c);
  EXPECT_EQ(back, v);
  EXPECT_EQ(back.AsArray().At({0}).AsObject().get(), meter.get());
  EXPECT_EQ(back.AsArray().At({1}).AsArray().At({1, 0}).AsObject().get(), meter.get());
  cv_variant_clear(&c);
  EXPECT_EQ(LiveExports(), exports_at_start_);

  // Only our own references keep it now.
  back = Variant();
  v = Variant();
  EXPECT_EQ(Meter::live, 1);
  meter = nullptr;
}

// ---- a C++ object called through the C table ----

class ExportTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    meter_ = MakeRef<Meter>();
    meter_->value = 10;
    c_ = Export(meter_);
    ASSERT_NE(c_, nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(c_->vtbl->release(c_), 0u);
    meter_ = nullptr;
    BridgeTest::TearDown();
  }
  int32_t CInvoke(const char* name, int32_t flags, std::vector<cv_variant>& args, cv_variant* result,
                  cv_error* error) {
    return c_->vtbl->invoke(c_, name, flags, args.data(), static_cast<int32_t>(args.size()), result, error);
  }
  static void ClearAll(std::vector<cv_variant>& args) {
    for (auto& a : args) cv_variant_clear(&a);
  }

  Ref<Meter> meter_;
  cv_object* c_ = nullptr;
};

TEST_F(ExportTest, GetPutAndMethodsByName) {
  std::vector<cv_variant> none;
  cv_variant result{CV_EMPTY, {}};
  cv_error error{0, nullptr, nullptr};
  ASSERT_EQ(CInvoke("VALUE", CV_METHOD | CV_PROPERTYGET, none, &result, &error), 0);
  ASSERT_EQ(result.type, CV_LONG);
  EXPECT_EQ(result.u.long_, 10);

  std::vector<cv_variant> value{CString("32")};
  ASSERT_EQ(CInvoke("value", CV_PROPERTYPUT, value, nullptr, &error), 0);
  EXPECT_EQ(meter_->value, 32);
  ClearAll(value);

  std::vector<cv_variant> amount{CLong(8)};
  ASSERT_EQ(CInvoke("Deposit", CV_METHOD, amount, &result, &error), 0);
  EXPECT_EQ(result.u.long_, 40);
  ClearAll(amount);

  // The default member, with a null name too.
  ASSERT_EQ(CInvoke("", CV_PROPERTYGET, none, &result, &error), 0);
  EXPECT_EQ(result.u.long_, 40);
  ASSERT_EQ(CInvoke(nullptr, CV_PROPERTYGET, none, &result, &error), 0);
  EXPECT_EQ(result.u.long_, 40);
  EXPECT_EQ(error.description, nullptr);
}

TEST_F(ExportTest, ArgumentsAreWrittenBack) {
  cv_error error{0, nullptr, nullptr};
  std::vector<cv_variant> out{cv_variant{CV_EMPTY, {}}};
  ASSERT_EQ(CInvoke("TakeAll", CV_METHOD, out, nullptr, &error), 0);
  ASSERT_EQ(out[0].type, CV_LONG);
  EXPECT_EQ(out[0].u.long_, 10);
  EXPECT_EQ(meter_->value, 0);
  ClearAll(out);

  std::vector<cv_variant> pair{CString("x\0y", 3), CLong(5)};
  ASSERT_EQ(CInvoke("swap", CV_METHOD, pair, nullptr, &error), 0);
  ASSERT_EQ(pair[0].type, CV_LONG);
  EXPECT_EQ(pair[0].u.long_, 5);
  ASSERT_EQ(pair[1].type, CV_STRING);
  EXPECT_EQ(Text(pair[1]), std::string("x\0y", 3));
  ClearAll(pair);
}

TEST_F(ExportTest, ObjectsGoBothWays) {
  cv_error error{0, nullptr, nullptr};
  // A result that is a new C++ object, called through its own C table.
  std::vector<cv_variant> none;
  cv_variant child{CV_EMPTY, {}};
  ASSERT_EQ(CInvoke("Spawn", CV_METHOD, none, &child, &error), 0);
  ASSERT_EQ(child.type, CV_OBJECT);
  EXPECT_EQ(Meter::live, 2);
  cv_variant child_value{CV_EMPTY, {}};
  ASSERT_EQ(child.u.object->vtbl->invoke(child.u.object, "Value", CV_PROPERTYGET, nullptr, 0, &child_value, &error), 0);
  EXPECT_EQ(child_value.u.long_, 11);
  cv_variant_clear(&child);
  EXPECT_EQ(Meter::live, 1);

  // A C object as argument, called back from the C++ member.
  int destroyed = 0;
  cv_object* gauge = NewGauge(7, &destroyed);
  std::vector<cv_variant> arg{cv_variant{CV_OBJECT, {}}};
  arg[0].u.object = gauge;  // the argument owns the gauge's only reference
  cv_variant label{CV_EMPTY, {}};
  ASSERT_EQ(CInvoke("Visit", CV_METHOD, arg, &label, &error), 0);
  EXPECT_EQ(meter_->value, 17);
  ASSERT_EQ(label.type, CV_STRING);
  EXPECT_EQ(Text(label), "gauge");
  // The argument still holds the same C object, with no extra reference left.
  ASSERT_EQ(arg[0].type, CV_OBJECT);
  EXPECT_EQ(arg[0].u.object, gauge);
  EXPECT_EQ(RefsOf(gauge), 1u);
  cv_variant_clear(&label);
  ClearAll(arg);
  EXPECT_EQ(destroyed, 1);
}

struct ExportErrorCase {
  const char* what;
  const char* member;
  int32_t argc;  // the first argument is the text "keep", others Long 1
  int32_t number;
  const char* description;
  const char* source;  // nullptr for none
  friend void PrintTo(const ExportErrorCase& c, std::ostream* os) { *os << c.what; }
};

class ExportErrorTest : public ExportTest, public ::testing::WithParamInterface<ExportErrorCase> {};

TEST_P(ExportErrorTest, FailureComesBackAsNumberAndText) {
  const auto& c = GetParam();
  auto make_args = [&] {
    std::vector<cv_variant> args{CString("keep")};
    while (static_cast<int32_t>(args.size()) < c.argc) args.push_back(CLong(1));
    return args;
  };
  std::vector<cv_variant> args = make_args();
  cv_variant result{CV_EMPTY, {}};
  cv_error error{0, nullptr, nullptr};
  int32_t rc = CInvoke(c.member, CV_METHOD, args, &result, &error);
  EXPECT_EQ(rc, c.number);
  EXPECT_EQ(error.number, c.number);
  ASSERT_NE(error.description, nullptr);
  EXPECT_STREQ(error.description, c.description);
  if (c.source) {
    ASSERT_NE(error.source, nullptr);
    EXPECT_STREQ(error.source, c.source);
  } else {
    EXPECT_EQ(error.source, nullptr);
  }
  EXPECT_EQ(result.type, CV_EMPTY);
  // A failed call leaves the caller's arguments as they were.
  ASSERT_EQ(args[0].type, CV_STRING);
  EXPECT_EQ(Text(args[0]), "keep");
  cv_error_clear(&error);
  ClearAll(args);

  // Without an error block the number still comes back.
  std::vector<cv_variant> again = make_args();
  EXPECT_EQ(CInvoke(c.member, CV_METHOD, again, nullptr, nullptr), c.number);
  ClearAll(again);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportErrorTest,
    ::testing::ValuesIn(std::vector<ExportErrorCase>{
        ExportErrorCase{"Unknown", "Nope", 1, 438, "Object doesn't support this property or method", nullptr},
        ExportErrorCase{"Mismatch", "Deposit", 1, 13, "Type mismatch", nullptr},
        ExportErrorCase{"ArgumentCount", "Deposit", 2, 450,
                        "Wrong number of arguments or invalid property assignment", nullptr},
        ExportErrorCase{"AfterWritingAnArgument", "TakeThenFail", 1, 5, "Invalid procedure call or argument",
                        nullptr},
        ExportErrorCase{"RuntimeError", "Burn", 1, 51, "disk on fire", nullptr},
        ExportErrorCase{"BadAlloc", "Starve", 1, 7, "Out of memory", nullptr},
        ExportErrorCase{"NotAnException", "Throw42", 1, 51, "Internal error", nullptr},
        ExportErrorCase{"WithSource", "Explain", 1, 1001, "Meter is stuck", "Meter"},
        ExportErrorCase{"NumberZero", "ThrowZero", 1, 51, "no number", nullptr}}),
    [](const auto& p) { return std::string(p.param.what); });

TEST_F(ExportTest, UnreadableArgumentIsAnErrorNotACrash) {
  std::vector<cv_variant> args{cv_variant{777, {}}};
  cv_error error{0, nullptr, nullptr};
  EXPECT_EQ(CInvoke("Deposit", CV_METHOD, args, nullptr, &error), err::kTypeMismatch);
  EXPECT_NE(error.description, nullptr);
  cv_error_clear(&error);
  EXPECT_EQ(meter_->value, 10);
}

TEST_F(ExportTest, ReferenceCountsOfTheCObject) {
  EXPECT_EQ(LiveExports(), exports_at_start_ + 1);
  EXPECT_EQ(c_->vtbl->add_ref(c_), 2u);
  EXPECT_EQ(c_->vtbl->release(c_), 1u);
  // The C side keeps the C++ object alive after C++ lets go of it.
  meter_ = nullptr;
  EXPECT_EQ(Meter::live, 1);
  cv_variant result{CV_EMPTY, {}};
  ASSERT_EQ(c_->vtbl->invoke(c_, "Value", CV_PROPERTYGET, nullptr, 0, &result, nullptr), 0);
  EXPECT_EQ(result.u.long_, 10);
  // Exported again while held outside: the same C object, one more reference.
  Ref<Object> back = Import(c_);
  cv_object* second = Export(back);
  EXPECT_EQ(second, c_);
  EXPECT_EQ(LiveExports(), exports_at_start_ + 1);
  EXPECT_EQ(second->vtbl->release(second), 1u);
  back = nullptr;
  EXPECT_EQ(LiveExports(), exports_at_start_ + 1);
  EXPECT_EQ(Meter::live, 1);
}

// The C side lets go of its only reference while the member runs (a host that
// unhooks an object from inside that object's own call): the call still ends
// safely and the object goes away afterwards.
TEST_F(BridgeTest, ReleaseDuringItsOwnCall) {
  cv_object* c = nullptr;
  {
    auto meter = MakeRef<Meter>();
    c = Export(meter);
  }
  Meter::on_detach = [&c] {
    EXPECT_EQ(c->vtbl->release(c), 0u);
    c = nullptr;
  };
  cv_variant result{CV_EMPTY, {}};
  cv_object* self = c;
  EXPECT_EQ(self->vtbl->invoke(self, "Detach", CV_METHOD, nullptr, 0, &result, nullptr), 0);
  Meter::on_detach = nullptr;
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(result.type, CV_LONG);
  EXPECT_EQ(result.u.long_, -1);
  EXPECT_EQ(Meter::live, 0);
}

// ---- a C object called from C++ ----

class ImportTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    raw_ = NewGauge(3, &destroyed_);
  }
  void TearDown() override {
    EXPECT_EQ(destroyed_, 0);
    EXPECT_EQ(RefsOf(raw_), 1u);  // only our own reference is left
    raw_->vtbl->release(raw_);
    EXPECT_EQ(destroyed_, 1);
    BridgeTest::TearDown();
  }
  int destroyed_ = 0;
  cv_object* raw_ = nullptr;
};

TEST_F(ImportTest, MembersThroughLateBinding) {
  Variant g(Import(raw_));
  EXPECT_EQ(RefsOf(raw_), 2u);
  EXPECT_EQ(Call(g, "level"), Variant(3));
  Put(g, "LEVEL", int16_t{4});
  EXPECT_EQ(Call(g, "Level"), Variant(4));
  Put(g, "Label", "tank \"A\"");
  EXPECT_EQ(Call(g, "label"), Variant("tank \"A\""));

  // By reference: the C callee replaces the argument with text.
  Variant factor = 5;
  EXPECT_EQ(Invoke(g, "Scale", CallKind::Method, Args(&factor, 1)), Variant(20));
  EXPECT_EQ(factor, Variant("scaled"));
  // By value: Call leaves the caller's variable alone.
  Variant mine = 2;
  EXPECT_EQ(Call(g, "Scale", mine), Variant(40));
  EXPECT_EQ(mine, Variant(2));
}

TEST_F(ImportTest, ErrorsFromTheCSide) {
  Variant g(Import(raw_));
  struct {
    const char* member;
    int32_t number;
    const char* description;
    const char* source;
  } cases[] = {{"Fail", 5, "Invalid procedure call or argument", ""},
               {"Explain", 1001, "Gauge is stuck", "Gauge"},
               {"Unknown", 438, "Object doesn't support this property or method", ""},
               {"", 438, "Object doesn't support this property or method", ""}};
  for (const auto& c : cases) {
    try {
      Call(g, c.member);
      ADD_FAILURE() << c.member << " did not fail";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), c.number) << c.member;
      EXPECT_EQ(e.description(), c.description) << c.member;
      EXPECT_EQ(e.source(), c.source) << c.member;
    }
  }
  EXPECT_EQ(ErrorNumberOf([&] { Put(g, "Level", "high"); }), err::kTypeMismatch);
  EXPECT_EQ(ErrorNumberOf([&] { (void)g.ToString(); }), err::kMemberNotSupported);
  // A failed call leaves by-reference arguments untouched.
  Variant factor = "three";
  EXPECT_EQ(ErrorNumberOf([&] { Invoke(g, "Scale", CallKind::Method, Args(&factor, 1)); }), err::kTypeMismatch);
  EXPECT_EQ(factor, Variant("three"));
}

TEST_F(ImportTest, NestedCallsAcrossTheBoundary) {
  Variant g(Import(raw_));
  auto meter = MakeRef<Meter>();
  meter->value = 100;
  // C++ -> C gauge -> C++ meter.Deposit(level)
  EXPECT_EQ(Call(g, "Visit", Variant(meter)), Variant(103));
  EXPECT_EQ(meter->value, 103);
  // A C++ object sent out and handed back is the same C++ object.
  Variant echoed = Call(g, "Echo", Variant(meter));
  EXPECT_EQ(echoed.AsObject().get(), meter.get());
  EXPECT_EQ(Call(g, "Echo", "text"), Variant("text"));
  // C++ meter -> C gauge, passed through a C++ call by value.
  EXPECT_EQ(Call(Variant(meter), "Visit", g), Variant("gauge"));
  EXPECT_EQ(meter->value, 106);
}

TEST_F(ImportTest, CObjectInsideAnArrayGoesOutAsItself) {
  Variant v(Array::Of({Variant(Import(raw_)), "label"}));
  cv_variant c{CV_EMPTY, {}};
  ToAbi(v, &c);
  ASSERT_EQ(c.type, CV_ARRAY);
  ASSERT_EQ(c.u.array->elements[0].type, CV_OBJECT);
  EXPECT_EQ(c.u.array->elements[0].u.object, raw_);
  EXPECT_EQ(LiveExports(), exports_at_start_);  // no wrapper was made for it
  Variant back = FromAbi(c);
  cv_variant_clear(&c);
  EXPECT_EQ(Call(back.AsArray().At({0}), "Level"), Variant(3));
}

// One C object imported twice is one object on this side while either is
// held; once both are gone the next import makes a fresh wrapper.
TEST_F(ImportTest, SameCObjectIsTheSameObject) {
  Ref<Object> first = Import(raw_);
  Ref<Object> second = Import(raw_);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(RefsOf(raw_), 2u);  // one reference for the one wrapper
  Variant in_value = FromAbi(cv_variant{CV_OBJECT, {.object = raw_}});
  EXPECT_EQ(in_value.AsObject().get(), first.get());
  first = nullptr;
  second = nullptr;
  in_value = Variant();
  EXPECT_EQ(RefsOf(raw_), 1u);
  Ref<Object> again = Import(raw_);
  EXPECT_EQ(Call(Variant(again), "Level"), Variant(3));
  EXPECT_EQ(RefsOf(raw_), 2u);
}

// One C++ object exported twice while the first export is held is one C
// object; a new export after the last release is a new one.
TEST_F(BridgeTest, SameObjectExportedTwiceIsOneCObject) {
  auto meter = MakeRef<Meter>();
  cv_object* a = Export(meter);
  cv_object* b = Export(meter);
  EXPECT_EQ(a, b);
  EXPECT_EQ(LiveExports(), exports_at_start_ + 1);
  EXPECT_EQ(b->vtbl->release(b), 1u);
  EXPECT_EQ(a->vtbl->release(a), 0u);
  EXPECT_EQ(LiveExports(), exports_at_start_);
  cv_object* c = Export(meter);
  EXPECT_EQ(LiveExports(), exports_at_start_ + 1);
  EXPECT_EQ(c->vtbl->release(c), 0u);
  EXPECT_EQ(LiveExports(), exports_at_start_);
}

TEST_F(ImportTest, NoWrapperOfAWrapper) {
  Ref<Object> imported = Import(raw_);
  // Back out: the original C object itself, with one more reference.
  cv_object* out = Export(imported);
  EXPECT_EQ(out, raw_);
  EXPECT_EQ(LiveExports(), exports_at_start_);
  EXPECT_EQ(RefsOf(raw_), 3u);
  out->vtbl->release(out);

  // And a C++ object out and back in is the C++ object itself.
  auto meter = MakeRef<Meter>();
  cv_object* exported = Export(meter);
  Ref<Object> again = Import(exported);
  EXPECT_EQ(again.get(), meter.get());
  EXPECT_EQ(exported->vtbl->release(exported), 0u);

  EXPECT_EQ(Export(Ref<Object>()), nullptr);
  EXPECT_FALSE(Import(nullptr));
}

}  // namespace
}  // namespace corvane::automation
