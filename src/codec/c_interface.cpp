// The C interface (voderi/voderi.h), over the C++ one.
#include <new>

#include "voderi/codec.hpp"
#include "voderi/voderi.h"

struct voderi_decoder {
    voderi::Decoder decoder;
};

struct voderi_encoder {
    voderi::Encoder encoder;
};

namespace {

using voderi::Result;

// NULL and zero-filled fields are the defaults; anything out of range is
// refused.
bool options_from(const voderi_implode_options* given, voderi::ImplodeOptions& options) {
    if (given == nullptr) return true;
    if (given->literal_mode < VODERI_LITERALS_BINARY || given->literal_mode > VODERI_LITERALS_AUTO) return false;
    options.literal_mode = static_cast<voderi::LiteralMode>(given->literal_mode);
    if (given->dictionary_size != 0) options.dictionary_size = given->dictionary_size;
    if (given->level != 0) options.level = static_cast<voderi::Level>(given->level);
    return voderi::valid_options(options);
}

int code(Result result) { return static_cast<int>(result); }

// A buffer pointer is needed where its size is not 0.
bool buffers_given(const unsigned char* input, size_t input_size, const unsigned char* output, size_t output_size) {
    return (input != nullptr || input_size == 0) && (output != nullptr || output_size == 0);
}

// The push calls' common checks and results.
template <typename Object>
int push(Object& object, const unsigned char* input, size_t input_size, size_t* consumed, unsigned char* output,
         size_t output_capacity, size_t* produced, int last) {
    if (consumed == nullptr || produced == nullptr) return code(Result::bad_argument);
    *consumed = 0;
    *produced = 0;
    if (!buffers_given(input, input_size, output, output_capacity)) return code(Result::bad_argument);
    const voderi::Pushed pushed = object.push({input, input_size}, {output, output_capacity}, last != 0);
    *consumed = pushed.consumed;
    *produced = pushed.produced;
    return code(pushed.result);
}

}  // namespace

extern "C" {

const char* voderi_version(void) { return VODERI_VERSION_STRING; }

const char* voderi_result_text(int result) {
    // Every text is a literal, so the view ends in a NUL.
    return voderi::result_text(static_cast<Result>(result)).data();
}

size_t voderi_implode_bound(size_t input_size) { return voderi::implode_bound(input_size); }

size_t voderi_explode_bound(size_t stream_size) { return voderi::explode_bound(stream_size); }

int voderi_implode_buffer(const unsigned char* input, size_t input_size, unsigned char* output,
                          size_t output_capacity, size_t* output_size, const voderi_implode_options* options) {
    return voderi_implode_buffer_threads(input, input_size, output, output_capacity, output_size, options, 0);
}

int voderi_implode_buffer_threads(const unsigned char* input, size_t input_size, unsigned char* output,
                                  size_t output_capacity, size_t* output_size, const voderi_implode_options* options,
                                  unsigned threads) {
    if (output_size == nullptr) return code(Result::bad_argument);
    *output_size = 0;
    voderi::ImplodeOptions chosen;
    if (!buffers_given(input, input_size, output, output_capacity) || !options_from(options, chosen))
        return code(Result::bad_argument);
    chosen.threads = threads;
    const voderi::Written written = voderi::implode({input, input_size}, {output, output_capacity}, chosen);
    *output_size = written.size;
    return code(written.result);
}

int voderi_explode_buffer_ex(const unsigned char* input, size_t input_size, unsigned char* output,
                             size_t output_capacity, size_t* output_size, size_t* consumed) {
    if (output_size == nullptr || consumed == nullptr) return code(Result::bad_argument);
    *output_size = 0;
    *consumed = 0;
    if (!buffers_given(input, input_size, output, output_capacity)) return code(Result::bad_argument);
    try {
        voderi::Decoder decoder;
        const voderi::Pushed pushed = decoder.push({input, input_size}, {output, output_capacity}, true);
        *output_size = pushed.produced;
        *consumed = pushed.consumed;
        return code(pushed.result == Result::more ? Result::output_full : pushed.result);
    } catch (const std::bad_alloc&) {
        return code(Result::no_memory);
    }
}

int voderi_explode_buffer(const unsigned char* input, size_t input_size, unsigned char* output,
                          size_t output_capacity, size_t* output_size) {
    size_t consumed = 0;
    return voderi_explode_buffer_ex(input, input_size, output, output_capacity, output_size, &consumed);
}

int voderi_implode_stream(voderi_read_fn read, voderi_write_fn write, void* context,
                          const voderi_implode_options* options) {
    voderi::ImplodeOptions chosen;
    if (read == nullptr || write == nullptr || !options_from(options, chosen)) return code(Result::bad_argument);
    try {
        voderi::Encoder encoder;
        return code(encoder.implode(chosen, read, write, context));
    } catch (const std::bad_alloc&) {
        return code(Result::no_memory);
    }
}

int voderi_explode_stream(voderi_read_fn read, voderi_write_fn write, void* context) {
    if (read == nullptr || write == nullptr) return code(Result::bad_argument);
    try {
        voderi::Decoder decoder;
        return code(decoder.explode(read, write, context));
    } catch (const std::bad_alloc&) {
        return code(Result::no_memory);
    }
}

voderi_decoder* voderi_decoder_new(void) {
    try {
        return new voderi_decoder;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void voderi_decoder_free(voderi_decoder* decoder) { delete decoder; }

void voderi_decoder_start(voderi_decoder* decoder) {
    if (decoder != nullptr) decoder->decoder.start();
}

int voderi_decoder_push(voderi_decoder* decoder, const unsigned char* input, size_t input_size, size_t* consumed,
                        unsigned char* output, size_t output_capacity, size_t* produced, int last) {
    if (decoder == nullptr) return code(Result::bad_argument);
    return push(decoder->decoder, input, input_size, consumed, output, output_capacity, produced, last);
}

voderi_encoder* voderi_encoder_new(void) {
    try {
        return new voderi_encoder;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void voderi_encoder_free(voderi_encoder* encoder) { delete encoder; }

int voderi_encoder_start(voderi_encoder* encoder, const voderi_implode_options* options) {
    if (encoder == nullptr) return code(Result::bad_argument);
    voderi::ImplodeOptions chosen;
    // Options out of range go to start as they are, which refuses them and
    // leaves the encoder in the error.
    if (!options_from(options, chosen)) chosen.level = static_cast<voderi::Level>(0);
    return code(encoder->encoder.start(chosen));
}

int voderi_encoder_push(voderi_encoder* encoder, const unsigned char* input, size_t input_size, size_t* consumed,
                        unsigned char* output, size_t output_capacity, size_t* produced, int last) {
    if (encoder == nullptr) return code(Result::bad_argument);
    return push(encoder->encoder, input, input_size, consumed, output, output_capacity, produced, last);
}

}  // extern "C"
