#include "host/share_rules.hpp"

namespace {

constexpr bool reads(std::uint16_t access) { return access == 0 || access == 2; }
constexpr bool writes(std::uint16_t access) { return access == 1 || access == 2; }

// Whether a handle with sharing mode `share` lets another open take `access`.
constexpr bool share_permits(std::uint16_t share, std::uint16_t access) {
    switch (share) {
        case 0x10: return false;           // deny read-write
        case 0x20: return !writes(access); // deny write
        case 0x30: return !reads(access);  // deny read
        default: return true;              // deny none, and compatibility mode
    }
}

}  // namespace

bool decode_open_mode(std::uint16_t open_mode, OpenMode& mode) {
    mode.access = open_mode & 0x0007;
    mode.share = open_mode & 0x0070;
    return mode.access <= 2 && mode.share <= 0x40;
}

bool sharing_allows(OpenMode held, OpenMode wanted) {
    return share_permits(held.share, wanted.access) && share_permits(wanted.share, held.access);
}
