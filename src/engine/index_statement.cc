/*
 * Recognises and parses the catalog statements from raw text. TokenCursor lexes the whole
 * statement up front and offers keyword tests with look-ahead and name reading.
 * parse_index_statement decides from the first two tokens whether the text is such a statement at
 * all. It then hands CREATE to parse_create, which reads the optional name and IF NOT EXISTS, the
 * pattern through parse_target and the property through parse_property, and fills in a default
 * name.
 */
#include "engine/index_statement.h"

#include <cctype>
#include <string>
#include <vector>

#include "gql/lexer.h"

namespace korvane {

namespace {

std::string upper(std::string_view text) {
    std::string out(text);
    // The cast through unsigned char keeps bytes above 127 valid arguments to toupper; only ASCII
    // letters change.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The statement's tokens, read with one-token look-ahead.
class TokenCursor {
public:
    explicit TokenCursor(std::string_view text) {
        gql::Lexer lexer(text);
        while (true) {
            gql::Token token = lexer.next_token();
            if (token.kind == gql::TokenKind::Eof) break;
            tokens_.push_back(token);
        }
    }
    bool at_end() const { return position_ >= tokens_.size(); }
    // Keywords match case-insensitively because the token text is upper-cased first, so create and
    // Create both match "CREATE"; punctuation compares as it is.
    bool at(std::string_view word, size_t ahead = 0) const {
        return position_ + ahead < tokens_.size() &&
               upper(tokens_[position_ + ahead].text) == word;
    }
    bool accept(std::string_view word) {
        if (!at(word)) return false;
        ++position_;
        return true;
    }
    std::optional<std::string> name() {
        if (at_end()) return std::nullopt;
        const gql::TokenKind kind = tokens_[position_].kind;
        // Keywords name labels and properties too (:Type, n.order).
        if (kind != gql::TokenKind::Identifier && static_cast<int>(kind) >= gql::kKeywordCount) {
            return std::nullopt;
        }
        std::string text(tokens_[position_++].text);
        // Backquotes are stripped with nothing inside unescaped; a quoted `FOR` upper-cases to
        // "`FOR`", so it can serve as a name where a bare FOR cannot.
        if (text.size() >= 2 && text.front() == '`' && text.back() == '`') {
            text = text.substr(1, text.size() - 2);
        }
        return text;
    }

private:
    std::vector<gql::Token> tokens_;
    size_t position_ = 0;
};

std::unexpected<Error> malformed(std::string_view what) {
    return fail(Error::invalid_value("Invalid index statement: expected " + std::string(what)));
}

// "(n:Label)" or "()-[r:TYPE]-()" (either arrow); sets the label and the edge flag and
// returns the variable.
Result<std::string> parse_target(TokenCursor& cursor, IndexDefinition& definition) {
    if (!cursor.accept("(")) return malformed("'(' after FOR");
    // An empty pair of parentheses right after FOR marks an edge pattern. The left side may be "-"
    // or "<-" and the right side "-" or "->" independently, so a direction is accepted but not
    // kept.
    if (cursor.accept(")")) {
        definition.on_edges = true;
        if (!(cursor.accept("-") || cursor.accept("<-")) || !cursor.accept("[")) {
            return malformed("-[r:TYPE]-");
        }
    }
    auto variable = cursor.name();
    if (!variable || !cursor.accept(":")) return malformed("a variable and ':' in FOR");
    auto label = cursor.name();
    if (!label) return malformed(definition.on_edges ? "an edge type" : "a label");
    definition.label = *label;
    if (definition.on_edges) {
        if (!cursor.accept("]") || !(cursor.accept("-") || cursor.accept("->"))) {
            return malformed("]- after the edge type");
        }
        if (!cursor.accept("(") || !cursor.accept(")")) return malformed("() after the edge");
    } else if (!cursor.accept(")")) {
        return malformed("')' after the label");
    }
    return *variable;
}

Status parse_property(TokenCursor& cursor, const std::string& variable, IndexDefinition& definition) {
    auto owner = cursor.name();
    // The property must belong to the pattern's variable: FOR (n:Person) ON (m.name) is refused.
    if (!owner || *owner != variable || !cursor.accept(".")) {
        return malformed(variable + ".property");
    }
    auto property = cursor.name();
    if (!property) return malformed("a property name");
    definition.property = *property;
    return {};
}

Result<IndexStatement> parse_create(TokenCursor& cursor, bool constraint) {
    IndexStatement statement{IndexStatement::Kind::Create, {}, false, false};
    statement.definition.unique = constraint;
    // Any token other than IF or FOR here is taken as the index name.
    if (!cursor.at("IF") && !cursor.at("FOR")) {
        auto name = cursor.name();
        if (!name) return malformed("a name or FOR");
        statement.definition.name = *name;
    }
    if (cursor.accept("IF")) {
        if (!cursor.accept("NOT") || !cursor.accept("EXISTS")) return malformed("IF NOT EXISTS");
        statement.if_not_exists = true;
    }
    if (!cursor.accept("FOR")) return malformed("FOR");
    auto variable = parse_target(cursor, statement.definition);
    if (!variable) return fail(variable.error());
    if (constraint) {
        // Unique constraints exist only on nodes, so an edge pattern is refused once it has been
        // parsed.
        if (statement.definition.on_edges) return malformed("a node pattern for a constraint");
        if (!cursor.accept("REQUIRE") && !cursor.accept("ASSERT")) return malformed("REQUIRE");
        if (auto ok = parse_property(cursor, *variable, statement.definition); !ok) return fail(ok.error());
        if (!cursor.accept("IS") || !cursor.accept("UNIQUE")) return malformed("IS UNIQUE");
    } else {
        if (!cursor.accept("ON") || !cursor.accept("(")) return malformed("ON (");
        if (auto ok = parse_property(cursor, *variable, statement.definition); !ok) return fail(ok.error());
        if (!cursor.accept(")")) return malformed("')' after the property");
    }
    // Without a name, one is built from kind, label and property: FOR (n:Person) ON (n.name)
    // becomes index_Person_name, and the constraint form becomes constraint_Person_name.
    if (statement.definition.name.empty()) {
        statement.definition.name = std::string(constraint ? "constraint_" : "index_") +
                                    statement.definition.label + "_" + statement.definition.property;
    }
    return statement;
}

}  // namespace

std::optional<Result<IndexStatement>> parse_index_statement(std::string_view text) {
    TokenCursor cursor(text);
    const bool create = cursor.at("CREATE");
    const bool drop = cursor.at("DROP");
    // Only CREATE or DROP followed by INDEX or CONSTRAINT, or SHOW followed by INDEXES, INDEX or
    // CONSTRAINTS, counts; any other text returns nothing.
    const bool on_index = cursor.at("INDEX", 1) || cursor.at("CONSTRAINT", 1);
    const bool show = cursor.at("SHOW") &&
                      (cursor.at("INDEXES", 1) || cursor.at("INDEX", 1) || cursor.at("CONSTRAINTS", 1));
    if (!show && !((create || drop) && on_index)) return std::nullopt;
    cursor.accept(create ? "CREATE" : drop ? "DROP" : "SHOW");
    const bool constraint = cursor.at("CONSTRAINT") || cursor.at("CONSTRAINTS");
    cursor.accept(cursor.at("CONSTRAINT")    ? "CONSTRAINT"
                  : cursor.at("CONSTRAINTS") ? "CONSTRAINTS"
                  : cursor.at("INDEXES")     ? "INDEXES"
                                             : "INDEX");
    // Starts as a Show statement, which SHOW text keeps; its INDEXES or CONSTRAINTS word is
    // consumed but not recorded.
    Result<IndexStatement> statement = IndexStatement{};
    if (create) {
        statement = parse_create(cursor, constraint);
    } else if (drop) {
        auto name = cursor.name();
        if (!name) return malformed("the name of the index to drop");
        statement->kind = IndexStatement::Kind::Drop;
        statement->definition.name = *name;
        // Records whether DROP CONSTRAINT was written, so that index_change_for can compare it
        // with the index it finds.
        statement->definition.unique = constraint;
        // IF EXISTS follows the name, whereas IF NOT EXISTS comes before FOR.
        if (cursor.accept("IF")) {
            if (!cursor.accept("EXISTS")) return malformed("IF EXISTS");
            statement->if_exists = true;
        }
    }
    if (!statement) return statement;
    // One trailing semicolon is allowed; any token left after it makes the statement malformed.
    cursor.accept(";");
    if (!cursor.at_end()) return malformed("the end of the statement");
    return statement;
}

}  // namespace korvane
