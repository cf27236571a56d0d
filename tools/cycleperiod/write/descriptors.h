// Outputs that are descriptors the run already holds, and writing whole
// texts to a descriptor.
#pragma once

#include <string>
#include <string_view>

namespace cycleperiod::cli {

// The descriptor that a name stands for ("-", /dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N), or -1 when it names a file.
int NamedDescriptor(const std::string& path);

// Writes all of `bytes`; false (with errno set) when they cannot be.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace cycleperiod::cli
