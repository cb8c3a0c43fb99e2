// Files that must not outlive a run cut short from outside: a file on its
// way to its name, a partly written output. While a RemovalOnSignal guard is
// armed, its file's name and the descriptor of its directory sit in a fixed
// table; SIGINT, SIGTERM and SIGHUP, while a SignalCleanup lives, first
// remove every name in the table (unlinkat on the kept descriptor: the
// handler prepares nothing and calls nothing but unlinkat and raise, both
// safe in a handler) and then end the program as they would have, so that a
// shell sees 128 + the signal. A signal the user had ignored (nohup) stays
// ignored.
//
// Any thread may create and guard files: a handler that runs on one thread
// while another is between a create and its guard (inside EndingSignalsHeld)
// waits for it to leave, and a thread that enters one once the program is
// ending waits there for the end.
//
// Who owns the signals decides: a program installs SignalCleanup (voderi's
// commands do), a host with handlers of its own (a language's runtime) does
// not, and guards then cost a slot in the table and nothing else.
#pragma once

#include <csignal>
#include <cstddef>
#include <string_view>

// The handlers, from construction to destruction, which gives the former
// actions back. One at a time.
class SignalCleanup {
public:
    SignalCleanup();
    ~SignalCleanup();
    SignalCleanup(const SignalCleanup&) = delete;
    SignalCleanup& operator=(const SignalCleanup&) = delete;
};

// Names the table holds at once: every file a run has in flight.
inline constexpr std::size_t kGuardedNames = 256;

// One name in the table. Any thread may arm and disarm its own guards.
class RemovalOnSignal {
public:
    RemovalOnSignal() = default;
    ~RemovalOnSignal() { disarm(); }
    RemovalOnSignal(const RemovalOnSignal&) = delete;
    RemovalOnSignal& operator=(const RemovalOnSignal&) = delete;

    // `name` in `directory` (a descriptor that stays open while armed, or
    // AT_FDCWD) is removed if an ending signal comes. A name longer than a
    // file name can be, or a full table, is not guarded.
    void arm(int directory, std::string_view name);
    void disarm();

private:
    int slot_ = -1;
};

// The ending signals held back for the life of the object, so that a file
// created and then guarded cannot be left between the two: a signal that
// comes meanwhile is delivered when the object goes, and one that another
// thread takes waits until the object is gone. What the object's life
// covers must be short and take no lock that an interrupted thread could
// hold: no allocation, only system calls.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t former_;
};
