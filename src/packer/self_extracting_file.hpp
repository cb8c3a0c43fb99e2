// A whole self-extracting file from its members: the stub's image, every
// member's stream, the trailer; either into a descriptor the caller holds,
// or as the file OUTPUT, made through posix's safe tree: a new file beside
// OUTPUT, under a name nobody else holds, that takes the name OUTPUT only
// once it is complete. Whatever held OUTPUT before, a symbolic link
// included, is replaced and never written through, and a run that fails,
// or that SIGINT, SIGTERM or SIGHUP ends, leaves nothing behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "packer/archive_writer.hpp"
#include "packer/input_tree.hpp"
#include "voderi/codec.hpp"

struct PackSettings {
    std::uint32_t preset_options = 0;  // option bits the extractor takes as given
    std::string label;                 // in the code page
    voderi::ImplodeOptions implode;
    unsigned jobs = 1;  // threads that compress members side by side, or one in pieces; the file is the same for any number
};

// Told which member is being packed, how far it has been read and when it
// is in, for whoever shows progress.
class PackProgress : public InputProgress {
public:
    virtual void packing(std::size_t index, std::size_t total, const MemberSource& member) = 0;
    virtual void packed(const MemberSource& member) = 0;
};

// Into `fd`, a new empty file open for writing, named `name` in messages.
// Every failure throws PackRefusal.
void write_self_extracting(int fd, const std::string& name, const std::filesystem::path& stub,
                           const std::vector<MemberSource>& members, const PackSettings& settings,
                           PackProgress* progress = nullptr);

// As the file `output`, runnable by whoever may run the stub. Every failure
// throws PackRefusal, with nothing left behind; so does an ending signal
// where the program installed SignalCleanup (posix/removal_on_signal.hpp).
void pack_to_file(const std::string& output, const std::filesystem::path& stub,
                  const std::vector<MemberSource>& members, const PackSettings& settings,
                  PackProgress* progress = nullptr);
