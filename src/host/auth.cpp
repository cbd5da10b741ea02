/*
 * Checks HTTP Basic logins against a users file, rewrites that file, and holds off clients that
 * keep failing. A login goes from the header through base64 decoding to a user and password, then
 * to a slow crypt hash compared with the stored one. Successful logins are remembered under a
 * keyed digest of the header, so that repeats skip the hash. The user list, the file's stamp and
 * the remembered logins share one mutex, which is released while a password is hashed. The
 * throttle stands apart: it has no lock and takes the time from its caller.
 */
#include "host/auth.h"

#include <crypt.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "platform/platform.h"

namespace corvane::host {

namespace fs = std::filesystem;

namespace {

void Wipe(std::string& s) {
  // A compiler may drop a plain memset of memory that is not read again, but not explicit_bzero.
  // It must run before clear(), which sets the size to 0.
  if (!s.empty()) explicit_bzero(s.data(), s.size());
  s.clear();
}

// crypt_r of the password with a setting (a salt or a whole stored hash);
// empty when crypt refuses.
std::string Crypt(std::string_view password, const std::string& setting) {
  auto data = std::make_unique<crypt_data>();
  memset(data.get(), 0, sizeof(crypt_data));
  std::string pw(password);
  const char* out = crypt_r(pw.c_str(), setting.c_str(), data.get());
  // crypt_r reports failure with a null pointer or a string starting with "*". The result points
  // into data, so it is copied out before data is wiped.
  std::string result = out && out[0] != '*' ? std::string(out) : std::string();
  Wipe(pw);
  explicit_bzero(data.get(), sizeof(crypt_data));
  return result;
}

std::string NewSetting() {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting))
    throw std::runtime_error("the system's crypt cannot make a yescrypt salt");
  return setting;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Collects 6 bits per character and emits a byte once 8 are there: "QTpi" gives 16, 19, 41, 34 and
// so "A:b". Left-over bits are dropped and padding may be absent, but only "=" may follow the
// first "=".
std::optional<std::string> Base64Decode(std::string_view in) {
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  size_t i = 0;
  for (; i < in.size() && in[i] != '='; ++i) {
    int v = Base64Value(in[i]);
    if (v < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xff));
    }
  }
  for (; i < in.size(); ++i)
    if (in[i] != '=') return std::nullopt;
  return out;
}

}  // namespace

std::string HashPassword(std::string_view password) {
  std::string hash = Crypt(password, NewSetting());
  if (hash.empty()) throw std::runtime_error("the system's crypt cannot hash with yescrypt");
  return hash;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  // Compare the full length of the longer string either way.
  size_t n = a.size() > b.size() ? a.size() : b.size();
  // Starts at 1 for unequal lengths, since the shorter string is padded with zero bytes and "a"
  // would otherwise equal "a" followed by a zero byte.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned char>(x ^ y);
  }
  return diff == 0;
}

bool CheckPassword(std::string_view password, const std::string& stored) {
  if (stored.empty() || stored.front() != '$' || crypt_checksalt(stored.c_str()) != CRYPT_SALT_OK) return false;
  std::string computed = Crypt(password, stored);
  if (computed.empty()) return false;
  return ConstantTimeEquals(computed, stored);
}

bool ValidUserName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.front() == '#') return false;
  for (unsigned char c : name)
    if (c <= 0x20 || c == 0x7f || c == ':') return false;
  return true;
}

// A line without a colon or with an invalid name is skipped without an error. Duplicate names stay
// in the list, and Authenticate uses the first.
std::vector<UserEntry> ParseUsersFile(std::string_view text) {
  std::vector<UserEntry> users;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    UserEntry e{line.substr(0, colon), line.substr(colon + 1)};
    if (!ValidUserName(e.name)) continue;
    users.push_back(std::move(e));
  }
  return users;
}

