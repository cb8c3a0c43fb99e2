// The library as its users call it, through the C interface:
//
// - small blocks: the first 40 MiB of the mixed benchmark input as 10,000
//   blocks of 4 KiB, each imploded as its own stream (binary literals,
//   4096-byte dictionary) at every level, through a kept encoder
//   (voderi_encoder_start and one push) and through voderi_implode_buffer,
//   against the reference encoder on the same blocks, and next to one
//   voderi_implode_buffer call on the whole 40 MiB;
// - push decoding: the 64 MiB benchmark streams pushed to a decoder in
//   pieces of 4 KiB and of 64 KiB into 64 KiB of room, against one
//   voderi_explode_buffer call.
//
//   voderi_library_bench [SHARED_DIR]   (default: the shared folder beside the repository)
//
// Speeds are processor time, the fastest of the runs, as the machine is
// shared; MB counts 10^6 bytes (input bytes for the encoder, output bytes
// for the decoder). The reference's figures were measured on another
// machine: the comparison is printed as it stands and scaled to this one.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "voderi/voderi.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kBlock = 4096;
constexpr std::size_t kBlocks = 10000;
constexpr double kMegabyte = 1e6;

// The reference encoder's figures come from another machine of this kind,
// as busy as it happened to be. Our normal level made 22.0 MB/s there on the
// first 16 MiB of the mixed input as one stream (binary literals, 4096: the
// README's encoder table, measured the day before the reference's small
// blocks); the same run here scales the reference's figure to this
// machine, an estimate printed beside the figure as it stands.
constexpr double kNormalLevelThere = 22.0;
constexpr std::size_t kScaleInput = 16u << 20;

bool read_file(const std::string& path, Bytes& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// The reference encoder's speed on the same blocks, from the corpus notes:
// the row "reference encoder, each block its own stream | N MB/s, ...".
// The reference encoder's speed on the blocks, and on the same 40 MiB as one
// stream, from the corpus notes: the rows "reference encoder, each block its
// own stream | N MB/s, ..." and "reference encoder, the same 40 MiB as one
// stream | N MB/s, ...".
double reference_speed(const std::string& readme, const char* row) {
    std::ifstream file(readme);
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t at = line.find(row);
        if (at == std::string::npos) continue;
        const std::size_t bar = line.find('|', at);
        double speed = 0;
        if (bar != std::string::npos && std::sscanf(line.c_str() + bar + 1, "%lf", &speed) == 1) return speed;
    }
    return 0;
}

double seconds_since(std::clock_t start) { return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC; }

template <typename Run>
double fastest(int runs, Run run) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) best = std::min(best, run());
    return best;
}

int missed = 0;

void verdict(bool met, const char* what, double value, const char* unit) {
    std::printf("  %-6s %s (%.3g%s)\n", met ? "met" : "MISSED", what, value, unit);
    if (!met) ++missed;
}

const char* level_name(int level) { return level == VODERI_LEVEL_FAST ? "fast" : level == VODERI_LEVEL_BEST ? "best" : "normal"; }

struct BlockFigures {
    double kept_seconds = 1e30, buffer_seconds = 1e30, whole_seconds = 0;
    std::size_t kept_bytes = 0, buffer_bytes = 0, whole_bytes = 0;
    double kept_fixed = 1e30, buffer_fixed = 1e30;  // seconds a call on 1 byte
};

// Implodes `count` blocks of `size` bytes from `input`, each its own
// stream, through the kept encoder or the one-shot call; returns the
// processor time and adds the streams' bytes to `bytes`.
double implode_blocks(voderi_encoder* encoder, const Bytes& input, std::size_t count, std::size_t size,
                      const voderi_implode_options& options, std::size_t& bytes) {
    Bytes stream(voderi_implode_bound(size));
    bytes = 0;
    const std::clock_t start = std::clock();
    for (std::size_t b = 0; b < count; ++b) {
        std::size_t consumed = 0, produced = 0;
        int result;
        if (encoder != nullptr) {
            voderi_encoder_start(encoder, &options);
            result = voderi_encoder_push(encoder, input.data() + b * size, size, &consumed, stream.data(), stream.size(),
                                         &produced, 1);
        } else {
            result = voderi_implode_buffer(input.data() + b * size, size, stream.data(), stream.size(), &produced,
                                           &options);
        }
        if (result != VODERI_OK) std::abort();
        bytes += produced;
    }
    return seconds_since(start);
}

