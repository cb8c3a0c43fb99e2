// Reads back what voderi pack wrote, field by field, for the end-to-end
// tests, and builds the small input trees they pack.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/archive_fixture.hpp"

// One member as stored: a 16-byte header of six little-endian fields, then the NUL-ended name,
// then compressed_size bytes of stream.
struct PackedMember {
    std::uint16_t reserved_word = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t reserved_dword = 0;
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    // Counts the NUL, so parse_packed refuses 0.
    std::uint16_t name_length = 0;
    std::string name;  // without its NUL
    Bytes data;
    std::size_t stream_offset = 0;  // of `data` in the file
};

// Everything parse_packed recovers: the stub in front, the 8-byte archive header, the members and
// the fields of the 44-byte trailer.
struct PackedFile {
    // The bytes before archive_offset, which the tests compare with the stub.
    Bytes image;
    Bytes header;  // the 8 bytes at archive_offset
    std::vector<PackedMember> members;
    std::uint16_t trailer_reserved_word = 0;
    std::uint32_t preset_options = 0;
    std::uint32_t member_count = 0;
    std::uint32_t archive_offset = 0;
    std::uint32_t trailer_reserved_dword = 0;
    Bytes label_field;  // all 26 bytes
    bool members_end_at_trailer = false;
};

// Bytes are read through at(), so a read past the end throws std::out_of_range instead of reading
// stray memory.
inline std::uint16_t le16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}
// Two le16 reads, low word first; for example, bytes 01 02 03 04 give 0x04030201.
inline std::uint32_t le32(const Bytes& b, std::size_t at) {
    return le16(b, at) | static_cast<std::uint32_t>(le16(b, at + 2)) << 16;
}

// Walks the file from its trailer; a structure that does not add up fails
// the calling test through the bounds-checked reads.
inline PackedFile parse_packed(const Bytes& file) {
    PackedFile packed;
    if (file.size() < 44) throw std::runtime_error("shorter than a trailer");
    // Trailer layout: a word at 0, dwords at 2, 6, 10 and 14, then the 26-byte label from 18 to
    // 44.
    const std::size_t trailer = file.size() - 44;
    packed.trailer_reserved_word = le16(file, trailer);
    packed.preset_options = le32(file, trailer + 2);
    packed.member_count = le32(file, trailer + 6);
    packed.archive_offset = le32(file, trailer + 10);
    packed.trailer_reserved_dword = le32(file, trailer + 14);
    packed.label_field.assign(file.begin() + static_cast<long>(trailer) + 18, file.end());
    // The 8-byte archive header must end at or before the trailer.
    if (packed.archive_offset + 8 > trailer) throw std::runtime_error("archive offset past the trailer");
    packed.image.assign(file.begin(), file.begin() + packed.archive_offset);
    packed.header.assign(file.begin() + packed.archive_offset, file.begin() + packed.archive_offset + 8);
    // member_count members are read in file order, starting right after the header.
    std::size_t at = packed.archive_offset + 8;
    for (std::uint32_t i = 0; i < packed.member_count; ++i) {
        PackedMember m;
        m.reserved_word = le16(file, at);
        m.compressed_size = le32(file, at + 2);
        m.reserved_dword = le32(file, at + 6);
        m.date = le16(file, at + 10);
        m.time = le16(file, at + 12);
        m.name_length = le16(file, at + 14);
        at += 16;
        // name_length includes the NUL, so zero cannot be a valid length. The sum checks that the
        // name and stream end at or before the trailer.
        if (m.name_length == 0 || at + m.name_length + m.compressed_size > trailer)
            throw std::runtime_error("member runs into the trailer");
        if (file.at(at + m.name_length - 1) != 0) throw std::runtime_error("stored name without its NUL");
        m.name.assign(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + m.name_length - 1));
        at += m.name_length;
        m.stream_offset = at;
        m.data.assign(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + m.compressed_size));
        at += m.compressed_size;
        packed.members.push_back(std::move(m));
    }
    // False when bytes remain between the last member and the trailer.
    packed.members_end_at_trailer = at == trailer;
    return packed;
}

inline std::vector<std::string> member_names(const PackedFile& packed) {
    std::vector<std::string> names;
    for (const auto& m : packed.members) names.push_back(m.name);
    return names;
}

// The input directory's absolute path as the packer stores it.
inline std::string backslashed(const std::string& absolute) {
    std::string text = absolute;
    // Turns every '/' into '\', including a leading one, so "/tmp/x" becomes "\tmp\x".
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

// A file with the given bytes and a modification time in UTC (the tests run
// the programs with TZ=UTC).
inline void make_file(const std::string& path, const Bytes& bytes, std::chrono::sys_seconds modified) {
    // Parent directories are created first, so a deep path such as tree/DOC/A.TXT needs no
    // separate call.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_file(path, bytes);
    // Converts the system-clock time to the file clock that last_write_time takes.
    std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(modified));
}

inline std::chrono::sys_seconds utc(int year, unsigned month, unsigned day, int hour, int minute, int second) {
    using namespace std::chrono;
    // For example, utc(1999, 12, 31, 23, 59, 58) is midnight of that day plus 86398 seconds.
    return sys_days(std::chrono::year(year) / month / day) + hours(hour) + minutes(minute) + seconds(second);
}

inline std::vector<std::string> directory_listing(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // Sorted so comparisons do not depend on the order in which the directory yields entries; a
    // missing directory throws.
    std::sort(names.begin(), names.end());
    return names;
}
