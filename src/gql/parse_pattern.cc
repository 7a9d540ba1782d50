// The Parser's pattern part: node and edge patterns, in loops (a pattern's length costs no
// stack).
#include <charconv>

#include "gql/parser.h"

namespace korvane::gql {

namespace {

// Each of these token kinds can open an edge, so parse_pattern_elements keeps reading edges while
// the current token is one of them, and a pattern ends at the first token that is not.
bool starts_edge(TokenKind kind) {
    return kind == TokenKind::Minus || kind == TokenKind::Arrow || kind == TokenKind::LeftArrow ||
           kind == TokenKind::DoubleDash;
}

// Matches case-insensitively by folding the name to lower case first, so "shortestPath",
// "SHORTESTPATH" and "allShortestPaths" are all accepted.
bool is_path_function(std::string_view name) {
    auto lower = [](std::string_view text) {
        std::string out(text);
        for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    std::string folded = lower(name);
    return folded == "shortestpath" || folded == "allshortestpaths";
}

}  // namespace

Result<std::vector<Pattern>> Parser::parse_pattern_list() {
    return parse_comma_separated(&Parser::parse_pattern);
}

Result<Pattern> Parser::parse_pattern() {
    Pattern pattern;
    pattern.span = current_.span;
    // A path variable needs two tokens of lookahead, an identifier followed by '=' as in p =
    // (a)-->(b), so that a plain identifier is not taken as one.
    if (at(TokenKind::Identifier) && peek().kind == TokenKind::Eq) {
        auto name = parse_variable_name("Expected path variable");
        if (!name) return fail(name.error());
        pattern.path_variable = std::move(*name);
        // Consumes the '=' after the path variable.
        advance();
    }
    // A path function is recognised only when '(' follows the name, as in
    // shortestPath((a)-[*]->(b)); the two advances consume the name and that '(', and the inner
    // pattern's own ')' comes before the one expected afterwards.
    if (at(TokenKind::Identifier) && peek().kind == TokenKind::LParen &&
        is_path_function(current_.text)) {
        pattern.path_function = std::string(current_.text);
        advance();
        advance();
        if (auto ok = parse_pattern_elements(pattern); !ok) return fail(ok.error());
        if (auto ok = expect(TokenKind::RParen); !ok) return fail(ok.error());
        return pattern;
    }
    if (auto ok = parse_pattern_elements(pattern); !ok) return fail(ok.error());
    return pattern;
}

// Reads one node and then any number of edges, each of which carries its own target node, so
// (a)-->(b)<--(c) gives a start node and two edges.
Status Parser::parse_pattern_elements(Pattern& pattern) {
    auto start = parse_node_pattern();
    if (!start) return fail(start.error());
    pattern.start = std::move(*start);
    while (starts_edge(current_.kind)) {
        auto edge = parse_edge();
        if (!edge) return fail(edge.error());
        pattern.edges.push_back(std::move(*edge));
    }
    pattern.span.end = previous_end_;
    return {};
}

// The parts must come in this order: variable, then labels, then properties. For (n:Person:Admin
// {age: 3}) this gives the variable n and the labels Person and Admin, one label per ':'.
Result<NodePattern> Parser::parse_node_pattern() {
    NodePattern node;
    node.span = current_.span;
    if (auto ok = expect(TokenKind::LParen); !ok) return fail(ok.error());
    if (at_variable_name()) {
        auto name = parse_variable_name("Expected variable name");
        if (!name) return fail(name.error());
        node.variable = std::move(*name);
    }
    while (at(TokenKind::Colon)) {
        advance();
        auto label = parse_symbolic_name("Expected label name");
        if (!label) return fail(label.error());
        node.labels.push_back(std::move(*label));
    }
    if (at(TokenKind::LBrace) || at(TokenKind::Parameter)) {
        // The flag is set even for an empty "{}", which is how an empty map differs from no map at
        // all.
        node.has_property_map = true;
        if (auto ok = parse_pattern_properties(node.properties, node.parameter_map); !ok) {
            return fail(ok.error());
        }
    }
    if (auto ok = expect(TokenKind::RParen); !ok) return fail(ok.error());
    node.span.end = previous_end_;
    return node;
}

Status Parser::parse_pattern_properties(PropertyMap& map, std::optional<Expression>& parameter) {
    if (at(TokenKind::Parameter)) {
        auto value = parse_atom();
        if (!value) return fail(value.error());
        parameter = std::move(*value);
        return {};
    }
    advance();
    if (at(TokenKind::RBrace)) {
        advance();
        return {};
    }
    while (true) {
        auto key = parse_symbolic_name("Expected property name");
        if (!key) return fail(key.error());
        if (auto ok = expect(TokenKind::Colon); !ok) return ok;
        auto value = parse_expression();
        if (!value) return fail(value.error());
        map.emplace_back(std::move(*key), std::move(*value));
        if (!at(TokenKind::Comma)) break;
        advance();
    }
    return expect(TokenKind::RBrace);
}

// Spellings: -[...]->  <-[...]-  -[...]-  <-[...]->  -->  <--  --  <-->
Result<EdgePattern> Parser::parse_edge() {
    EdgePattern edge;
    edge.span = current_.span;
    TokenKind opener = current_.kind;
    advance();
    // "<-" is remembered because the closing token decides the direction together with it:
    // "<-[r]-" is incoming and "<-[r]->" is undirected.
    const bool left_arrow = opener == TokenKind::LeftArrow;
    if (opener == TokenKind::Arrow) {
        edge.direction = EdgeDirection::Outgoing;  // "->" directly after a node: (a)->(b)
    } else if (opener == TokenKind::DoubleDash) {
        edge.direction = EdgeDirection::Undirected;
        if (at(TokenKind::Gt)) {
            edge.direction = EdgeDirection::Outgoing;
            advance();
        }
    } else if (left_arrow && at(TokenKind::LParen)) {
        edge.direction = EdgeDirection::Incoming;  // "<-" directly before a node: (a)<-(b)
    } else {
        if (at(TokenKind::LBracket)) {
            if (auto ok = parse_edge_brackets(edge); !ok) return fail(ok.error());
        }
        if (at(TokenKind::Arrow)) {
            edge.direction = left_arrow ? EdgeDirection::Undirected : EdgeDirection::Outgoing;
        } else if (at(TokenKind::Minus)) {
            edge.direction = left_arrow ? EdgeDirection::Incoming : EdgeDirection::Undirected;
        } else {
            return error(left_arrow ? "Expected - or -> after edge pattern"
                                    : "Expected -> or - after edge pattern");
        }
        // Consumes the closing '-' or '->'.
        advance();
    }
    auto target = parse_node_pattern();
    if (!target) return fail(target.error());
    edge.target = std::move(*target);
    edge.span.end = previous_end_;
    return edge;
}

// The caller must stand on '['. Inside the brackets the order is fixed: variable, types, length
// range, then properties.
Status Parser::parse_edge_brackets(EdgePattern& edge) {
    advance();
    if (at_variable_name()) {
        auto name = parse_variable_name("Expected variable name");
        if (!name) return fail(name.error());
        edge.variable = std::move(*name);
    }
    if (at(TokenKind::Colon)) {
        // Each pass consumes a ':' or '|' and then one more optional ':', so [:A|B], [:A|:B] and
        // [:A:B] all yield the types A and B.
        do {
            advance();
            if (at(TokenKind::Colon)) advance();  // [:A|:B]
            auto type = parse_symbolic_name("Expected edge type");
            if (!type) return fail(type.error());
            edge.types.push_back(std::move(*type));
        } while (at(TokenKind::Pipe) || at(TokenKind::Colon));
    }
    if (at(TokenKind::Star)) {
        if (auto ok = parse_length_range(edge); !ok) return ok;
    }
    if (at(TokenKind::LBrace) || at(TokenKind::Parameter)) {
        std::optional<Expression> parameter;
        if (auto ok = parse_pattern_properties(edge.properties, parameter); !ok) return ok;
        // The map is parsed first, so an edge's parameter map is reported only after it has been
        // read in full.
        if (parameter) return error("A parameter map is not supported in an edge pattern");
    }
    return expect(TokenKind::RBracket);
}

// Traces: "*2" gives lower 2 and upper 2; "*2..5" gives 2 and 5; "*2.." gives 2 with no upper;
// "*..5" gives only an upper of 5. A bare "*" leaves the range as LengthRange is constructed.
Status Parser::parse_length_range(EdgePattern& edge) {
    advance();
    LengthRange range;
    // from_chars rejects any trailing characters and any value outside the int64_t range, and both
    // cases report "Invalid length".
    auto bound = [&]() -> Result<int64_t> {
        int64_t number = 0;
        auto text = current_.text;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (ec != std::errc() || end != text.data() + text.size()) return error("Invalid length");
        advance();
        return number;
    };
    if (at(TokenKind::Integer)) {
        auto lower = bound();
        if (!lower) return fail(lower.error());
        range.lower = *lower;
        range.upper = *lower;
    }
    if (at(TokenKind::DotDot)) {
        advance();
        range.upper.reset();
        if (at(TokenKind::Integer)) {
            auto upper = bound();
            if (!upper) return fail(upper.error());
            range.upper = *upper;
        }
    }
    edge.length = range;
    return {};
}

}  // namespace korvane::gql
