#include "tool/command_words.hpp"

#include "tool/usage_error.hpp"

CommandWords::Word CommandWords::next() {
    Word word;
    word.text = words_[next_++];
    if (!only_operands_ && word.text == "--") {
        only_operands_ = true;
        return done() ? Word{} : next();
    }
    word.is_option = !only_operands_ && word.text.size() > 1 && word.text[0] == '-';
    if (!word.is_option) return word;
    word.name = word.text;
    if (const auto equals = word.text.find('='); word.text.rfind("--", 0) == 0 && equals != std::string::npos) {
        word.name = word.text.substr(0, equals);
        word.inline_value = word.text.substr(equals + 1);
    }
    return word;
}

std::optional<std::string> CommandWords::value_if_any(const Word& option) {
    if (option.inline_value) return option.inline_value;
    if (done()) return std::nullopt;
    return words_[next_++];
}

std::string CommandWords::value(const Word& option) {
    std::optional<std::string> given = value_if_any(option);
    if (!given) throw UsageError(option.name + " needs a value");
    return *given;
}

void CommandWords::no_value(const Word& option) {
    if (option.inline_value) throw UsageError(option.name + " takes no value");
}
