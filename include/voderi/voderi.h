/* libvoderi: the DCL implode stream format, both ways.
 *
 * A stream is two header bytes (the literal mode, 0 for binary or 1 for
 * ASCII, and the dictionary size as 4, 5 or 6 for 1024, 2048 or 4096 bytes),
 * then literal and match tokens, then an end code. The codes are fixed, so
 * there is no table in the stream, and the smallest stream (that of an empty
 * input) is four bytes.
 *
 * Three ways in, each giving the same bytes for the same input and options:
 * - one-shot calls between buffers (voderi_implode_buffer,
 *   voderi_explode_buffer, voderi_explode_buffer_ex), each with a work area
 *   of its own, sized by what the call needs;
 * - stream calls that pull input through a `read` callback and push output
 *   through a `write` callback, with memory bounded whatever the length of
 *   the data;
 * - objects, voderi_decoder and voderi_encoder, that keep their work area
 *   from stream to stream and are fed by push calls: hand over what input
 *   has arrived and what output room there is, get what can be made, come
 *   back later.
 * Nothing is shared between calls or objects: any number of them can run on
 * different threads at once (one object serves one call at a time).
 *
 * Results are the enum voderi_result; every call that can fail returns one. */
#ifndef VODERI_VODERI_H
#define VODERI_VODERI_H

#include <stddef.h>

#include "voderi/version.h"

/* The shared library exports these names and nothing else. */
#if defined(__GNUC__)
#define VODERI_API __attribute__((visibility("default")))
#else
#define VODERI_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* How an encoder writes its stream. A zero-filled structure means the
 * defaults: binary literals, a 4096-byte dictionary, the normal level. */
typedef struct voderi_implode_options {
    int literal_mode;         /* VODERI_LITERALS_BINARY (0), VODERI_LITERALS_ASCII or VODERI_LITERALS_AUTO */
    unsigned dictionary_size; /* 1024, 2048 or 4096; 0 means 4096 */
    int level;                /* VODERI_LEVEL_FAST, VODERI_LEVEL_NORMAL or VODERI_LEVEL_BEST; 0 means normal */
} voderi_implode_options;

/* literal_mode. Binary literals are 8-bit bytes; ASCII literals take a fixed
 * code of 4 to 13 bits that favours text; AUTO writes whichever of the two
 * gives the smaller stream (binary on a tie), holding both streams back
 * until it knows (see voderi_encoder_push). */
enum { VODERI_LITERALS_BINARY = 0, VODERI_LITERALS_ASCII = 1, VODERI_LITERALS_AUTO = 2 };

/* level: the fast level is a greedy parse over small tables; the normal and
 * best levels search every position for the nearest match of every length
 * and choose the cheapest tokens block by block, the best level looking
 * inside more of the long matches. */
enum { VODERI_LEVEL_FAST = 1, VODERI_LEVEL_NORMAL = 2, VODERI_LEVEL_BEST = 3 };

enum voderi_result {
    VODERI_OK = 0,
    VODERI_BAD_DICTIONARY = 1,   /* the stream's dictionary byte is not 4, 5 or 6 */
    VODERI_BAD_LITERAL_MODE = 2, /* the stream's literal-mode byte is neither 0 nor 1 */
    VODERI_SHORT_INPUT = 3,      /* fewer than 4 bytes: no room for a header and an end code */
    VODERI_BAD_STREAM = 4,       /* truncated, or a match reaching before the output's start */
    VODERI_OUTPUT_FULL = 5,      /* the one-shot output buffer is too small */
    VODERI_BAD_ARGUMENT = 6,     /* an option out of range, a null pointer */
    VODERI_WRITE_FAILED = 7,     /* a write callback returned non-zero */
    VODERI_NO_MEMORY = 8,
    VODERI_MORE = 9,             /* a push call that is not finished: give more input or more output room, call again */
    VODERI_READ_FAILED = 10      /* a read callback returned VODERI_READ_ERROR */
};

/* Places up to `size` bytes in `buffer` and returns how many; fewer than
 * asked is fine at any time, and 0 means there is no more input.
 * VODERI_READ_ERROR reports a failure: the call then stops with
 * VODERI_READ_FAILED. */
typedef size_t (*voderi_read_fn)(void *context, unsigned char *buffer, size_t size);
#define VODERI_READ_ERROR ((size_t)-1)
/* Takes `size` bytes; returns 0 to go on, anything else to stop the call,
 * which then returns VODERI_WRITE_FAILED. */
