#include "codec/explode.hpp"

struct ExplodeWorkArea {
    int unused;
};

ExplodeWorkArea& explode_work_area() {
    static ExplodeWorkArea area;
    return area;
}

std::uint16_t explode(ExplodeRead, ExplodeWrite, ExplodeWorkArea&) { return EXPLODE_BAD_STREAM; }
