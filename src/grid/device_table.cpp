#include "grid/device_table.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "automation/dispatch.h"
#include "core/host_interface.h"
#include "core/procedure.h"

namespace corvane::grid {

using automation::Collection;
using automation::Error;
using automation::Variant;

namespace {

// A host enumerator that keeps reporting changes, or never finishes, must not
// hold the host's thread for ever: the walk gives up after these many passes
// or devices (far beyond any real device list).
constexpr int kMaxWalkPasses = 8;
constexpr int64_t kMaxWalkDevices = int64_t{1} << 20;

// The last two characters of "0" followed by the device code text.
std::string UnitSortKey(const std::string& dc_text) {
  std::string key = "0" + dc_text;
  return key.size() > 2 ? key.substr(key.size() - 2) : key;
}

class Builder {
 public:
  explicit Builder(PluginState& st) : st_(st), t_(st.grid), p_(st, "SetupGrid ") {}

  void Run() {
    p_.Step(10, [&] { t_.WebPath = "/Corvane/"; });
    p_.Step(20, [&] {
      t_.LedImages = {t_.WebPath + "led-ltBlue.gif", t_.WebPath + "led-blue.gif",   t_.WebPath + "led-green.gif",
                      t_.WebPath + "led-red.gif",    t_.WebPath + "led-yellow.gif", t_.WebPath + "led-yellow.gif"};
    });
    p_.Step(30, [&] {
      t_.rsHouse.emplace();
      t_.SetColumns({});
    });
    p_.Step(40, [&] { t_.colDevices = automation::MakeRef<Collection>(); });
    if (st_.host.HostV2)
      WalkEnumerator();
    else
      WalkNumbered();
    RowsAndColumns();
    Number();
    InitialiseCells();
    PlaceDevices();
  }

 private:
  void Append(const Variant& device) {
    if (!hostapi::IsSetObject(device)) return;
    // An enumerator that starts over after a change delivers its devices
    // again; each device object is gathered once.
    if (!seen_.insert(device.AsObject().get()).second) return;
    if (!t_.colDevices) throw Error(automation::err::kObjectNotSet);
    t_.colDevices->Add(device);
  }

  void WalkEnumerator() {
    Variant e;
    p_.Step(50, [&] { e = hostapi::GetDeviceEnumerator(st_.host.hs); });
    if (!hostapi::IsSetObject(e)) return;  // no enumerator: no devices
    bool restart = true;
    int passes = 0;
    int64_t taken = 0;
    while (restart) {
      restart = false;
      if (++passes > kMaxWalkPasses) {
        p_.Step(60, [&] { throw Error(automation::err::kInternalError, "The device list kept changing"); });
        break;
      }
      for (;;) {
        // A failing Finished or GetNext ends the walk (logged): the
        // enumerator cannot be trusted to come to an end.
        bool finished = true;
        p_.Step(70, [&] { finished = hostapi::Finished(e).ToBool(); });
        if (finished) break;
        if (p_.Test(80, [&] { return hostapi::CountChanged(e).ToBool(); })) restart = true;
        Variant device;
        if (!p_.Step(90, [&] {
              if (++taken > kMaxWalkDevices) throw Error(automation::err::kInternalError, "The device list did not end");
              device = hostapi::GetNext(e);
            })) {
          restart = false;
          break;
        }
        p_.Step(100, [&] { Append(device); });
      }
    }
  }

  void WalkNumbered() {
    int32_t count = 0;
    p_.Step(110, [&] { count = hostapi::DeviceCount(st_.host.hs).ToInteger(); });
    for (int32_t i = 1; i <= count; ++i) {
      // The host gets its own copy of the number, so it cannot move the walk.
      p_.Step(120, [&] {
        int16_t number = static_cast<int16_t>(i);
        Append(hostapi::GetDevice(st_.host.hs, number));
      });
    }
  }

  template <class F>
  void ForEachDevice(F&& f) {
    if (!t_.colDevices) return;
    for (int32_t i = 1; i <= t_.colDevices->Count(); ++i) f(t_.colDevices->Item(i));
  }

  // First pass: the house rows and unit columns.
  void RowsAndColumns() {
    std::unordered_set<std::string> houses;
    std::unordered_set<int32_t> units;
    ForEachDevice([&](const Variant& device) {
      std::optional<std::string> h;
      p_.Step(130, [&] { h = HouseKey(hostapi::HouseCode(device).ToString()); });
      if (h) {
        p_.Step(140, [&] {
          if (houses.insert(*h).second) rows_.push_back(*h);
        });
      }
      Variant dc;
      std::string dc_text;
      const bool have_dc = p_.Step(150, [&] {
        dc = hostapi::DeviceCode(device);
        dc_text = dc.ToString();
      });
      // Only a whole unit number makes a column: a fractional code (1.5)
      // has no column and is never placed.
      if (have_dc && automation::IsNumeric(dc)) {
        p_.Step(160, [&] {
          std::optional<int32_t> n = WholeUnit(dc.ToDouble());
          if (n && units.insert(*n).second) columns_.push_back({*n, UnitSortKey(dc_text)});
        });
      }
    });
  }

