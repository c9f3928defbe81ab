// M74CLCD_VIEW and M74CLCD_SCALE, read for whichever output opens.
#include "platform/output/view.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "graphics/band.h"
#include "platform/common/region.h"
#include "platform/console.h"

namespace {
template <typename T>
struct Choice {
  std::string_view name;
  T value;
};
// M74CLCD_VIEW: the part of the screen shown; M74CLCD_SCALE: fitted or not.
constexpr Choice<ScreenRect> kViews[] = {{"screen", kWholeScreen}, {"panel", kDrawnBand}};
constexpr Choice<bool> kScales[] = {{"integer", false}, {"fit", true}};

// The choice named by the variable; the first (the default) when it is unset,
// and, with a line on standard error, when it names none of them.
template <typename T, size_t N>
T Chosen(const char* variable, const Choice<T> (&choices)[N]) {
  const char* v = std::getenv(variable);
  if (v == nullptr || *v == '\0') return choices[0].value;
  for (const Choice<T>& c : choices)
    if (c.name == v) return c.value;
  char line[160];
  std::snprintf(line, sizeof line, "m74clcd: %s=%.40s is not a choice; %s taken", variable, v,
                choices[0].name.data());
  ConsoleErr(line);
  return choices[0].value;
}

ViewSetting view = kDefaultView;
}  // namespace

void PresentReadView() {
  view = {Chosen("M74CLCD_VIEW", kViews), Chosen("M74CLCD_SCALE", kScales)};
}

ViewSetting PresentView() { return view; }
