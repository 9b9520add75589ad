/*
 * Parses the expressions written in report texts and evaluates them for printing. parseTemplate
 * cuts a text into literal parts and bracketed expressions and hands each expression to
 * parseExpression, where a recursive-descent Parser builds a tree of ExprNode. evaluate later
 * walks that tree and asks the Scope for what the tree does not hold: variables, fields, page
 * numbers and aggregate results. Arithmetic on whole numbers and money avoids floating point and
 * yields null when a result does not fit. Evaluation leaves the tree unchanged, so one tree can
 * serve many rows.
 */
#include "platform/report/expression.h"
#include "platform/report/text_case.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace report {

namespace {

// Bytes from 0x80 up count as letters, so names in Arabic or other UTF-8 scripts work without
// decoding.
bool identStart(char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalpha(u) || c == '_' || u >= 0x80;
}
bool identChar(char c) {
    return identStart(c) || std::isdigit(static_cast<unsigned char>(c));
}

ExprPtr node(ExprNode::Kind kind) {
    auto n = std::make_unique<ExprNode>();
    n->kind = kind;
    return n;
}

std::optional<ExprNode::Kind> builtinKind(std::string_view name) {
    std::string n = lower(name);
    if (n == "page#") return ExprNode::Kind::PageNumber;
    if (n == "totalpages#") return ExprNode::Kind::TotalPages;
    if (n == "line#") return ExprNode::Kind::LineNumber;
    if (n == "date") return ExprNode::Kind::Date;
    if (n == "time") return ExprNode::Kind::Time;
    return std::nullopt;
}

// Built-in names win over variables here, whatever their letter case. angleReference ends here
// too, so both Date and <date> give the built-in node.
ExprPtr nameNode(std::string name) {
    if (auto b = builtinKind(name)) return node(*b);
    auto n = node(ExprNode::Kind::Variable);
    n->name = std::move(name);
    return n;
}

class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    ExprPtr parseAll() {
        ExprPtr e = parseOr();
        skipBlanks();
        // Without this check "1 2" would quietly parse as 1.
        if (pos_ != s_.size()) error("unexpected text");
        return e;
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
    int depth_ = 0;

    [[noreturn]] void error(const std::string& what) {
        throw ExpressionError(what + " at " + std::to_string(pos_) + " in \"" + std::string(s_) + "\"");
    }

    void skipBlanks() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    }

    // Skips blanks even when it returns false. It compares raw characters, so "<" also matches the
    // start of "<=" and longer operators must be tried first.
    bool peek(std::string_view t) {
        skipBlanks();
        return s_.substr(pos_, t.size()) == t;
    }

    bool accept(std::string_view t) {
        if (!peek(t)) return false;
        pos_ += t.size();
        return true;
    }

    void expect(std::string_view t) {
        if (!accept(t)) error("expected " + std::string(t));
    }

    // A keyword such as "and" only when it is a whole word.
    bool acceptWord(std::string_view w) {
        skipBlanks();
        if (pos_ + w.size() > s_.size() || lower(s_.substr(pos_, w.size())) != w) return false;
        // The character after the word is checked as well, so "orders" is not read as "or"
        // followed by "ders".
        if (pos_ + w.size() < s_.size() && identChar(s_[pos_ + w.size()])) return false;
        pos_ += w.size();
        return true;
    }

    std::string identifier() {
        skipBlanks();
        std::size_t start = pos_;
        if (pos_ >= s_.size() || !identStart(s_[pos_])) error("expected a name");
        while (pos_ < s_.size() && identChar(s_[pos_])) ++pos_;
        // One # may end a name, which keeps PAGE# and TOTALPAGES# whole for builtinKind.
        if (pos_ < s_.size() && s_[pos_] == '#') ++pos_;
        return std::string(s_.substr(start, pos_ - start));
    }

