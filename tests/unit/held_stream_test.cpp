// posix's HeldStream: a stream made on one thread reaches its target whole
// and in order, however it was held and whenever its turn came.
#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <thread>

#include "posix/held_stream.hpp"
#include "support/archive_fixture.hpp"

namespace {

// A target that keeps what it gets, and refuses from a given size on.
class KeptBytes final : public ByteTarget {
public:
    explicit KeptBytes(std::size_t refuse_from = SIZE_MAX) : refuse_from_(refuse_from) {}
    bool put(std::span<const std::uint8_t> bytes) override {
        if (kept.size() + bytes.size() >= refuse_from_) return false;
        kept.insert(kept.end(), bytes.begin(), bytes.end());
        return true;
    }
    Bytes kept;

private:
    std::size_t refuse_from_;
};

Bytes counting_bytes(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

// The maker puts `stream` in pieces of `piece` bytes on a thread of its
// own, and the turn comes after `before_turn` bytes are held: the target
// gets the whole stream, in order, whichever way it was held.
TEST(HeldStream, TheTargetGetsTheStreamInOrderWhereverTheTurnComes) {
    TempDir dir;
    const Bytes stream = counting_bytes(300'000);
    struct Case {
        const char* name;
        std::size_t memory_limit;
        std::size_t piece;
        std::size_t before_turn;
    };
    const Case cases[] = {
        {"turn first, in memory", 1 << 20, 4096, 0},
        {"turn midway, in memory", 1 << 20, 4096, 150'000},
        {"turn midway, past memory into the scratch file", 100'000, 4096, 200'000},
        {"turn at the end, the scratch file replayed", 1000, 999, stream.size()},
        {"one byte at a time past the limit", 16, 1, 40},
        {"a piece exactly the limit", 4096, 4096, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldStream held(c.memory_limit, dir.path());
        KeptBytes target;
        std::promise<void> held_enough;
        std::thread maker([&] {
            bool told = c.before_turn == 0;
            if (told) held_enough.set_value();
            for (std::size_t at = 0; at < stream.size(); at += c.piece) {
                const std::size_t size = std::min(c.piece, stream.size() - at);
                ASSERT_TRUE(held.put(std::span(stream).subspan(at, size)));
                if (!told && at + size >= c.before_turn) {
                    told = true;
                    held_enough.set_value();
                }
            }
        });
        held_enough.get_future().wait();
        EXPECT_EQ(held.take_turn(target), HeldStream::Turn::taken);
        maker.join();
        EXPECT_EQ(target.kept, stream);
    }
}

TEST(HeldStream, AHoldThatFailsGivesTheTargetNothingAndARefusalStopsTheMaker) {
    const Bytes stream = counting_bytes(10'000);
    HeldStream nowhere(1000, "/nonexistent/scratch");
    EXPECT_TRUE(nowhere.put(std::span(stream).first(1000)));
    EXPECT_FALSE(nowhere.put(std::span(stream).subspan(1000, 1)));
    EXPECT_EQ(nowhere.error(), ENOENT);
    KeptBytes untouched;
    EXPECT_EQ(nowhere.take_turn(untouched), HeldStream::Turn::not_held);
    EXPECT_TRUE(untouched.kept.empty());

    HeldStream held(1 << 20, "/tmp");
    ASSERT_TRUE(held.put(std::span(stream).first(5000)));
    KeptBytes refusing(4000);
    EXPECT_EQ(held.take_turn(refusing), HeldStream::Turn::refused);
    EXPECT_FALSE(held.put(std::span(stream).subspan(5000)));
}

}  // namespace