// The two ways in turn, fastest of five each, so that a busy machine
// hurts both alike; with `scale`, the first 16 MiB as one stream in the
// same rounds, for the fastest time of that.
BlockFigures small_blocks(const Bytes& input, int level, double* scale_seconds) {
    const voderi_implode_options options{VODERI_LITERALS_BINARY, 4096, level};
    BlockFigures f;
    voderi_encoder* encoder = voderi_encoder_new();  // made once, outside the timed runs
    std::size_t bytes = 0;
    for (int round = 0; round < 5; ++round) {
        f.kept_seconds = std::min(f.kept_seconds, implode_blocks(encoder, input, kBlocks, kBlock, options, f.kept_bytes));
        f.buffer_seconds = std::min(f.buffer_seconds, implode_blocks(nullptr, input, kBlocks, kBlock, options, f.buffer_bytes));
        f.kept_fixed = std::min(f.kept_fixed, implode_blocks(encoder, input, kBlocks, 1, options, bytes) / kBlocks);
        f.buffer_fixed = std::min(f.buffer_fixed, implode_blocks(nullptr, input, kBlocks, 1, options, bytes) / kBlocks);
        if (scale_seconds != nullptr)
            *scale_seconds = std::min(*scale_seconds, implode_blocks(nullptr, input, 1, kScaleInput, options, bytes));
    }
    voderi_encoder_free(encoder);
    Bytes whole(voderi_implode_bound(kBlocks * kBlock));
    const std::clock_t start = std::clock();
    if (voderi_implode_buffer(input.data(), kBlocks * kBlock, whole.data(), whole.size(), &f.whole_bytes, &options) !=
        VODERI_OK)
        std::abort();
    f.whole_seconds = seconds_since(start);
    return f;
}