    // Counts nesting for as long as it lives and so bounds the parser's recursion. A pair of
    // parentheses passes parseOr, parseNot and parseUnary and costs 3, so 20 nested pairs fit (63)
    // and 21 do not (66).
    struct Guard {
        explicit Guard(Parser& p) : p(p) {
            if (++p.depth_ > 64) p.error("expression nested too deeply");
        }
        ~Guard() { --p.depth_; }
        Parser& p;
    };

    ExprPtr binary(std::string op, ExprPtr a, ExprPtr b) {
        auto n = node(ExprNode::Kind::Binary);
        n->op = std::move(op);
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return n;
    }

    // The loosest level. Each level calls the next tighter one for its operands: or, and, not,
    // comparison, + and -, * and /, unary sign, primary. The loops group operators of one level to
    // the left, so 10 - 4 - 3 is 3, and "not a = b" negates the whole comparison.
    ExprPtr parseOr() {
        Guard g(*this);
        ExprPtr e = parseAnd();
        while (acceptWord("or")) e = binary("or", std::move(e), parseAnd());
        return e;
    }

    ExprPtr parseAnd() {
        ExprPtr e = parseNot();
        while (acceptWord("and")) e = binary("and", std::move(e), parseNot());
        return e;
    }

    ExprPtr parseNot() {
        Guard g(*this);
        if (acceptWord("not")) {
            auto n = node(ExprNode::Kind::Not);
            n->args.push_back(parseNot());
            return n;
        }
        return parseComparison();
    }

    ExprPtr parseComparison() {
        ExprPtr e = parseAdditive();
        // Two-character operators come first, or "<" would take the start of "<=". Comparisons do
        // not chain: "1 < 2 < 3" leaves "< 3" over, which ends as an error.
        for (const char* op : {"<>", "<=", ">=", "=", "<", ">"})
            if (accept(op)) return binary(op, std::move(e), parseAdditive());
        return e;
    }

    ExprPtr parseAdditive() {
        ExprPtr e = parseMultiplicative();
        for (;;) {
            if (accept("+"))
                e = binary("+", std::move(e), parseMultiplicative());
            else if (accept("-"))
                e = binary("-", std::move(e), parseMultiplicative());
            else
                return e;
        }
    }

    ExprPtr parseMultiplicative() {
        ExprPtr e = parseUnary();
        for (;;) {
            if (accept("*"))
                e = binary("*", std::move(e), parseUnary());
            else if (accept("/"))
                e = binary("/", std::move(e), parseUnary());
            else
                return e;
        }
    }

    ExprPtr parseUnary() {
        Guard g(*this);
        if (accept("-")) {
            auto n = node(ExprNode::Kind::Negate);
            n->args.push_back(parseUnary());
            return n;
        }
        if (accept("+")) return parseUnary();
        return parsePrimary();
    }

    ExprPtr parseNumber() {
        std::size_t start = pos_;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        bool fraction = pos_ < s_.size() && s_[pos_] == '.';
        if (fraction) {
            ++pos_;
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        }
        std::string_view text = s_.substr(start, pos_ - start);
        auto n = node(ExprNode::Kind::Literal);
        if (fraction) {
            // Decimal literals are exact money values, so that sums of amounts stay exact.
            auto c = db::Currency::parse(text);
            if (!c) error("bad number");
            n->value = *c;
        } else {
            long long v = 0;
            auto res = std::from_chars(text.data(), text.data() + text.size(), v);
            // A number too large for long long also ends here, as an error instead of a wrong
            // value.
            if (res.ec != std::errc()) error("bad number");
            n->value = v;
        }
        return n;
    }

    std::string quoted(char q) {
        // pos_ is on the opening quote; a doubled quote stands for one.
        ++pos_;
        std::string out;
        for (;;) {
            if (pos_ >= s_.size()) error("unterminated text");
            char c = s_[pos_++];
            if (c == q) {
                if (pos_ < s_.size() && s_[pos_] == q) {
                    out += q;
                    ++pos_;
                    continue;
                }
                return out;
            }
            out += c;
        }
    }

