// Temporary files that an interrupted run removes: on SIGINT, SIGTERM,
// SIGHUP and SIGPIPE the handler unlinks every registered name, then dies of
// the same signal, so the caller sees the conventional status (128 + signal).
#pragma once

#include <cstddef>

namespace cycleperiod::cli {

// Installs the handler (once) and ignores SIGXFSZ, so that a file size
// limit shows as a write error instead of killing the run.
void InstallSignalCleanup();

// Registers a temporary file; `path` must stay valid and unchanged until it
// is forgotten. Returns its slot, or -1 when the table is full.
int RegisterTemporary(const char* path);
void ForgetTemporary(int slot);

// Holds the signals back while the outputs are renamed, so that a run is
// not cut between two renames; the signals arrive when it ends.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  unsigned char saved_[256];  // the caller's signal mask (a sigset_t fits)
};

}  // namespace cycleperiod::cli
