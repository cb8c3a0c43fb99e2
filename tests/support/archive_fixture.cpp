#include "support/archive_fixture.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <stdlib.h>

namespace {

void put16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(Bytes& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Least significant bit first, as the stream packs them.
struct BitWriter {
    Bytes& out;
    std::uint32_t buffer = 0;
    int count = 0;
    void put(std::uint32_t bits, int width) {
        buffer |= bits << count;
        count += width;
        while (count >= 8) {
            out.push_back(static_cast<std::uint8_t>(buffer));
            buffer >>= 8;
            count -= 8;
        }
    }
    void flush() {
        if (count > 0) out.push_back(static_cast<std::uint8_t>(buffer));
        buffer = 0;
        count = 0;
    }
};

}  // namespace

Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes build_archive(const FixtureArchive& archive) {
    Bytes out = archive.image;
    const auto archive_offset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), archive.magic.begin(), archive.magic.end());
    out.push_back(2);
    out.push_back(0);
    for (const auto& member : archive.members) {
        Bytes name = to_bytes(member.name);
        if (!member.raw_name) name.push_back(0);
        put16(out, 10);
        put32(out, member.compressed_size.value_or(static_cast<std::uint32_t>(member.data.size())));
        put32(out, member.reserved_dword);
        put16(out, member.date);
        put16(out, member.time);
        put16(out, member.name_length.value_or(static_cast<std::uint16_t>(name.size())));
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), member.data.begin(), member.data.end());
    }
    out.insert(out.end(), archive.between.begin(), archive.between.end());
    put16(out, archive.trailer_reserved_word);
    put32(out, archive.preset_options);
    put32(out, archive.member_count.value_or(static_cast<std::uint32_t>(archive.members.size())));
    put32(out, archive_offset);
    put32(out, archive.trailer_reserved_dword);
    std::string label = archive.label;
    label.resize(26, '\0');
    out.insert(out.end(), label.begin(), label.end());
    return out;
}

Bytes literal_stream(std::string_view text, std::uint8_t dictionary) {
    Bytes out{0, dictionary};
    BitWriter bits{out};
    for (unsigned char c : text) {
        bits.put(0, 1);
        bits.put(c, 8);
    }
    // End code: flag 1, length code 0000000, eight one-bits.
    bits.put(1, 1);
    bits.put(0, 7);
    bits.put(0xFF, 8);
    bits.flush();
    return out;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "voderi-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = std::filesystem::canonical(pattern).string();
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Restore write permission so that read-only fixtures can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

Bytes read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string read_text(const std::string& path) {
    Bytes bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

bool exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

Bytes hex(const std::string& text) {
    Bytes out;
    std::istringstream words(text);
    std::string word;
    while (words >> word) out.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    return out;
}
