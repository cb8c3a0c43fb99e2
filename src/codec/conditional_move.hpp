// A choice between two values that must not become a branch: where the
// condition is as likely one way as the other, a branch mispredicts half
// the time, and compilers turn most such choices into branches whatever
// they are told. On x86-64 with GCC or Clang it is one conditional move
// (unless the build option VODERI_ASSEMBLY=OFF leaves the inline assembly
// out); elsewhere the compiler decides.
#pragma once

#include <type_traits>

namespace voderi::codec {

// `a` if `condition`, else `b`.
template <typename T>
[[gnu::always_inline]] inline T choose(bool condition, T a, T b) {
    static_assert(std::is_integral_v<T> && (sizeof(T) == 4 || sizeof(T) == 8), "a register's worth");
#if defined(__x86_64__) && defined(__GNUC__) && !defined(VODERI_NO_ASSEMBLY)
    asm("test %[condition], %[condition]\n\t"
        "cmovne %[a], %[b]"
        : [b] "+r"(b)
        : [condition] "r"(condition), [a] "rm"(a)
        : "cc");
    return b;
#else
    return condition ? a : b;
#endif
}

}  // namespace voderi::codec
