// The ASCII-literal loop's token step on x86-64 with BMI2, written as the
// instructions it takes. Only the x86-64 build of GCC and Clang has it;
// elsewhere the portable step in explode_tokens.hpp serves alone. The build
// option VODERI_ASSEMBLY=OFF (which defines VODERI_NO_ASSEMBLY) leaves it
// out too: the loops for BMI2 processors then take the portable step,
// compiled for BMI2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/explode_tokens.hpp"

#if defined(__x86_64__) && defined(__GNUC__)
#define VODERI_EXPLODE_BMI2 1  // loops compiled for BMI2 beside those for any processor
#endif

#if defined(VODERI_EXPLODE_BMI2) && !defined(VODERI_NO_ASSEMBLY)
#define VODERI_EXPLODE_ASSEMBLY 1

namespace voderi::codec {

// The same on x86-64 with BMI2, as the instructions it takes: the flag is
// unpredictable, so the choice must be conditional moves, and compilers turn
// the plain conditions into a branch; the fields of the entry take one or
// two instructions each, which compilers do not all find. Shifts and
// rotations have fewer execution units than other arithmetic (two of four
// on recent processors), and the next token's position waits for one of
// them, so the rest take other instructions where they can: the choice of
// a literal's byte a test, the low bits' place a byte load from the entry.
// Against the portable form, `entry` is sign-extended.
[[gnu::always_inline]] inline TokenStep take_token_bmi2(const FastTables& tables, std::uint64_t bits,
                                                        const std::uint8_t* out) {
    static constexpr std::uint64_t kOne = 1;
    std::uint64_t index, entry, literal_source, low, scratch, length;
    const std::uint8_t* source;
    asm("mov %[bits], %[index]\n\t"
        "and %[index_mask], %[index]\n\t"
        "movslq %c[tokens](%[tables],%[index],4), %[entry]\n\t"
        "lea %c[tokens]+%c[literal](%[tables],%[index],4), %[literal_source]\n\t"
        "lea 1(%[literal_source]), %[low]\n\t"
        "test %[choice_bit], %[bits]\n\t"             // which of a literal's bytes
        "cmovnz %[low], %[literal_source]\n\t"
        "movzbl %c[tokens]+1(%[tables],%[index],4), %k[scratch]\n\t"
        "bzhi %[entry], %[bits], %[low]\n\t"          // a match's bits,
        "shrx %[scratch], %[low], %[low]\n\t"         // down to its low distance bits
        "mov %[entry], %[scratch]\n\t"
        "sar $19, %[scratch]\n\t"                     // the negated base
        "lea (%[out],%[scratch]), %[source]\n\t"
        "sub %[low], %[source]\n\t"
        "bextr %[length_field], %[entry], %[length]\n\t"
        "test $1, %[bits]\n\t"                        // a literal: its byte instead
        "cmovz %[one], %[length]\n\t"
        "cmovz %[literal_source], %[source]\n\t"
        "mov %[out], %[scratch]\n\t"
        "sub %[source], %[scratch]"                     // how far back the source is
        : [index] "=&r"(index), [entry] "=&r"(entry), [literal_source] "=&r"(literal_source), [low] "=&r"(low),
          [scratch] "=&r"(scratch), [source] "=&r"(source), [length] "=&r"(length)
        : [bits] "r"(bits), [out] "r"(out), [tables] "r"(&tables), [one] "m"(kOne),
          [tokens] "i"(offsetof(FastTables, ascii_tokens)), [literal] "i"(kTokenLiteral),
          [choice_bit] "i"(1u << kTokenPeekBits), [length_field] "r"(std::uint64_t{14 | 5 << 8}),
          [index_mask] "i"((1u << kTokenPeekBits) - 1)
        : "cc");
    return {entry, length, source, scratch};
}

}  // namespace voderi::codec

#endif
