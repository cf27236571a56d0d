// The bytes of an input file, or of standard input for "-".
#pragma once

#include <string>

namespace cycleperiod::cli {

// The name of the input in messages: the path, or "standard input".
std::string SourceName(const std::string& path);

// Reads the whole input; throws DataError when it cannot.
std::string ReadInput(const std::string& path);

}  // namespace cycleperiod::cli
