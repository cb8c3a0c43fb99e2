/*
 * Writes a not-built notice to standard error and returns 2.
 */
#include <cstdio>

#include "packer/commands.hpp"

int pack_command(int, char**, const char*) {
    std::fputs("voderi: pack is not built yet\n", stderr);
    return 2;
}