    // After a name: ."Field" or .Field makes it a field of the data set with that name.
    ExprPtr nameOrField(std::string name) {
        skipBlanks();
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            skipBlanks();
            auto n = node(ExprNode::Kind::Field);
            n->dataSet = std::move(name);
            if (pos_ < s_.size() && s_[pos_] == '"')
                n->name = quoted('"');
            else
                n->name = identifier();
            return n;
        }
        return nameNode(std::move(name));
    }

    // <db."Field"> or <Variable name>: the angle brackets of the common form.
    ExprPtr angleReference() {
        // Finds the closing > first, passing over any inside double quotes so that <db."a>b">
        // stays whole. The part between is read by a Parser of its own, which cannot run past the
        // bracket.
        std::size_t close = pos_;
        bool inQuote = false;
        while (close < s_.size() && (inQuote || s_[close] != '>')) {
            if (s_[close] == '"') inQuote = !inQuote;
            ++close;
        }
        if (close >= s_.size()) error("expected >");
        Parser inner(s_.substr(pos_, close - pos_));
        inner.skipBlanks();
        ExprPtr result;
        std::size_t save = inner.pos_;
        if (inner.pos_ < inner.s_.size() && identStart(inner.s_[inner.pos_])) {
            std::string name = inner.identifier();
            result = inner.nameOrField(std::move(name));
            inner.skipBlanks();
            // Left-over text means the name was only the start of a longer one: <Invoice total>
            // first yields a variable Invoice, which is dropped, and is read again below as the
            // variable "Invoice total".
            if (inner.pos_ != inner.s_.size()) result.reset();
        }
        if (!result) {
            // Anything else between the angle brackets is taken as a variable's name, blanks and all.
            inner.pos_ = save;
            std::string_view rest = inner.s_.substr(save);
            while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) rest.remove_suffix(1);
            if (rest.empty()) error("empty reference");
            result = nameNode(std::string(rest));
        }
        pos_ = close + 1;
        return result;
    }

    ExprPtr parseCall(const std::string& name) {
        std::string fn = lower(name);
        if (fn == "iif") {
            auto n = node(ExprNode::Kind::Iif);
            n->args.push_back(parseOr());
            expect(",");
            n->args.push_back(parseOr());
            expect(",");
            n->args.push_back(parseOr());
            expect(")");
            return n;
        }
        static const std::pair<const char*, AggregateFunc> aggregates[] = {{"sum", AggregateFunc::Sum},
                                                                           {"count", AggregateFunc::Count},
                                                                           {"min", AggregateFunc::Min},
                                                                           {"max", AggregateFunc::Max},
                                                                           {"avg", AggregateFunc::Avg}};
        for (auto& [fname, func] : aggregates) {
            if (fn != fname) continue;
            // start and end mark the arguments as written, to rebuild them in source behind the
            // lower-case function name: SUM(x, Band1) gives "sum(x, Band1)".
            std::size_t start = pos_;
            auto n = node(ExprNode::Kind::Aggregate);
            n->func = func;
            // COUNT(Band) counts rows; every other form takes an expression first.
            bool countOfBand = false;
            if (func == AggregateFunc::Count) {
                // A try with a way back: a name followed by ) or a comma is a band, otherwise pos_
                // returns to save and the argument is read as an expression. Count(Band1) goes the
                // first way; Count(db.Field) stops at the point and goes the second.
                std::size_t save = pos_;
                skipBlanks();
                if (pos_ < s_.size() && identStart(s_[pos_])) {
                    std::string band = identifier();
                    if (peek(")") || peek(",")) {
                        n->band = band;
                        countOfBand = true;
                    }
                }
                if (!countOfBand) pos_ = save;
            }
            if (!countOfBand) {
                n->args.push_back(parseOr());
                if (accept(",")) n->band = identifier();
            }
            // For an expression argument the band must come before the flags: in Sum(x, 2) the
            // comma has already asked for a name, so the 2 is an error. Only the bit of value 2 is
            // read, so 2 and 3 set running and 1 does not.
            if (accept(",")) {
                skipBlanks();
                ExprPtr flags = parseNumber();
                n->running = (flags->value.toInt() & 2) != 0;
            }
            std::size_t end = pos_;
            expect(")");
            n->source = fn + "(" + std::string(s_.substr(start, end - start)) + ")";
            // The walk also visits n itself, hence the comparison by address; another aggregate
            // found here lies inside the argument.
            forEachAggregate(*n, [&](const ExprNode& inner) {
                if (&inner != n.get()) error("an aggregate inside an aggregate");
            });
            return n;
        }
        error("unknown function " + name);
    }

    ExprPtr parsePrimary() {
        skipBlanks();
        if (pos_ >= s_.size()) error("expected a value");
        char c = s_[pos_];
        if (std::isdigit(static_cast<unsigned char>(c))) return parseNumber();
        if (c == '\'') {
            auto n = node(ExprNode::Kind::Literal);
            n->value = quoted('\'');
            return n;
        }
        if (c == '(') {
            ++pos_;
            ExprPtr e = parseOr();
            expect(")");
            return e;
        }
        // Where an operand is due, < opens a reference; as less-than it is looked for only after
        // an operand, in parseComparison. That is how <a> < <b> can be read.
        if (c == '<') {
            ++pos_;
            return angleReference();
        }
        if (identStart(c)) {
            std::string name = identifier();
            if (accept("(")) return parseCall(name);
            return nameOrField(std::move(name));
        }
        error("unexpected character");
    }
};

