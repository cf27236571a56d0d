/*
 * Locates files shipped beside the program: ExecutablePath asks each platform for the running
 * binary's path, returning an empty path on failure, and BundledSamplePath resolves a relative
 * name against that binary's folder.
 */
#include "read/bundled_sample.h"

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace cycleperiod::cli {
namespace {

std::filesystem::path ExecutablePath() {
#if defined(_WIN32)
  wchar_t buffer[32768];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, sizeof buffer / sizeof buffer[0]);
  // Zero means the call failed, and a length equal to the buffer's size means the path was
  // truncated, so neither result is used.
  if (length == 0 || length == sizeof buffer / sizeof buffer[0]) return {};
  return std::filesystem::path(buffer, buffer + length);
#elif defined(__APPLE__)
  char buffer[4096];
  uint32_t size = sizeof buffer;
  if (_NSGetExecutablePath(buffer, &size) != 0) return {};
  return buffer;
#else
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
#endif
}

}  // namespace

std::string BundledSamplePath(const std::string& relative) {
  const std::filesystem::path executable = ExecutablePath();
  // Without the executable's path, the name stays relative and is resolved against the current
  // working directory by whoever opens it.
  if (executable.empty()) return relative;
  return (executable.parent_path() / relative).lexically_normal().string();
}

}  // namespace cycleperiod::cli
