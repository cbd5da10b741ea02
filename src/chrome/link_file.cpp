#include "chrome/link_file.h"

#include "chrome/file_contents.h"
#include "chrome/support.h"
#include "core/procedure.h"

namespace corvane::chrome {

std::string LinkFile(PluginState& st) {
  Procedure p(st, "LinkFile");
  const ChromeSection& c = st.chrome;
  std::string suffix;
  std::string answer;
  p.Step(10, [&] { suffix = c.TouchScreenClient ? "_touchscreen" : ""; });
  if (p.Test(20, [&] { return Upper(c.UseSecurity) == "ENHANCED" && !c.LinkFileExt.empty(); })) {
    const int16_t level = c.SecurityLevel;
    bool found = false;
    for (int n = 10; n >= 1 && !found; --n) {
      if (level < n) continue;
      p.Step(30, [&] {
        std::string text =
            FileContents(st, AppFile(st, "\\html\\links" + std::to_string(n) + suffix + "." + c.LinkFileExt));
        if (text != kNoFile) {
          answer = text;
          found = true;
        }
      });
    }
    if (!found) p.Step(40, [&] { answer = FileContents(st, AppFile(st, "\\html\\links" + suffix + "." + c.LinkFileExt)); });
  } else {
    p.Step(50, [&] { answer = FileContents(st, AppFile(st, "\\html\\links" + suffix + ".htm")); });
  }
  return answer.empty() ? std::string(kNoFile) : answer;
}

}  // namespace corvane::chrome
