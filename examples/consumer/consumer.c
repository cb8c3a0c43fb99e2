/* A small program of someone else's that uses the installed libvoderi:
 * implodes a file (or a sentence of its own) with each literal mode through
 * one kept encoder, explodes each stream again by pushing it to a decoder a
 * few bytes at a time, checks that it gives back the input, and says how
 * large each stream was.
 *
 *     voderi_consumer [FILE]
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <voderi/voderi.h>

static unsigned char *read_whole(const char *path, size_t *size) {
    FILE *file = fopen(path, "rb");
    if (file == NULL) return NULL;
    size_t capacity = 1 << 16, used = 0;
    unsigned char *bytes = malloc(capacity);
    size_t got;
    while (bytes != NULL && (got = fread(bytes + used, 1, capacity - used, file)) > 0) {
        used += got;
        if (used == capacity) {
            unsigned char *grown = realloc(bytes, capacity *= 2);
            if (grown == NULL) free(bytes);
            bytes = grown;
        }
    }
    fclose(file);
    *size = used;
    return bytes;
}

/* Pushes the stream to the decoder in pieces of 1000 bytes at most, into 777
 * bytes of room at a time, as a program reading from a pipe would. */
static int explode_in_pieces(voderi_decoder *decoder, const unsigned char *stream, size_t stream_size,
                             unsigned char *out, size_t capacity, size_t *out_size) {
    size_t at = 0;
    *out_size = 0;
    voderi_decoder_start(decoder);
    for (;;) {
        const size_t piece = stream_size - at < 1000 ? stream_size - at : 1000;
        const size_t room = capacity - *out_size < 777 ? capacity - *out_size : 777;
        size_t consumed = 0, produced = 0;
        const int result = voderi_decoder_push(decoder, stream + at, piece, &consumed, out + *out_size, room,
                                               &produced, at + piece == stream_size);
        at += consumed;
        *out_size += produced;
        if (result != VODERI_MORE) return result;
        if (consumed == 0 && produced == 0) return VODERI_OUTPUT_FULL;
    }
}

int main(int argc, char **argv) {
    static const char sentence[] = "A self-extracting archive carries its own extractor; "
                                   "a self-extracting archive carries its own extractor.";
    static const char *const mode_names[] = {"binary", "ascii", "auto"};
    size_t size = sizeof sentence - 1;
    unsigned char *input = (unsigned char *)sentence;
    if (argc > 1 && (input = read_whole(argv[1], &size)) == NULL) {
        fprintf(stderr, "voderi_consumer: cannot read %s\n", argv[1]);
        return 1;
    }
    printf("libvoderi %s\n", voderi_version());

    const size_t bound = voderi_implode_bound(size);
    unsigned char *stream = malloc(bound), *back = malloc(size + 1);
    voderi_encoder *encoder = voderi_encoder_new();
    voderi_decoder *decoder = voderi_decoder_new();
    int failed = stream == NULL || back == NULL || encoder == NULL || decoder == NULL;
    for (int mode = VODERI_LITERALS_BINARY; mode <= VODERI_LITERALS_AUTO && !failed; ++mode) {
        const voderi_implode_options options = {mode, 4096, VODERI_LEVEL_NORMAL};
        size_t consumed = 0, stream_size = 0, back_size = 0;
        int result = voderi_encoder_start(encoder, &options);
        if (result == VODERI_OK)
            result = voderi_encoder_push(encoder, input, size, &consumed, stream, bound, &stream_size, 1);
        if (result == VODERI_OK) result = explode_in_pieces(decoder, stream, stream_size, back, size + 1, &back_size);
        if (result != VODERI_OK || back_size != size || memcmp(back, input, size) != 0) {
            fprintf(stderr, "voderi_consumer: %s literals: %s\n", mode_names[mode], voderi_result_text(result));
            failed = 1;
            break;
        }
        printf("%s literals: %zu bytes in %zu, and back\n", mode_names[mode], size, stream_size);
    }
    voderi_encoder_free(encoder);
    voderi_decoder_free(decoder);
    free(stream);
    free(back);
    if (input != (unsigned char *)sentence) free(input);
    return failed;
}
