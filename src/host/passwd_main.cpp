// corvane-passwd USERS_FILE NAME
//
// Adds a user to the users file of corvane-host's HTTP Basic authentication,
// or gives an existing user a new password. The password is read from
// standard input: asked twice without echo on a terminal, otherwise the first
// line. Only its yescrypt hash is written; the file is replaced atomically
// and left with mode 0600.
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "host/auth.h"

namespace {

// The terminal's settings as ReadPassword found them. They are filled in before the signal
// handlers are installed, so OnSignal has real settings to put back.
termios saved_terminal;
// Nonzero while the terminal may be in Prompt's quiet mode. It is a volatile sig_atomic_t because
// OnSignal reads and clears it in signal context.
volatile sig_atomic_t echo_off = 0;

void RestoreEcho() {
  if (echo_off) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_terminal);
    echo_off = 0;
  }
}

// Puts the echo back, then raises the signal again under its default action, so the process still
// ends by that signal and its parent sees so.
void OnSignal(int sig) {
  RestoreEcho();
  signal(sig, SIG_DFL);
  raise(sig);
}

// Uses explicit_bzero because a plain memset just before clear() could be optimized away. The
// bytes go first, since clear() sets the size to 0.
void Wipe(std::string& s) {
  if (!s.empty()) explicit_bzero(s.data(), s.size());
  s.clear();
}

// Returns false only when the input ends before any byte: "abc\r\n" and an unfinished "abc" both
// give "abc", and an empty line is a success with an empty result.
bool ReadLine(std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return c != EOF || !line.empty();
}

bool Prompt(const char* text, std::string& line) {
  std::fputs(text, stderr);
  std::fflush(stderr);
  termios quiet = saved_terminal;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // ECHONL still shows the Enter key's line break, so the next message starts on its own line.
  quiet.c_lflag |= ECHONL;
  // Set before the terminal changes: a signal between the two lines then restores settings that
  // are still in force, which does no harm.
  echo_off = 1;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  bool ok = ReadLine(line);
  RestoreEcho();
  return ok;
}

// The password from standard input; empty on failure (a message is printed).
std::string ReadPassword() {
  std::string first;
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_terminal) == 0) {
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    signal(SIGHUP, OnSignal);
    std::string second;
    // The second prompt is skipped when the first hits the end of input. Two empty entries count
    // as equal and are caught by the check for an empty password below.
    bool ok = Prompt("Password: ", first) && Prompt("Password again: ", second);
    bool same = ok && first == second;
    Wipe(second);
    if (!same) {
      Wipe(first);
      std::cerr << "corvane-passwd: the passwords do not match\n";
      return {};
    }
  } else if (!ReadLine(first)) {
    std::cerr << "corvane-passwd: no password on standard input\n";
    return {};
  }
  if (first.empty()) std::cerr << "corvane-passwd: the password must not be empty\n";
  return first;
}

int Usage(std::ostream& out, int code) {
  out << "usage: corvane-passwd USERS_FILE NAME\n"
         "Adds NAME to the users file of corvane-host (or sets a new password for it).\n"
         "The password is read from standard input: asked twice on a terminal,\n"
         "otherwise the first line.\n";
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) return Usage(std::cout, 0);
  if (argc != 3) return Usage(std::cerr, 2);
  std::filesystem::path file = argv[1];
  std::string name = argv[2];
  if (!corvane::host::ValidUserName(name)) {
    std::cerr << "corvane-passwd: \"" << name
              << "\" cannot be a user name (1 to 64 characters, no blanks, no \":\", not starting with \"#\")\n";
    return 2;
  }

  std::string text;
  bool existed = false;
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "corvane-passwd: cannot read " << file.string() << "\n";
      return 1;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  // Only picks the wording of the final message; SetUserLine gets the whole text either way.
  for (const auto& u : corvane::host::ParseUsersFile(text)) existed = existed || u.name == name;

  std::string password = ReadPassword();
  if (password.empty()) return 1;
  try {
    std::string hash = corvane::host::HashPassword(password);
    Wipe(password);
    corvane::host::WriteUsersFile(file, corvane::host::SetUserLine(text, name, hash));
  } catch (const std::exception& e) {
    // Matters when HashPassword throws; after a failed write the password is already empty.
    Wipe(password);
    std::cerr << "corvane-passwd: " << e.what() << "\n";
    return 1;
  }
  std::cerr << (existed ? "Changed the password of " : "Added ") << name << " in " << file.string() << "\n";
  return 0;
}
