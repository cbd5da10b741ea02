// The HTTP messages of the reference host's web server, and small helpers to
// read a request and to write a plain answer.
//
// An answer's body is a `PageText`: the host's own text, or the plug-in's
// page in the malloc()ed block it came across the C boundary in, so the page
// goes from that block to the socket without a copy.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/optional.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "automation/malloc_text.h"
#include "host/asp_objects.h"

namespace corvane::host {

// An open file whose bytes an answer sends: read a piece at a time as the
// answer is written, never whole.
class FileText {
 public:
  // Takes `fd` (closed with this object); `size` is its length when opened.
  FileText(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~FileText();
  FileText(const FileText&) = delete;
  FileText& operator=(const FileText&) = delete;

  std::uint64_t size() const { return size_; }
  // Reads up to `room` bytes from `offset`; the count read (0 at the end of
  // the file), -1 on an error.
  long Read(std::uint64_t offset, char* into, size_t room) const;

 private:
  int fd_;
  std::uint64_t size_;
};

// A body's text: the host's own string, a kept file's bytes shared with the
// cache, a page in its malloc()ed block, or a file read as it is sent.
class PageText {
 public:
  PageText() = default;
  PageText& operator=(std::string text) {
    Drop();
    text_ = std::move(text);
    return *this;
  }
  PageText& operator=(automation::MallocText block) {
    Drop();
    block_ = std::move(block);
    return *this;
  }
  PageText& operator=(std::shared_ptr<const std::string> kept) {
    Drop();
    kept_ = std::move(kept);
    return *this;
  }
  PageText& operator=(std::shared_ptr<const FileText> file) {
    Drop();
    file_ = std::move(file);
    return *this;
  }
  // The text in memory ("" for a file).
  std::string_view View() const {
    if (kept_) return *kept_;
    if (!block_.empty()) return block_.View();
    return text_;
  }
  const FileText* file() const { return file_.get(); }
  size_t size() const { return file_ ? static_cast<size_t>(file_->size()) : View().size(); }
  bool empty() const { return size() == 0; }
  void clear() { Drop(); }

 private:
  void Drop() {
    text_.clear();
    block_ = {};
    kept_.reset();
    file_.reset();
  }
  std::string text_;
  automation::MallocText block_;
  std::shared_ptr<const std::string> kept_;
  std::shared_ptr<const FileText> file_;
};

// A Beast body of a PageText, for answers only (nothing is read into it). A
// file goes out through one buffer of kFileChunk bytes per answer, filled
// again only once the socket has taken it: a client that does not read holds
// that much of the host's memory, whatever the file's size.
struct PageBody {
  using value_type = PageText;
  static constexpr size_t kFileChunk = 64 * 1024;

  static std::uint64_t size(const value_type& body) { return body.size(); }

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;
    template <bool isRequest, class Fields>
    writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& body) : body_(body) {}
    void init(boost::beast::error_code& ec) { ec = {}; }
    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec) {
      ec = {};
      const FileText* file = body_.file();
      if (!file) {
        std::string_view text = body_.View();
        return {{const_buffers_type(text.data(), text.size()), false}};
      }
      return NextPiece(*file, ec);
    }

   private:
    boost::optional<std::pair<const_buffers_type, bool>> NextPiece(const FileText& file,
                                                                    boost::beast::error_code& ec);
    const value_type& body_;
    std::unique_ptr<char[]> buffer_;
    std::uint64_t sent_ = 0;
  };
};

using Request = boost::beast::http::request<boost::beast::http::string_body>;
using Response = boost::beast::http::response<PageBody>;

// The reason phrase of the statuses the host answers with.
const char* Reason(int status);
// A plain-text answer.
Response Plain(unsigned version, int status, const std::string& message);
// "404 Not Found", or "404 Not Found: detail".
Response PlainStatus(unsigned version, int status, const std::string& detail = {});

// Appends an answer's status line and header lines, and the empty line that
// ends them, to `out`: the bytes Beast's serializer writes for them.
void AppendHead(const Response& res, std::string& out);

// For an answer without a file body whose fields need nothing but what
// every answer gets, appends the head that SetSecurityHeaders, SafeLocation
// of its Location and a Content-Length of `length` (prepare_payload) would
// give it, without adding those fields to it, and answers true. Answers false
// and appends nothing for any other answer (a status without a body, fields
// of framing or X-Content-Type-Options of its own).
bool AppendAnswerHead(const Response& res, std::uint64_t length, std::string& out);

// The head AppendAnswerHead gives an answer of `status` to an HTTP/`version`
// request whose only fields are Cache-Control and Content-Type, once
// keep_alive(`keep_alive`) has been applied to it: written without the
// answer object. For a status from 200 to 599 other than 204 and 304.
void AppendPageHead(unsigned version, int status, std::string_view cache_control, std::string_view content_type,
                    bool keep_alive, std::uint64_t length, std::string& out);

// The headers every answer carries: no sniffing of content types, and no
// framing by pages of other sites (the frameset frames the host's own).
void SetSecurityHeaders(Response& res);
// A Location value that cannot send the browser to another host: leading
// "//", "/\" and the like ("protocol-relative") become one "/".
std::string SafeLocation(std::string_view location);

// A request text for a log line: cut short, control characters as "?".
std::string ForLog(std::string_view text);
// The query string as the browser sent it: the part of the request target
// after "?", before any fragment.
std::string_view RawQuery(std::string_view target);
// The request target before its query and fragment.
std::string_view RawPath(std::string_view target);
// The decoded path of a request target, with "\" read as "/".
std::string DecodedPath(std::string_view target);

std::optional<std::string> Header(const Request& req, boost::beast::http::field field);
std::optional<std::string> Header(const Request& req, std::string_view name);
std::string HeaderText(const Request& req, boost::beast::http::field field);
// The fields of a posted form (url-encoded or multipart), at most
// `max_fields` of them (see FieldList::over_limit); none for a GET.
FieldList PostedForm(const Request& req, size_t max_fields = FieldList::kNoLimit);

}  // namespace corvane::host
