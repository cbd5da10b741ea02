// A platform for tests: a clock the test sets, and a record of message boxes
// and program starts; files are all missing.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "automation/error.h"
#include "platform/platform.h"

namespace corvane::testing {

class RecordingPlatform : public platform::Platform {
 public:
  int32_t TickCount() override {
    ++tick_reads;
    return ticks;
  }
  void MessageBox(std::string_view text, std::string_view title) override {
    message_boxes.emplace_back(std::string(text), std::string(title));
  }
  void StartRegisteredProgram(std::string_view name, std::string_view argument) override {
    started.emplace_back(std::string(name), std::string(argument));
  }
  bool FileExists(const std::string&) override { return false; }
  int64_t FileSize(const std::string&) override { throw automation::Error(automation::err::kFileNotFound); }
  std::string ReadAllText(const std::string&) override { throw automation::Error(automation::err::kFileNotFound); }
  std::string LoopbackHostName() override { return loopback; }

  int32_t ticks = 0;
  int tick_reads = 0;
  std::string loopback = "localhost";
  std::vector<std::pair<std::string, std::string>> message_boxes;  // text, title
  std::vector<std::pair<std::string, std::string>> started;        // program, argument
};

}  // namespace corvane::testing
