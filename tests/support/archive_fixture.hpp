// Builds small self-extracting files for tests, field by field, so that a
// test can also write what the packer never would.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct FixtureMember {
    std::string name;  // stored name; a NUL is added unless raw_name is set
    Bytes data;        // the member's compressed data
    std::uint16_t date = 0x5A8F;  // 2025-04-15
    std::uint16_t time = 0x6000;  // 12:00:00
    bool raw_name = false;        // store `name` exactly, without the NUL
    std::optional<std::uint16_t> name_length;      // override the stored count
    std::optional<std::uint32_t> compressed_size;  // override the stored size
    std::uint32_t reserved_dword = 0;  // where voderi pack keeps the CRC-32 of the expanded bytes
};

inline FixtureMember member(std::string name, Bytes data) {
    FixtureMember m;
    m.name = std::move(name);
    m.data = std::move(data);
    return m;
}

struct FixtureArchive {
    Bytes image = Bytes(64, 0xCC);  // stands for the program image
    std::vector<FixtureMember> members;
    std::uint32_t preset_options = 0;
    std::string label;              // up to 26 bytes; padded with NULs
    std::optional<std::uint32_t> member_count;
    std::string magic = std::string("-NUPT\0", 6);
    Bytes between;                  // bytes between the last member and the trailer
    std::uint16_t trailer_reserved_word = 0;   // with the next, voderi pack's mark of the checksums
    std::uint32_t trailer_reserved_dword = 0;
};

Bytes build_archive(const FixtureArchive& archive);

// An implode stream that carries `text` as plain literals (mode 0).
Bytes literal_stream(std::string_view text, std::uint8_t dictionary = 6);

Bytes to_bytes(std::string_view text);

// Bytes written as hex pairs with blanks between, as "00 04 82".
Bytes hex(const std::string& text);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rest) const { return path_ + "/" + rest; }

private:
    std::string path_;
};

void write_file(const std::string& path, const Bytes& bytes);
Bytes read_file(const std::string& path);
std::string read_text(const std::string& path);
bool exists(const std::string& path);
