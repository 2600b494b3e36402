#pragma once

#include <QString>

#include <cstdint>
#include <variant>
#include <vector>

namespace bv {

// One SQL statement with its bound values. Typed text never goes into the SQL text itself: it is bound to a
// '?' placeholder, so a quote, a percent sign or a semicolon in it stays a character of the value.
struct Statement {
    using Value = std::variant<std::monostate, qint64, QString>;

    QString sql;
    std::vector<Value> values;

    Statement() = default;
    // A statement without values.
    explicit Statement(QString text)
        : sql(std::move(text)) {}
    explicit Statement(const char* text)
        : sql(QString::fromUtf8(text)) {}

    Statement& bind(const QString& text) {
        values.emplace_back(text);
        return *this;
    }
    Statement& bind(qint64 number) {
        values.emplace_back(number);
        return *this;
    }
    Statement& append(const QString& text) {
        sql += text;
        return *this;
    }
    // Appends a fragment that ends in a placeholder and binds its value.
    Statement& append(const QString& text, const QString& value) {
        sql += text;
        return bind(value);
    }
};

} // namespace bv
