#include <gtest/gtest.h>

#include "support/archive_fixture.hpp"

// The format document's one-literal stream: 'A' in mode 0, 1024 dictionary.
TEST(Fixture, LiteralStreamMatchesTheFormatsExample) {
    EXPECT_EQ(literal_stream("A", 4), (Bytes{0x00, 0x04, 0x82, 0x02, 0xFE, 0x01}));
    EXPECT_EQ(literal_stream("", 6), (Bytes{0x00, 0x06, 0x01, 0xFF}));
}
