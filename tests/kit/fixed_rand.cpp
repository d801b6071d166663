// rand() and srand() replaced, at link time, by one fixed sequence that is
// the same on every platform: linked into a test program in place of the C
// library's (glibc's, msvcrt's and musl's each have their own sequence and
// RAND_MAX), so that runs of the program on Linux, Windows and in the
// browser take the very same random values and can be compared to the bit.
// Only test programs link this; the program keeps its C library's rand().
//
// The values are a 31-bit linear congruential generator's top 15 bits,
// 0 to 32767: every rand() % 100, % 60 and % 50 the program takes varies.

#include <cstdint>
#include <cstdlib>

// The C library's own declarations say whether these throw: glibc's say
// they do not; msvcrt's and musl's say nothing.
#ifdef __GLIBC__
#define AS_DECLARED noexcept
#else
#define AS_DECLARED
#endif

namespace {

std::uint32_t fixedState = 1; // as after srand(1), the unseeded start

} // namespace

extern "C" {

int rand() AS_DECLARED {
    fixedState = (fixedState * 1103515245u + 12345u) & 0x7fffffffu;
    return static_cast<int>(fixedState >> 16);
}

void srand(unsigned seed) AS_DECLARED { fixedState = seed; }

} // extern "C"
