// Parsing the query forms the gateway runs; everything else is refused as a syntax error,
// so a query Larkspur should not send shows up in tests instead of being half understood.
#include <algorithm>
#include <array>
#include <cctype>

#include <fmt/format.h>

#include "tools/cosmos_gateway/sql.hpp"

namespace larkspur::tools::cosmos_gateway {
namespace {

enum class TokenKind { Word, Parameter, String, Symbol, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;  // a string literal's text with its escapes resolved
};

bool is_word_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool same_word(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string near(const Token& token) {
    if (token.kind == TokenKind::End) return "Syntax error, incorrect syntax near the end of the query.";
    std::string shown = token.kind == TokenKind::String ? "\"" + token.text + "\"" : token.text;
    return fmt::format("Syntax error, incorrect syntax near '{}'.", shown);
}

std::expected<std::vector<Token>, std::string> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (is_word_start(c) || (c == '@' && i + 1 < text.size() && is_word_start(text[i + 1]))) {
            std::size_t end = i + 1;
            while (end < text.size() && is_word_char(text[end])) ++end;
            tokens.push_back({c == '@' ? TokenKind::Parameter : TokenKind::Word, std::string(text.substr(i, end - i))});
            i = end;
        } else if (c == '"') {
            std::string value;
            ++i;
            while (true) {
                if (i >= text.size()) return std::unexpected("Syntax error, unterminated string literal.");
                if (text[i] == '"') break;
                if (text[i] == '\\') {
                    if (i + 1 >= text.size()) return std::unexpected("Syntax error, unterminated string literal.");
                    if (text[i + 1] != '\\' && text[i + 1] != '"')
                        return std::unexpected(
                            fmt::format("Syntax error, unsupported escape sequence '\\{}'.", text[i + 1]));
                    ++i;
                }
                value += text[i++];
            }
            ++i;
            tokens.push_back({TokenKind::String, std::move(value)});
        } else if (std::string_view("*[].(),=").find(c) != std::string_view::npos) {
            tokens.push_back({TokenKind::Symbol, std::string(1, c)});
            ++i;
        } else {
            return std::unexpected(fmt::format("Syntax error, incorrect syntax near '{}'.", text.substr(i, 1)));
        }
    }
    tokens.push_back({TokenKind::End, {}});
    return tokens;
}

constexpr std::array kReservedWords = {"select", "distinct", "value", "from",      "where", "and",   "or", "not",
                                       "true",   "false",    "null",  "undefined", "top",   "order", "by", "join",
                                       "in",     "between",  "like",  "offset",    "limit", "group", "as"};

// An accessor with the name it starts from, checked against the alias once FROM has been read.
struct RootedAccessor {
    std::string root{};
    Accessor segments{};
};

class Parser {
 public:
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    std::expected<Query, std::string> query() {
        Query result;
        std::vector<RootedAccessor> accessors;
        if (!accept_word("SELECT")) return std::unexpected(near(peek()));
        if (accept_word("DISTINCT")) {
            if (!accept_word("VALUE")) return std::unexpected(near(peek()));
            auto selected = accessor();
            if (!selected) return std::unexpected(selected.error());
            result.distinct_value = selected->segments;
            accessors.push_back(*selected);
        } else if (!accept_symbol('*')) {
            return std::unexpected(near(peek()));
        }
        if (!accept_word("FROM")) return std::unexpected(near(peek()));
        if (peek().kind != TokenKind::Word || is_reserved(peek().text)) return std::unexpected(near(peek()));
        result.alias = take().text;
        if (accept_word("WHERE")) {
            auto filtered = condition(result, accessors);
            if (!filtered) return std::unexpected(filtered.error());
        }
        if (peek().kind != TokenKind::End) return std::unexpected(near(peek()));
        // DISTINCT VALUE is sent only with the fragment filter.
        if (result.distinct_value && result.filter != Filter::Fragment) return std::unexpected(near(peek()));
        for (const auto& used : accessors) {
            if (used.root != result.alias)
                return std::unexpected(fmt::format("Syntax error, identifier '{}' could not be resolved.", used.root));
        }
        return result;
    }

