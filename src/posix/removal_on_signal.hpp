// A file that must not outlive a run cut short from outside. While a guard
// lives, the signals that end a program at the user's or the system's word
// (SIGINT, SIGTERM, SIGHUP) first remove the file, then end the program as
// they would have; one that was ignored stays ignored. One guard at a time.
#pragma once

#include <string>

class RemovalOnSignal {
public:
    // `path` is taken as it stands (a relative one from the working
    // directory); a path longer than PATH_MAX is not guarded.
    explicit RemovalOnSignal(const std::string& path);
    // The signals' former actions come back.
    ~RemovalOnSignal();
    RemovalOnSignal(const RemovalOnSignal&) = delete;
    RemovalOnSignal& operator=(const RemovalOnSignal&) = delete;
};
