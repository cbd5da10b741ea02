// The conformance cases: every cases/<area>/<name>.vbs runs through the
// runner and must print <name>.out on standard output. A <name>.err beside
// it holds the expected standard error (and then the exit code is 1);
// <name>.args the command-line arguments, one a line, and <name>.options
// the runner's options, <name>.exit an expected exit code other than 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "script/run_script.h"

namespace corvane::script {
namespace {

namespace fs = std::filesystem;
using testing::ReadWhole;

struct Case {
  std::string area, name;
  fs::path dir;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.area << "/" << c.name; }

std::vector<Case> FindCases() {
  std::vector<Case> cases;
  for (const auto& area : fs::directory_iterator(CORVANE_SCRIPT_CASES)) {
    if (!area.is_directory()) continue;
    for (const auto& f : fs::directory_iterator(area.path()))
      if (f.path().extension() == ".vbs")
        cases.push_back({area.path().filename().string(), f.path().stem().string(), area.path()});
  }
  std::sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) {
    return std::tie(a.area, a.name) < std::tie(b.area, b.name);
  });
  return cases;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class Conformance : public ::testing::TestWithParam<Case> {};

TEST_P(Conformance, PrintsTheExpectedOutput) {
  const Case& c = GetParam();
  std::string base = (c.dir / c.name).string();
  std::vector<std::string> args;
  if (fs::exists(base + ".args")) args = Lines(ReadWhole(base + ".args"));
  std::vector<std::string> options;
  if (fs::exists(base + ".options")) options = Lines(ReadWhole(base + ".options"));
  testing::ScriptRun run = testing::RunVbs(c.dir.string(), c.name + ".vbs", args, options);
  bool expect_error = fs::exists(base + ".err");
  EXPECT_EQ(run.out, ReadWhole(base + ".out")) << c.area << "/" << c.name << " stderr: " << run.err;
  if (expect_error) {
    EXPECT_EQ(run.err, ReadWhole(base + ".err")) << c.area << "/" << c.name;
    EXPECT_EQ(run.exit_code, 1) << c.area << "/" << c.name;
  } else {
    EXPECT_EQ(run.err, "") << c.area << "/" << c.name;
    int code = fs::exists(base + ".exit") ? std::stoi(ReadWhole(base + ".exit")) : 0;
    EXPECT_EQ(run.exit_code, code) << c.area << "/" << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Conformance, ::testing::ValuesIn(FindCases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           std::string n = param.param.area + "_" + param.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
}  // namespace corvane::script