// For name "a" and hash "9", the lines a:1, b:2, a:3 become a:9, b:2. The new line takes the place
// of the first match, and a last line without a newline gains one.
std::string SetUserLine(std::string_view text, std::string_view name, std::string_view hash) {
  std::string out;
  std::string new_line = std::string(name) + ":" + std::string(hash);
  bool replaced = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view bare = line;
    if (!bare.empty() && bare.back() == '\r') bare.remove_suffix(1);
    size_t colon = bare.find(':');
    bool is_user = !bare.empty() && bare.front() != '#' && colon != std::string_view::npos && bare.substr(0, colon) == name;
    if (is_user) {
      if (!replaced) out += new_line + "\n";  // a duplicate line of the user goes away
      replaced = true;
    } else {
      out += line;
      out += "\n";
    }
  }
  if (!replaced) out += new_line + "\n";
  return out;
}

void WriteUsersFile(const fs::path& file, std::string_view text) {
  platform::Platform& system = platform::Current();
  fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  // The temporary file sits in the target's folder because a rename replaces a file in one step
  // only within one file system.
  std::string tmpl = (dir / ("." + file.filename().string() + ".XXXXXX")).string();
  int fd = system.CreateTemporaryFile(tmpl);
  if (fd < 0) throw std::runtime_error("cannot create a file in " + dir.string() + ": " + strerror(errno));
  auto fail = [&](const std::string& what, int saved) {
    if (fd >= 0) system.CloseFile(fd);
    system.RemoveFile(tmpl);
    throw std::runtime_error(what + ": " + strerror(saved));
  };
  if (fchmod(fd, 0600) != 0) fail("cannot set the mode of " + tmpl, errno);
  if (int e = platform::WriteAll(fd, text); e != 0) fail("cannot write " + tmpl, e);
  if (system.SyncFile(fd) != 0) fail("cannot flush " + tmpl, errno);
  // fd becomes -1 before the close, so that fail does not close the same descriptor again when the
  // close reports an error.
  if (system.CloseFile(std::exchange(fd, -1)) != 0) fail("cannot close " + tmpl, errno);
  if (system.RenameFile(tmpl, file.string()) != 0) fail("cannot replace " + file.string(), errno);
  system.SyncFolder(dir.string());
}

BasicCredentials::~BasicCredentials() { Wipe(password); }

std::optional<BasicCredentials> ParseBasicAuthorization(std::string_view header) {
  while (!header.empty() && header.front() == ' ') header.remove_prefix(1);
  if (header.size() < 6) return std::nullopt;
  std::string scheme(header.substr(0, 6));
  for (char& c : scheme) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (scheme != "basic ") return std::nullopt;
  header.remove_prefix(6);
  while (!header.empty() && header.front() == ' ') header.remove_prefix(1);
  while (!header.empty() && header.back() == ' ') header.remove_suffix(1);
  auto decoded = Base64Decode(header);
  if (!decoded) return std::nullopt;
  // The first colon ends the user name, so a password may hold colons: "a:b:c" is user "a" with
  // password "b:c".
  size_t colon = decoded->find(':');
  std::optional<BasicCredentials> result;
  if (colon != std::string::npos) {
    result.emplace();
    result->user = decoded->substr(0, colon);
    result->password = decoded->substr(colon + 1);
  }
  Wipe(*decoded);
  return result;
}

BasicAuthenticator::BasicAuthenticator(fs::path users_file) : file_(std::move(users_file)) {
  std::ifstream probe(file_);
  if (!probe) throw std::runtime_error("cannot read the users file " + file_.string());
  dummy_setting_ = NewSetting();
  if (getrandom(digest_key_.data(), digest_key_.size(), 0) != static_cast<ssize_t>(digest_key_.size()))
    throw std::runtime_error("no random numbers for the login digest key");
  std::lock_guard lock(mutex_);
  Reload();
}

// The caller holds mutex_. The stamp is taken before the file is read; taken afterwards, it could
// record a newer stamp for older content, and the change would go unnoticed.
void BasicAuthenticator::Reload() {
  struct stat st {};
  Stamp now;
  if (stat(file_.c_str(), &st) == 0) {
    now.inode = st.st_ino;
    now.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    now.size = st.st_size;
  }
  // A failed stat leaves the size at -1, which equals the initial stamp. The size test keeps that
  // case from returning early, so the users are still cleared.
  if (now == stamp_ && now.size >= 0) return;
  stamp_ = now;
  verified_.clear();  // a changed file is checked afresh
  users_.clear();     // an unreadable file lets nobody in
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  users_ = ParseUsersFile(text.str());
}

