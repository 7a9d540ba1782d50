// The Parser's updating clauses: SET, REMOVE, [DETACH] DELETE, MERGE and FOREACH.
#include "gql/parser.h"

namespace korvane::gql {

namespace {

// Every token here starts a clause that parse_clause can read inside a FOREACH body. DETACH is
// included so that DETACH DELETE is accepted. The set matches the list in the empty-body error of
// parse_foreach_clause.
bool starts_update_clause(TokenKind kind) {
    switch (kind) {
        case TokenKind::Create:
        case TokenKind::Insert:
        case TokenKind::Merge:
        case TokenKind::Set:
        case TokenKind::Remove:
        case TokenKind::Delete:
        case TokenKind::Detach:
        case TokenKind::Foreach: return true;
        default: return false;
    }
}

}  // namespace

// The variable an item changes, optionally in parentheses.
Result<std::string> Parser::parse_item_variable() {
    // Accepts both `n` and `(n)`. The closing parenthesis is required only when an opening one was
    // read.
    const bool parenthesized = at(TokenKind::LParen);
    if (parenthesized) advance();
    auto variable = parse_variable_name("Expected variable name");
    if (!variable) return variable;
    if (parenthesized) {
        if (auto ok = expect(TokenKind::RParen); !ok) return fail(ok.error());
    }
    return variable;
}

// variable.key = e | variable = e | variable += e | variable:A:B
Result<SetItem> Parser::parse_set_item() {
    // The item's span starts at the variable, or at its '(' when one was written, and is closed
    // after the last token read.
    SetItem item;
    item.span = current_.span;
    auto variable = parse_item_variable();
    if (!variable) return fail(variable.error());
    item.variable = std::move(*variable);
    // The labels form has no '=': for example, `SET n:A:B` gives labels ["A", "B"] and returns at
    // once.
    if (at(TokenKind::Colon)) {
        item.kind = SetItem::Kind::Labels;
        while (at(TokenKind::Colon)) {
            advance();
            auto label = parse_symbolic_name("Expected label name");
            if (!label) return fail(label.error());
            item.labels.push_back(std::move(*label));
        }
        item.span.end = previous_end_;
        return item;
    }
    // Kind stays at its default, Property. Only one key is taken, so `n.a.b = 1` is rejected
    // below.
    if (at(TokenKind::Dot)) {
        advance();
        auto key = parse_symbolic_name("Expected property name");
        if (!key) return fail(key.error());
        item.property = std::move(*key);
        if (at(TokenKind::Dot)) return error("Only a property of a variable can be set");
    } else if (at(TokenKind::Plus)) {
        advance();
        item.kind = SetItem::Kind::Merge;
    } else {
        item.kind = SetItem::Kind::Replace;
    }
    // Every form except labels needs '=' and a value expression.
    if (auto ok = expect(TokenKind::Eq); !ok) return fail(ok.error());
    auto value = parse_expression();
    if (!value) return fail(value.error());
    item.value = std::move(*value);
    item.span.end = previous_end_;
    return item;
}

// variable.key | variable:A:B
Result<SetItem> Parser::parse_remove_item() {
    // REMOVE items never carry a value: `n.key` stays a Property item with `value` empty.
    SetItem item;
    item.span = current_.span;
    auto variable = parse_item_variable();
    if (!variable) return fail(variable.error());
    item.variable = std::move(*variable);
    if (at(TokenKind::Dot)) {
        advance();
        auto key = parse_symbolic_name("Expected property name");
        if (!key) return fail(key.error());
        item.property = std::move(*key);
    } else if (at(TokenKind::Colon)) {
        item.kind = SetItem::Kind::Labels;
        while (at(TokenKind::Colon)) {
            advance();
            auto label = parse_symbolic_name("Expected label name");
            if (!label) return fail(label.error());
            item.labels.push_back(std::move(*label));
        }
    } else {
        return error("Expected '.' or ':' after the variable in REMOVE");
    }
    item.span.end = previous_end_;
    return item;
}

// Reads one or more items separated by commas, and the first failing item aborts the list. SET,
// REMOVE and MERGE's ON ... SET all use it.
Result<std::vector<SetItem>> Parser::parse_set_items(bool removing) {
    std::vector<SetItem> items;
    while (true) {
        auto item = removing ? parse_remove_item() : parse_set_item();
        if (!item) return fail(item.error());
        items.push_back(std::move(*item));
        if (!at(TokenKind::Comma)) return items;
        advance();
    }
}

// SET and REMOVE: the keyword, then its items.
template <typename Clause>
Result<Clause> Parser::parse_items_clause(bool removing) {
    // The caller has already dispatched on the SET or REMOVE keyword, so it is skipped unchecked.
    Clause clause;
    clause.span = current_.span;
    advance();
    auto items = parse_set_items(removing);
    if (!items) return fail(items.error());
    clause.items = std::move(*items);
    clause.span.end = previous_end_;
    return clause;
}

Result<SetClause> Parser::parse_set_clause() { return parse_items_clause<SetClause>(false); }

Result<RemoveClause> Parser::parse_remove_clause() {
    return parse_items_clause<RemoveClause>(true);
}

// parse_clause sends both DELETE and DETACH here. A leading DELETE in a statement goes to
// parse_delete instead, so this form only follows another clause. Its targets are expressions, not
// just names.
Result<DeleteClause> Parser::parse_delete_clause() {
    DeleteClause clause;
    clause.span = current_.span;
    clause.detach = at(TokenKind::Detach);
    if (clause.detach) advance();
    if (auto ok = expect(TokenKind::Delete); !ok) return fail(ok.error());
    auto targets = parse_comma_separated(&Parser::parse_expression);
    if (!targets) return fail(targets.error());
    clause.targets = std::move(*targets);
    clause.span.end = previous_end_;
    return clause;
}

// MERGE takes exactly one pattern, not a list. ON CREATE SET and ON MATCH SET may repeat in any
// order. Their items are appended, so `ON CREATE SET a.x = 1 ON CREATE SET a.y = 2` gives
// on_create [x, y].
Result<MergeClause> Parser::parse_merge_clause() {
    MergeClause clause;
    clause.span = current_.span;
    advance();
    auto pattern = parse_pattern();
    if (!pattern) return fail(pattern.error());
    clause.pattern = std::move(*pattern);
    while (at(TokenKind::On)) {
        advance();
        bool on_create = at(TokenKind::Create);
        if (!on_create && !at(TokenKind::Match)) return error("Expected CREATE or MATCH after ON");
        // Consumes the CREATE or MATCH just checked.
        advance();
        if (!at(TokenKind::Set)) return error("Expected SET");
        advance();
        auto items = parse_set_items(false);
        if (!items) return fail(items.error());
        auto& target = on_create ? clause.on_create : clause.on_match;
        for (auto& item : *items) target.push_back(std::move(item));
    }
    clause.span.end = previous_end_;
    return clause;
}

Result<ForeachClause> Parser::parse_foreach_clause() {
    ForeachClause clause;
    // The body is allocated first, so a returned clause always has a non-null body.
    clause.body = std::make_unique<SingleQuery>();
    clause.span = current_.span;
    advance();
    if (auto ok = expect(TokenKind::LParen); !ok) return fail(ok.error());
    // Each FOREACH counts one nesting level, which bounds the recursion through parse_clause for
    // FOREACH inside FOREACH. The parse stops at the first error, so only the success path leaves
    // the level.
    if (auto ok = enter_nesting(); !ok) return fail(ok.error());
    auto variable = parse_variable_name("Expected variable name");
    if (!variable) return fail(variable.error());
    clause.variable = std::move(*variable);
    if (auto ok = expect(TokenKind::In); !ok) return fail(ok.error());
    auto list = parse_expression();
    if (!list) return fail(list.error());
    clause.list = std::move(*list);
    if (auto ok = expect(TokenKind::Pipe); !ok) return fail(ok.error());
    clause.body->span = current_.span;
    // A non-updating clause such as MATCH ends the loop, and the expected ')' then fails on it.
    while (starts_update_clause(current_.kind)) {
        auto inner = parse_clause();
        if (!inner) return fail(inner.error());
        clause.body->clauses.push_back(std::move(*inner));
    }
    // For example, `FOREACH (x IN l | )` reads no clause and fails here.
    if (clause.body->clauses.empty()) {
        return error("Expected an updating clause (CREATE, MERGE, SET, REMOVE, DELETE, FOREACH)");
    }
    clause.body->span.end = previous_end_;
    if (auto ok = expect(TokenKind::RParen); !ok) return fail(ok.error());
    leave_nesting();
    clause.span.end = previous_end_;
    return clause;
}

}  // namespace korvane::gql