// Pushes `stream` to a decoder in pieces of `piece` bytes into `room`;
// returns the bytes out, or 0 when it does not decode.
std::size_t push_decode(voderi_decoder* decoder, const Bytes& stream, std::size_t piece, Bytes& room) {
    voderi_decoder_start(decoder);
    std::size_t at = 0, out = 0;
    for (;;) {
        const std::size_t size = std::min(piece, stream.size() - at);
        std::size_t consumed = 0, produced = 0;
        const int result = voderi_decoder_push(decoder, stream.data() + at, size, &consumed, room.data(), room.size(),
                                               &produced, at + size == stream.size());
        at += consumed;
        out += produced;
        if (result == VODERI_OK) return out;
        if (result != VODERI_MORE) return 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string shared = argc > 1 ? argv[1] : VODERI_SHARED_DIR;
    Bytes mixed;
    if (!read_file(shared + "/corpus/mixed-64MiB.bin", mixed) || mixed.size() < kBlocks * kBlock) {
        std::printf("%s/corpus/mixed-64MiB.bin is missing: nothing measured\n", shared.c_str());
        return 0;
    }
    const double reference = reference_speed(shared + "/corpus/README.md", "reference encoder, each block its own stream");
    const double reference_whole =
        reference_speed(shared + "/corpus/README.md", "reference encoder, the same 40 MiB as one stream");

    std::printf("small blocks: %zu blocks of %zu bytes (the first %zu MiB of mixed-64MiB.bin), each its own stream,\n"
                "binary literals, dictionary 4096; MB/s of input, processor time, fastest of 5\n",
                kBlocks, kBlock, kBlocks * kBlock >> 20);
    if (reference > 0)
        std::printf("the reference encoder on the same blocks: %.1f MB/s, %.0f microseconds a block (corpus notes;\n"
                    "on the same 40 MiB as one stream it made %.1f MB/s, %.2f times less)\n",
                    reference, kBlock / reference, reference_whole, reference_whole > 0 ? reference / reference_whole : 0);
    std::printf("%-7s %-36s %9s %12s %12s\n", "level", "", "MB/s", "us a block", "bytes out");
    BlockFigures normal;
    double scale_seconds = 1e30;
    const double total = static_cast<double>(kBlocks * kBlock);
    for (int level : {VODERI_LEVEL_FAST, VODERI_LEVEL_NORMAL, VODERI_LEVEL_BEST}) {
        const BlockFigures f = small_blocks(mixed, level, level == VODERI_LEVEL_NORMAL ? &scale_seconds : nullptr);
        if (level == VODERI_LEVEL_NORMAL) normal = f;
        std::printf("%-7s %-36s %9.1f %12.1f %12zu\n", level_name(level), "(a) kept encoder, start + push",
                    total / f.kept_seconds / kMegabyte, f.kept_seconds / kBlocks * 1e6, f.kept_bytes);
        std::printf("%-7s %-36s %9.1f %12.1f %12zu\n", "", "(b) voderi_implode_buffer",
                    total / f.buffer_seconds / kMegabyte, f.buffer_seconds / kBlocks * 1e6, f.buffer_bytes);
        std::printf("%-7s %-36s %9.1f %12s %12zu\n", "", "one voderi_implode_buffer on 40 MiB",
                    total / f.whole_seconds / kMegabyte, "-", f.whole_bytes);
        std::printf("%-7s 10,000 calls on 4 KiB %.3f s, one call on their 40 MiB %.3f s; a call on 1 byte: (a) %.2f us,\n"
                    "%-7s (b) %.2f us; (b) against (a) %.1f%%, small blocks against one stream %.2f times\n",
                    "", f.buffer_seconds, f.whole_seconds, f.kept_fixed * 1e6, "", f.buffer_fixed * 1e6,
                    100 * f.kept_seconds / f.buffer_seconds, f.whole_seconds / f.kept_seconds);
    }
    // The scale: the normal level on the first 16 MiB as one stream, here
    // against there.
    const double scale = static_cast<double>(kScaleInput) / scale_seconds / kMegabyte / kNormalLevelThere;
    std::printf("this machine: the normal level on the first 16 MiB as one stream %.1f MB/s (in the same rounds),\n"
                "%.2f times the %.1f MB/s it made where the reference was measured; the reference's %.1f MB/s\n"
                "on the blocks, scaled to here: %.1f MB/s\n\n",
                scale * kNormalLevelThere, scale, kNormalLevelThere, reference, reference * scale);

    std::printf("push decode: the 64 MiB benchmark streams, pieces of 4 KiB and 64 KiB into 64 KiB of room, against\n"
                "one voderi_explode_buffer call; MB/s of output, processor time, fastest of 5\n");
    std::printf("%-7s %12s %12s %12s %10s %10s\n", "stream", "one-shot", "push 4 KiB", "push 64 KiB", "4K/one", "64K/one");
    double worst_share = 1e30;
    bool decoded_all = true;
    for (const char* mode : {"binary", "ascii"}) {
        Bytes stream;
        if (!read_file(shared + "/corpus/mixed-64MiB." + mode + ".4096.pk", stream)) {
            std::printf("%-7s the stream is missing: not measured\n", mode);
            decoded_all = false;
            continue;
        }
        Bytes output(mixed.size());
        const double one_shot = fastest(5, [&] {
            std::size_t size = 0;
            const std::clock_t start = std::clock();
            if (voderi_explode_buffer(stream.data(), stream.size(), output.data(), output.size(), &size) != VODERI_OK ||
                size != mixed.size() || std::memcmp(output.data(), mixed.data(), size) != 0)
                std::abort();
            return seconds_since(start);
        });
        voderi_decoder* decoder = voderi_decoder_new();
        Bytes room(64 << 10);
        double pushed[2];
        const std::size_t pieces[] = {4 << 10, 64 << 10};
        for (int p = 0; p < 2; ++p)
            pushed[p] = fastest(5, [&] {
                const std::clock_t start = std::clock();
                if (push_decode(decoder, stream, pieces[p], room) != mixed.size()) std::abort();
                return seconds_since(start);
            });
        voderi_decoder_free(decoder);
        const double mb = static_cast<double>(mixed.size()) / kMegabyte;
        std::printf("%-7s %12.0f %12.0f %12.0f %9.1f%% %9.1f%%\n", mode, mb / one_shot, mb / pushed[0], mb / pushed[1],
                    100 * one_shot / pushed[0], 100 * one_shot / pushed[1]);
        worst_share = std::min({worst_share, one_shot / pushed[0], one_shot / pushed[1]});
    }
    std::printf("\ntargets\n");
    if (decoded_all) verdict(worst_share >= 0.9, "push decode: at least 90% of the one-shot call's MB/s", 100 * worst_share, "%");
    if (reference > 0) {
        const double kept = total / normal.kept_seconds / kMegabyte, buffer = total / normal.buffer_seconds / kMegabyte;
        verdict(kept > reference, "small blocks, normal level: kept encoder faster than the reference's 28.3 MB/s", kept,
                " MB/s");
        verdict(buffer > reference, "small blocks, normal level: voderi_implode_buffer faster than the reference's 28.3 MB/s",
                buffer, " MB/s");
        const double scaled = reference * scale;
        verdict(kept > scaled, "small blocks, normal level: kept encoder faster than the reference, scaled to this machine",
                kept / scaled * 100, "% of it");
        verdict(buffer > scaled,
                "small blocks, normal level: voderi_implode_buffer faster than the reference, scaled to this machine",
                buffer / scaled * 100, "% of it");
    }
    verdict(normal.kept_seconds >= 0.9 * normal.buffer_seconds,
            "small blocks, normal level: voderi_implode_buffer at least 90% of the kept encoder's speed",
            100 * normal.kept_seconds / normal.buffer_seconds, "%");
    std::printf("%s\n", missed == 0 ? "all targets met" : (std::to_string(missed) + " target(s) missed").c_str());
    return missed == 0 ? 0 : 1;
}
