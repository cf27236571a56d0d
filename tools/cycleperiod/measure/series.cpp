#include "measure/series.h"

#include <cctype>
#include <string_view>

namespace cycleperiod::cli {

namespace {

// Whether `name` is `known` in any case (the known names are lower case).
bool SameName(const std::string& name, std::string_view known) {
  if (known.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != known[i]) return false;
  }
  return true;
}

}  // namespace

const SeriesInfo* FindSeries(const std::string& name) {
  if (SameName(name, TrustedSeries.name)) return &TrustedSeries;
  for (const SeriesInfo& info : AllSeries) {
    if (SameName(name, info.name)) return &info;
  }
  return nullptr;
}

}  // namespace cycleperiod::cli