bool isNumericType(const db::Variant& v) {
    return v.isNumeric();
}

// A text operand of arithmetic is read as a number when it is one.
db::Variant asNumber(const db::Variant& v) {
    if (v.isNumeric()) return v;
    if (v.isNull()) return db::Variant(0);
    if (v.type() == db::VariantType::DateTime) return db::Variant(v.toInt());
    std::string s = v.toString();
    long long i = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), i);
    // An Int is taken only if from_chars used the whole text, so "12.50" does not stop at 12 but
    // goes on to Currency::parse. Text that neither accepts counts as 0, like null.
    if (res.ec == std::errc() && res.ptr == s.data() + s.size()) return db::Variant(i);
    if (auto c = db::Currency::parse(s)) return db::Variant(*c);
    return db::Variant(0);
}

using i128 = __int128;

// An Int or a Currency in ten-thousandths, wide enough that no whole number overflows.
i128 unitsOf(const db::Variant& v) {
    // Money is a count of ten-thousandths, so 2.5 is 25000, and an Int is scaled up to match: 3
    // becomes 30000. Callers must deal with doubles first, since other types are read with toInt.
    if (v.type() == db::VariantType::Currency) return v.toCurrency().units();
    return i128(v.toInt()) * db::Currency::kScale;
}

i128 divRoundHalfAway(i128 num, i128 den) {
    // Integer division cuts towards zero, so the sign is set aside and the remainder decides: -15
    // / 10 gives q = 1 and remainder 5, and as 5 * 2 >= 10 the result is -2. den must not be 0.
    const bool negative = (num < 0) != (den < 0);
    const i128 a = num < 0 ? -num : num, b = den < 0 ? -den : den;
    i128 q = a / b;
    if ((a % b) * 2 >= b) ++q;
    return negative ? -q : q;
}

// A result beyond the range of money prints nothing, as a division by zero does, instead of
// wrapping round to a wrong amount: layouts and the data they print come from outside.
db::Variant moneyOf(i128 units) {
    if (units > std::numeric_limits<std::int64_t>::max() || units < std::numeric_limits<std::int64_t>::min())
        return db::Variant();
    return db::Currency::fromUnits(static_cast<std::int64_t>(units));
}

