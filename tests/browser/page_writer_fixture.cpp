// Writes the pages that the browser tests load: the frameset, two device
// screens (an ordinary one and one full of hostile names and settings) and a
// set of hidden-frame update pages, plus pages.json with the raw texts the
// tests expect to see again in the browser.
//
// Usage: page_writer_fixture <output folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "grid/screen.h"
#include "core/state.h"
#include "shell/web.h"
#include "support/fake_host.h"
#include "support/grid_world.h"
#include "update/hidden_frame.h"
#include "util/fast_string.h"

namespace {

using namespace corvane;

// One grid's input. texts and states run in parallel, one row per house and one entry per unit, so
// house h and unit u sit at h * units.size() + u: in the ordinary screen below, "q1:Porch Lamp" is
// house 1, unit 0 of three units, at index 3.
struct Table {
  std::vector<std::string> houses;  // as stored ("q" for the apostrophe)
  std::vector<int32_t> units;
  std::vector<std::string> texts;  // row by row
  std::vector<int16_t> states;
};

// Pairs the two parallel lists into cells. A states list shorter than texts makes at() throw
// std::out_of_range, so a miscounted table stops the run instead of drawing wrong colours; surplus
// states are ignored.
void Fill(grid::DeviceTable& t, const Table& in) {
  std::vector<testing::TableCell> cells;
  for (size_t i = 0; i < in.texts.size(); ++i) cells.push_back({in.texts[i], in.states.at(i)});
  testing::LayTable(t, in.houses, in.units, cells);
}

// Quotes a string for JSON. Bytes from 0x80 up pass through as they are, so UTF-8 names stay UTF-8
// in pages.json.
std::string Json(const std::string& s) {
  std::string out = "\"";
  // unsigned char matters: where plain char is signed, 0xC3 would be negative, fall under 0x20 and
  // be escaped as a control character.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + Json(items[i]);
  return out + "]";
}

// Binary mode keeps line ends and UTF-8 bytes exactly as built. A failed open leaves the stream in
// a failed state, so the check after the insertion covers a bad path too.
void Write(const std::filesystem::path& dir, const std::string& name, const std::string& text) {
  std::ofstream f(dir / name, std::ios::binary);
  f << text;
  if (!f) throw std::runtime_error("cannot write " + (dir / name).string());
}

// Settings reach the page by two routes: refresh_seconds and background_color are set straight in
// the plug-in's state, while the stored pairs are put in the ini. The hostile screen uses both for
// the background, with a different text in each.
struct Screen {
  Table table;
  int32_t refresh_seconds;
  std::string background_color;  // in memory
  std::vector<std::pair<std::string, std::string>> stored;  // Corvane.ini, General
};

// Draws on a new host and state per call, so no screen inherits settings or cells from the one
// before. The log goes to stderr, which leaves the written pages unaffected.
std::string DrawScreen(const Screen& s) {
  testing::FakeHost host;
  for (const auto& [k, v] : s.stored) host.SetIni("Corvane.ini", "General", k, v);
  PluginState st;
  st.host.hs = host.hs();
  st.settings.RefreshSeconds = s.refresh_seconds;
  st.settings.BackgroundColor = s.background_color;
  // The finished screen is read back from this buffer, so it has to exist before BuildScreen runs.
  st.request.PageBuffer = std::make_unique<util::FastString>();
  Fill(st.grid, s.table);
  RequestContext req;
  grid::BuildScreen(st, req);
  for (const auto& e : host.log) std::cerr << "log: " << e.text << "\n";
  return st.request.PageBuffer->Value();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: page_writer_fixture <output folder>\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);

  // The plug-in's frameset: its answer to the first request of the device page.
  {
    testing::FakeHost host;
    PluginState st;
    st.host.hs = host.hs();
    st.host.HostV2 = true;
    Write(dir, "frameset.html", DeviceGridAsp(st, testing::MakeRequest({}), testing::MakeResponse()).ToString());
  }

  // Mixes an apostrophe, double quotes and angle brackets. Both screens use it as their third
  // text, which its "A3:" prefix must match.
  const std::string obrien = "A3:Den O'Brien's \"Big\" Lamp <2>";
  Screen ordinary{{{"A", "q"},
                   {1, 2, 3},
                   {"A1:Kitchen Lamp", "A2", obrien, "q1:Porch Lamp", "q2", "q3"},
                   {2, 1, 3, 4, 1, 0}},
                  1,
                  "black",
                  {{"Server", "192.168.0.2"}}};
  Write(dir, "screen.html", DrawScreen(ordinary));
  // The same screen without its own poll getting in the way of a test.
  Screen quiet = ordinary;
  quiet.refresh_seconds = 3600;
  Write(dir, "screen_quiet.html", DrawScreen(quiet));

