#include "host/http_message.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>

#include "automation/object.h"

namespace corvane::host {

namespace http = boost::beast::http;

namespace {

constexpr size_t kLoggedTextBytes = 200;

}  // namespace

FileText::~FileText() { ::close(fd_); }

long FileText::Read(std::uint64_t offset, char* into, size_t room) const {
  while (true) {
    ssize_t n = ::pread(fd_, into, room, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

boost::optional<std::pair<PageBody::writer::const_buffers_type, bool>> PageBody::writer::NextPiece(
    const FileText& file, boost::beast::error_code& ec) {
  if (sent_ >= file.size()) return boost::none;
  if (!buffer_) buffer_ = std::make_unique<char[]>(kFileChunk);
  const size_t want = static_cast<size_t>(std::min<std::uint64_t>(kFileChunk, file.size() - sent_));
  long n = file.Read(sent_, buffer_.get(), want);
  if (n <= 0) {
    // Shorter than when it was opened, or unreadable: the answer cannot be
    // finished, and the connection is closed.
    ec = boost::beast::http::error::short_read;
    return boost::none;
  }
  sent_ += static_cast<std::uint64_t>(n);
  return {{const_buffers_type(buffer_.get(), static_cast<size_t>(n)), sent_ < file.size()}};
}

const char* Reason(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "";
  }
}

Response Plain(unsigned version, int status, const std::string& message) {
  Response res{static_cast<http::status>(status), version};
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.body() = message + "\n";
  return res;
}

Response PlainStatus(unsigned version, int status, const std::string& detail) {
  std::string text = std::to_string(status) + " " + Reason(status);
  return Plain(version, status, detail.empty() ? text : text + ": " + detail);
}

namespace {

// "HTTP/1.1 200 OK\r\n": the version and the three digits of the status
// written out directly.
void AppendStatusLine(unsigned version, unsigned code, std::string_view reason, std::string& out) {
  const char line[] = {'H', 'T', 'T', 'P', '/', static_cast<char>('0' + version / 10), '.',
                       static_cast<char>('0' + version % 10), ' ', static_cast<char>('0' + code / 100),
                       static_cast<char>('0' + (code / 10) % 10), static_cast<char>('0' + code % 10), ' '};
  out.append(line, sizeof line);
  out += reason;
  out += "\r\n";
}

void AppendStatusLine(const Response& res, std::string& out) {
  AppendStatusLine(res.version(), res.result_int(), res.reason(), out);
}

constexpr std::string_view kPolicyLine = "Content-Security-Policy: frame-ancestors 'self'\r\n";

void AppendContentLength(std::uint64_t length, std::string& out) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, length).ptr;
  out += "Content-Length: ";
  out.append(digits, static_cast<size_t>(end - digits));
  out += "\r\n\r\n";
}

}  // namespace

void AppendHead(const Response& res, std::string& out) {
  AppendStatusLine(res, out);
  for (const auto& f : res) {
    out += f.name_string();
    out += ": ";
    out += f.value();
    out += "\r\n";
  }
  out += "\r\n";
}

bool AppendAnswerHead(const Response& res, std::uint64_t length, std::string& out) {
  const unsigned code = res.result_int();
  if (code < 200 || code == 204 || code == 304) return false;
  bool frame_options = false;
  std::optional<std::string_view> location;
  // Beast inserts a field after the last one of its name: the page's own
  // Content-Security-Policy is followed by the host's.
  const void* last_policy = nullptr;
  for (const auto& f : res) {
    if (automation::EqualsNoCase(f.name_string(), "Content-Security-Policy")) last_policy = &f;
    switch (f.name()) {
      case http::field::content_length:
      case http::field::transfer_encoding:
        return false;
      case http::field::x_frame_options:
        frame_options = true;
        break;
      case http::field::location:
        if (location) return false;  // two: left to the fields' own rules
        location = f.value();
        break;
      default:
        if (automation::EqualsNoCase(f.name_string(), "X-Content-Type-Options")) return false;
        break;
    }
  }
  AppendStatusLine(res, out);
  for (const auto& f : res) {
    if (f.name() == http::field::location) continue;  // set again below, after the security headers
    out += f.name_string();
    out += ": ";
    out += f.value();
    out += "\r\n";
    if (&f == last_policy) out += kPolicyLine;
  }
  out += "X-Content-Type-Options: nosniff\r\n";
  if (!frame_options) out += "X-Frame-Options: SAMEORIGIN\r\n";
  if (!last_policy) out += kPolicyLine;
  if (location) {
    out += "Location: ";
    out += SafeLocation(*location);
    out += "\r\n";
  }
  AppendContentLength(length, out);
  return true;
}

void AppendPageHead(unsigned version, int status, std::string_view cache_control, std::string_view content_type,
                    bool keep_alive, std::uint64_t length, std::string& out) {
  const auto code = static_cast<unsigned>(status);
  AppendStatusLine(version, code, http::obsolete_reason(http::int_to_status(code)), out);
  out += "Cache-Control: ";
  out += cache_control;
  out += "\r\nContent-Type: ";
  out += content_type;
  out += "\r\n";
  // Where keep_alive() puts its Connection field: after the fields there are.
  if (version >= 11 && !keep_alive) out += "Connection: close\r\n";
  if (version < 11 && keep_alive) out += "Connection: keep-alive\r\n";
  out += "X-Content-Type-Options: nosniff\r\nX-Frame-Options: SAMEORIGIN\r\n";
  out += kPolicyLine;
  AppendContentLength(length, out);
}

void SetSecurityHeaders(Response& res) {
  res.set("X-Content-Type-Options", "nosniff");
  if (res.find(http::field::x_frame_options) == res.end()) res.set(http::field::x_frame_options, "SAMEORIGIN");
  // Besides any policy of the page's own: a browser applies both.
  res.insert("Content-Security-Policy", "frame-ancestors 'self'");
}

std::string SafeLocation(std::string_view location) {
  size_t slashes = 0;
  while (slashes < location.size() && (location[slashes] == '/' || location[slashes] == '\\')) ++slashes;
  if (slashes < 2) return std::string(location);
  return "/" + std::string(location.substr(slashes));
}

std::string ForLog(std::string_view text) {
  std::string out(text.substr(0, kLoggedTextBytes));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  if (text.size() > kLoggedTextBytes) out += "...";
  return out;
}

std::string_view RawQuery(std::string_view target) {
  size_t q = target.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view query = target.substr(q + 1);
  return query.substr(0, query.find('#'));
}

std::string_view RawPath(std::string_view target) {
  // One pass (find_first_of looks for each character of its set in turn).
  size_t end = 0;
  while (end < target.size() && target[end] != '?' && target[end] != '#') ++end;
  return target.substr(0, end);
}

namespace {

// What a character of a request target is to DecodedPath: the end of the
// path ('?', '#'), or a character that needs decoding ('%', '\\').
enum : uint8_t { kPathChar = 0, kPathEnd = 1, kPathDecoded = 2 };
constexpr std::array<uint8_t, 256> kPathKinds = [] {
  std::array<uint8_t, 256> kinds{};
  kinds['?'] = kinds['#'] = kPathEnd;
  kinds['%'] = kinds['\\'] = kPathDecoded;
  return kinds;
}();

}  // namespace

std::string DecodedPath(std::string_view target) {
  // One pass to the path's end, noting whether anything needs decoding.
  size_t end = 0;
  uint8_t seen = kPathChar;
  for (; end < target.size(); ++end) {
    const uint8_t kind = kPathKinds[static_cast<unsigned char>(target[end])];
    if (kind == kPathEnd) break;
    seen |= kind;
  }
  const std::string_view raw = target.substr(0, end);
  if (seen == kPathChar) return std::string(raw);
  std::string path = PercentDecode(raw, false);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::optional<std::string> Header(const Request& req, http::field field) {
  auto it = req.find(field);
  if (it == req.end()) return std::nullopt;
  return std::string(it->value());
}

std::optional<std::string> Header(const Request& req, std::string_view name) {
  auto it = req.find(name);
  if (it == req.end()) return std::nullopt;
  return std::string(it->value());
}

std::string HeaderText(const Request& req, http::field field) { return Header(req, field).value_or(""); }

FieldList PostedForm(const Request& req, size_t max_fields) {
  if (req.method() != http::verb::post) return {};
  std::string type = HeaderText(req, http::field::content_type);
  std::string lower = automation::Lower(type);
  if (lower.rfind("application/x-www-form-urlencoded", 0) == 0) return FieldList::ParseUrlEncoded(req.body(), max_fields);
  if (lower.rfind("multipart/form-data", 0) == 0) return FieldList::ParseMultipart(type, req.body(), max_fields);
  return {};
}

}  // namespace corvane::host
