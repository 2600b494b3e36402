#pragma once

#include "data/Columns.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "kit/RecordGrid.h"
#include "support/TestEnvironment.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStringList>
#include <QTest>

#include <initializer_list>
#include <map>

namespace bv::test {

// The editable columns of ContactInfo in table order.
inline const QStringList& customerColumns() {
    static const QStringList names = [] {
        QStringList text;
        for (const columns::Column& column : columns::kContactInfo.columns)
            if (column.isText())
                text << QString::fromLatin1(column.name.data(), qsizetype(column.name.size()));
        return text;
    }();
    return names;
}

// Moves a table out of the way for the length of a scope: statements on it then fail the way they would on a
// database that lost it. The table comes back at the end, so that the next test finds the database whole.
class TableAway {
public:
    TableAway(const TestEnvironment& env, const QString& table)
        : m_env(env)
        , m_table(table) {
        m_env.execute(Statement(QStringLiteral("alter table %1 rename to %2").arg(m_table, name())));
    }
    ~TableAway() {
        try {
            m_env.execute(Statement(QStringLiteral("alter table %1 rename to %2").arg(name(), m_table)));
        } catch (const DatabaseError&) {
            // A database removed by the test itself has no table to bring back.
        }
    }
    TableAway(const TableAway&) = delete;
    TableAway& operator=(const TableAway&) = delete;
    // The name it has meanwhile.
    QString name() const { return m_table + QStringLiteral("Away"); }

private:
    const TestEnvironment& m_env;
    QString m_table;
};

// One column of the grid, top to bottom.
inline QStringList gridColumn(const RecordGrid* grid, int column) {
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out.append(grid->text(r, column));
    return out;
}

inline QStringList gridKeys(const RecordGrid* grid) {
    return gridColumn(grid, 0);
}

inline QStringList gridHeaders(const RecordGrid* grid) {
    QStringList out;
    for (int c = 0; c < grid->columnCount(); ++c)
        out.append(grid->headerText(c));
    return out;
}

// Clicks the header of the 0-based column as a user would, scrolling it into view first.
inline void clickHeader(RecordGrid* grid, int column) {
    grid->scrollTo(grid->model()->index(0, column));
    QHeaderView* header = grid->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// Selects a grid row with a click on one of its visible cells.
inline void clickRow(RecordGrid* grid, int row) {
    const QModelIndex index = grid->model()->index(row, 1);
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
}

inline QStringList keysOf(std::initializer_list<qint64> ids) {
    QStringList out;
    for (qint64 id : ids)
        out.append(QString::number(id));
    return out;
}

} // namespace bv::test
