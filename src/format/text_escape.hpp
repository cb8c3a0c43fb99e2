// Names from an archive on the way to a terminal or into JSON. They are
// outside input: a name may hold control characters (an escape sequence
// would reach the terminal) or, with --charset raw, bytes that are not
// UTF-8 at all.
#pragma once

#include <string>
#include <string_view>

// For the table and for messages: every control character (C0, DEL, C1)
// and every byte that is not part of a UTF-8 character becomes '?'.
std::string printable_text(std::string_view text);

// `text` as a JSON string, quotes included, appended to `out`: '"', '\' and
// the control characters escaped, a byte that is not UTF-8 as U+FFFD.
void append_json_string(std::string& out, std::string_view text);
