/*
 * Maps names of descriptors the process already holds to their numbers, and writes a whole text
 * through repeated write calls.
 */
#include "write/descriptors.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace cycleperiod::cli {

int NamedDescriptor(const std::string& path) {
  if (path == "-" || path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = path.substr(prefix.size());
    // At most nine digits, so atoi cannot overflow an int; a sign, a space or an empty suffix
    // gives -1.
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return -1;
    return std::atoi(digits.c_str());
  }
  return -1;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    // An interrupted call is retried; any other error or a zero-byte write ends the loop.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace cycleperiod::cli
