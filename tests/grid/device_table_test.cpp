// The device table: layouts from the host's device list through both device
// walks, the cell lookup, failures of the host and the size limits.
#include "grid/device_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "core/state.h"
#include "support/errors.h"
#include "support/grid_world.h"

namespace corvane::grid {
namespace {

using automation::Args;
using automation::FunctionObject;
using automation::MakeRef;
using automation::Variant;
using testing::Dev;
using testing::FakeDevice;
using testing::GridWorld;
using testing::LogEntry;

// The parts of a grid cell that the layouts fix. State 1 stands for a cell without a device, 0 for
// a device whose status is unknown, and 2 to 5 are taken over from the host.
struct CellExpect {
  std::string text;
  bool has_device;
  bool can_dim;
  int16_t state;
  // Memberwise equality is what lets EXPECT_EQ compare whole vectors of cells.
  friend bool operator==(const CellExpect&, const CellExpect&) = default;
};

void PrintTo(const CellExpect& c, std::ostream* os) {
  *os << "{" << c.text << ", " << c.has_device << ", " << c.can_dim << ", " << c.state << "}";
}

// Keeps the order of the table, which is row by row: houses A and C with units 1, 2, 3 give A1,
// A2, A3, C1, C2, C3.
std::vector<CellExpect> Cells(const DeviceTable& t) {
  std::vector<CellExpect> out;
  for (const GridCell& c : t.Cells) out.push_back({c.Text, c.HasDevice, c.CanDim, c.State});
  return out;
}

struct LayoutCase {
  const char* name;
  std::vector<FakeDevice> devices;
  std::vector<std::string> houses;
  std::vector<int32_t> units;
  std::vector<CellExpect> cells;
  std::vector<std::string> sort_keys = {};  // checked when given
  // Left out, it is empty, and the build must then log nothing at all.
  std::vector<LogEntry> log = {};
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// Each layout is built twice, once per way of walking the host's devices, and must give the same
// cells and the same log entries both times. A new case therefore has to hold for both walks.
TEST_P(LayoutTest, BothDeviceWalksGiveTheSameTable) {
  const LayoutCase& c = GetParam();
  for (bool v2 : {true, false}) {
    SCOPED_TRACE(v2 ? "enumerator" : "numbered devices");
    GridWorld w(c.devices, v2);
    w.Build();
    const DeviceTable& t = w.st.grid;
    EXPECT_EQ(testing::Houses(t), c.houses);
    EXPECT_EQ(testing::Units(t), c.units);
    EXPECT_EQ(t.HouseCount(), static_cast<int32_t>(c.houses.size()));
    EXPECT_EQ(t.UnitCount(), static_cast<int32_t>(c.units.size()));
    EXPECT_EQ(Cells(t), c.cells);
    if (!c.sort_keys.empty()) {
      std::vector<std::string> keys;
      for (const auto& col : *t.rsUnit) keys.push_back(col.UnitSort);
      EXPECT_EQ(keys, c.sort_keys);
    }
    ASSERT_TRUE(t.colDevices);
    // The collection holds every device of the host, also those that get no cell: with A1.5 and A2
    // it counts two devices although only A2 is placed.
    EXPECT_EQ(t.colDevices->Count(), static_cast<int32_t>(c.devices.size()));
    EXPECT_EQ(w.host.log, c.log);
  }
}

// Columns are ordered by a two-character key, not by the unit itself: 9 becomes "09" and so comes
// before "12", while 100 becomes "00" and lands in front of "05". Units 0 and 100 get a column but
// their devices are not placed, and this is not logged. Devices given without a status report 3.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutTest,
    ::testing::ValuesIn(std::vector<LayoutCase>{
        LayoutCase{"RowsAndColumnsFromThreeDevices",
                   {Dev("A", "1", "Kitchen", "Lamp", 2), Dev("C", "2", "Hall", "Light", 3, true),
                    Dev("A", "3", "Porch", "Fan", 4)},
                   {"A", "C"},
                   {1, 2, 3},
                   {{"A1:Kitchen Lamp", true, false, 2},
                    {"A2", false, false, 1},
                    {"A3:Porch Fan", true, false, 4},
                    {"C1", false, false, 1},
                    {"C2:Hall Light", true, true, 3},
                    {"C3", false, false, 1}}},
        LayoutCase{"TwelveSortsAfterNine",
                   {Dev("A", "12", "L", "N"), Dev("A", "9", "L", "N")},
                   {"A"},
                   {9, 12},
                   {{"A9:L N", true, false, 3}, {"A12:L N", true, false, 3}},
                   {"09", "12"}},
        LayoutCase{"LowerAndUpperCaseShareARow",
                   {Dev("b", "1", "L", "x"), Dev("B", "2", "L", "y")},
                   {"B"},
                   {1, 2},
                   {{"B1:L x", true, false, 3}, {"B2:L y", true, false, 3}}},
        // The status is asked with the apostrophe: the fake host knows the
        // device only as '3 and answers 17 for q3.
        LayoutCase{"ApostropheHouseIsStoredAsQ",
                   {Dev("'", "3", "Yard", "Gate", 2), Dev("P", "3", "L", "N")},
                   {"P", "q"},
                   {3},
                   {{"P3:L N", true, false, 3}, {"q3:Yard Gate", true, false, 2}}},
        LayoutCase{"HundredSortsFirstAndStaysEmpty",
                   {Dev("A", "5", "L", "N"), Dev("A", "100", "L", "Big")},
                   {"A"},
                   {100, 5},
                   {{"A100", false, false, 1}, {"A5:L N", true, false, 3}},
                   {"00", "05"}},
        LayoutCase{"ZeroMakesAnEmptyColumn",
                   {Dev("A", "5", "L", "N"), Dev("A", "0", "L", "Zero")},
                   {"A"},
                   {0, 5},
                   {{"A0", false, false, 1}, {"A5:L N", true, false, 3}},
                   {"00", "05"}},
        // The code's conversion to a number fails: logged, row only.
        LayoutCase{"NonNumericUnitMakesARowOnly",
                   {Dev("A", "1", "L", "N"), Dev("B", "x", "L", "Odd")},
                   {"A", "B"},
                   {1},
                   {{"A1:L N", true, false, 3}, {"B1", false, false, 1}},
                   {},
                   {{"Corvane", "SetupGrid  Line 260 Type mismatch"}}},
        LayoutCase{"LeadingZeroSharesTheColumn",
                   {Dev("A", "05", "L", "x"), Dev("B", "5", "L", "y")},
                   {"A", "B"},
                   {5},
                   {{"A5:L x", true, false, 3}, {"B5:L y", true, false, 3}},
                   {"05"}},
        LayoutCase{"StatusOutsideTwoToFiveIsUnknown",
                   {Dev("A", "1", "L", "a", 1), Dev("A", "2", "L", "b", 6), Dev("A", "3", "L", "c", 17),
                    Dev("A", "4", "L", "d", 2), Dev("A", "5", "L", "e", 5), Dev("A", "6", "L", "f", 70000)},
                   {"A"},
                   {1, 2, 3, 4, 5, 6},
                   {{"A1:L a", true, false, 0},
                    {"A2:L b", true, false, 0},
                    {"A3:L c", true, false, 0},
                    {"A4:L d", true, false, 2},
                    {"A5:L e", true, false, 5},
                    {"A6:L f", true, false, 0}},
                   {},
                   // Beyond 16 bits the conversion overflows (logged).
                   {{"Corvane", "SetupGrid  Line 310 Overflow"}}},
        // The dim flag can only be set; the status of the code comes from the
        // host's first device with it.
        LayoutCase{"TwoDevicesInOneCell",
                   {Dev("A", "1", "Hall", "Lamp", 2, true), Dev("A", "1", "Porch", "Light", 3, false)},
                   {"A"},
                   {1},
                   {{"A1:Hall Lamp:Porch Light", true, true, 2}}},
        LayoutCase{"NoDevices", {}, {}, {}, {}},
        LayoutCase{"FractionalUnitIsNotPlaced",
                   {Dev("A", "1.5", "L", "Half"), Dev("A", "2", "L", "N")},
                   {"A"},
                   {2},
                   {{"A2:L N", true, false, 3}},
                   {},
                   {{"Corvane", "SetupGrid  Line 270 No cell for the device code A1.5"}}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The path and images are set even when the host has no devices. The order of the images matters,
// and the last two entries share one picture.
TEST(SetupGridTest, WebPathAndLedImages) {
  GridWorld w;
  w.Build();
  EXPECT_EQ(w.st.grid.WebPath, "/Corvane/");
  const std::array<std::string, 6> images = {"/Corvane/led-ltBlue.gif", "/Corvane/led-blue.gif",
                                             "/Corvane/led-green.gif",  "/Corvane/led-red.gif",
                                             "/Corvane/led-yellow.gif", "/Corvane/led-yellow.gif"};
  EXPECT_EQ(w.st.grid.LedImages, images);
}

// The numbered walk gathers every device before the first status is asked, which is why both
// GetDevice calls come before both DeviceStatus calls. The enumerator walk must not touch
// DeviceCount or GetDevice, nor the numbered walk the enumerator.
TEST(SetupGridTest, WalksUseTheirOwnHostCalls) {
  GridWorld v2({Dev("A", "1", "L", "N")}, true);
  v2.Build();
  EXPECT_EQ(v2.host.calls, (std::vector<std::string>{"GetDeviceEnumerator", "DeviceStatus"}));
  GridWorld v1({Dev("A", "1", "L", "N"), Dev("A", "2", "L", "N")}, false);
  v1.Build();
  EXPECT_EQ(v1.host.calls,
            (std::vector<std::string>{"DeviceCount", "GetDevice", "GetDevice", "DeviceStatus", "DeviceStatus"}));
}

// The second build must leave nothing of the first: not its rows and columns, not the state
// written by hand into cell 0, and not its gathered devices. The lookup of A1 then finds no cell.
TEST(SetupGridTest, RebuildReplacesTheWholeTable) {
  GridWorld w({Dev("A", "1", "L", "N"), Dev("B", "2", "L", "N")});
  w.Build();
  w.st.grid.At(0).State = 2;
  w.host.devices = {Dev("C", "7", "Den", "Lamp", 4)};
  w.Build();
  EXPECT_EQ(testing::Houses(w.st.grid), std::vector<std::string>{"C"});
  EXPECT_EQ(testing::Units(w.st.grid), std::vector<int32_t>{7});
  EXPECT_EQ(Cells(w.st.grid), (std::vector<CellExpect>{{"C7:Den Lamp", true, false, 4}}));
  EXPECT_EQ(w.st.grid.colDevices->Count(), 1);
  EXPECT_FALSE(FindCell(w.st.grid, "A", "1"));
}

// The failure costs each device its status alone. The text is already in the cell by then and
// stays, the state becomes 0 rather than the 1 of an empty cell, and the walk goes on, so two
// devices leave two entries.
TEST(SetupGridTest, FailingStatusLeavesTheCellUnknownAndIsLogged) {
  GridWorld w({Dev("A", "1", "L", "N", 2), Dev("A", "2", "L", "M", 3)});
  w.host.failing = {"devicestatus"};
  w.Build();
  EXPECT_EQ(testing::CellStates(w.st.grid), (std::vector<int16_t>{0, 0}));
  EXPECT_EQ(testing::CellTexts(w.st.grid), (std::vector<std::string>{"A1:L N", "A2:L M"}));
  EXPECT_EQ(w.host.log, (std::vector<LogEntry>{{"Corvane", "SetupGrid  Line 310 Fake host failure in DeviceStatus"},
                                               {"Corvane", "SetupGrid  Line 310 Fake host failure in DeviceStatus"}}));
  EXPECT_FALSE(w.st.err.pending);
}

// When the device list itself cannot be had, there is exactly one entry, from the first step of
// the walk in use, and the table is empty but still usable: its counts answer 0.
TEST(SetupGridTest, FailingDeviceListGivesAnEmptyTable) {
  for (bool v2 : {true, false}) {
    GridWorld w({Dev("A", "1", "L", "N")}, v2);
    w.host.failing = {v2 ? "getdeviceenumerator" : "devicecount"};
    w.Build();
    EXPECT_EQ(w.st.grid.HouseCount(), 0);
    EXPECT_EQ(w.st.grid.UnitCount(), 0);
    EXPECT_TRUE(w.st.grid.Cells.empty());
    ASSERT_EQ(w.host.log.size(), 1u);
    EXPECT_EQ(w.host.log[0].text, v2 ? "SetupGrid  Line 50 Fake host failure in GetDeviceEnumerator"
                                      : "SetupGrid  Line 110 Fake host failure in DeviceCount");
  }
}

// A host whose devices and enumerator are made by the test.
struct ScriptedHost {
  // The handler for the log keeps only the second argument, the text, so expectations here are
  // plain strings without the "Corvane" source. It captures this object's address, so a
  // ScriptedHost must not be copied or moved once made.
  ScriptedHost() {
    hs = MakeRef<FunctionObject>("HomeSeer");
    hs->On("writelog", [this](Args a) {
      log.push_back(a[1].ToString());
      return Variant();
    });
    // One answer for all codes, so every placed device's cell ends up with state 2.
    hs->On("DeviceStatus", [](Args) { return Variant(int32_t{2}); });
  }
  static Variant Device(const std::string& hc, const std::string& dc) {
    auto d = MakeRef<FunctionObject>("DeviceClass");
    d->Value("hc", Variant(hc)).Value("dc", Variant(dc)).Value("location", "L").Value("Name", "N");
    d->Value("can_dim", Variant(false));
    return Variant(d);
  }
  // Connects the plug-in to the scripted host and builds the table; v2 selects the enumerator
  // walk. A test must add the members that its walk calls before this, as the build runs at once.
  // The returned value is empty and carries no result.
  Variant Build(bool v2) {
    st.host.hs = Variant(hs);
    st.host.HostV2 = v2;
    SetupGrid(st);
    return {};
  }
  automation::Ref<FunctionObject> hs;
  std::vector<std::string> log;
  PluginState st;
};

// The walk asks Finished, CountChanged and GetNext in turn. A1 has been handed out once when the
// second CountChanged call rewinds the list, so GetNext delivers it again. A count of 2 instead of
// 3 shows that the first delivery is not kept beside the second.
TEST(SetupGridTest, EnumeratorThatStartsOverGathersEachDeviceOnce) {
  ScriptedHost h;
  std::vector<Variant> list = {ScriptedHost::Device("A", "1"), ScriptedHost::Device("B", "2")};
  // The lambdas capture by value; through the shared pointer all of them still move the same
  // position.
  auto next = std::make_shared<size_t>(0);
  auto changed = std::make_shared<int>(0);
  auto e = MakeRef<FunctionObject>("DeviceEnumerator");
  e->On("Finished", [=](Args) { return Variant(*next >= list.size()); })
      .On("CountChanged", [=](Args) {
        // A change during the first pass: the enumerator starts over.
        if (++*changed == 2) {
          *next = 0;
          return Variant(true);
        }
        return Variant(false);
      })
      .On("GetNext", [=](Args) { return list.at((*next)++); });
  h.hs->On("GetDeviceEnumerator", [=](Args) { return Variant(e); });
  h.Build(true);
  EXPECT_EQ(h.st.grid.colDevices->Count(), 2);
  EXPECT_EQ(testing::CellTexts(h.st.grid), (std::vector<std::string>{"A1:L N", "A2", "B1", "B2:L N"}));
  EXPECT_TRUE(h.log.empty());
}

// Two enumerators that could keep a simple loop running for ever: one whose end can no longer be
// asked for after the first device, and one that reports a change on every call and starts over
// after every pass. Both walks must stop, leave one log entry and keep the device they found.
TEST(SetupGridTest, EnumeratorWalkComesToAnEnd) {
  struct Case {
    const char* name;
    bool finished_fails;
    bool always_changed;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"FinishedFails", true, false, {"SetupGrid  Line 70 Invalid procedure call or argument"}},
      {"AlwaysChangedAndStartingOver", false, true, {"SetupGrid  Line 60 The device list kept changing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHost h;
    // The second entry is an object reference that refers to nothing, as a host may hand out in
    // place of a device.
    std::vector<Variant> list = {ScriptedHost::Device("A", "1"), Variant(automation::Ref<automation::Object>())};
    auto next = std::make_shared<size_t>(0);
    auto e = MakeRef<FunctionObject>("DeviceEnumerator");
    e->On("Finished", [=](Args) -> Variant {
       // Fails only after the first GetNext, so that one device is gathered before the error.
       if (c.finished_fails && *next > 0) throw automation::Error(automation::err::kInvalidProcedureCall);
       bool done = *next >= list.size();
       // The answer was worked out before the rewind, so this pass still ends while the next one
       // finds devices again. Without the rewind a repeated pass would be over at once and would
       // not test the limit on passes.
       if (done && c.always_changed) *next = 0;  // starts over for the next pass
       return Variant(done);
     })
        .On("CountChanged", [=](Args) { return Variant(c.always_changed); })
        .On("GetNext", [=](Args) { return list.at((*next)++); });
    h.hs->On("GetDeviceEnumerator", [=](Args) { return Variant(e); });
    h.Build(true);
    // Nothing is not gathered; the device is gathered once.
    EXPECT_EQ(h.st.grid.colDevices->Count(), 1);
    EXPECT_EQ(testing::CellTexts(h.st.grid), std::vector<std::string>{"A1:L N"});
    EXPECT_EQ(h.log, c.log);
  }
}

// The call succeeds but returns text instead of an object. That counts as a host without devices
// and is not logged, unlike a call that raises an error.
TEST(SetupGridTest, NoEnumeratorMeansNoDevices) {
  ScriptedHost h;
  h.hs->On("GetDeviceEnumerator", [](Args) { return Variant("none"); });
  h.Build(true);
  EXPECT_EQ(h.st.grid.colDevices->Count(), 0);
  EXPECT_TRUE(h.log.empty());
}

// The walk has to count with a variable of its own. If it went on from the number the host
// assigned, it would step from 1 to 2 after every call, ask for device 2 again and again and never
// reach 3.
TEST(SetupGridTest, NumberedWalkPassesASixteenBitNumberByReference) {
  ScriptedHost h;
  std::vector<Variant> list = {ScriptedHost::Device("A", "1"), ScriptedHost::Device("A", "2"),
                               ScriptedHost::Device("A", "3")};
  std::vector<automation::VarType> types;
  h.hs->On("DeviceCount", [&](Args) { return Variant(int16_t{3}); });
  h.hs->On("GetDevice", [&](Args a) {
    types.push_back(a[0].type());
    // Device numbers start at 1, the list at 0.
    Variant d = list.at(static_cast<size_t>(a[0].ToLong() - 1));
    a[0] = Variant(int16_t{1});  // the host may assign to the number
    return d;
  });
  h.Build(false);
  // Three entries also show that GetDevice was called exactly three times.
  EXPECT_EQ(types, std::vector<automation::VarType>(3, automation::VarType::Integer));
  EXPECT_EQ(testing::CellTexts(h.st.grid), (std::vector<std::string>{"A1:L N", "A2:L N", "A3:L N"}));
}

// Each device fails in one member. Without its location, A2 keeps its dim flag and status but gets
// neither location nor name in its text, as both belong to step 280. Without a house, unit 3 still
// makes a column. Without its dim flag, A1 stays not dimmable and is otherwise complete.
TEST(SetupGridTest, FailingDeviceMembersCostOnlyTheirValue) {
  ScriptedHost h;
  auto no_location = MakeRef<FunctionObject>("DeviceClass");
  no_location->Value("hc", "A").Value("dc", "2").Value("Name", "N").Value("can_dim", Variant(true));
  no_location->On("location", [](Args) -> Variant { throw automation::Error(automation::err::kInvalidProcedureCall); });
  auto no_house = MakeRef<FunctionObject>("DeviceClass");
  no_house->Value("dc", "3").Value("location", "L").Value("Name", "N").Value("can_dim", Variant(false));
  no_house->On("hc", [](Args) -> Variant { throw automation::Error(automation::err::kObjectNotSet); });
  auto no_dim = MakeRef<FunctionObject>("DeviceClass");
  no_dim->Value("hc", "A").Value("dc", "1").Value("location", "L").Value("Name", "N");
  no_dim->On("can_dim", [](Args) -> Variant { throw automation::Error(automation::err::kObjectNotSet); });
  std::vector<Variant> list = {Variant(no_location), Variant(no_house), Variant(no_dim)};
  h.hs->On("DeviceCount", [&](Args) { return Variant(int16_t{3}); });
  h.hs->On("GetDevice", [&](Args a) { return list.at(static_cast<size_t>(a[0].ToLong() - 1)); });
  h.Build(false);
  // The device without a house still makes its column; its cell stays empty.
  EXPECT_EQ(testing::Houses(h.st.grid), std::vector<std::string>{"A"});
  EXPECT_EQ(testing::Units(h.st.grid), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(Cells(h.st.grid), (std::vector<CellExpect>{{"A1:L N", true, false, 2},
                                                       {"A2", true, true, 2},
                                                       {"A3", false, false, 1}}));
  // The first entry comes from the pass that collects the codes, before any cell is filled. The
  // other three follow device by device from the second pass, where the house code is read again
  // and so fails a second time.
  EXPECT_EQ(h.log, (std::vector<std::string>{"SetupGrid  Line 130 Object variable not set",
                                             "SetupGrid  Line 280 Invalid procedure call or argument",
                                             "SetupGrid  Line 240 Object variable not set",
                                             "SetupGrid  Line 300 Object variable not set"}));
}

// 181 rows of 181 columns fill 32761 cells; one row more exceeds the 32767
// cells and is left out, logged once.
TEST(SetupGridTest, CellLimitKeepsWholeRowsInOrder) {
  // Pads the number to three digits, so 7 gives "H007" and 180 gives "H180". With equal widths the
  // text order of the houses is their number order, which makes the last one, H181, the row to be
  // left out.
  auto code = [](int i) {
    std::string s = "00" + std::to_string(i);
    return "H" + s.substr(s.size() - 3);
  };
  for (int rows : {181, 182}) {
    SCOPED_TRACE(rows);
    std::vector<FakeDevice> devices;
    // The remainder keeps the units within 1 to 181: the device with index 181 gets unit 1 again,
    // so the 182nd house adds a row but no column. That would take 182 * 181 = 32942 cells.
    for (int i = 0; i < rows; ++i) devices.push_back(Dev(code(i), std::to_string(i % 181 + 1), "L", "N"));
    GridWorld w(devices, false);
    w.Build();
    const DeviceTable& t = w.st.grid;
    EXPECT_EQ(t.UnitCount(), 181);
    EXPECT_EQ(t.HouseCount(), 181);
    EXPECT_EQ(t.Cells.size(), 181u * 181u);
    EXPECT_EQ(t.rsHouse->back(), code(180));
    // Placed devices are on the diagonal of the first 99 columns.
    EXPECT_EQ(t.At(FindCell(t, code(5), "6").value()).Text, code(5) + "6:L N");
    EXPECT_FALSE(FindCell(t, code(181), "1"));
    if (rows == 181) {
      EXPECT_TRUE(w.host.log.empty());
    } else {
      // The device of the dropped row brings no entry of its own about a missing cell; the limit
      // is reported once for the whole table.
      EXPECT_EQ(w.host.log,
                (std::vector<LogEntry>{{"Corvane",
                                        "SetupGrid  Line 190 The grid holds at most 32767 cells: kept 181 of 182 "
                                        "house rows of 181 units"}}));
    }
  }
}

// With a single house the cells equal the columns, so this reaches the limit on columns without
// also exceeding the one on cells. One unit too many is dropped, and as with the rows, only the
// limit itself is logged.
TEST(SetupGridTest, ColumnLimit) {
  std::vector<FakeDevice> devices;
  for (int i = 1; i <= kMaxGridItems + 1; ++i) devices.push_back(Dev("A", std::to_string(i), "L", "N"));
  GridWorld w(devices, true);
  w.Build();
  const DeviceTable& t = w.st.grid;
  EXPECT_EQ(t.UnitCount(), kMaxGridItems);
  EXPECT_EQ(t.HouseCount(), 1);
  EXPECT_EQ(t.Cells.size(), static_cast<size_t>(kMaxGridItems));
  EXPECT_EQ(w.host.log, (std::vector<LogEntry>{{"Corvane",
                                                "SetupGrid  Line 180 The grid holds at most 32767 columns: kept "
                                                "32767 of 32768 units"}}));
}

class FindCellTest : public ::testing::Test {
 protected:
  FindCellTest() : w({Dev("A", "1", "L", "N"), Dev("A", "5", "L", "N"), Dev("C", "12", "L", "N"),
                      Dev("'", "2", "L", "N")}) {
    w.Build();
  }
  GridWorld w;
};

// The result is row * 4 + column, both counted from 0: C12 is 1 * 4 + 3 = 7 and q2 is 2 * 4 + 1 =
// 9. House codes must match exactly, including case and blanks, and an apostrophe finds nothing,
// so callers have to translate it to q first. "05" and "5.0" both read as 5, whereas "1.5" matches
// no column.
TEST_F(FindCellTest, HouseExactAndUnitReadAsNumber) {
  // Rows A, C, q; columns 1, 2, 5, 12.
  struct Case {
    const char* house;
    const char* unit;
    std::optional<int32_t> cell;
  };
  const Case cases[] = {
      {"A", "1", 0},   {"A", "5", 2},         {"A", "05", 2},   {"A", "5.0", 2},  {"C", "12", 7},
      {"q", "2", 9},   {"A", "1.5", {}},      {"A", "9z", {}},  {"A", "", {}},    {"a", "1", {}},
      {"'", "2", {}},  {"B", "1", {}},        {"A", "3", {}},   {"A ", "1", {}},  {"", "1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.house) + "|" + c.unit);
    EXPECT_EQ(FindCell(w.st.grid, c.house, c.unit), c.cell);
  }
}

// Releasing drops rows, columns and gathered devices altogether. A lookup must then report no cell
// rather than reach into the missing lists.
TEST_F(FindCellTest, ReleasedTableFindsNothing) {
  ReleaseDeviceTable(w.st);
  EXPECT_FALSE(w.st.grid.rsHouse);
  EXPECT_FALSE(w.st.grid.rsUnit);
  EXPECT_FALSE(w.st.grid.colDevices);
  EXPECT_FALSE(FindCell(w.st.grid, "A", "1"));
}

// The status is first converted to a 16-bit integer and then checked against 2 to 5; other values
// give 0. Halves round to the even neighbour, so 2.5 becomes 2 and is accepted, while 5.5 becomes
// 6 and is not. Numeric text such as "4" converts too, and an empty value gives 0.
TEST(CellStateOfTest, RangeCheck) {
  struct Case {
    Variant status;
    int16_t state;
  };
  const Case cases[] = {{Variant(int32_t{2}), 2}, {Variant(int32_t{3}), 3}, {Variant(int16_t{4}), 4},
                        {Variant(int32_t{5}), 5}, {Variant(int32_t{1}), 0}, {Variant(int32_t{6}), 0},
                        {Variant(int32_t{-2}), 0}, {Variant("4"), 4},       {Variant(2.5), 2},
                        {Variant(int32_t{-32768}), 0}, {Variant(int32_t{32767}), 0},
                        {Variant(5.5), 0},            {Variant(), 0}};
  for (const Case& c : cases) EXPECT_EQ(CellStateOf(c.status), c.state) << c.status;
  // A 16-bit integer: text that is no number and numbers beyond the range fail.
  EXPECT_EQ(testing::ErrorNumberOf([] { CellStateOf(Variant("on")); }), 13);
  // Error 6 is overflow, and the 13 above is a type mismatch. Cutting 65538 down to 16 bits would
  // leave 2, a valid state, so the conversion has to fail instead of wrapping round.
  EXPECT_EQ(testing::ErrorNumberOf([] { CellStateOf(Variant(int32_t{65538})); }), 6);
  EXPECT_EQ(testing::ErrorNumberOf([] { CellStateOf(Variant(int32_t{-32769})); }), 6);
}

}  // namespace
}  // namespace corvane::grid
