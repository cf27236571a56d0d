#include "measure/series.h"

#include <cctype>

namespace cycleperiod::cli {

const SeriesInfo* FindSeries(const std::string& name) {
  for (const SeriesInfo* found : {&TrustedSeries}) {
    bool same = name.size() == std::string_view(found->name).size();
    for (std::size_t i = 0; i < name.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(name[i])) == found->name[i];
    if (same) return found;
  }
  for (const SeriesInfo& info : AllSeries) {
    const std::string_view known(info.name);
    if (known.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(name[i])) == known[i];
    }
    if (same) return &info;
  }
  return nullptr;
}

}  // namespace cycleperiod::cli
