/*
 * Builds the host's HTML pages: status, control, log, home and short answers for some further
 * links. HostPage picks a page by path; the page function reads what it needs through
 * HostServices, assembles a content string and hands it to Page for the common frame. CtrlPage is
 * the one that also acts: it checks the request, sends the command and reads the devices again
 * before it draws its forms. Page inserts the content as it stands, so escaping is the duty of the
 * code that builds it.
 */
#include "host/host_pages.h"

#include <algorithm>
#include <cctype>

#include "automation/error.h"
#include "automation/object.h"
#include "automation/trim.h"

namespace corvane::host {

using automation::EqualsNoCase;

namespace {

// The title is escaped here, the content is not: it is markup already, and escaping it would show
// the tags as text.
std::string Page(std::string_view title, std::string_view content) {
  std::string out;
  out += "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
  out += HtmlEscape(title);
  out +=
      "</title>\n<style>body{font-family:sans-serif;margin:1em 2em}table{border-collapse:collapse}"
      "th,td{border:1px solid #bbb;padding:2px 8px;text-align:left}th{background:#ddd}"
      ".error{color:#b00}</style></head>\n<body>\n";
  out += "<p><a href=\"/\">Home</a> | <a href=\"";
  out += kDevicePagePath;
  out +=
      "\">Device Grid</a> | <a href=\"/stat\">Status</a> | <a href=\"/ctrl\">Control Device</a> | "
      "<a href=\"/elog\">Log</a></p>\n<h1>";
  out += HtmlEscape(title);
  out += "</h1>\n";
  out += content;
  out += "</body></html>\n";
  return out;
}

std::string DeviceCode(const DeviceView& d) { return d.house_code + d.unit_code; }

// The level appears only for a dimmed device, as in "dimmed (40%)". Any other status keeps its
// number, so 17 reads "unknown (17)".
std::string StatusText(const DeviceView& d) {
  switch (d.status) {
    case 2:
      return "on";
    case 3:
      return "off";
    case 4:
      return "dimmed (" + std::to_string(d.level) + "%)";
    default:
      return "unknown (" + std::to_string(d.status) + ")";
  }
}

std::string StateText(const DeviceView& d) {
  return StatusText(d) + (d.assumed ? " (assumed)" : "");
}

// The separators are written as &amp; because the address stands inside an HTML attribute; the
// browser reads them as plain &. The command is inserted unescaped, so pass fixed words only. The
// default level of -1 leaves the parameter out, whereas 0 would be sent.
std::string CtrlLink(const DeviceView& d, std::string_view command, std::string_view label, int level = -1) {
  std::string href = "/ctrl?device=" + PercentEncode(DeviceCode(d)) + "&amp;command=" + std::string(command);
  if (level >= 0) href += "&amp;level=" + std::to_string(level);
  return "<a href=\"" + href + "\">" + HtmlEscape(label) + "</a>";
}

// The house-wide commands: parameter value and label.
constexpr std::pair<const char*, const char*> kHouseCommands[] = {
    {"all_units_off", "All Units Off"}, {"all_lights_on", "All Lights On"}, {"all_lights_off", "All Lights Off"}};

// The house codes of the devices the host switches, in order.
std::string Houses(const std::vector<DeviceView>& devices) {
  // One character per house, so the string serves as a set: devices in houses C, A and C give
  // "AC". Devices that report are passed over.
  std::string houses;
  for (const auto& d : devices)
    if (!d.reports && !d.house_code.empty() && houses.find(d.house_code[0]) == std::string::npos) houses += d.house_code[0];
  std::sort(houses.begin(), houses.end());
  return houses;
}

std::string HouseLinks(char house) {
  std::string out;
  for (const auto& [command, label] : kHouseCommands) {
    if (!out.empty()) out += " ";
    out += "<a href=\"/ctrl?house=" + std::string(1, house) + "&amp;command=" + command + "\">" + label + "</a>";
  }
  return out;
}

// Without a house to switch there is no form at all. Otherwise the house and command of the
// request are selected again, without regard to case.
std::string HouseForm(const std::vector<DeviceView>& devices, const std::string& house, const std::string& command) {
  const std::string houses = Houses(devices);
  if (houses.empty()) return {};
  std::string out = "<form method=\"get\" action=\"/ctrl\">\n<label>House <select name=\"house\">";
  for (char h : houses) {
    out += std::string("<option value=\"") + h + "\"" + (EqualsNoCase(std::string(1, h), house) ? " selected" : "") +
           ">" + h + "</option>";
  }
  out += "</select></label>\n<label>Command <select name=\"command\">";
  for (const auto& [value, label] : kHouseCommands) {
    out += std::string("<option value=\"") + value + "\"" + (EqualsNoCase(value, command) ? " selected" : "") + ">" +
           label + "</option>";
  }
  return out + "</select></label>\n<input type=\"submit\" value=\"Send\">\n</form>\n";
}

// A missing parameter and one made of blanks both come out empty, so callers need a single test.
std::string Trimmed(const std::optional<std::string>& v) {
  return v ? std::string(automation::Trim(*v, automation::kWhiteSpace)) : std::string();
}

// A whole number from 0 to `max`, or -1.
int ParseBounded(const std::string& text, int max) {
  // Six digits give at most 999999, so the sum below cannot overflow an int. The limit counts
  // leading zeros too: "0000050" is refused.
  if (text.empty() || text.size() > 6) return -1;
  int value = 0;
  for (char c : text) {
    // A sign, a point or a blank inside the text also ends here, so "-5" and "5.0" both give -1.
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    value = value * 10 + (c - '0');
  }
  return value <= max ? value : -1;
}

std::string CtrlForm(const std::vector<DeviceView>& devices, const std::string& device, const std::string& command,
                     const std::string& level) {
  std::string out = "<form method=\"get\" action=\"/ctrl\">\n<label>Device <select name=\"device\">";
  for (const auto& d : devices) {
    std::string code = DeviceCode(d);
    out += "<option value=\"" + HtmlEscape(code) + "\"";
    if (EqualsNoCase(code, device)) out += " selected";
    out += ">" + HtmlEscape(code) + " " + HtmlEscape(d.location) + " " + HtmlEscape(d.name) + "</option>";
  }
  out += "</select></label>\n<label>Command <select name=\"command\">";
  for (const char* c : {"on", "off", "dim"}) {
    out += std::string("<option value=\"") + c + "\"";
    if (EqualsNoCase(c, command)) out += " selected";
    out += std::string(">") + c + "</option>";
  }
  // An empty level is shown as 50, the value CtrlPage also takes for dim when none is given.
  out += "</select></label>\n<label>Level <input type=\"text\" name=\"level\" size=\"4\" value=\"" +
         HtmlEscape(level.empty() ? "50" : level) + "\"></label>\n<input type=\"submit\" value=\"Send\">\n</form>\n";
  return out;
}

}  // namespace

// Covers both quote marks, so the result fits quoted attributes as well as text. Working byte by
// byte leaves UTF-8 intact, since the bytes of its longer sequences never equal these characters.
// Apply it once only: a second pass would turn &lt; into &amp;lt;.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

PageReply StatPage(HostServices& services) {
  std::vector<DeviceView> devices = services.Devices();
  std::string content;
  if (devices.empty()) {
    content = "<p>No devices.</p>\n";
  } else {
    content = "<table>\n<tr><th>Device</th><th>Location</th><th>Name</th><th>Status</th><th>Switch</th></tr>\n";
    for (const auto& d : devices) {
      content += "<tr><td>" + HtmlEscape(DeviceCode(d)) + "</td><td>" + HtmlEscape(d.location) + "</td><td>" +
                 HtmlEscape(d.name) + "</td><td class=\"state\">" + HtmlEscape(StateText(d)) + "</td><td>";
      // A device that reports gets an empty cell instead of links.
      if (!d.reports) {
        // On offers off, off offers on; a dimmed or unknown device both.
        if (d.status != 3) content += CtrlLink(d, "off", "off");
        // Separates the off and on links, so it is needed only when both are shown, that is when
        // the status is neither 2 nor 3.
        if (d.status != 2 && d.status != 3) content += " ";
        if (d.status != 2) content += CtrlLink(d, "on", "on", 100);
        if (d.can_dim) content += " " + CtrlLink(d, "dim", "dim 50%", 50);
      }
      content += "</td></tr>\n";
    }
    content += "</table>\n";
    // Left out when no listed device can be switched by house.
    if (std::string houses = Houses(devices); !houses.empty()) {
      content += "<table>\n<tr><th>House</th><th>House-wide</th></tr>\n";
      for (char h : houses) content += std::string("<tr><td>") + h + "</td><td>" + HouseLinks(h) + "</td></tr>\n";
      content += "</table>\n";
    }
  }
  // Outside the branch above, so connections are shown even when there are no devices.
  for (const auto& line : services.Connections()) content += "<p class=\"connection\">" + HtmlEscape(line) + "</p>\n";
  return PageReply{200, "text/html; charset=utf-8", Page("Device Status", content)};
}

// Without device, command and house it only shows the forms. A house without a device is a
// house-wide command; if both are given, the device counts and the house is ignored. The device,
// the command and the level are then checked in that order, and nothing is sent until all have
// passed. Each refusal is a 400 page that repeats the forms with what was entered.
PageReply CtrlPage(HostServices& services, const FieldList& params) {
  std::vector<DeviceView> devices = services.Devices();
  std::string device = Trimmed(params.Get("device"));
  // Lower case here lets the command tests below compare exactly, so "DIM" is accepted as "dim".
  std::string command = automation::Lower(Trimmed(params.Get("command")));
  std::string level_text = Trimmed(params.Get("level"));
  std::string house = Trimmed(params.Get("house"));
  // Captures by reference, so each call draws the variables as they are at that moment, including
  // the devices and device set after a command.
  auto forms = [&] { return CtrlForm(devices, device, command, level_text) + HouseForm(devices, house, command); };

  if (device.empty() && command.empty() && house.empty()) {
    return PageReply{200, "text/html; charset=utf-8", Page("Control Device", forms())};
  }
  auto refuse = [&](int status, const std::string& message) {
    return PageReply{status, "text/html; charset=utf-8",
                     Page("Control Device", "<p class=\"error\">" + HtmlEscape(message) + "</p>\n" + forms())};
  };
  if (!house.empty() && device.empty()) {
    const std::string houses = Houses(devices);
    // Only a single character can be a house: "a" becomes 'A', while "ab" becomes '\0' and is
    // refused on the next line.
    const char h = house.size() == 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(house[0]))) : '\0';
    if (h == '\0' || houses.find(h) == std::string::npos) return refuse(400, "Unknown house code \"" + house + "\".");
    const char* label = nullptr;
    // Finding the label is also the check: if it stays null, the command is not a house-wide one.
    for (const auto& [value, text] : kHouseCommands)
      if (command == value) label = text;
    if (!label) return refuse(400, "Unknown command \"" + command + "\": use all_units_off, all_lights_on or all_lights_off.");
    try {
      services.ExecHouse(h, command);
    } catch (const automation::Error& e) {
      return refuse(400, "The host refused the command: " + e.description());
    }
    devices = services.Devices();
    return PageReply{200, "text/html; charset=utf-8",
                     Page("Control Device", "<p class=\"done\">House " + std::string(1, h) + ": " + label + " sent.</p>\n" +
                                                forms())};
  }

  // Points into devices, so it holds only until that vector is assigned again. The loop has no
  // early exit: if two devices share a code, the last one is taken.
  const DeviceView* found = nullptr;
  for (const auto& d : devices)
    if (EqualsNoCase(DeviceCode(d), device)) found = &d;
  if (!found) return refuse(400, "Unknown device \"" + device + "\".");
  if (command != "on" && command != "off" && command != "dim")
    return refuse(400, "Unknown command \"" + command + "\": use on, off or dim.");
  // On stands for 100, off for 0 and dim for 50 unless the request names a level, which replaces
  // this for any of the three.
  int level = command == "on" ? 100 : command == "off" ? 0 : 50;
  if (!level_text.empty()) {
    level = ParseBounded(level_text, 100);
    if (level < 0) return refuse(400, "The level must be a whole number from 0 to 100.");
  }
  std::string code = DeviceCode(*found);
  try {
    // The cast loses nothing, as the level is between 0 and 100 by now. The code sent is the
    // device's own spelling, not the one typed in.
    services.ExecX10(code, command, static_cast<int16_t>(level));
  } catch (const automation::Error& e) {
    return refuse(400, "The host refused the command: " + e.description());
  }
  std::string done = "<p class=\"done\">" + HtmlEscape(code) + " (" + HtmlEscape(found->name) + ") switched " +
                     HtmlEscape(command);
  if (command == "dim") done += " to " + std::to_string(level) + "%";
  done += ".</p>\n";
  // This replaces the vector that found points into, so code and done, which need the found
  // device, must be built before it.
  devices = services.Devices();
  device = code;
  return PageReply{200, "text/html; charset=utf-8", Page("Control Device", done + forms())};
}

