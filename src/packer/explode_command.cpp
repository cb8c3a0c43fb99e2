#include <cstdio>

#include "packer/commands.hpp"

int explode_command(int, char**) {
    std::fputs("voderi: explode is not built yet\n", stderr);
    return 2;
}
