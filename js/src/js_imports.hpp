// What the package's JavaScript gives the WebAssembly module: the bytes of
// an archive it holds, and a place for expanded bytes. JavaScript keeps the
// archive's bytes in its own memory, so a large file is never copied whole
// into the module's, which only grows.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Copies `size` bytes at `offset` of the bytes JavaScript registered as
// `source` into `buffer`; 0 when they are not there (the array shrank),
// else 1. The offset is a double: exact to 2^53, and no 64-bit integer
// crosses into JavaScript.
__attribute__((import_module("env"), import_name("vjs_source_read"))) int vjs_source_read(int source, double offset,
                                                                                           std::uint8_t* buffer,
                                                                                           std::size_t size);

// Hands `size` expanded bytes to the array JavaScript registered as `sink`,
// which copies them; 1 to go on.
__attribute__((import_module("env"), import_name("vjs_sink_take"))) int vjs_sink_take(int sink,
                                                                                       const std::uint8_t* data,
                                                                                       std::size_t size);
}