PageReply ElogPage(HostServices& services, const FieldList& params) {
  int count = 100;
  if (auto n = params.Get("n")) {
    // With n=25 the page shows up to 25 entries. A value that is 0, malformed or above 10000 is no
    // error: the count stays at 100.
    int parsed = ParseBounded(Trimmed(n), 10000);
    if (parsed > 0) count = parsed;
  }
  std::vector<HostLogEntry> entries = services.RecentLog(static_cast<size_t>(count));
  std::string content;
  if (entries.empty()) {
    content = "<p>The log is empty.</p>\n";
  } else {
    content = "<table>\n<tr><th>Time</th><th>Type</th><th>Text</th></tr>\n";
    for (const auto& e : entries)
      content += "<tr><td>" + HtmlEscape(e.time) + "</td><td>" + HtmlEscape(e.type) + "</td><td>" +
                 HtmlEscape(e.text) + "</td></tr>\n";
    content += "</table>\n";
  }
  return PageReply{200, "text/html; charset=utf-8", Page("Log", content)};
}

// Fixed links only, so it needs nothing from HostServices.
PageReply HomePage() {
  return PageReply{200, "text/html; charset=utf-8",
                   Page("Corvane reference host",
                        std::string("<ul><li><a href=\"") + kDevicePagePath +
                            "\">Device Grid</a></li><li><a href=\"/stat\">Device status</a></li>"
                            "<li><a href=\"/ctrl\">Control a device</a></li><li><a href=\"/elog\">Log</a></li></ul>\n")};
}