  // Sorting, the limits and the numbering of rows and columns.
  void Number() {
    p_.Step(170, [&] {
      std::stable_sort(columns_.begin(), columns_.end(), [](const UnitColumn& a, const UnitColumn& b) {
        return a.UnitSort != b.UnitSort ? a.UnitSort < b.UnitSort : a.Unit < b.Unit;
      });
      std::sort(rows_.begin(), rows_.end());
    });
    // Beyond the limits the table keeps the first columns, then as many whole
    // rows as the cells allow, in sorted order; the rest is logged once.
    p_.Step(180, [&] {
      if (static_cast<int64_t>(columns_.size()) <= kMaxGridItems) return;
      size_t total = columns_.size();
      for (size_t i = kMaxGridItems; i < total; ++i) dropped_units_.insert(columns_[i].Unit);
      columns_.resize(kMaxGridItems);
      throw Error(automation::err::kOverflow, "The grid holds at most 32767 columns: kept 32767 of " +
                                                  std::to_string(total) + " units");
    });
    p_.Step(190, [&] {
      int64_t max_rows = kMaxGridItems;
      if (!columns_.empty()) max_rows = std::min<int64_t>(max_rows, kMaxGridItems / static_cast<int64_t>(columns_.size()));
      if (static_cast<int64_t>(rows_.size()) <= max_rows) return;
      size_t total = rows_.size();
      for (size_t i = static_cast<size_t>(max_rows); i < total; ++i) dropped_houses_.insert(rows_[i]);
      rows_.resize(static_cast<size_t>(max_rows));
      throw Error(automation::err::kOverflow, "The grid holds at most 32767 cells: kept " + std::to_string(max_rows) +
                                                  " of " + std::to_string(total) + " house rows of " +
                                                  std::to_string(columns_.size()) + " units");
    });
    // Numbered by position: a row's or column's Index is its place in order.
    p_.Step(200, [&] { t_.SetColumns(columns_); });
    p_.Step(210, [&] { t_.rsHouse = rows_; });
  }

  void InitialiseCells() {
    p_.Step(220, [&] {
      size_t cells = static_cast<size_t>(t_.HouseCount()) * static_cast<size_t>(t_.UnitCount());
      std::vector<GridCell>().swap(t_.Cells);
      t_.Cells.resize(cells);
    });
    p_.Step(230, [&] {
      if (t_.Cells.size() != rows_.size() * columns_.size()) throw Error(automation::err::kOutOfMemory);
      size_t n = 0;
      for (const std::string& house : rows_)
        for (const UnitColumn& column : columns_) t_.Cells[n++].Text = house + std::to_string(column.Unit);
    });
  }

  // Second pass: each device into its cell.
  void PlaceDevices() {
    ForEachDevice([&](const Variant& device) {
      std::string hc, dc_text;
      std::optional<std::string> h;
      p_.Step(240, [&] {
        hc = hostapi::HouseCode(device).ToString();
        h = HouseKey(hc);
      });
      if (!h) return;
      Variant dc;
      if (!p_.Step(250, [&] {
            dc = hostapi::DeviceCode(device);
            dc_text = dc.ToString();
          })) {
        return;
      }
      // A device code that is no number fails its conversion (logged): its
      // device keeps the row only.
      bool place = false;
      p_.Step(260, [&] {
        double u = std::nearbyint(dc.ToDouble());
        place = u >= 1 && u <= 99;
      });
      if (!place) return;
      std::optional<int32_t> cell = t_.FindCell(*h, dc_text);
      if (!cell) {
        // A row or column left out for the limits was logged already.
        auto unit = automation::ParseNumber(dc_text);
        if (dropped_houses_.count(*h) || (unit && WholeUnit(*unit) && dropped_units_.count(*WholeUnit(*unit)))) return;
        p_.Step(270, [&] {
          throw Error(automation::err::kSubscriptOutOfRange, "No cell for the device code " + hc + dc_text);
        });
        return;
      }
      GridCell& c = t_.At(*cell);
      p_.Step(280, [&] {
        // The name first, then the location: the host sees its calls in that
        // order whatever order a compiler evaluates operands in.
        const std::string name = hostapi::Name(device).ToString();
        c.Text += ":" + hostapi::Location(device).ToString() + " " + name;
      });
      p_.Step(290, [&] { c.HasDevice = true; });
      // A dim flag that cannot be read leaves the cell as it was.
      p_.Step(300, [&] {
        if (hostapi::CanDim(device).ToBool()) c.CanDim = true;
      });
      // A status that is no 16-bit number is logged; the range check below
      // turns the cell's initial state into 0.
      p_.Step(310, [&] { c.State = CellStateOf(hostapi::DeviceStatus(st_.host.hs, hc + dc_text)); });
      p_.Step(320, [&] {
        if (c.State > kStateDimmed5 || c.State < kStateOn) c.State = kStateUnknown;
      });
    });
  }

  PluginState& st_;
  DeviceTable& t_;
  Procedure p_;
  std::unordered_set<const automation::Object*> seen_;
  std::vector<std::string> rows_;
  std::vector<UnitColumn> columns_;
  std::unordered_set<std::string> dropped_houses_;
  std::unordered_set<int32_t> dropped_units_;
};

}  // namespace

std::string HouseKey(std::string_view house_code) {
  if (house_code == "'") return "q";
  return automation::Upper(house_code);
}

int16_t CellStateOf(const Variant& status) {
  const int16_t state = status.ToInteger();
  return (state >= kStateOn && state <= kStateDimmed5) ? state : int16_t{kStateUnknown};
}

void SetupGrid(PluginState& st) { Builder(st).Run(); }

void ReleaseDeviceTable(PluginState& st) { st.grid.Release(); }

}  // namespace corvane::grid
