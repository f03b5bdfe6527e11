#pragma once

#include "NameMatch.h"
#include "PlayerTable.h"

#include <QString>
#include <vector>

namespace kestrel {

// The records of a table whose text field (the name) is found by what was typed, by the one name
// matcher (NameMatch.h): the find bar's narrowing of the player grid. The folded names are worked
// out when a query first needs them and kept for the next queries over the same rows; a new
// table (another save) starts them afresh.
class NameFind
{
public:
    NameFind(const PlayerTable &table, int field);

    void setQuery(const QString &text);
    const QString &queryText() const { return m_text; }
    bool isEmpty() const { return m_query.isEmpty(); }

    // Keeps the records whose name the query finds, in their order (every record for an empty
    // query). A null name is never found.
    void narrow(std::vector<int> &records);

    int foldedNames() const { return m_index.distinctCount(); }

private:
    const PlayerTable &m_table;
    int m_field;
    QString m_text;
    NameQuery m_query;
    NameIndex m_index;
    const void *m_storage = nullptr;   // the column the index was built over, and its row count
    int m_rows = -1;
};

// Works out the name matcher's rules for Chinese characters on a thread of the global pool, once
// a process (ICU compiles them when first used, about 0.2 s), so that the first search that
// meets a Chinese name does not wait for them. Later calls do nothing.
void warmNameMatcher();

} // namespace kestrel