namespace {

// Turns "/stat/" into "/stat", while a lone "/" stays. The result is a view into the caller's text
// and must not outlive it.
std::string_view PagePath(std::string_view path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  return path;
}

}  // namespace

// Tells whether HostPage would answer, without building the page or running a command. The two
// lists of paths must be kept in step.
bool IsHostPagePath(std::string_view path) {
  path = PagePath(path);
  return EqualsNoCase(path, "/stat") || EqualsNoCase(path, "/ctrl") || EqualsNoCase(path, "/elog");
}

// No value means that the path is none of these pages, and the caller has to look elsewhere. A
// call for /ctrl may switch devices, so it is not a mere lookup.
std::optional<PageReply> HostPage(HostServices& services, std::string_view path, const FieldList& params) {
  path = PagePath(path);
  if (EqualsNoCase(path, "/stat")) return StatPage(services);
  if (EqualsNoCase(path, "/ctrl")) return CtrlPage(services, params);
  if (EqualsNoCase(path, "/elog")) return ElogPage(services, params);
  return std::nullopt;
}

// Gives fixed answers for a set of known paths and no value for others. Unlike PagePath, it strips
// only forward slashes from the end.
std::optional<PageReply> ChromeLinkPage(std::string_view path, bool users) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (EqualsNoCase(path, "/unauthorized.asp")) {
    return PageReply{403, "text/html; charset=utf-8",
                     Page("Unauthorized", "<p>Your security level does not allow this page or action.</p>\n")};
  }
  if (EqualsNoCase(path, "/logo")) {
    // With users the reply is 401, the HTTP status that asks for credentials. Without them it is
    // 303, a redirect status, with a link home in the body.
    if (users) {
      return PageReply{401, "text/html; charset=utf-8",
                       Page("Logged out", "<p>You are logged out. <a href=\"/\">Log in again</a>.</p>\n")};
    }
    return PageReply{303, "text/html; charset=utf-8", Page("Log Out", "<p><a href=\"/\">Home</a></p>\n")};
  }
  static constexpr std::string_view kNotProvided[] = {
      "/tope", "/devs", "/tvgm", "/setp", "/voic", "/html_help/hlp_contents.htm", "/weathericons/weatherstats.asp"};
  // Matches the last 7 characters, the length of "/vmail0", so any folder may precede it. The size
  // test must come first: for a shorter path the subtraction would wrap round and substr would
  // throw.
  bool known = path.size() >= 7 && EqualsNoCase(path.substr(path.size() - 7), "/vmail0");
  for (std::string_view p : kNotProvided) known = known || EqualsNoCase(path, p);
  if (!known) return std::nullopt;
  // The path is escaped even though it matched, since arbitrary text may stand before "/vmail0".
  return PageReply{200, "text/html; charset=utf-8",
                   Page("Not provided", "<p>The reference host does not provide the page " + HtmlEscape(path) +
                                            ".</p>\n")};
}

}  // namespace corvane::host
