// Encode benchmark: the speed of each level and literal mode on the first
// 16 MiB of the mixed benchmark input, against the reference encoder's
// measured speed; the stream sizes over two corpora of real files against
// the reference encoder's sizes and against the smallest stream possible;
// and the targets each level must meet.
//
//   voderi_encode_bench [SHARED_DIR]   (default: the shared folder beside the repository)
//
// The corpora: the repository's own (tests/data/corpus, reference sizes in
// tests/data/vectors/MANIFEST.tsv) and SHARED_DIR/corpus-wide (reference
// sizes in its MANIFEST.tsv). Sizes are figures, not timings; speeds are
// processor time, the fastest of several runs, as the machine is shared.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/fewest_stream.hpp"
#include "voderi/codec.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using voderi::ImplodeOptions;
using voderi::Level;
using voderi::LiteralMode;

constexpr double kMegabyte = 1e6;                  // MB/s counts input bytes, in millions
constexpr std::size_t kSpeedInput = 16u << 20;     // the first 16 MiB of the mixed input
constexpr unsigned kDictionaries[] = {1024, 2048, 4096};
constexpr Level kLevels[] = {Level::fast, Level::normal, Level::best};
constexpr LiteralMode kModes[] = {LiteralMode::plain, LiteralMode::coded, LiteralMode::automatic};

const char* level_name(Level level) { return level == Level::fast ? "fast" : level == Level::best ? "best" : "default"; }
const char* mode_name(LiteralMode mode) {
    return mode == LiteralMode::plain ? "plain" : mode == LiteralMode::coded ? "coded" : "auto";
}
int level_index(Level level) { return level == Level::fast ? 0 : level == Level::normal ? 1 : 2; }
int dictionary_index(unsigned dictionary) { return dictionary == 1024 ? 0 : dictionary == 2048 ? 1 : 2; }

