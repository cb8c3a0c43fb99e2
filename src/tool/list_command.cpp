// voderi list: the members of an archive as a table, or as one JSON object
// for programs.
//
//    Index  Compressed  Modified             Mode    Dict  Name
//        1        1234  1994-03-15 13:45:30  binary  4096  DOC/README.TXT
//   1 member; label "DISK 1"; preset options 0x06: quiet, relative directories
//
// The format records no expanded size, so --sizes decodes each member for
// it: two more columns, Size and Ratio (the part of the size the stream
// saves, as gzip -l shows it).
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "format/container.hpp"
#include "format/member_stamp.hpp"
#include "format/text_escape.hpp"
#include "reader/counted.hpp"
#include "reader/member_names.hpp"
#include "posix/terminal.hpp"
#include "reader/member_stream.hpp"
#include "tool/commands.hpp"
#include "tool/native_run.hpp"
#include "tool/progress_line.hpp"

namespace {

// Pairs one preset option bit with the words that name it in the table's closing line.
struct OptionWord {
    std::uint32_t bit;
    const char* words;
};

// The order here is the order in which set bits are named.
constexpr OptionWord kOptionWords[] = {
    {OPT_QUIET, "quiet"},         {OPT_RELDIRS, "relative directories"}, {OPT_ABSDIRS, "absolute directories"},
    {OPT_VOLUME, "volume label"}, {OPT_INFO, "list only"},
};

// What a listing row says about one member, in both forms' terms.
struct ListedMember {
    std::string name;         // UTF-8
    std::string stored_name;  // UTF-8
    StoredStamp stamp_kind = StoredStamp::none;
    CalendarTime stamp;
    StreamHeader stream;
    std::optional<std::uint64_t> size;  // expanded, with --sizes and a sound stream
};

// Decodes the member for its expanded size, which a damaged one has not.
class MemberSizes {
public:
    // The progress line is shown only when standard error is a terminal and the run asks for
    // progress.
    explicit MemberSizes(const NativeRun& run)
        : line_(stderr, stderr_is_terminal() && run.shows_progress(), "decoding") {}

    // Decodes the member into a sink that discards its bytes. A read problem takes precedence over
    // stream damage, and either one is reported and gives nullopt, which is shown as "?".
    std::optional<std::uint64_t> size(NativeRun& run, const ArchiveMember& member) {
        MemberProgress progress(line_, run.member_label(member));
        const StreamOutcome outcome = decode_member(decoder_, run.archive(), member, sink_, &progress);
        std::optional<Problem> problem = outcome.read_problem;
        if (!problem) problem = stream_damage(outcome, member.stream_size());
        if (!problem) return outcome.expanded;
        run.report(member, *problem);
        return std::nullopt;
    }

private:
    voderi::Decoder decoder_;  // one work area for every member
    DiscardedBytes sink_;
    ProgressLine line_;
};

// A failed stream header read is reported, but the row is still made. Its stream fields keep their
// defaults, so the table shows "?" for mode and dictionary, and JSON shows null.
ListedMember listed(NativeRun& run, const ArchiveMember& member, MemberSizes* sizes) {
    ListedMember row;
    row.name = member_output_path(member, run.code_page(), false).shown;
    run.code_page().to_utf8(member.stored_name, row.stored_name);
    row.stamp_kind = stored_stamp(member.header.write_date, member.header.write_time, row.stamp);
    Problem problem;
    if (!read_stream_header(run.archive(), member, row.stream, problem)) run.report(member, problem);
    if (sizes) row.size = sizes->size(run, member);
    return row;
}

// "42.0%": the part of the expanded size that the stream saves; "-" for an
// empty file, "?" without a size.
std::string ratio_text(const ArchiveMember& member, std::optional<std::uint64_t> size) {
    if (!size) return "?";
    if (*size == 0) return "-";
    // For example, 580 compressed bytes from 1000 give 100 × (1 − 0.58) = 42.0%. A stream larger
    // than its file gives a negative value, so 1100 compressed bytes from 1000 give -10.0%.
    const double saved = 100.0 * (1.0 - static_cast<double>(member.header.compressed_size) / static_cast<double>(*size));
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", saved);
    return text;
}

std::string label_text(NativeRun& run) {
    std::string label;
    run.code_page().to_utf8(trailer_label(run.archive().trailer()), label);
    return label;
}

// Names each known set bit in table order, then shows any bits left over in hex as unknown bits,
// so that no set bit goes unmentioned.
std::string preset_words(std::uint32_t preset) {
    if (preset == 0) return "no preset options";
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(preset));
    std::string words = std::string("preset options ") + hex + ":";
    std::uint32_t named = 0;
    for (const OptionWord& option : kOptionWords) {
        if (!(preset & option.bit)) continue;
        words += named ? ", " : " ";
        words += option.words;
        named |= option.bit;
    }
    // named holds only the known bits that were set, so preset & ~named leaves exactly the unknown
    // bits.
    if (preset & ~named) {
        std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(preset & ~named));
        words += named ? ", " : " ";
        words += std::string("unknown bits ") + hex;
    }
    return words;
}

