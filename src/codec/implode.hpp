// Encoder for DCL implode streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

enum class ImplodeLevel { fast, normal, best };

struct ImplodeOptions {
    std::uint8_t literal_mode = 0;          // 0: plain 8-bit literals; 1: coded literals
    std::uint16_t dictionary_size = 4096;   // 1024, 2048 or 4096
    ImplodeLevel level = ImplodeLevel::normal;
};

// `read` places up to `size` input bytes and returns how many (0: end of
// input); `write` takes `size` bytes of the stream. Memory stays bounded
// whatever the input's length.
using ImplodeRead = std::size_t (*)(void* context, std::uint8_t* buffer, std::size_t size);
using ImplodeWrite = void (*)(void* context, const std::uint8_t* data, std::size_t size);

void implode(const ImplodeOptions& options, ImplodeRead read, ImplodeWrite write, void* context);

// The whole stream for an input held in memory.
std::vector<std::uint8_t> implode_buffer(std::span<const std::uint8_t> input, const ImplodeOptions& options);
