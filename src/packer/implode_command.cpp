#include <cstdio>

#include "packer/commands.hpp"

int implode_command(int, char**) {
    std::fputs("voderi: implode is not built yet\n", stderr);
    return 2;
}
