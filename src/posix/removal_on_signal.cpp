#include "posix/removal_on_signal.hpp"

#include <limits.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler reads: only what a signal handler may touch.
char guarded_path[PATH_MAX];
volatile std::sig_atomic_t guarded = 0;
struct sigaction former[std::size(kEndingSignals)];

extern "C" void remove_then_end(int signal) {
    if (guarded) unlink(guarded_path);
    // The action is the default again (SA_RESETHAND): the signal ends the
    // program once the handler returns.
    raise(signal);
}

}  // namespace

RemovalOnSignal::RemovalOnSignal(const std::string& path) {
    if (path.size() >= sizeof guarded_path) return;
    std::memcpy(guarded_path, path.c_str(), path.size() + 1);
    guarded = 1;
    struct sigaction action {};
    action.sa_handler = remove_then_end;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        sigaction(kEndingSignals[i], nullptr, &former[i]);
        // A signal the user had ignored (nohup) stays ignored.
        if (former[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &action, nullptr);
    }
}

RemovalOnSignal::~RemovalOnSignal() {
    if (!guarded) return;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &former[i], nullptr);
    guarded = 0;
}