typedef int (*voderi_write_fn)(void *context, const unsigned char *data, size_t size);

/* The library's version, as "2.0.9605". */
VODERI_API const char *voderi_version(void);

/* A short English text for every result above, and one for any other number. */
VODERI_API const char *voderi_result_text(int result);

/* The largest stream voderi_implode_buffer can produce for `input_size`
 * bytes, whatever the options: every byte a literal of the longest code.
 * SIZE_MAX when that does not fit a size_t. */
VODERI_API size_t voderi_implode_bound(size_t input_size);

/* The most bytes a valid stream of `stream_size` bytes can decode to, bytes
 * after its end code included in the size; exact: some stream of that size
 * decodes to that many. The format's highest expansion is a 518-byte match
 * in 22 bits (ASCII literals, 1024-byte dictionary, a distance of at most
 * 16), so the bound is a little under 188.4 times the stream's size:
 * 0 below 5 bytes, 1 for 5, 520 for 8, 187,262 for 1000. SIZE_MAX when it
 * does not fit a size_t. A damaged stream may use the bits of the end code
 * it lacks for tokens: what it decodes before its fault shows stays within
 * voderi_explode_bound(stream_size + 2). */
VODERI_API size_t voderi_explode_bound(size_t stream_size);

/* Implodes `input` into `output`. `options` NULL means the defaults. On
 * VODERI_OK and VODERI_OUTPUT_FULL, *output_size tells how many bytes were
 * written. */
VODERI_API int voderi_implode_buffer(const unsigned char *input, size_t input_size, unsigned char *output,
                                     size_t output_capacity, size_t *output_size,
                                     const voderi_implode_options *options);

/* voderi_implode_buffer on up to `threads` threads, the calling one among
 * them. 0 is voderi_implode_buffer. 1 or more cuts an input of at least
 * 1,053,193 bytes (1 MiB, 4096 and 521) into pieces of 1 MiB that the
 * threads parse side by side, each with the 4096 bytes before it and the 520
 * after it, and joins them into one stream: the same bytes for every count
 * from 1 on, and those of voderi_implode_buffer but for automatic literals
 * at the fast level, which give the chosen mode's stream (C++: see
 * ImplodeOptions in codec.hpp). Each thread takes an encoder's work area,
 * and the pieces' streams wait in memory for their turn. */
VODERI_API int voderi_implode_buffer_threads(const unsigned char *input, size_t input_size, unsigned char *output,
                                             size_t output_capacity, size_t *output_size,
                                             const voderi_implode_options *options, unsigned threads);

/* Explodes the stream in `input` into `output`; bytes after the end code are
 * ignored. On VODERI_OK, VODERI_OUTPUT_FULL and VODERI_BAD_STREAM,
 * *output_size tells how many bytes were written (for a bad stream, the
 * output of the tokens before the fault). */
VODERI_API int voderi_explode_buffer(const unsigned char *input, size_t input_size, unsigned char *output,
                                     size_t output_capacity, size_t *output_size);

/* voderi_explode_buffer, and how much of `input` the stream took: on
 * VODERI_OK, *consumed is the stream's length, up to and including the byte
 * that holds the last bit of its end code, so that what follows a stream
 * in the same buffer can be found; on any other result, how far the decoder
 * read. */
VODERI_API int voderi_explode_buffer_ex(const unsigned char *input, size_t input_size, unsigned char *output,
                                        size_t output_capacity, size_t *output_size, size_t *consumed);

/* Implodes everything `read` delivers, handing the stream to `write`. Both
 * callbacks get `context`. */
VODERI_API int voderi_implode_stream(voderi_read_fn read, voderi_write_fn write, void *context,
                                     const voderi_implode_options *options);

/* Explodes the stream that `read` delivers, handing the output to `write` in
 * full blocks of VODERI_EXPLODE_BLOCK_SIZE bytes and then one final block of
 * the rest, which may be empty. Input past the end code may be read and is
 * ignored. After VODERI_BAD_STREAM the output of the tokens before the
 * fault has been written. */
VODERI_API int voderi_explode_stream(voderi_read_fn read, voderi_write_fn write, void *context);

/* Output block of voderi_explode_stream, in bytes. */
#define VODERI_EXPLODE_BLOCK_SIZE 32768

