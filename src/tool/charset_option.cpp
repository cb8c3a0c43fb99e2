#include "tool/charset_option.hpp"

#include <string>

#include "tool/usage_error.hpp"

void open_charset(CodePage& code_page, std::string_view name) {
    switch (code_page.open(name)) {
        case CodePage::Opened::ok: return;
        case CodePage::Opened::unknown:
            throw UsageError("--charset '" + std::string(name) + "': iconv knows no such code page");
        case CodePage::Opened::changes_ascii:
            throw UsageError("--charset '" + std::string(name) +
                             "' does not keep ASCII characters as they are, which stored names need");
    }
}
