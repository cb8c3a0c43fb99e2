// The optimal parse trusts the tree finder to give, for every position, the
// nearest match of each length; checked here against a search of every
// distance, on inputs whose trees grow deep and whose hashes collide, with
// some positions put in unsearched, as the parse puts those inside a long
// match, telling the finder what it knows they share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/code_tables.hpp"
#include "codec/implode_tree_finder.hpp"

namespace {

using voderi::codec::ImplodeMatch;
using voderi::codec::ImplodeMatchList;
using voderi::codec::ImplodeTreeFinder;

unsigned common_prefix(const std::vector<std::uint8_t>& data, std::uint32_t a, std::uint32_t b, unsigned limit) {
    unsigned length = 0;
    while (length < limit && data[a + length] == data[b + length]) ++length;
    return length;
}

std::vector<std::uint8_t> small_alphabet(std::size_t size, unsigned letters, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> data(size);
    for (auto& byte : data) byte = static_cast<std::uint8_t>('a' + random() % letters);
    return data;
}

// Records of 28 bytes whose fields repeat from record to record, with runs.
std::vector<std::uint8_t> records(std::size_t size) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> data;
    while (data.size() < size) {
        const std::uint8_t field = static_cast<std::uint8_t>(random() % 5);
        for (unsigned i = 0; i < 28; ++i) data.push_back(i < 8 ? field : i < 20 ? 0 : static_cast<std::uint8_t>(i + field));
    }
    data.resize(size);
    return data;
}

// Every position is searched but each `insert_every`th (0: none), which
// goes in unsearched with the previous position's longest match.
void expect_nearest_matches(const std::vector<std::uint8_t>& input, unsigned dictionary_size, const std::string& what,
                            unsigned insert_every = 0) {
    auto finder = std::make_unique<ImplodeTreeFinder>();
    tree_finder_reset(*finder);
    std::vector<std::uint8_t> data = input;
    data.resize(input.size() + 16, 0);  // the finder reads whole words past the end
    finder->data = data.data();
    finder->data_end = static_cast<std::uint32_t>(input.size());
    finder->dictionary_size = dictionary_size;

    auto list = std::make_unique<ImplodeMatchList>();
    const ImplodeMatch* const matches = list->matches;
    ImplodeMatch previous_longest{0, 0};
    unsigned faults = 0;
    for (std::uint32_t position = 0; position < input.size() && faults < 5; ++position) {
        const voderi::codec::FinderKey key = voderi::codec::finder_key(data.data(), position);
        if (insert_every != 0 && position % insert_every == 0) {
            // It shares with the position the previous longest match came
            // from one byte less than that match.
            const unsigned known = previous_longest.length > 0 ? previous_longest.length - 1u : 0u;
            tree_finder_insert(*finder, position, key, previous_longest.distance, known);
            previous_longest = {0, 0};
            continue;
        }
        const unsigned limit = std::min<std::size_t>(voderi::codec::kMaxMatchLength, input.size() - position);
        tree_finder_find(*finder, position, key, limit, *list);
        const unsigned count = list->count;
        const unsigned pair_distance = list->pair_distance;
        previous_longest = count > 0 ? matches[count - 1] : ImplodeMatch{0, 0};

        // The nearest distance of every length, searched the long way.
        std::vector<std::uint32_t> nearest(limit + 1, 0);
        const std::uint32_t reach = std::min<std::uint32_t>(dictionary_size, position);
        unsigned longest = 1;
        for (std::uint32_t distance = 1; distance <= reach && longest < limit; ++distance) {
            const unsigned length = common_prefix(input, position - distance, position, limit);
            for (; longest < length; ++longest) nearest[longest + 1] = distance;
        }
        const std::uint32_t pair_expected = limit >= 2 && nearest[2] != 0 && nearest[2] <= 256 ? nearest[2] : 0;
        std::vector<std::uint32_t> found(limit + 1, 0);
        unsigned previous = 0;
        for (unsigned i = 0; i < count; ++i) {
            const ImplodeMatch m = matches[i];
            const bool real = m.length > previous && m.length <= limit && m.distance >= 1 && m.distance <= reach &&
                              common_prefix(input, position - m.distance, position, m.length) == m.length;
            if (!real) {
                ADD_FAILURE() << what << ": position " << position << ": match " << m.length << " at " << m.distance;
                ++faults;
            }
            for (unsigned l = previous + 1; l <= m.length && l <= limit; ++l) found[l] = m.distance;
            previous = m.length;
        }
        if (pair_distance != pair_expected) {
            ADD_FAILURE() << what << ": position " << position << ": pair at " << pair_distance << ", nearest "
                          << pair_expected;
            ++faults;
        }
        for (unsigned l = 3; l <= limit; ++l)
            if (found[l] != nearest[l]) {
                ADD_FAILURE() << what << ": position " << position << ": length " << l << " at " << found[l]
                              << ", nearest " << nearest[l];
                ++faults;
                break;
            }
    }
}

}  // namespace

TEST(ImplodeTreeFinder, GivesTheNearestMatchOfEveryLength) {
    expect_nearest_matches(small_alphabet(20000, 2, 1), 4096, "two letters");
    expect_nearest_matches(small_alphabet(20000, 4, 2), 1024, "four letters, dictionary 1024");
    expect_nearest_matches(small_alphabet(12000, 26, 3), 2048, "26 letters");
    expect_nearest_matches(records(20000), 4096, "records");
    expect_nearest_matches(std::vector<std::uint8_t>(3000, 0), 4096, "one run");
}

TEST(ImplodeTreeFinder, PositionsPutInUnsearchedKeepTheTreesExact) {
    expect_nearest_matches(small_alphabet(20000, 2, 4), 4096, "two letters", 2);
    expect_nearest_matches(small_alphabet(12000, 26, 5), 2048, "26 letters", 3);
    expect_nearest_matches(records(20000), 4096, "records", 2);
    expect_nearest_matches(std::vector<std::uint8_t>(3000, 0), 4096, "one run", 3);
}
