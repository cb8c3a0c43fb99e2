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
// two instructions each, which compilers do not all find. Against the
// portable form: `entry` is sign-extended, and a literal's `entry` carries
// the next slots above its own 16 bits (nothing reads them).
[[gnu::always_inline]] inline TokenStep take_token_bmi2(const FastTables& tables, std::uint64_t bits,
                                                        const std::uint8_t* out) {
    static constexpr std::uint64_t kOne = 1;
    std::uint64_t slot_offset, entry, literal_source, low, scratch, length;
    const std::uint8_t* source;
    asm("mov %[bits], %[slot_offset]\n\t"
        "and %[slot_mask], %[slot_offset]\n\t"          // the slot, as a byte offset
        "lea (%[bits],%[bits]), %[entry]\n\t"
        "and %[match_mask], %[entry]\n\t"               // the whole match, likewise
        "mov %c[matches](%[tables],%[entry]), %k[entry]\n\t"
        "lea %c[slots]+%c[literal_byte](%[tables],%[slot_offset]), %[literal_source]\n\t"
        "bzhi %[entry], %[bits], %[low]\n\t"            // the token's bits,
        "rorx $8, %[entry], %[scratch]\n\t"
        "shrx %[scratch], %[low], %[low]\n\t"           // down to its low distance bits
        "movslq %k[entry], %[scratch]\n\t"
        "sar $19, %[scratch]\n\t"                       // the negated base
        "lea (%[out],%[scratch]), %[source]\n\t"
        "sub %[low], %[source]\n\t"
        "bextr %[length_field], %[entry], %[length]\n\t"
        "test $1, %[bits]\n\t"                          // a literal: its slot instead
        "cmovz %c[slots](%[tables],%[slot_offset]), %[entry]\n\t"
        "cmovz %[one], %[length]\n\t"
        "cmovz %[literal_source], %[source]\n\t"
        "mov %[out], %[scratch]\n\t"
        "sub %[source], %[scratch]"                     // how far back the source is
        : [slot_offset] "=&r"(slot_offset), [entry] "=&r"(entry), [literal_source] "=&r"(literal_source),
          [low] "=&r"(low), [scratch] "=&r"(scratch), [source] "=&r"(source), [length] "=&r"(length)
        : [bits] "r"(bits), [out] "r"(out), [tables] "r"(&tables), [one] "m"(kOne),
          [slots] "i"(offsetof(FastTables, literal_slots)), [matches] "i"(offsetof(FastTables, whole_matches)),
          [length_field] "r"(std::uint64_t{14 | 5 << 8}), [literal_byte] "i"(kSlotLiteralByte),
          [slot_mask] "i"(((1u << kLiteralPeekBits) - 1) << 1), [match_mask] "i"(((1u << kWholeMatchPeekBits) - 1) << 2)
        : "cc");
    return {entry, length, source, scratch};
}

}  // namespace voderi::codec

#endif
