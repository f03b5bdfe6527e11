// The summary, the picks and the result tables of a history.
#include "History.h"

#include "HistoryStore.h"

#include <algorithm>

namespace kestrel::history {

namespace {

// The club the load gives a player without one.
bool isClub(QStringView club)
{
    // True for any club text except an empty one and the placeholder "None", so a player shown
    // without a club adds nothing to his club count.
    return !club.isEmpty() && club != u"None";
}

// Reads one kept cell of appearance `a`: the stored integer, the date's day or, for a text field,
// the text's id in that field's pool. Returns nullopt when the save's column marks the row null.
std::optional<qint32> cell(const HistoryStore &store, Appearance a, int keptColumn)
{
    const KeptColumn &c = store.saves[size_t(a.save)].columns[size_t(keptColumn)];
    if (c.isNull(a.row))
        return std::nullopt;
    return c.values[size_t(a.row)];
}

// The summary table's columns, from the figures historySummary worked out.
class SummaryColumns : public ColumnSource
{
public:
    // Owns the summaries: the table built from them keeps this source, so the rows outlive
    // historySummary's result.
    explicit SummaryColumns(std::vector<PlayerSummary> rows) : m_rows(std::move(rows)) {}

    // Every summary field is reported as possibly null, whether or not any row really is.
    bool mayHoldNull(int) const override { return true; }

