#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/variant.h"

namespace report {

// The bracket language of memo texts: a memo text is literal text with expressions in square
// brackets. Expressions are values only (fields, variables, numbers, quoted texts, arithmetic,
// comparisons, IIF and the band aggregates); nothing in a layout is ever run as a script.

class ExpressionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class AggregateFunc { Sum, Count, Min, Max, Avg };

struct ExprNode {
    enum class Kind {
        Literal,     // value
        Variable,    // name
        Field,       // dataSet, name
        PageNumber,  // [Page#]
        TotalPages,  // [TotalPages#]
        LineNumber,  // [Line#]: the row number within its data band
        Date,        // today
        Time,        // the time of preparing
        Negate,
        Not,
        Binary,     // op, args[0], args[1]
        Iif,        // args[0..2]
        Aggregate,  // func, args[0] (none for COUNT(Band)), band, running, source
    };
    Kind kind = Kind::Literal;
    db::Variant value;
    std::string name;
    std::string dataSet;
    std::string op;  // "+", "-", "*", "/", "=", "<>", "<", ">", "<=", ">=", "and", "or"
    AggregateFunc func = AggregateFunc::Sum;
    std::string band;      // aggregate: the data band whose rows it takes; empty: the nearest one
    bool running = false;  // aggregate: never reset (a running total)
    std::string source;    // aggregate: its text, which names it within its memo
    std::vector<std::unique_ptr<ExprNode>> args;
};

using ExprPtr = std::unique_ptr<ExprNode>;

// What an expression can see while it is evaluated.
class Scope {
public:
    virtual ~Scope() = default;
    virtual db::Variant variable(std::string_view name) = 0;
    virtual db::Variant field(std::string_view dataSet, std::string_view name) = 0;
    virtual db::Variant builtin(ExprNode::Kind kind) = 0;
    virtual db::Variant aggregate(const ExprNode& node) = 0;
};

// Throws ExpressionError.
ExprPtr parseExpression(std::string_view text);
db::Variant evaluate(const ExprNode& node, Scope& scope);
void forEachAggregate(const ExprNode& node, const std::function<void(const ExprNode&)>& fn);

// A memo text split into literal parts and bracketed expressions.
struct TemplatePart {
    std::string literal;  // when expr is empty and broken is false
    ExprPtr expr;
    std::string source;   // the text between the brackets
    bool broken = false;  // an expression that could not be read: prints nothing
};

struct Template {
    std::vector<TemplatePart> parts;
    bool hasExpressions() const;
};

// Unreadable expressions become broken parts; onError receives the reason (for the log).
Template parseTemplate(std::string_view text, const std::function<void(const std::string&)>& onError = {});

}  // namespace report
