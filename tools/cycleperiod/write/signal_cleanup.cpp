#include "write/signal_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace cycleperiod::cli {
namespace {

// Preallocated, so that the handler touches no allocator: each slot points
// at a name owned by its output, or is null.
constexpr int SlotCount = 4096;
std::atomic<const char*> slots[SlotCount];

constexpr int CleanedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

static_assert(std::atomic<const char*>::is_always_lock_free);
static_assert(sizeof(sigset_t) <= 256);

extern "C" void RemoveTemporariesAndDie(int signal) {
  // Only async-signal-safe calls: unlink, signal, raise.
  for (std::atomic<const char*>& slot : slots) {
    if (const char* name = slot.load(std::memory_order_acquire)) unlink(name);
  }
  ::signal(signal, SIG_DFL);
  raise(signal);
}

sigset_t Cleaned() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : CleanedSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

void InstallSignalCleanup() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndDie;
    action.sa_mask = Cleaned();
    for (const int s : CleanedSignals) {
      struct sigaction previous {};
      // A signal the caller ignores (nohup, a shell's background job) stays
      // ignored.
      if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
      sigaction(s, &action, nullptr);
    }
    ::signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)installed;
}

int RegisterTemporary(const char* path) {
  for (int i = 0; i < SlotCount; ++i) {
    const char* empty = nullptr;
    if (slots[i].compare_exchange_strong(empty, path, std::memory_order_acq_rel)) return i;
  }
  return -1;
}

void ForgetTemporary(int slot) {
  if (slot >= 0 && slot < SlotCount) slots[slot].store(nullptr, std::memory_order_release);
}

SignalsHeld::SignalsHeld() {
  const sigset_t held = Cleaned();
  sigset_t saved;
  pthread_sigmask(SIG_BLOCK, &held, &saved);
  std::memcpy(saved_, &saved, sizeof saved);
}

SignalsHeld::~SignalsHeld() {
  sigset_t saved;
  std::memcpy(&saved, saved_, sizeof saved);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace cycleperiod::cli
