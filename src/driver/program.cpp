#include "driver/program.hpp"

#include <cstdio>

#include "archive/archive_io.hpp"
#include "archive/member_walk.hpp"
#include "driver/command_line.hpp"
#include "driver/fatal_report.hpp"
#include "driver/run_state.hpp"
#include "host/dos_services.hpp"
#include "output/volume_label.hpp"

std::uint32_t OptionWord = 0;
std::uint32_t UndoWord = 0;
const char* ArchivePath = nullptr;
char DestinationPath[kDestinationSize] = {};
std::vector<const char*> PatternList;
const char* StartPath = nullptr;
std::uint8_t MachineMode = MODE_PROTECTED;

void reset_run_state() {
    OptionWord = 0;
    UndoWord = 0;
    ArchivePath = nullptr;
    DestinationPath[0] = '\0';
    PatternList.clear();
    StartPath = nullptr;
    MachineMode = MODE_PROTECTED;
    reset_archive_state();
}

void run_program(int argc, char** argv, const char* start_path) {
    StartPath = start_path;
    DosGetMachineMode(&MachineMode);
    std::printf("VODERI %d.%d.%d\n", 2, 0, 9605);
    std::printf("Self-extracting archive of imploded files.\n");
    std::printf("Free software of the VODERI project; no warranty.\n\n");

    parse_command_line(argc, argv);
    std::uint16_t rc = open_archive(ArchivePath);
    if (rc != 0) report_fatal(MSG_ARCHIVE_OPEN_ERROR, static_cast<int>(rc), ArchivePath);
    rc = check_archive_header();
    if (rc != 0) report_fatal(MSG_VERSION_ERROR, static_cast<int>(rc));
    rc = seek_first_member();
    if (rc != 0) end_program(rc);
    const std::uint16_t result = walk_members(DestinationPath);
    DosClose(ArchiveHandle);
    run_label_phase();
    end_program(result);
}
