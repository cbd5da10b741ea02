// Runs the corvane-vbs runner on a script file, for tests.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::testing {

struct ScriptRun {
  int exit_code = -1;
  std::string out, err;
};

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `corvane-vbs [options] file [args]` in `dir`, capturing its output.
inline ScriptRun RunVbs(const std::string& dir, const std::string& file, const std::vector<std::string>& args = {},
                        const std::vector<std::string>& options = {}) {
  std::string tmpl = "/tmp/corvane-vbs-XXXXXX";
  ScriptRun run;
  if (!mkdtemp(tmpl.data())) return run;
  std::string out_path = tmpl + "/out", err_path = tmpl + "/err";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  std::vector<std::string> argv_s{CORVANE_VBS_PATH};
  argv_s.insert(argv_s.end(), options.begin(), options.end());
  argv_s.push_back(file);
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, CORVANE_VBS_PATH, &fa, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&fa);
  run.out = ReadWhole(out_path);
  run.err = ReadWhole(err_path);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  rmdir(tmpl.c_str());
  return run;
}

}  // namespace corvane::testing