bool read_file(const std::string& path, Bytes& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

std::vector<std::string> tab_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

// One file of a corpus with the reference encoder's sizes, by literal mode
// (plain, coded) and dictionary; 0 where the manifest gives none.
struct Sample {
    std::string name;
    Bytes data;
    std::size_t reference[2][3] = {};
    std::size_t ours[3][3][3] = {};  // by level, literal mode (plain, coded, auto), dictionary
    std::size_t fewest[2] = {};      // the smallest stream possible, 4096, by literal mode
};

struct Corpus {
    std::string name;
    std::vector<Sample> samples;
};

// tests/data/vectors/MANIFEST.tsv: one row per reference stream, named
// SOURCE.MODE.DICT.pk; the damaged ones have no source.
bool load_our_corpus(const std::string& data_dir, Corpus& corpus) {
    std::ifstream manifest(data_dir + "/vectors/MANIFEST.tsv");
    std::string line;
    if (!std::getline(manifest, line)) return false;
    std::map<std::string, Sample> by_name;
    while (std::getline(manifest, line)) {
        const std::vector<std::string> f = tab_fields(line);
        if (f.size() < 5 || f[1] == "-" || f[0] != f[1] + "." + f[2] + "." + f[3] + ".pk") continue;
        Sample& sample = by_name[f[1]];
        sample.name = f[1];
        sample.reference[f[2] == "ascii" ? 1 : 0][dictionary_index(std::stoul(f[3]))] = std::stoul(f[4]);
    }
    for (auto& [name, sample] : by_name) {
        if (!read_file(data_dir + "/corpus/" + name, sample.data)) return false;
        corpus.samples.push_back(std::move(sample));
    }
    return !corpus.samples.empty();
}

// corpus-wide/MANIFEST.tsv: file, kind, size, sha256, then the reference
// sizes ref_binary_1024 .. ref_binary_4096, ref_ascii_1024 .. ref_ascii_4096.
bool load_wide_corpus(const std::string& dir, Corpus& corpus) {
    std::ifstream manifest(dir + "/MANIFEST.tsv");
    std::string line;
    if (!std::getline(manifest, line)) return false;
    while (std::getline(manifest, line)) {
        const std::vector<std::string> f = tab_fields(line);
        if (f.size() < 10) continue;
        Sample sample;
        sample.name = f[0];
        for (int m = 0; m < 2; ++m)
            for (int d = 0; d < 3; ++d) sample.reference[m][d] = std::stoul(f[4 + 3 * m + d]);
        if (!read_file(dir + "/" + f[0], sample.data)) return false;
        corpus.samples.push_back(std::move(sample));
    }
    return !corpus.samples.empty();
}

struct Run {
    std::size_t size = 0;
    double cpu_seconds = 0;
};

Run implode_once(voderi::Encoder& encoder, const Bytes& input, Bytes& output, const ImplodeOptions& options) {
    const std::clock_t start = std::clock();
    const voderi::Written written = encoder.implode(input, output, options);
    return {written.size, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC};
}

// The reference encoder's speed on the same 16 MiB, from the corpus notes:
// the row "reference encoder, first 16 MiB ... | P / A MB/s".
bool reference_speed(const std::string& readme, double (&speed)[2]) {
    std::ifstream file(readme);
    std::string line;
    while (std::getline(file, line)) {
        if (line.find("reference encoder, first 16 MiB") == std::string::npos) continue;
        const std::size_t bar = line.rfind('|', line.size() - 2);
        return bar != std::string::npos && std::sscanf(line.c_str() + bar + 1, "%lf / %lf", &speed[0], &speed[1]) == 2;
    }
    return false;
}

int missed = 0;

void verdict(bool met, const std::string& what) {
    std::printf("  %-6s %s\n", met ? "met" : "MISSED", what.c_str());
    if (!met) ++missed;
}

template <typename... Values>
std::string format(const char* pattern, Values... values) {
    char text[320];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

double percent(std::size_t part, std::size_t whole) {
    return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string shared = argc > 1 ? argv[1] : VODERI_SHARED_DIR;
    std::ifstream load_file("/proc/loadavg");
    std::string load;
    if (std::getline(load_file, load)) std::printf("load average before the runs: %s\n\n", load.c_str());
    voderi::Encoder encoder;  // allocated once, outside the timed runs

    // Speed on the first 16 MiB of the mixed input, dictionary 4096.
    Bytes mixed;
    double speed[3][3] = {};  // by level, mode
    double reference[2] = {};
    const bool have_mixed = read_file(shared + "/corpus/mixed-64MiB.bin", mixed);
    const bool have_reference_speed = reference_speed(shared + "/corpus/README.md", reference);
    if (!have_mixed) {
        std::printf("%s/corpus/mixed-64MiB.bin is missing: speeds not measured, speed targets not checked\n\n",
                    shared.c_str());
    } else {
        mixed.resize(std::min(mixed.size(), kSpeedInput));
        Bytes output(voderi::implode_bound(mixed.size()));
        std::printf("speed: first %zu bytes of mixed-64MiB.bin, dictionary 4096 (MB = 10^6 input bytes; processor\n"
                    "time, fastest of the runs; x ref = against the reference encoder's speed in that literal mode)\n",
                    mixed.size());
        if (!have_reference_speed) std::printf("(the reference encoder's speed is not in %s/corpus/README.md)\n", shared.c_str());
        std::printf("%-8s %-6s %8s %7s %10s %8s\n", "level", "mode", "MB/s", "x ref", "size", "ratio");
        for (Level level : kLevels)
            for (int m = 0; m < 3; ++m) {
                const int runs = level == Level::fast ? 7 : 3;
                Run best_run;
                best_run.cpu_seconds = 1e30;
                for (int run = 0; run < runs; ++run) {
                    const Run r = implode_once(encoder, mixed, output, {kModes[m], 4096, level});
                    if (r.cpu_seconds < best_run.cpu_seconds) best_run = r;
                }
                const double mbs = static_cast<double>(mixed.size()) / best_run.cpu_seconds / kMegabyte;
                speed[level_index(level)][m] = mbs;
                const double against = reference[m == 1 ? 1 : 0];
                std::printf("%-8s %-6s %8.1f %6.2fx %10zu %7.2f%%\n", level_name(level), mode_name(kModes[m]), mbs,
                            against > 0 ? mbs / against : 0.0, best_run.size, percent(best_run.size, mixed.size()));
            }
        std::printf("\n");
    }

    // Sizes over both corpora: every level, literal mode and dictionary.
    std::vector<Corpus> corpora(2);
    corpora[0].name = "ours";
    corpora[1].name = "corpus-wide";
    const bool have_ours = load_our_corpus(VODERI_REPO_DATA, corpora[0]);
    const bool have_wide = load_wide_corpus(shared + "/corpus-wide", corpora[1]);
    if (!have_ours) std::printf("the repository's corpus is missing from %s: its sizes not measured\n", VODERI_REPO_DATA);
    if (!have_wide) std::printf("%s/corpus-wide is missing: its sizes not measured, its targets not checked\n", shared.c_str());
    for (Corpus& corpus : corpora)
        for (Sample& sample : corpus.samples) {
            Bytes output(voderi::implode_bound(sample.data.size()));
            for (Level level : kLevels)
                for (int m = 0; m < 3; ++m)
                    for (int d = 0; d < 3; ++d)
                        sample.ours[level_index(level)][m][d] =
                            implode_once(encoder, sample.data, output, {kModes[m], kDictionaries[d], level}).size;
            for (unsigned m = 0; m < 2; ++m) sample.fewest[m] = fewest_stream_bytes(sample.data, m, 4096);
        }

    struct Totals {
        std::size_t ours[3][3] = {};  // by level, mode (plain, coded, auto), 4096
        std::size_t reference[3] = {};  // plain, coded, the smaller of the two per file
        std::size_t fewest[3] = {};
        std::size_t reference_all[2] = {};  // every dictionary
        std::size_t ours_all[3][2] = {};
        int larger[3] = {};       // streams larger than the reference's, by level
        int auto_over[3] = {};    // files where auto is more than 0.1% above the smaller mode
        double auto_worst[3] = {};
    };
    std::map<std::string, Totals> totals;
    for (const Corpus& corpus : corpora) {
        if (corpus.samples.empty()) continue;
        Totals& t = totals[corpus.name];
        std::printf("%s: %zu files; every stream larger than the reference's (file, literals, dictionary: ours / reference)\n",
                    corpus.name.c_str(), corpus.samples.size());
        for (const Sample& s : corpus.samples) {
            for (int l = 0; l < 3; ++l)
                for (int m = 0; m < 2; ++m)
                    for (int d = 0; d < 3; ++d) {
                        const std::size_t ours = s.ours[l][m][d], ref = s.reference[m][d];
                        if (ref == 0) continue;
                        t.ours_all[l][m] += ours;
                        if (l == 0) t.reference_all[m] += ref;
                        if (ours <= ref) continue;
                        ++t.larger[l];
                        if (l > 0)  // the fast level's target is its total, below
                            std::printf("  %-7s larger: %-42s %-5s %4u: %8zu / %8zu (+%.2f%%)\n", level_name(kLevels[l]),
                                        s.name.c_str(), m ? "coded" : "plain", kDictionaries[d], ours, ref,
                                        percent(ours, ref) - 100);
                    }
            for (int m = 0; m < 2; ++m) {
                t.reference[m] += s.reference[m][2];
                t.fewest[m] += s.fewest[m];
            }
            t.reference[2] += std::min(s.reference[0][2], s.reference[1][2]);
            t.fewest[2] += std::min(s.fewest[0], s.fewest[1]);
            for (int l = 0; l < 3; ++l) {
                for (int m = 0; m < 3; ++m) t.ours[l][m] += s.ours[l][m][2];
                for (int d = 0; d < 3; ++d) {
                    const std::size_t smaller = std::min(s.ours[l][0][d], s.ours[l][1][d]);
                    const double over = percent(s.ours[l][2][d], smaller) - 100;
                    t.auto_worst[l] = std::max(t.auto_worst[l], over);
                    if (over <= 0.1) continue;
                    ++t.auto_over[l];
                    std::printf("  %-7s auto:   %-42s %4u: %8zu, plain %zu, coded %zu (+%.2f%%)\n", level_name(kLevels[l]),
                                s.name.c_str(), kDictionaries[d], s.ours[l][2][d], s.ours[l][0][d], s.ours[l][1][d], over);
                }
            }
        }
        std::printf("  streams larger than the reference's: fast %d, default %d, best %d (of %zu per level)\n",
                    t.larger[0], t.larger[1], t.larger[2], corpus.samples.size() * 6);
        std::printf("  totals, dictionary 4096 (auto against the smaller mode of each file):\n");
        std::printf("    %-7s %-5s %10s   %-21s  %s\n", "level", "mode", "bytes", "against the reference",
                    "against the smallest possible");
        for (int l = 0; l < 3; ++l)
            for (int m = 0; m < 3; ++m)
                std::printf("    %-7s %-5s %10zu   %7.2f%% of %-10zu  %+7.3f%% over %zu\n", level_name(kLevels[l]),
                            mode_name(kModes[m]), t.ours[l][m], percent(t.ours[l][m], t.reference[m]), t.reference[m],
                            percent(t.ours[l][m], t.fewest[m]) - 100, t.fewest[m]);
        std::printf("\n");
    }

    std::printf("targets\n");
    const char* const mode_names[] = {"plain", "coded"};
    for (const auto& [name, t] : totals) {
        const char* corpus = name.c_str();
        verdict(t.larger[1] == 0,
                format("default: no stream larger than the reference's on %s, every mode and dictionary (%d larger)", corpus,
                       t.larger[1]));
        for (int m = 0; m < 2; ++m) {
            const double over = percent(t.ours[1][m], t.fewest[m]) - 100;
            verdict(over <= 0.5, format("default: total within 0.5%% of the smallest possible on %s, %s, 4096 (%+.3f%%)",
                                        corpus, mode_names[m], over));
        }
        for (int m = 0; m < 2; ++m) {
            const double over = percent(t.ours[2][m], t.fewest[m]) - 100;
            verdict(over <= 0.05, format("best: total within 0.05%% of the smallest possible on %s, %s, 4096 (%+.3f%%)",
                                         corpus, mode_names[m], over));
        }
        for (int m = 0; m < 2; ++m) {
            const double share = percent(t.ours_all[0][m], t.reference_all[m]);
            verdict(share <= 105.0, format("fast: total within 105%% of the reference's on %s, %s, every dictionary (%.2f%%)",
                                           corpus, mode_names[m], share));
        }
        for (int l = 0; l < 3; ++l)
            verdict(t.auto_over[l] == 0,
                    format("%s: auto within 0.1%% of the smaller mode for every file of %s and dictionary (%d over, worst %+.3f%%)",
                           level_name(kLevels[l]), corpus, t.auto_over[l], t.auto_worst[l]));
    }
    if (have_mixed && have_reference_speed) {
        struct SpeedTarget {
            int level;
            double times;
        };
        for (const SpeedTarget target : {SpeedTarget{1, 3.0}, SpeedTarget{2, 1.0}, SpeedTarget{0, 6.0}})
            for (int m = 0; m < 2; ++m) {
                const double mbs = speed[target.level][m];
                verdict(mbs >= target.times * reference[m],
                        format("%s: at least %.0fx the reference's speed, %s (%.1f MB/s, %.2fx of %.1f)",
                               level_name(kLevels[target.level]), target.times, mode_names[m], mbs, mbs / reference[m],
                               reference[m]));
            }
        for (int l = 0; l < 3; ++l) {
            const double one_mode = std::max(speed[l][0], speed[l][1]);  // the faster mode: the harder comparison
            verdict(speed[l][2] * 1.15 >= one_mode,
                    format("%s: auto takes at most 15%% more time than one encode (%.1f MB/s against %.1f: %+.1f%%)",
                           level_name(kLevels[l]), speed[l][2], one_mode, 100 * (one_mode / speed[l][2] - 1)));
        }
    }
    std::printf("%s\n", missed == 0 ? "all targets met" : (std::to_string(missed) + " target(s) missed").c_str());
    return missed == 0 ? 0 : 1;
}