// The operands pick the path: a Double on either side makes the result floating, money or a
// division works in 128-bit units, and two Ints otherwise stay Int. Each path gives null for a
// result out of range, and a division by 0 is null too.
db::Variant arithmetic(const std::string& op, const db::Variant& x, const db::Variant& y) {
    db::Variant a = asNumber(x), b = asNumber(y);
    using T = db::VariantType;
    if (a.type() == T::Double || b.type() == T::Double) {
        double p = a.toDouble(), q = b.toDouble();
        double r = op == "+" ? p + q : op == "-" ? p - q : op == "*" ? p * q : (q == 0 ? NAN : p / q);
        return std::isfinite(r) ? db::Variant(r) : db::Variant();
    }
    // Two Ints divided also give money: 10 / 4 is 100000 units divided by 4, so 25000 units or
    // 2.5.
    if (a.type() == T::Currency || b.type() == T::Currency || op == "/") {
        const i128 p = unitsOf(a), q = unitsOf(b);
        if (op == "+") return moneyOf(p + q);
        if (op == "-") return moneyOf(p - q);
        if (op == "*") {
            // An Int factor is used unscaled, since units times a count are still units. Two money
            // values carry the scale twice, so one is divided out: 1.5 * 2.5 is 15000 * 25000 /
            // 10000 = 37500 units, or 3.75.
            if (a.type() == T::Int) return moneyOf(q * a.toInt());
            if (b.type() == T::Int) return moneyOf(p * b.toInt());
            return moneyOf(divRoundHalfAway(p * q, db::Currency::kScale));
        }
        if (q == 0) return db::Variant();
        if (b.type() == T::Int) return moneyOf(divRoundHalfAway(p, b.toInt()));
        return moneyOf(divRoundHalfAway(p * db::Currency::kScale, q));
    }
    long long p = a.toInt(), q = b.toInt(), r = 0;
    // The builtins report an overflow that would be undefined behaviour in plain signed
    // arithmetic. Division has already returned above, so the last branch is multiplication.
    const bool overflow = op == "+"   ? __builtin_add_overflow(p, q, &r)
                          : op == "-" ? __builtin_sub_overflow(p, q, &r)
                                      : __builtin_mul_overflow(p, q, &r);
    return overflow ? db::Variant() : db::Variant(r);
}

// One numeric side is enough to compare as numbers, so 10 is greater than "9"; two texts compare
// as text, where "10" comes before "9".
int compare(const db::Variant& a, const db::Variant& b) {
    using T = db::VariantType;
    if (isNumericType(a) || isNumericType(b)) {
        db::Variant x = asNumber(a), y = asNumber(b);
        if (x.type() == T::Double || y.type() == T::Double) {
            double p = x.toDouble(), q = y.toDouble();
            return p < q ? -1 : p > q ? 1 : 0;
        }
        const i128 p = unitsOf(x), q = unitsOf(y);
        return p < q ? -1 : p > q ? 1 : 0;
    }
    if (a.type() == T::DateTime && b.type() == T::DateTime) {
        auto p = *a.toDateTime(), q = *b.toDateTime();
        return p < q ? -1 : p > q ? 1 : 0;
    }
    std::string p = a.toString(), q = b.toString();
    return p < q ? -1 : p > q ? 1 : 0;
}

}  // namespace

ExprPtr parseExpression(std::string_view text) {
    return Parser(text).parseAll();
}

void forEachAggregate(const ExprNode& n, const std::function<void(const ExprNode&)>& fn) {
    if (n.kind == ExprNode::Kind::Aggregate) fn(n);
    for (auto& a : n.args) forEachAggregate(*a, fn);
}

