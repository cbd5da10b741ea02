// Runs one conformance case: cases/<area>/<name>.vbs runs through the runner
// and must print <name>.out on standard output. A <name>.err beside it holds
// the expected standard error (and then the exit code is 1); <name>.args the
// command-line arguments, one a line; <name>.options the runner's options;
// <name>.exit an expected exit code other than 0.
//
//   script_conformance CASE.vbs
#include <filesystem>
#include <iostream>
#include <sstream>

#include "script/run_script.h"

namespace {

namespace fs = std::filesystem;
using corvane::testing::ReadWhole;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool Same(const char* what, const std::string& actual, const std::string& expected) {
  if (actual == expected) return true;
  std::cerr << what << " differs.\n--- expected\n" << expected << "\n--- actual\n" << actual << "\n---\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: script_conformance CASE.vbs\n";
    return 2;
  }
  fs::path script = fs::absolute(argv[1]);
  std::string base = (script.parent_path() / script.stem()).string();
  std::vector<std::string> args, options;
  if (fs::exists(base + ".args")) args = Lines(ReadWhole(base + ".args"));
  if (fs::exists(base + ".options")) options = Lines(ReadWhole(base + ".options"));
  auto run = corvane::testing::RunVbs(script.parent_path().string(), script.filename().string(), args, options);
  bool ok = Same("standard output", run.out, ReadWhole(base + ".out"));
  int expected_exit = 0;
  if (fs::exists(base + ".err")) {
    ok = Same("standard error", run.err, ReadWhole(base + ".err")) && ok;
    expected_exit = 1;
  } else {
    ok = Same("standard error", run.err, "") && ok;
    if (fs::exists(base + ".exit")) expected_exit = std::stoi(ReadWhole(base + ".exit"));
  }
  if (run.exit_code != expected_exit) {
    std::cerr << "exit code " << run.exit_code << ", expected " << expected_exit << "\n";
    ok = false;
  }
  return ok ? 0 : 1;
}
