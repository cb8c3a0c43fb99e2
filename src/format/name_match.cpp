#include "format/name_match.hpp"

#include "format/ascii_case.hpp"

// Why one backtrack point is enough: when the pattern after a '*' fails at
// some place, only a later start of that '*''s match can help, and the
// latest '*' covers every earlier one (whatever an earlier '*' would take,
// the later one can take as well). Stars in a row act as one, except at the
// pattern's end: there a single '*' matches the empty rest, and a run of two
// or more needs at least one more character.
bool name_matches(std::string_view pattern, std::string_view name) {
    std::size_t trailing_stars = pattern.size();  // where the run of '*' that ends the pattern starts
    while (trailing_stars > 0 && pattern[trailing_stars - 1] == '*') --trailing_stars;

    std::size_t p = 0, n = 0;
    std::size_t resume_p = std::string_view::npos;  // the pattern after the latest '*'
    std::size_t resume_n = 0;                       // where the name was tried against it
    for (;;) {
        bool step;
        if (p < pattern.size() && pattern[p] == '*') {
            if (p >= trailing_stars) {
                if (pattern.size() - p == 1 || n < name.size()) return true;
                step = false;
            } else if (n < name.size()) {
                resume_p = ++p;
                resume_n = n;
                continue;
            } else {
                step = false;
            }
        } else if (p == pattern.size() || n == name.size()) {
            if (p == pattern.size() && n == name.size()) return true;
            step = false;
        } else {
            step = pattern[p] == '?' || ascii_upper(pattern[p]) == ascii_upper(name[n]);
        }
        if (step) {
            ++p;
            ++n;
            continue;
        }
        // Let the latest '*' take one more character, as long as the rest
        // is then tried against one at least.
        if (resume_p == std::string_view::npos || resume_n + 1 >= name.size()) return false;
        p = resume_p;
        n = ++resume_n;
    }
}

std::string_view selection_name(std::string_view pattern, const StoredNameParts& parts) {
    return pattern.find('\\') != std::string_view::npos ? parts.relative : parts.file_name;
}