std::string BasicAuthenticator::Digest(std::string_view authorization) const {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), digest_key_.data(), static_cast<int>(digest_key_.size()),
            reinterpret_cast<const unsigned char*>(authorization.data()), authorization.size(), out, &length))
    return {};
  return std::string(reinterpret_cast<const char*>(out), length);
}

std::optional<std::string> BasicAuthenticator::Authenticate(std::string_view authorization) {
  auto credentials = ParseBasicAuthorization(authorization);
  if (!credentials) return std::nullopt;
  const std::string digest = Digest(authorization);
  const auto now = std::chrono::steady_clock::now();
  // A copy, because another thread may reload users_ once the lock is released for the hashing.
  std::string stored;
  bool known = false;
  {
    std::lock_guard lock(mutex_);
    Reload();
    if (auto it = verified_.find(digest); !digest.empty() && it != verified_.end()) {
      if (it->second.until > now) return it->second.user;
      verified_.erase(it);
    }
    for (const auto& u : users_) {
      if (u.name == credentials->user) {
        stored = u.hash;
        known = true;
        break;
      }
    }
  }
  if (!known) {
    CheckPassword(credentials->password, dummy_setting_);  // the same work as for a known user
    return std::nullopt;
  }
  if (!CheckPassword(credentials->password, stored)) return std::nullopt;
  if (!digest.empty()) {
    std::lock_guard lock(mutex_);
    if (verified_.size() >= kMaxVerified) verified_.clear();
    verified_[digest] = Verified{credentials->user, now + kVerifiedFor};
  }
  return credentials->user;
}

// An empty outer optional means that a hash is needed. A filled outer with an empty inner one
// means that the header holds no usable login; otherwise the inner one is the user name.
std::optional<std::optional<std::string>> BasicAuthenticator::Remembered(std::string_view authorization) {
  if (!ParseBasicAuthorization(authorization)) return std::optional<std::string>();
  const std::string digest = Digest(authorization);
  std::lock_guard lock(mutex_);
  Reload();
  auto it = verified_.find(digest);
  if (digest.empty() || it == verified_.end() || it->second.until <= std::chrono::steady_clock::now())
    return std::nullopt;
  return std::optional<std::string>(it->second.user);
}

bool BasicAuthenticator::FileIsOpenToOthers() const {
  struct stat st {};
  if (stat(file_.c_str(), &st) != 0) return false;
  // 077 covers every group and other bit: mode 0640 leaves 040 and answers true, 0600 leaves 0. A
  // failed stat answers false.
  return (st.st_mode & 077) != 0;
}

int LoginThrottle::RefusedFor(const std::string& client, Clock::time_point now) const {
  auto it = records_.find(client);
  if (it == records_.end() || it->second.refused_until <= now) return 0;
  // Rounds up, so 0.2 seconds left answers 1, and 0 is kept for a client that may try now.
  auto left = std::chrono::ceil<std::chrono::seconds>(it->second.refused_until - now);
  return static_cast<int>(left.count());
}

int LoginThrottle::Failed(const std::string& client, Clock::time_point now) {
  if (records_.size() >= kMaxAddresses && !records_.contains(client)) {
    // Drops the records without a running refusal, including those still counting their first
    // failures. If every address is under refusal, the whole table is emptied instead.
    std::erase_if(records_, [now](const auto& r) { return r.second.refused_until <= now; });
    if (records_.size() >= kMaxAddresses) records_.clear();
  }
  Record& r = records_[client];
  if (++r.failures < max_failures_) return 0;
  r.failures = 0;
  // Doubles with each earlier refusal: a pause of 30 seconds gives 30, 60, 120 and so on, up to
  // 1920 from the seventh refusal. Failures restart at 0, but refusals last as long as the record.
  const auto pause = pause_ * (1 << std::min(r.refusals, 6));
  ++r.refusals;
  r.refused_until = now + pause;
  return static_cast<int>(pause.count());
}

}  // namespace corvane::host
