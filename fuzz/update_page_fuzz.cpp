// The hidden-frame update page: whatever the command, poll action, trigger
// list and frame value, the command arrives in the page's script exactly as
// given, the script element ends only where the page ends it, and each form
// has the fields it should.
//
// Input: NUL-separated command, seconds (decimal), next action, trigger list
// and frame value.
#include <charconv>
#include <cstdint>

#include "automation/object.h"
#include "fuzz_input.h"
#include "core/state.h"
#include "support/fake_host.h"
#include "update/hidden_frame.h"
#include "update_command.h"

namespace {

size_t Count(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

using corvane::automation::Lower;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto f = corvane::fuzz::Fields(data, size, 5);
  const std::string &command = f[0], &next = f[2], &triggers = f[3], &frame = f[4];
  int32_t seconds = 0;
  std::from_chars(f[1].data(), f[1].data() + f[1].size(), seconds);

  corvane::testing::FakeHost host;
  corvane::PluginState st;
  st.host.hs = host.hs();
  std::string page = corvane::update::HiddenFrame(st, command, seconds, next, triggers, frame);

  auto decoded = corvane::fuzz::PageCommand(page);
  FUZZ_CHECK(decoded.has_value(), page);
  FUZZ_CHECK(*decoded == command, page);
  // The command cannot close the script element early.
  const std::string lower = Lower(page);
  FUZZ_CHECK(lower.find("</script") > lower.find("function exists("), page);
  FUZZ_CHECK(page.size() >= 14 && page.substr(page.size() - 14) == "</BODY></HTML>", page);
  // The poll form's own fields are quoted so a value cannot add fields (the
  // trigger attributes are markup by design).
  const std::string body = page.substr(lower.find("</script"));
  if (Lower(triggers).find("clientaction") == std::string::npos) FUZZ_CHECK(Count(body, "name='ClientAction'") == 1 + (triggers.empty() ? 0 : Count(triggers, "|") + 1), page);
  // Timers only for a positive interval, each only when its milliseconds
  // fit 32 bits; one that does not is logged.
  const int64_t effective = seconds < 0 ? 30 : seconds;
  const bool submit_fits = effective * 1000 <= INT32_MAX, again_fits = effective * 2000 <= INT32_MAX;
  // (The command holds no double quote, so the first one ends it.)
  const size_t timers_at = page.find("\";var i = 0;var targetForm;var targetFrame;function UpdateStatus() {");
  const size_t timers_end = page.find("var key = 'x';", timers_at);
  FUZZ_CHECK(timers_at != std::string::npos && timers_end != std::string::npos, page);
  const std::string timers = page.substr(timers_at, timers_end - timers_at);
  FUZZ_CHECK((timers.find("setTimeout('document.hiddenForm.submit()',") != std::string::npos) ==
                 (effective > 0 && submit_fits), page);
  FUZZ_CHECK((timers.find("setTimeout('UpdateStatus()',") != std::string::npos) == (effective > 0 && again_fits), page);
  const bool logged = !host.log.empty();
  FUZZ_CHECK(logged == (effective > 0 && !again_fits), page);
  for (const auto& entry : host.log) FUZZ_CHECK(entry.text.rfind(" HiddenFrame 106  Line ", 0) == 0, entry.text);
  (void)corvane::fuzz::ReadCommand(*decoded);
  return 0;
}
