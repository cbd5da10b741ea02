// HTTP Basic authentication against a users file.
//
// The users file holds one "name:hash" line per user; the hash is a salted,
// slow hash from the system's crypt (yescrypt, "$y$..."). Blank lines and
// lines starting with "#" are ignored. Passwords are never stored: only their
// hashes are written, and a login is checked by hashing what was sent with
// the stored setting and comparing the results in constant time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <array>
#include <chrono>

namespace corvane::host {

// A new yescrypt hash of the password with a fresh random salt. Throws
// std::runtime_error when the system's crypt cannot make one.
std::string HashPassword(std::string_view password);
// Whether the password hashes to `stored`. Only hashes of a current method
// count (the legacy DES and MD5 forms never match).
bool CheckPassword(std::string_view password, const std::string& stored);
// Equality of two strings in a time that does not depend on where they differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

struct UserEntry {
  std::string name;
  std::string hash;
};

// A user name the file can hold: not empty, at most 64 bytes, no ":", no
// blanks or control characters, not starting with "#".
bool ValidUserName(std::string_view name);
std::vector<UserEntry> ParseUsersFile(std::string_view text);
// The file text with the user's line replaced (or appended when new); every
// other line is kept as it is.
std::string SetUserLine(std::string_view text, std::string_view name, std::string_view hash);
// Writes the file through a temporary file in the same folder, flushed to
// disk and renamed over the old one, with mode 0600. Throws
// std::runtime_error on failure (the old file is then unchanged).
void WriteUsersFile(const std::filesystem::path& file, std::string_view text);

// The user and password of an "Authorization: Basic ..." header value.
struct BasicCredentials {
  std::string user;
  std::string password;
  ~BasicCredentials();  // wipes the password
};
std::optional<BasicCredentials> ParseBasicAuthorization(std::string_view header);

// Checks logins against the users file, re-reading it when it changes.
//
// A page of the device grid makes hundreds of requests (one per LED image,
// one per poll), each with the same Authorization header, and a slow hash
// per request would cost seconds of processor time per page. So a login that
// was verified is remembered for a while under a keyed digest of its header
// (HMAC-SHA-256 with a random key made at start; never the password itself),
// and forgotten when the users file changes.
class BasicAuthenticator {
 public:
  // Throws std::runtime_error when the file cannot be read.
  explicit BasicAuthenticator(std::filesystem::path users_file);

  // The user name when `authorization` (the header value, may be empty)
  // carries a valid login. May hash the password: slow.
  std::optional<std::string> Authenticate(std::string_view authorization);
  // What Authenticate would answer, when that needs no hashing (no login,
  // or one verified a short while ago); nothing otherwise.
  std::optional<std::optional<std::string>> Remembered(std::string_view authorization);

  // Whether the file can be read by others than its owner.
  bool FileIsOpenToOthers() const;

 private:
  struct Stamp {
    uint64_t inode = 0;
    int64_t mtime_ns = 0;
    int64_t size = -1;
    bool operator==(const Stamp&) const = default;
  };
  void Reload();
  std::string Digest(std::string_view authorization) const;

  struct Verified {
    std::string user;
    std::chrono::steady_clock::time_point until;
  };
  static constexpr size_t kMaxVerified = 256;
  static constexpr std::chrono::minutes kVerifiedFor{10};

  std::filesystem::path file_;
  std::mutex mutex_;
  Stamp stamp_;
  std::vector<UserEntry> users_;
  std::string dummy_setting_;  // hashed for unknown users, so they take as long
  std::array<unsigned char, 32> digest_key_{};
  std::unordered_map<std::string, Verified> verified_;  // by Digest of the header
};

// Failed logins by client address. After `max_failures` failures in a row
// an address is refused for `pause`, twice as long after each further
// refusal (at most 64 times as long); a login that succeeds clears it. Keeps
// at most kMaxAddresses addresses (the oldest refusals are forgotten first).
// Used on one thread.
class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kMaxAddresses = 4096;

  LoginThrottle(int max_failures, std::chrono::seconds pause) : max_failures_(max_failures), pause_(pause) {}

  // Whole seconds until `client` may try again; 0 when it may now.
  int RefusedFor(const std::string& client, Clock::time_point now) const;
  // Records a failure; the length of the refusal it starts, 0 for none.
  int Failed(const std::string& client, Clock::time_point now);
  void Succeeded(const std::string& client) { records_.erase(client); }

 private:
  struct Record {
    int failures = 0;  // since the last refusal
    int refusals = 0;
    Clock::time_point refused_until{};
  };
  int max_failures_;
  std::chrono::seconds pause_;
  std::unordered_map<std::string, Record> records_;
};

}  // namespace corvane::host
