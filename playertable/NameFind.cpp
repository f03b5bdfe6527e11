#include "NameFind.h"

#include <QThreadPool>
#include <atomic>

namespace kestrel {

NameFind::NameFind(const PlayerTable &table, int field) : m_table(table), m_field(field) {}

void NameFind::setQuery(const QString &text)
{
    m_text = text;
    m_query = NameQuery(text);
}

void NameFind::narrow(std::vector<int> &records)
{
    if (m_query.isEmpty() || records.empty())
        return;
    const ColumnData column = m_table.columnData(m_field);
    // The rows of another table: the names folded for the old one would only pile up.
    if (column.textStorage() != m_storage || m_table.rowCount() != m_rows) {
        m_index = NameIndex();
        m_storage = column.textStorage();
        m_rows = m_table.rowCount();
    }
    // Each row's text is checked against the one indexed for it, so an index kept over a table
    // that changed in place still answers from its current names.
    m_index.update(column, records);
    m_index.narrow(records, m_query);
}

void warmNameMatcher()
{
    static std::atomic<bool> started{false};
    if (started.exchange(true))
        return;
    QThreadPool::globalInstance()->start([] {
        const NameKeys keys(QStringView(u"吴磊"));   // a surname reading and a later one
        Q_UNUSED(keys);
    });
}

} // namespace kestrel