    void build(std::span<const int> fields, std::span<Column *const> columns, int rows) const override
    {
        // The rows built are clamped to [0, summaries]: rows = -1 gives 0, and rows = 10 over 4
        // summaries gives 4.
        const size_t n = std::min(size_t(std::max(rows, 0)), m_rows.size());
        for (size_t i = 0; i < fields.size(); ++i) {
            Column &c = *columns[i];
            const int f = fields[i];
            // Fills `ints` from a per-summary optional. `nulls` is allocated only at the first
            // null and then counted in nullCount, so a column with no null keeps `nulls` empty.
            // The 64-bit value is narrowed to 32 bits.
            const auto number = [&](auto valueOf) {
                c.ints.assign(n, 0);
                for (size_t r = 0; r < n; ++r) {
                    const std::optional<qint64> v = valueOf(m_rows[r]);
                    if (v) {
                        c.ints[r] = qint32(*v);
                    } else {
                        if (c.nulls.empty())
                            c.nulls.resize(n, 0);
                        c.nulls[r] = 1;
                        ++c.nullCount;
                    }
                }
            };
            // Widens an optional 32-bit figure so every field feeds `number` the same type.
            const auto asNumber = [](const std::optional<qint32> &v) -> std::optional<qint64> {
                return v ? std::optional<qint64>(*v) : std::nullopt;
            };
            // A field not listed here is left as the caller passed it.
            switch (f) {
            case sfield::UID: number([](const PlayerSummary &s) { return std::optional<qint64>(s.uid); }); break;
            case sfield::Name: {
                // Reserves room for the names, each counted at no more than the column's size (a
                // negative size counts as 0), plus one offset per row and an end offset.
                size_t units = 0;
                for (size_t r = 0; r < n; ++r)
                    units += std::min<size_t>(size_t(m_rows[r].name.size()), size_t(std::max(c.size, 0)));
                c.chars.reserve(units);
                c.offsets.reserve(n + 1);
                for (size_t r = 0; r < n; ++r)
                    c.appendText(m_rows[r].name);
                break;
            }
            case sfield::First:
            case sfield::Last:
                c.days.assign(n, 0);
                for (size_t r = 0; r < n; ++r)
                    c.days[r] = (f == sfield::First ? m_rows[r].first : m_rows[r].last).toJulianDay();
                break;
            case sfield::Seasons: number([](const PlayerSummary &s) { return std::optional<qint64>(s.seasons); }); break;
            case sfield::Clubs: number([](const PlayerSummary &s) { return std::optional<qint64>(s.clubs); }); break;
            case sfield::CA_First: number([&](const PlayerSummary &s) { return asNumber(s.caFirst); }); break;
            case sfield::CA_Last: number([&](const PlayerSummary &s) { return asNumber(s.caLast); }); break;
            case sfield::dCA: number([&](const PlayerSummary &s) { return asNumber(s.dCA); }); break;
            case sfield::PA_Last: number([&](const PlayerSummary &s) { return asNumber(s.paLast); }); break;
            }
        }
    }

private:
    std::vector<PlayerSummary> m_rows;
};

} // namespace

// Needs Name, Club, CA and PA kept: store.column throws TableError otherwise. A player with no
// appearance gets only his player index, UID and 0 seasons. Otherwise his name, last CA and PA
// come from his last appearance, and first CA from his first. First and Last are those saves' game
// dates.
std::vector<PlayerSummary> historySummary(const History &history, std::span<const int> players)
{
    const HistoryStore &store = *history.store();
    const int name = store.column(field::Name), club = store.column(field::Club), ca = store.column(field::CA),
              pa = store.column(field::PA);
    std::vector<PlayerSummary> out;
    out.reserve(players.size());
    // Reused for every player so its room is not allocated again.
    std::vector<qint32> clubs;
    for (int p : players) {
        const std::span<const Appearance> rows = history.appearances(p);
        PlayerSummary s;
        s.player = p;
        s.uid = history.uid(p);
        s.seasons = int(rows.size());
        if (rows.empty()) {
            out.push_back(s);
            continue;
        }
        const Appearance first = rows.front(), last = rows.back();
        if (const auto n = cell(store, last, name))
            s.name = store.pools[size_t(name)].text(*n).toString();
        s.first = history.saves[size_t(first.save)].gameDate;
        s.last = history.saves[size_t(last.save)].gameDate;
        clubs.clear();
        for (const Appearance a : rows)
            if (const auto c = cell(store, a, club); c && isClub(store.pools[size_t(club)].text(*c)))
                clubs.push_back(*c);   // one text, one id: equal ids are equal clubs
        std::sort(clubs.begin(), clubs.end());
        s.clubs = int(std::unique(clubs.begin(), clubs.end()) - clubs.begin());
        s.caFirst = cell(store, first, ca);
        s.caLast = cell(store, last, ca);
        // Computed in 64 bits before narrowing: a first CA of 120 and a last of 145 give a dCA of
        // 25. When either is null, dCA stays null.
        if (s.caFirst && s.caLast)
            s.dCA = qint32(qint64(*s.caLast) - *s.caFirst);
        s.paLast = cell(store, last, pa);
        out.push_back(std::move(s));
    }
    return out;
}

// Tests only each player's last appearance. Players with none are never picked, and the result is
// in ascending player order.
std::vector<int> pickByLatestRow(const History &history, const std::function<bool(int save, int row)> &rowPasses)
{
    std::vector<int> out;
    for (int p = 0; p < history.playerCount(); ++p) {
        const std::span<const Appearance> rows = history.appearances(p);
        if (!rows.empty() && rowPasses(rows.back().save, rows.back().row))
            out.push_back(p);
    }
    return out;
}

// Groups each player's last (row, player) under its save and sorts each group by row. Only the
// columns the filter reads are built, and then the rows are narrowed on that save's table.
// Example: save 0 holds (5, 2) and (3, 7), so it asks about rows 3 and 5; if only 5 passes, player
// 2 is picked.
std::vector<int> pickByLatestRow(const History &history, const FilterExpression &filter)
{
    // Each save's latest rows (of the players it holds last), narrowed on its table at once.
    std::vector<std::vector<std::pair<int, int>>> latest(history.saves.size());   // (row, player)
    for (int p = 0; p < history.playerCount(); ++p) {
        const std::span<const Appearance> rows = history.appearances(p);
        if (!rows.empty())
            latest[size_t(rows.back().save)].emplace_back(rows.back().row, p);
    }
    std::vector<int> out;
    for (size_t s = 0; s < latest.size(); ++s) {
        std::vector<std::pair<int, int>> &candidates = latest[s];
        if (candidates.empty())
            continue;
        std::sort(candidates.begin(), candidates.end());
        std::vector<int> rows;
        rows.reserve(candidates.size());
        for (const auto &c : candidates)
            rows.push_back(c.first);
        const std::shared_ptr<const PlayerTable> table = history.saveTable(int(s));
        const ColumnLookup lookup = table->columnLookup();
        table->buildColumns(filter.fieldsRead(lookup));
        filter.narrow(rows, lookup);
        for (int row : rows) {
            // -1 sorts below every player index, so the search lands on the first pair of this
            // row. The inner loop also takes every player whose last row it is.
            const auto at = std::lower_bound(candidates.begin(), candidates.end(), std::pair<int, int>(row, -1));
            for (auto it = at; it != candidates.end() && it->first == row; ++it)
                out.push_back(it->second);
        }
    }
    // The picks arrive save by save; sorting puts them in player order, as the other pickers
    // return them.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<int> pickByLatestRow(const History &history, const QString &filterText)
{
    // The filter is parsed against the saves' schema, so its field names resolve as on a save's
    // table.
    const std::unique_ptr<FilterExpression> filter = FilterExpression::parse(filterText, history.saveFields());
    return pickByLatestRow(history, *filter);
}

// Parsed with no schema. Returns the distinct fields the filter reads, sorted ascending.
std::vector<int> filterFields(const QString &filterText)
{
    const std::unique_ptr<FilterExpression> filter = FilterExpression::parse(filterText);
    // No column at hand: a like '%' counts as read, as over a column that may hold nulls.
    std::vector<int> fields = filter->fieldsRead(ColumnLookup([](int) { return ColumnData{}; }, [](int) { return true; }));
    std::sort(fields.begin(), fields.end());
    fields.erase(std::unique(fields.begin(), fields.end()), fields.end());
    return fields;
}

// The UIDs are sorted once, then each player is a binary search. Duplicate UIDs change nothing,
// and the result is in ascending player order.
std::vector<int> pickByUids(const History &history, std::span<const qint64> uids)
{
    std::vector<qint64> wanted(uids.begin(), uids.end());
    std::sort(wanted.begin(), wanted.end());
    std::vector<int> out;
    for (int p = 0; p < history.playerCount(); ++p)
        if (std::binary_search(wanted.begin(), wanted.end(), history.uid(p)))
            out.push_back(p);
    return out;
}

// Tests the name of each player's last appearance. A null name is passed as a null view, and
// players with no appearance are skipped.
std::vector<int> pickByName(const History &history, const std::function<bool(QStringView name)> &namePasses)
{
    const HistoryStore &store = *history.store();
    const int name = store.column(field::Name);
    std::vector<int> out;
    for (int p = 0; p < history.playerCount(); ++p) {
        const std::span<const Appearance> rows = history.appearances(p);
        if (rows.empty())
            continue;
        const auto id = cell(store, rows.back(), name);
        if (namePasses(id ? store.pools[size_t(name)].text(*id) : QStringView()))
            out.push_back(p);
    }
    return out;
}

// The layout that historyTable's sourceOf follows position by position: UID, the save's game date,
// then the history's fields in their order.
std::vector<FieldDef> historyFields(const History &history)
{
    const auto &player = playerFields();
    std::vector<FieldDef> fields{player[field::UID], FieldDef{kDateField, FieldType::DateTime, 0, false}};
    for (int f : history.fields())
        fields.push_back(player[size_t(f)]);
    return fields;
}

// One row per appearance. When `players` is exactly 0, 1, …, count − 1, the history's own
// appearance list is shared without a copy. Otherwise each listed player's appearances are
// concatenated in the given order, and a player listed twice repeats his rows. Columns are built
// lazily from the store, with save -1 meaning rows are read from `rows`.
std::unique_ptr<PlayerTable> historyTable(const History &history, std::span<const int> players)
{
    const HistoryStore &store = *history.store();
    std::vector<int> sourceOf{store.column(field::UID), kDateColumn};
    for (int f : history.fields())
        sourceOf.push_back(store.column(f));
    // Every player in his order: the history's own rows, shared; otherwise the players' rows.
    bool everyPlayer = int(players.size()) == history.playerCount();
    for (size_t i = 0; everyPlayer && i < players.size(); ++i)
        everyPlayer = players[i] == int(i);
    std::shared_ptr<const std::vector<Appearance>> rows = history.allAppearances();
    if (!everyPlayer) {
        auto picked = std::make_shared<std::vector<Appearance>>();
        size_t total = 0;   // reserved at once: no copies (and no twice the room) while it grows
        for (int p : players)
            total += history.appearances(p).size();
        picked->reserve(total);
        for (int p : players) {
            const std::span<const Appearance> a = history.appearances(p);
            picked->insert(picked->end(), a.begin(), a.end());
        }
        rows = std::move(picked);
    }
    auto table = std::make_unique<PlayerTable>(historyFields(history));
    SuspendedControls quiet(*table);
    // A null appearance list gives an empty table.
    const int count = rows ? int(rows->size()) : 0;
    table->setLazyRows(count, std::make_shared<StoreColumns>(history.store(), -1, std::move(rows), std::move(sourceOf)));
    quiet.release();
    return table;
}

const std::vector<FieldDef> &summaryTableFields()
{
    // Built once, on first call; the static's initialisation is thread-safe.
    static const std::vector<FieldDef> fields = [] {
        const auto &player = playerFields();
        // Copies a player field's definition, keeping everything but its name.
        const auto renamed = [&](int f, const char *name) {
            FieldDef def = player[size_t(f)];
            def.name = QString::fromLatin1(name);
            return def;
        };
        const auto integer = [](const char *name) { return FieldDef{QString::fromLatin1(name), FieldType::Integer, 0, false}; };
        return std::vector<FieldDef>{
            player[field::UID],
            player[field::Name],
            FieldDef{QStringLiteral("First"), FieldType::DateTime, 0, false},
            FieldDef{QStringLiteral("Last"), FieldType::DateTime, 0, false},
            integer("Seasons"),
            integer("Clubs"),
            renamed(field::CA, "CA_First"),
            renamed(field::CA, "CA_Last"),
            integer("dCA"),
            renamed(field::PA, "PA_Last"),
        };
    }();
    return fields;
}

// The summaries are computed now and moved into the source, while the table's columns are built
// from them only when asked for.
std::unique_ptr<PlayerTable> historySummaryTable(const History &history, std::span<const int> players)
{
    std::vector<PlayerSummary> rows = historySummary(history, players);
    auto table = std::make_unique<PlayerTable>(summaryTableFields());
    SuspendedControls quiet(*table);
    const int count = int(rows.size());
    table->setLazyRows(count, std::make_shared<SummaryColumns>(std::move(rows)));
    quiet.release();
    return table;
}

} // namespace kestrel::history