db::Variant evaluate(const ExprNode& n, Scope& scope) {
    using K = ExprNode::Kind;
    switch (n.kind) {
        case K::Literal: return n.value;
        case K::Variable: return scope.variable(n.name);
        case K::Field: return scope.field(n.dataSet, n.name);
        case K::PageNumber:
        case K::TotalPages:
        case K::LineNumber:
        case K::Date:
        case K::Time: return scope.builtin(n.kind);
        case K::Negate: {
            db::Variant v = asNumber(evaluate(*n.args[0], scope));
            // Subtracting from 0 sends the smallest long long through the overflow check, so it
            // yields null.
            return arithmetic("-", db::Variant(0), v);
        }
        case K::Not: return db::Variant(!evaluate(*n.args[0], scope).toBool());
        // Only the chosen branch is evaluated, so iif(q = 0, 0, p / q) does not divide when q is
        // 0.
        case K::Iif: return evaluate(*n.args[evaluate(*n.args[0], scope).toBool() ? 1 : 2], scope);
        case K::Aggregate: return scope.aggregate(n);
        case K::Binary: {
            // The right side is evaluated only when the left does not settle the result; the same
            // holds for "or".
            if (n.op == "and")
                return db::Variant(evaluate(*n.args[0], scope).toBool() && evaluate(*n.args[1], scope).toBool());
            if (n.op == "or")
                return db::Variant(evaluate(*n.args[0], scope).toBool() || evaluate(*n.args[1], scope).toBool());
            db::Variant a = evaluate(*n.args[0], scope);
            db::Variant b = evaluate(*n.args[1], scope);
            // With text on either side + joins: 'No. ' + 5 gives "No. 5" and '1' + '2' gives "12".
            // The other arithmetic operators read text as numbers, so '1' * '2' is 2.
            if (n.op == "+" && (a.type() == db::VariantType::Text || b.type() == db::VariantType::Text))
                return db::Variant(a.toString() + b.toString());
            if (n.op == "+" || n.op == "-" || n.op == "*" || n.op == "/") return arithmetic(n.op, a, b);
            int c = compare(a, b);
            if (n.op == "=") return db::Variant(c == 0);
            if (n.op == "<>") return db::Variant(c != 0);
            if (n.op == "<") return db::Variant(c < 0);
            if (n.op == ">") return db::Variant(c > 0);
            if (n.op == "<=") return db::Variant(c <= 0);
            return db::Variant(c >= 0);
        }
    }
    return {};
}

bool Template::hasExpressions() const {
    for (auto& p : parts)
        if (p.expr || p.broken) return true;
    return false;
}

Template parseTemplate(std::string_view text, const std::function<void(const std::string&)>& onError) {
    Template t;
    std::string literal;
    std::size_t i = 0;
    // Closes the current run of plain text as a part of its own, which keeps the parts in reading
    // order. The clear is needed because a moved-from string has no specified content.
    auto flushLiteral = [&] {
        if (literal.empty()) return;
        TemplatePart p;
        p.literal = std::move(literal);
        t.parts.push_back(std::move(p));
        literal.clear();
    };
    while (i < text.size()) {
        if (text[i] != '[') {
            literal += text[i++];
            continue;
        }
        // The closing bracket that matches, skipping brackets inside quotes and nested pairs.
        std::size_t j = i + 1;
        int depth = 1;
        char quote = 0;
        for (; j < text.size(); ++j) {
            char c = text[j];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']' && --depth == 0) {
                break;
            }
        }
        // Without a closing bracket the rest, bracket included, is plain text and no error is
        // reported.
        if (j >= text.size()) {
            literal += text.substr(i);
            break;
        }
        flushLiteral();
        TemplatePart p;
        p.source = std::string(text.substr(i + 1, j - i - 1));
        try {
            p.expr = parseExpression(p.source);
        } catch (const ExpressionError& e) {
            // One bad expression does not stop the template: its part keeps the source and is
            // marked broken, and the text after it is still parsed.
            p.broken = true;
            if (onError) onError(e.what());
        }
        t.parts.push_back(std::move(p));
        i = j + 1;
    }
    flushLiteral();
    return t;
}

}  // namespace report