// The column widths here match those in print_table_row, so the heading sits above its columns.
void print_table_head(bool sizes) {
    if (sizes)
        std::printf("%6s  %10s  %10s  %7s  %-19s  %-6s  %4s  %s\n", "Index", "Compressed", "Size", "Ratio", "Modified",
                    "Mode", "Dict", "Name");
    else
        std::printf("%6s  %10s  %-19s  %-6s  %4s  %s\n", "Index", "Compressed", "Modified", "Mode", "Dict", "Name");
}

void print_table_row(const ArchiveMember& member, const ListedMember& row, bool sizes) {
    // A valid stamp is shown as ISO text with a space; an absent stamp as "-"; an unreadable stamp
    // as "?".
    const std::string modified = row.stamp_kind == StoredStamp::valid   ? iso_text(row.stamp, ' ')
                                 : row.stamp_kind == StoredStamp::none ? "-"
                                                                       : "?";
    // A dictionary size of 0 means the stream header gave none.
    const std::string dictionary = row.stream.dictionary_size ? std::to_string(row.stream.dictionary_size) : "?";
    // The values are cast to unsigned long to match the %lu conversions.
    std::printf("%6lu  %10lu  ", static_cast<unsigned long>(member.index),
                static_cast<unsigned long>(member.header.compressed_size));
    if (sizes)
        std::printf("%10s  %7s  ", row.size ? std::to_string(*row.size).c_str() : "?",
                    ratio_text(member, row.size).c_str());
    // A null literal_mode means the header did not give one.
    std::printf("%-19s  %-6s  %4s  %s\n", modified.c_str(), row.stream.literal_mode ? row.stream.literal_mode : "?",
                dictionary.c_str(), printable_text(row.name).c_str());
}

void print_table_end(NativeRun& run) {
    const ArchiveTrailer& trailer = run.archive().trailer();
    const std::string label = label_text(run);
    const std::string label_words = label.empty() ? "no label" : "label \"" + printable_text(label) + "\"";
    std::printf("%s; %s; %s\n", counted(trailer.member_count, "member").c_str(), label_words.c_str(),
                preset_words(trailer.preset_options).c_str());
}

// Builds one member's JSON line. Values the table shows as "?" or "-" appear here as null, and the
// stamp uses 'T' between the date and the time.
std::string json_member(const ArchiveMember& member, const ListedMember& row) {
    std::string out = "    {\"index\": " + std::to_string(member.index) + ", \"name\": ";
    append_json_string(out, row.name);
    out += ", \"stored_name\": ";
    append_json_string(out, row.stored_name);
    out += ", \"compressed_size\": " + std::to_string(member.header.compressed_size);
    out += ", \"size\": " + (row.size ? std::to_string(*row.size) : std::string("null")) + ", \"modified\": ";
    if (row.stamp_kind == StoredStamp::valid)
        append_json_string(out, iso_text(row.stamp, 'T'));
    else
        out += "null";
    out += ", \"literal_mode\": ";
    if (row.stream.literal_mode)
        append_json_string(out, row.stream.literal_mode);
    else
        out += "null";
    out += ", \"dictionary_size\": ";
    out += row.stream.dictionary_size ? std::to_string(row.stream.dictionary_size) : "null";
    out += ", \"crc32\": ";
    // A CRC is present only when the archive carries checksums for the member.
    out += member.crc32 ? std::to_string(*member.crc32) : "null";
    out += "}";
    return out;
}

void print_json_end(NativeRun& run, bool any_member) {
    const ArchiveTrailer& trailer = run.archive().trailer();
    // With no members, the closing bracket follows the opening one on the same line, so the output
    // gives "members": [].
    std::string out = any_member ? "\n  ],\n  \"label\": " : "],\n  \"label\": ";
    append_json_string(out, label_text(run));
    out += ",\n  \"preset_options\": " + std::to_string(trailer.preset_options);
    out += ",\n  \"member_count\": " + std::to_string(trailer.member_count);
    out += std::string(",\n  \"checksums\": ") + (run.archive().carries_checksums() ? "true" : "false") + "\n}\n";
    std::fputs(out.c_str(), stdout);
}

// Starts the listing, writes one row for each selected member in the order the run yields them,
// and ends with the summary or the JSON tail. MemberSizes exists only with --sizes, so its one
// decoder is shared by all members.
void list_members(NativeRun& run) {
    const bool json = run.options().json;
    std::optional<MemberSizes> sizes;
    if (run.options().sizes) sizes.emplace(run);
    if (json)
        std::fputs("{\n  \"members\": [", stdout);
    else
        print_table_head(sizes.has_value());
    bool any_member = false;
    ArchiveMember member;
    while (run.next_selected(member)) {
        const ListedMember row = listed(run, member, sizes ? &*sizes : nullptr);
        if (json)
            std::printf("%s\n%s", any_member ? "," : "", json_member(member, row).c_str());
        else
            print_table_row(member, row, sizes.has_value());
        any_member = true;
        // The done message adds a byte count only when the size was decoded.
        run.tell_done("listed", member, row.size ? counted(*row.size, "byte") : "");
    }
    if (json)
        print_json_end(run, any_member);
    else
        print_table_end(run);
}

}  // namespace

// The shared native run parses the options, opens the archive and calls list_members.
int list_command(int argc, char** argv) { return run_native(NativeCommand::list, argc, argv, list_members); }