/* Push calls, both directions:
 *
 *     int push(object, input, input_size, &consumed, output, output_capacity, &produced, last);
 *
 * take what they can of `input` and write what they can into `output`,
 * saying how much of each in *consumed and *produced. Any split of the input
 * into pieces, down to one byte a call, and any output room, down to one
 * byte a call, give exactly the bytes of the one-shot call. A call that
 * returns VODERI_MORE wants the input it did not consume (input +
 * *consumed) given again, followed by whatever arrived since, or more
 * output room, or both: it leaves input unconsumed only while output waits
 * for room. `last` non-zero says that no input follows this call's.
 *
 * A call that gets no pointer where it needs one (the object, `consumed`,
 * `produced`, a buffer of non-zero size) returns VODERI_BAD_ARGUMENT and
 * changes nothing. After any other error the object stays in it, every
 * call returning it, until it is started again. An object serves one call
 * at a time; different objects share nothing. */

typedef struct voderi_decoder voderi_decoder;
typedef struct voderi_encoder voderi_encoder;

/* A decoder with its work area (about 70 KiB), ready for a stream; NULL
 * when there is no memory. */
VODERI_API voderi_decoder *voderi_decoder_new(void);
/* Frees the decoder; NULL is fine. */
VODERI_API void voderi_decoder_free(voderi_decoder *decoder);
/* Forgets the stream so far, and any error: ready for a new stream. */
VODERI_API void voderi_decoder_start(voderi_decoder *decoder);
/* Decodes. VODERI_OK when the end code has been decoded and all its output
 * produced: *consumed then stops right after the stream's last byte (the one
 * holding the last bit of the end code), so the caller finds what follows
 * the stream at input + *consumed; later calls return VODERI_OK and take
 * nothing until voderi_decoder_start. VODERI_MORE when it needs more input
 * or more room: it decodes up to 33 KiB ahead of the output it has produced,
 * then waits for room. With `last`, a stream that has not ended gives
 * VODERI_SHORT_INPUT (fewer than 4 bytes in all) or VODERI_BAD_STREAM.
 * Errors are those of voderi_explode_buffer, judged alike: the header by
 * the first 4 bytes, then every token. The output of the tokens before a
 * fault comes first: VODERI_MORE while some of it waits for room, then the
 * error. */
VODERI_API int voderi_decoder_push(voderi_decoder *decoder, const unsigned char *input, size_t input_size,
                                   size_t *consumed, unsigned char *output, size_t output_capacity, size_t *produced,
                                   int last);

/* An encoder with the work area of the normal level (about 1.7 MiB), ready
 * for a stream with the default options; NULL when there is no memory. */
VODERI_API voderi_encoder *voderi_encoder_new(void);
/* Frees the encoder; NULL is fine. */
VODERI_API void voderi_encoder_free(voderi_encoder *encoder);
/* Begins a new stream with `options` (NULL or zero-filled: the defaults),
 * forgetting the one before. A level used for the first time gets its part
 * of the work area then (the fast level about 0.4 MiB, 0.65 MiB with
 * automatic literals; the normal and best levels about 1.7 MiB, 2.3 MiB
 * with automatic literals), kept for later streams. VODERI_BAD_ARGUMENT for
 * options out of range and VODERI_NO_MEMORY leave the encoder in that
 * error until a start succeeds. */
VODERI_API int voderi_encoder_start(voderi_encoder *encoder, const voderi_implode_options *options);
/* Encodes. VODERI_MORE until a call with `last` set has consumed all its
 * input and produced the whole stream, end code included; then VODERI_OK,
 * and later calls return VODERI_OK and take nothing until the next start.
 * The encoder chooses its tokens a block at a time, so output lags input:
 * it takes up to 135,688 bytes of input before the first block's stream
 * comes (the header's two bytes come at once), and after that holds up to
 * 131,592 bytes not yet encoded (a block of 128 KiB and the 520 bytes of
 * lookahead after it). With VODERI_LITERALS_AUTO it also holds both literal modes' streams
 * back until it has chosen the mode: until the input ends or one of the
 * streams reaches 4 MiB (about 10 MiB of typical input). While output
 * waits for room it takes no more input than its buffer holds. */
VODERI_API int voderi_encoder_push(voderi_encoder *encoder, const unsigned char *input, size_t input_size,
                                   size_t *consumed, unsigned char *output, size_t output_capacity, size_t *produced,
                                   int last);

#ifdef __cplusplus
}
#endif

#endif /* VODERI_VODERI_H */
