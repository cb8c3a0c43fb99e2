/*
 * Builds a self-extracting file in two layers. write_self_extracting writes into a descriptor the
 * caller holds: first the stub's image and header, then every member, then the trailer through
 * finish. The members are written either one by one or by write_members_in_parallel, depending on
 * the thread count. pack_to_file splits OUTPUT into folder and name and creates a partial file
 * beside it through NewFile. It writes into that file, copies the stub's execute bits and then
 * calls keep. Every failure is thrown as PackRefusal.
 */
#include "packer/self_extracting_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "format/text_escape.hpp"
#include "packer/archive_writer.hpp"
#include "packer/pack_error.hpp"
#include "packer/parallel_members.hpp"
#include "posix/safe_tree.hpp"

namespace fs = std::filesystem;

namespace {

// Turns an errno value into the system's message text for refusals.
std::string system_text(int error) { return std::error_code(error, std::system_category()).message(); }

// The output may run exactly as the stub does.
void copy_run_permission(const fs::path& stub, const NewFile& file, const std::string& shown) {
    // Only the three execute bits come from the stub, so the output's read and write bits stay as
    // it was created.
    constexpr fs::perms run = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    std::error_code error;
    // status follows links, so a stub given as a link lends its target's bits; a failure here
    // leaves `error` set and skips fstat and fchmod.
    const fs::perms stub_perms = fs::status(stub, error).permissions();
    // The current mode is read so that the execute bits are added to it, not set in its place:
    // mode 0600 with a stub of 0755 gives 0600 | 0111 = 0711.
    struct stat info {};
    if (!error && (fstat(file.fd(), &info) != 0 ||
                   fchmod(file.fd(), info.st_mode | static_cast<mode_t>(stub_perms & run)) != 0))
        error = std::error_code(errno, std::system_category());
    // A failure in status, fstat or fchmod each ends in this one refusal, naming the path as
    // shown.
    if (error) throw PackRefusal("cannot make '" + printable_text(shown) + "' runnable: " + error.message());
}

}  // namespace

void write_self_extracting(int fd, const std::string& name, const fs::path& stub,
                           const std::vector<MemberSource>& members, const PackSettings& settings,
                           PackProgress* progress) {
    ArchiveWriter writer(fd, name);
    // The image and header go first, because every member is appended after them.
    writer.write_image_and_header(stub);
    // The thread count is capped by the member count: 8 jobs and 3 members give 3. With no members
    // it is 0, and the serial loop then runs no times.
    const unsigned jobs = static_cast<unsigned>(std::min<std::size_t>(settings.jobs, members.size()));
    // Only two or more threads take the parallel writer; settings.jobs of 0 or 1, or a single
    // member, take the serial loop.
    if (jobs > 1) {
        write_members_in_parallel(writer, members, settings, jobs, progress);
    } else {
        for (std::size_t i = 0; i < members.size(); ++i) {
            const MemberSource& member = members[i];
            if (progress) progress->packing(i, members.size(), member);
            // Even here add_member gets settings.jobs, raised to at least 1, and not the capped
            // count, so a lone member is still handed every configured thread.
            writer.add_member(member.stored_name, member.stamp, member.path, member.size, settings.implode,
                              std::max(settings.jobs, 1U), progress);
            if (progress) progress->packed(member);
        }
    }
    // The trailer, with the preset options and the label, is written only after every member.
    writer.finish(settings.preset_options, settings.label);
}

// The file is made beside OUTPUT, in the directory OUTPUT names (the user's
// choice, so links on the way are followed), so that the final rename stays
// within one file system and the name is guarded on its own.
void pack_to_file(const std::string& output, const fs::path& stub, const std::vector<MemberSource>& members,
                  const PackSettings& settings, PackProgress* progress) {
    // "out/a.exe" gives folder "out/" and name "a.exe"; "a.exe" gives an empty folder; "out/"
    // gives an empty name.
    const std::size_t slash = output.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : output.substr(0, slash + 1);
    const std::string name = output.substr(folder.size());
    int error = 0;
    // An empty folder opens the current directory.
    UniqueFd directory = open_directory(folder.empty() ? "." : folder.c_str(), error);
    if (!directory.valid())
        throw PackRefusal("cannot create '" + printable_text(output) + ".partial-*': " + system_text(error));
    NewFile file;
    // The refusal names the partial name that was attempted, joined to the folder.
    if (!file.create(std::move(directory), name, NewFile::Placing::replacing, name + ".partial-", error))
        throw PackRefusal("cannot create '" + printable_text(folder + file.attempted()) + "': " + system_text(error));
    // Messages during the write name the partial file, not OUTPUT.
    const std::string partial = folder + file.written_as();
    write_self_extracting(file.fd(), partial, stub, members, settings, progress);
    // This runs before keep, so the file takes the name OUTPUT already runnable.
    copy_run_permission(stub, file, partial);
    switch (file.keep(error)) {
        case NewFile::KeepFailure::none: return;
        // A failed close is reported against the partial name, a failed rename against OUTPUT with
        // its system error.
        case NewFile::KeepFailure::close: throw PackRefusal("cannot write '" + printable_text(partial) + "'");
        case NewFile::KeepFailure::rename:
            throw PackRefusal("cannot write '" + printable_text(output) + "': " + system_text(error));
    }
}