 private:
    std::expected<void, std::string> condition(Query& result, std::vector<RootedAccessor>& accessors) {
        if (peek_word("IS_STRING") || peek_symbol('(')) {
            result.filter = Filter::Fragment;
            do {
                const bool grouped = accept_symbol('(');
                auto test = fragment_test(accessors);
                if (!test) return std::unexpected(test.error());
                if (grouped && !accept_symbol(')')) return std::unexpected(near(peek()));
                result.fragments.push_back(std::move(*test));
            } while (accept_word("OR"));
            return {};
        }
        result.filter = Filter::Equals;
        do {
            auto left = accessor();
            if (!left) return std::unexpected(left.error());
            if (!accept_symbol('=')) return std::unexpected(near(peek()));
            Comparison comparison{.accessor = left->segments};
            if (peek().kind == TokenKind::Parameter) {
                comparison.parameter = take().text;
            } else if (!accept_word("null")) {
                return std::unexpected(near(peek()));
            }
            accessors.push_back(*left);
            result.comparisons.push_back(std::move(comparison));
        } while (accept_word("OR"));
        return {};
    }

    // IS_STRING(<accessor>) AND CONTAINS(<accessor>, @p, true)
    std::expected<FragmentTest, std::string> fragment_test(std::vector<RootedAccessor>& accessors) {
        if (!accept_word("IS_STRING") || !accept_symbol('(')) return std::unexpected(near(peek()));
        auto tested = accessor();
        if (!tested) return std::unexpected(tested.error());
        if (!accept_symbol(')') || !accept_word("AND") || !accept_word("CONTAINS") || !accept_symbol('('))
            return std::unexpected(near(peek()));
        auto target = accessor();
        if (!target) return std::unexpected(target.error());
        if (!accept_symbol(',') || peek().kind != TokenKind::Parameter) return std::unexpected(near(peek()));
        FragmentTest test{
            .string_test = tested->segments, .contains_target = target->segments, .contains_parameter = take().text};
        if (!accept_symbol(',') || !accept_word("true") || !accept_symbol(')')) return std::unexpected(near(peek()));
        accessors.push_back(*tested);
        accessors.push_back(*target);
        return test;
    }

    // c["a"]["b"] or c.a.b, at least one member deep.
    std::expected<RootedAccessor, std::string> accessor() {
        if (peek().kind != TokenKind::Word || is_reserved(peek().text)) return std::unexpected(near(peek()));
        RootedAccessor result{.root = take().text};
        while (true) {
            if (accept_symbol('[')) {
                if (peek().kind != TokenKind::String) return std::unexpected(near(peek()));
                result.segments.push_back(take().text);
                if (!accept_symbol(']')) return std::unexpected(near(peek()));
            } else if (accept_symbol('.')) {
                if (peek().kind != TokenKind::Word) return std::unexpected(near(peek()));
                result.segments.push_back(take().text);
            } else {
                break;
            }
        }
        if (result.segments.empty()) return std::unexpected(near(peek()));
        return result;
    }

    static bool is_reserved(std::string_view word) {
        return std::ranges::any_of(kReservedWords,
                                   [&](std::string_view reserved) { return same_word(word, reserved); });
    }
    const Token& peek() const { return m_tokens[m_next]; }
    Token take() { return m_tokens[m_next++]; }
    bool peek_word(std::string_view word) const {
        return peek().kind == TokenKind::Word && same_word(peek().text, word);
    }
    bool peek_symbol(char symbol) const { return peek().kind == TokenKind::Symbol && peek().text[0] == symbol; }
    bool accept_word(std::string_view word) {
        if (!peek_word(word)) return false;
        ++m_next;
        return true;
    }
    bool accept_symbol(char symbol) {
        if (!peek_symbol(symbol)) return false;
        ++m_next;
        return true;
    }

    std::vector<Token> m_tokens;
    std::size_t m_next = 0;
};

}  // namespace

std::expected<Query, std::string> parse_query(std::string_view text) {
    auto tokens = tokenize(text);
    if (!tokens) return std::unexpected(tokens.error());
    return Parser(std::move(*tokens)).query();
}

std::expected<void, std::string> check_parameters(const Query& query, const Parameters& parameters) {
    std::vector<std::string> named;
    for (const auto& comparison : query.comparisons) {
        if (comparison.parameter) named.push_back(*comparison.parameter);
    }
    for (const auto& test : query.fragments) named.push_back(test.contains_parameter);
    for (const auto& name : named) {
        if (!parameters.contains(name)) return std::unexpected(fmt::format("Parameter '{}' is not defined.", name));
    }
    return {};
}

}  // namespace larkspur::tools::cosmos_gateway
