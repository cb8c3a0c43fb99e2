// Letter case, as the old host folds it: for the ASCII letters a to z only,
// whatever the locale; every other byte is itself.
#pragma once

constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
