#include "posix/removal_on_signal.hpp"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iterator>

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A slot passes free -> filling -> armed -> free in its owner's hands; the
// handler takes an armed one to removing, so that a name is never read half
// written nor removed twice.
enum SlotState : int { kFree, kFilling, kArmed, kRemoving };

struct Slot {
    std::atomic<int> state{kFree};
    int directory = AT_FDCWD;
    char name[NAME_MAX + 1] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free atomics");

// Threads inside an EndingSignalsHeld, and whether a handler has begun to
// end the program. The two are read and written in one order (seq_cst), so
// that a thread either sees `ending` and stops, or the handler sees it
// counted and waits for it.
std::atomic<int> holders{0};
std::atomic<bool> ending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler may only touch lock-free atomics");

// How long the handler waits for the holders at most, should one never
// leave: then it removes what is armed and ends the program all the same.
constexpr long kHolderWaitNanoseconds = 2'000'000'000;

long elapsed_nanoseconds(const timespec& since) {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1'000'000'000L + (now.tv_nsec - since.tv_nsec);
}

Slot slots[kGuardedNames];
struct sigaction former[std::size(kEndingSignals)];
bool installed = false;

extern "C" void remove_then_end(int signal) {
    const int saved_errno = errno;
    ending.store(true);
    timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (holders.load() != 0 && elapsed_nanoseconds(start) < kHolderWaitNanoseconds) {
    }
    for (Slot& slot : slots) {
        int armed = kArmed;
        if (slot.state.compare_exchange_strong(armed, kRemoving)) unlinkat(slot.directory, slot.name, 0);
    }
    errno = saved_errno;
    // The action is the default again (SA_RESETHAND): the signal ends the
    // program once the handler returns.
    raise(signal);
}

sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kEndingSignals) sigaddset(&set, signal);
    return set;
}

}  // namespace

SignalCleanup::SignalCleanup() {
    struct sigaction action {};
    action.sa_handler = remove_then_end;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        sigaction(kEndingSignals[i], nullptr, &former[i]);
        if (former[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &action, nullptr);
    }
    installed = true;
}

SignalCleanup::~SignalCleanup() {
    if (!installed) return;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &former[i], nullptr);
    installed = false;
}

void RemovalOnSignal::arm(int directory, std::string_view name) {
    disarm();
    if (name.empty() || name.size() >= sizeof Slot::name) return;
    for (int i = 0; i < static_cast<int>(std::size(slots)); ++i) {
        Slot& slot = slots[i];
        int free = kFree;
        if (!slot.state.compare_exchange_strong(free, kFilling)) continue;
        slot.directory = directory;
        std::memcpy(slot.name, name.data(), name.size());
        slot.name[name.size()] = '\0';
        slot.state.store(kArmed, std::memory_order_release);
        slot_ = i;
        return;
    }
}

void RemovalOnSignal::disarm() {
    if (slot_ < 0) return;
    // Fails only while the handler removes the name, and the program ends.
    int armed = kArmed;
    slots[slot_].state.compare_exchange_strong(armed, kFree);
    slot_ = -1;
}

EndingSignalsHeld::EndingSignalsHeld() {
    const sigset_t held = ending_signals();
    pthread_sigmask(SIG_BLOCK, &held, &former_);
    holders.fetch_add(1);
    if (!ending.load()) return;
    // Another thread's handler removes what is armed and ends the program;
    // nothing may be created behind its back.
    holders.fetch_sub(1);
    for (;;) pause();
}

EndingSignalsHeld::~EndingSignalsHeld() {
    holders.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &former_, nullptr);
}