  // Each script that tries to run sets window.hacked to its own number: 1 to 3 in the names, 4 and
  // 5 in the stored settings, 6 in the background held in memory, so the value tells which text
  // got through. The name with the umlaut is split into two literals because a hex escape takes in
  // as many hex digits as follow, and the "c" after \xBC would be one.
  Screen hostile{{{"A", "B", "C"},
                  {1, 2, 3},
                  {"A1:Kitchen Lamp", "A2", obrien, "B1:Hall 100% & \\back\\slash",
                   "B2:Attic </td></tr></table><script>window.hacked=1</script>", "B3:Porch ');window.hacked=2;//",
                   "C1:Yard %27);window.hacked=3;// %3C", "C2:K\xC3\xBC" "che #1 ?a=b&c=d",
                   "C3:Tab\there \"q\" 'a' &amp; &lt;"},
                  {2, 1, 3, 4, 5, 0, 2, 3, 1}},
                 3600,
                 "black' onload='window.hacked=6' x='",
                 {{"Server", "h'><script>window.hacked=4</script>"},
                  {"Background", "black' onfocus='window.hacked=5"},
                  {"Refresh", "10\"><b>x</b>"}}};
  Write(dir, "screen_hostile.html", DrawScreen(hostile));

  // Update pages.
  testing::FakeHost host;
  // Unlike the screens, the update pages share one host and state and are built in the order of
  // the table, so their log entries gather here and are printed after the loop.
  PluginState st;
  st.host.hs = host.hs();
  // The fields after file are HiddenFrame's arguments in order. A command is a list of name=value
  // items parted by "|". The rows cover its edges: I0 recoloured twice, so that order counts, a
  // last item without "|", an item without "=", and an unknown name between two valid ones.
  struct Update {
    const char* file;
    std::string command;
    int32_t seconds;
    std::string next;
    std::string triggers;
    std::string frame;
  } updates[] = {
      {"update_recolor.html",
       "Frame.name=visible|Form.name=status|I0.src=/Corvane/led-red.gif|I2.src=/Corvane/led-yellow.gif|"
       "I0.src=/Corvane/led-blue.gif|",
       0, "x", "", ""},
      {"update_alt.html", "Frame.name=visible|I1.alt=John^s|I3.alt=^quoted^|", 0, "x", "", ""},
      {"update_unterminated.html", "Frame.name=visible|I1.alt=first|I0.alt=last", 0, "x", "", ""},
      {"update_stops_at_missing_separator.html", "Frame.name=visible|I1.alt=one|I0.alt", 0, "x", "", ""},
      {"update_poll.html", "", 1, "y", "", "visible"},
      {"update_idle.html", "", 0, "x", "", ""},
      {"update_value.html", "Frame.name=visible|Form.name=hidden|ClientAction.value=set^by^update|", 0, "x", "", ""},
      {"update_player.html",
       "Frame.name=visible|p.controls=mute|p.controls=mute|p.controls=mute|p.volume=30|p.controls=next|"
       "p.controls=bogus|p.url=/song.mp3|",
       0, "x", "", ""},
      {"update_error.html", "Frame.name=visible|I0.src=/Corvane/led-red.gif|Nope.src=/x.gif|I1.src=/y.gif|", 1, "y",
       "", ""},
      {"update_trigger.html", "", 0, "x", "action='/trigger' target='visible',,refresh,,visible|action='/second'",
       ""},
  };
  for (const Update& u : updates) {
    Write(dir, u.file, update::HiddenFrame(st, u.command, u.seconds, u.next, u.triggers, u.frame));
  }
  for (const auto& e : host.log) std::cerr << "log: " << e.text << "\n";

  // A visible page that embeds a stand-in for a media player object.
  Write(dir, "player.html",
        "<html><head><script>var calls = [];document.player = {URL: '', settings: {mute: false, volume: 0}, "
        "controls: {next: function () { calls.push('next'); }, pause: function () { calls.push('pause'); }, "
        "play: function () { calls.push('play'); }, stop: function () { calls.push('stop'); }, "
        "previous: function () { calls.push('previous'); }}};</script></head><body>player</body></html>");

  // The hostile settings are typed out again here, so a change to the hostile screen's stored
  // pairs must be repeated. Refresh differs on purpose from its stored text: the expected one
  // lacks the double quote after 10.
  Write(dir, "pages.json",
        "{\"screen\":" + JsonList(ordinary.table.texts) + ",\"hostile\":" + JsonList(hostile.table.texts) +
            ",\"hostileSettings\":{\"Server\":" + Json("h'><script>window.hacked=4</script>") +
            ",\"Background\":" + Json("black' onfocus='window.hacked=5") + ",\"Refresh\":" + Json("10><b>x</b>") +
            "}}");
  return 0;
}
