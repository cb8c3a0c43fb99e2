// The package's decoder object, which the archive calls take too: one work
// area serves every member that JavaScript reads whole.
#pragma once

#include <string>

#include "voderi/codec.hpp"

struct vjs_decoder {
    voderi::Decoder decoder;
    voderi::Pushed last{voderi::Result::ok, 0, 0};  // the last push's result and counts
    std::string failure;                            // the text vjs_decoder_failure returned last
};
