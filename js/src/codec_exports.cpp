// The codec for the JavaScript package: the library's own decoder and
// encoder objects behind C calls that the WebAssembly module exports. The
// package owns each object through its pointer and reads a push call's
// counts back from it, so that no call writes through a pointer JavaScript
// would have to make.
#include <emscripten/em_macros.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "js/src/codec_exports.hpp"
#include "reader/decode_outcome.hpp"
#include "voderi/codec.hpp"

struct vjs_encoder {
    voderi::Encoder encoder;
    voderi::Pushed last{voderi::Result::ok, 0, 0};  // the last push's result and counts
};

extern "C" {

EMSCRIPTEN_KEEPALIVE vjs_decoder* vjs_decoder_new() { return new (std::nothrow) vjs_decoder; }
EMSCRIPTEN_KEEPALIVE void vjs_decoder_free(vjs_decoder* decoder) { delete decoder; }
EMSCRIPTEN_KEEPALIVE void vjs_decoder_start(vjs_decoder* decoder) { decoder->decoder.start(); }

// voderi_decoder_push; the counts stay in the object for the two calls below.
EMSCRIPTEN_KEEPALIVE int vjs_decoder_push(vjs_decoder* decoder, const std::uint8_t* input, std::size_t input_size,
                                          std::uint8_t* output, std::size_t output_capacity, int last) {
    decoder->last = decoder->decoder.push({input, input_size}, {output, output_capacity}, last != 0);
    return static_cast<int>(decoder->last.result);
}
EMSCRIPTEN_KEEPALIVE std::size_t vjs_decoder_consumed(const vjs_decoder* decoder) { return decoder->last.consumed; }
EMSCRIPTEN_KEEPALIVE std::size_t vjs_decoder_produced(const vjs_decoder* decoder) { return decoder->last.produced; }

// What is wrong with the stream, in the words voderi explode prints, after
// a push returned `result`.
EMSCRIPTEN_KEEPALIVE const char* vjs_decoder_failure(vjs_decoder* decoder, int result) {
    decoder->failure =
        decode_failure_text(static_cast<voderi::Result>(result), decoder->decoder.fault(), DecodedFrom::raw_stream);
    return decoder->failure.c_str();
}

EMSCRIPTEN_KEEPALIVE vjs_encoder* vjs_encoder_new() { return new (std::nothrow) vjs_encoder; }
EMSCRIPTEN_KEEPALIVE void vjs_encoder_free(vjs_encoder* encoder) { delete encoder; }

// voderi_encoder_start with the options' three numbers, as voderi.h has them.
EMSCRIPTEN_KEEPALIVE int vjs_encoder_start(vjs_encoder* encoder, int literal_mode, unsigned dictionary_size,
                                           int level) {
    const voderi::ImplodeOptions options{static_cast<voderi::LiteralMode>(literal_mode), dictionary_size,
                                         static_cast<voderi::Level>(level)};
    if (!voderi::valid_options(options)) return static_cast<int>(voderi::Result::bad_argument);
    return static_cast<int>(encoder->encoder.start(options));
}

EMSCRIPTEN_KEEPALIVE int vjs_encoder_push(vjs_encoder* encoder, const std::uint8_t* input, std::size_t input_size,
                                          std::uint8_t* output, std::size_t output_capacity, int last) {
    encoder->last = encoder->encoder.push({input, input_size}, {output, output_capacity}, last != 0);
    return static_cast<int>(encoder->last.result);
}
EMSCRIPTEN_KEEPALIVE std::size_t vjs_encoder_consumed(const vjs_encoder* encoder) { return encoder->last.consumed; }
EMSCRIPTEN_KEEPALIVE std::size_t vjs_encoder_produced(const vjs_encoder* encoder) { return encoder->last.produced; }

}  // extern "C"
