// --charset, as `voderi pack` and the native commands take it.
#pragma once

#include <string_view>

#include "format/code_page.hpp"

// Opens `name` into `code_page`; throws UsageError for a name iconv does not
// know and for a code page that changes ASCII characters.
void open_charset(CodePage& code_page, std::string_view name);
