// The fixed rand() the recordings of every platform are made with is the C
// standard's own example generator: next = next × 1103515245 + 12345 (in at
// least 32 bits), each value next / 65536 % 32768, and an unseeded start as
// after srand(1). Its sequence is checked against the values the standard's
// generator gives, and against that formula worked out here, so a change to
// it shows even though it would change alike on every platform.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<int> take(int count) {
    std::vector<int> values;
    for (int i = 0; i < count; ++i) values.push_back(std::rand());
    return values;
}

// The example generator as the C standard writes it.
std::vector<int> standardSequence(std::uint32_t seed, int count) {
    std::vector<int> values;
    std::uint32_t next = seed;
    for (int i = 0; i < count; ++i) {
        next = next * 1103515245u + 12345u;
        values.push_back(static_cast<int>(next / 65536 % 32768));
    }
    return values;
}

const std::vector<int> firstValues = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};

TEST(FixedRand, IsTheStandardsExampleGenerator) {
    // Unseeded, as the program takes it (nothing before this test draws).
    EXPECT_EQ(take(10), firstValues);
    const std::vector<int> unseeded = standardSequence(1, 100010);
    EXPECT_EQ(take(100000), std::vector<int>(unseeded.begin() + 10, unseeded.end()));

    std::srand(1);
    EXPECT_EQ(take(10), firstValues) << "srand(1) starts it again";
    std::srand(7);
    EXPECT_EQ(take(3), (std::vector<int>{19564, 9806, 10868}));
    std::srand(0xdeadbeefu);
    EXPECT_EQ(take(1000), standardSequence(0xdeadbeefu, 1000)) << "a seed with the top bit set";
}

} // namespace
