#include "History.h"

#include "HistoryStore.h"
#include "progress/Matching.h"
#include "progress/ProgressTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <numeric>
#include <semaphore>
#include <system_error>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kestrel::history {

const std::vector<int> &defaultFields()
{
    static const std::vector<int> fields{field::Name, field::Club, field::Age, field::CA, field::PA};
    return fields;
}

const std::vector<int> &summaryFields()
{
    static const std::vector<int> fields{field::Name, field::Club, field::CA, field::PA};
    return fields;
}

History::History() = default;
History::~History() = default;
History::History(History &&) noexcept = default;
History &History::operator=(History &&) noexcept = default;

int History::playerCount() const
{
    return int(m_uids.size());
}

qint64 History::uid(int player) const
{
    return m_uids.at(size_t(player));
}

std::span<const Appearance> History::appearances(int player) const
{
    const size_t from = size_t(m_firstAppearance.at(size_t(player)));
    const size_t to = size_t(m_firstAppearance.at(size_t(player) + 1));
    return std::span<const Appearance>(m_appearances->data() + from, to - from);
}

std::vector<int> History::allPlayers() const
{
    std::vector<int> all(m_uids.size());
    std::iota(all.begin(), all.end(), 0);
    return all;
}

const std::vector<int> &History::fields() const
{
    return m_store->asked;
}

bool History::keeps(int playerField) const
{
    return playerField >= 0 && playerField < kFieldCount && m_store->keptIndex[size_t(playerField)] >= 0;
}

FieldValue History::value(int save, int row, int playerField) const
{
    return m_store->value(save, row, playerField);
}

const std::vector<FieldDef> &History::saveFields() const
{
    return m_store->saveFields();
}

std::shared_ptr<const PlayerTable> History::saveTable(int save) const
{
    const KeptSave &s = m_store->saves.at(size_t(save));
    if (s.table)
        return s.table;
    // The kept fields of the save, row for row.
    auto table = std::make_shared<PlayerTable>(m_store->saveFields());
    std::vector<int> sourceOf(m_store->kept.size());
    std::iota(sourceOf.begin(), sourceOf.end(), 0);
    SuspendedControls quiet(*table);
    table->setLazyRows(s.rows, std::make_shared<StoreColumns>(m_store, save, nullptr, std::move(sourceOf)));
    quiet.release();
    return table;
}

HistoryError::HistoryError(Kind kind, QStringList paths, QString message, QDate date, std::vector<SkippedFile> skipped)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_paths(std::move(paths)), m_message(std::move(message)),
      m_date(date), m_skipped(std::move(skipped))
{
}

namespace {

struct Candidate
{
    QString path;
    bool inFolder = false;
};

// The paths as candidates: a folder gives its regular files (symlinks to them too), in name order.
std::vector<Candidate> candidatesOf(const QStringList &paths)
{
    std::vector<Candidate> out;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!path.isEmpty() && path != u"-" && info.isDir()) {
            const QFileInfoList entries =
                QDir(path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            for (const QFileInfo &entry : entries)
                if (entry.isFile())   // no FIFO, socket or device: they are not files of saves
                    out.push_back(Candidate{entry.filePath(), true});
        } else {
            out.push_back(Candidate{path, false});
        }
    }
    return out;
}

// The same bytes: read side by side, stopping at the first difference.
bool sameBytes(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunk = qint64(1) << 20;
    QByteArray ba(kChunk, Qt::Uninitialized), bb(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 na = fa.read(ba.data(), kChunk);
        const qint64 nb = fb.read(bb.data(), kChunk);
        if (na < 0 || nb < 0 || na != nb)
            return false;
        if (na == 0)
            return true;
        if (std::memcmp(ba.constData(), bb.constData(), size_t(na)) != 0)
            return false;
    }
}

struct ReadSave
{
    QString path;
    qint64 size = -1;   // a regular file's size; -1 for a stream
    QDate gameDate;
    FileIdentity source;
    int store = -1;     // its place in the store
};

QString sameDateText(const QString &a, const QString &b, const QDate &date, MessageLanguage language)
{
    const QString day = date.toString(Qt::ISODate);
    return language == MessageLanguage::Chinese
               ? QStringLiteral("两个不同的存档游戏日期相同（%1）：%2 和 %3，无法确定赛季的先后").arg(day, a, b)
               : QStringLiteral("two different saves have the same game date, %1: %2 and %3; the order of their "
                                "seasons is unknown")
                     .arg(day, a, b);
}

// The phase of reading one file: "读取存档 2/10：a.sav".
QString readingText(const QString &path, int number, int count, MessageLanguage language)
{
    const QString name = QFileInfo(path).fileName();
    return language == MessageLanguage::Chinese
               ? QStringLiteral("读取存档 %1/%2：%3").arg(number).arg(count).arg(name.isEmpty() ? path : name)
               : QStringLiteral("reading %1/%2: %3").arg(number).arg(count).arg(name.isEmpty() ? path : name);
}

// A file loaded and its kept fields taken (on the thread that loaded it); throws what the load
// throws.
struct LoadedFile
{
    HistoryStore::TakenSave taken;
    QDate gameDate;
    FileIdentity source;
};

// The turns of the loads that may hold their files' bytes at once.
using FileTurns = std::counting_semaphore<>;

LoadedFile loadAndTake(const QString &path, const HistoryStore &store, MessageLanguage language, FileTurns *turns)
{
    // The saves let go: the load builds only the kept fields' columns, its bytes going as it does.
    std::optional<std::vector<int>> fieldsRead;
    if (!store.keepTables)
        fieldsRead = store.kept;
    progress::LoadedSave loaded;
    {
        // Given back however the load ends.
        const auto giveBack = [](FileTurns *t) { t->release(); };
        if (turns)
            turns->acquire();
        const std::unique_ptr<FileTurns, decltype(giveBack)> turn(turns, giveBack);
        loaded = progress::loadSave(path, language, nullptr, fieldsRead);
    }
    LoadedFile out;
    out.gameDate = loaded.gameDate;
    out.source = loaded.source;
    out.taken = store.take(std::shared_ptr<const PlayerTable>(std::move(loaded.table)), loaded.gameDate);
    return out;
}

} // namespace

History loadHistory(const QStringList &paths, const HistoryOptions &options, WorkSteps *steps)
{
    auto store = std::make_shared<HistoryStore>(options.fields, !options.releaseSaves);
    History history;

    // Read every candidate once: copies are dropped before they are loaded. Up to `parallel`
    // files load at once, each into its own table, its kept fields taken on its thread; they join
    // the store here, one at a time in the candidates' order, as if loaded one after the other.
    const int parallel = options.parallelLoads > 0 ? options.parallelLoads : std::max(1, QThread::idealThreadCount());
    const std::vector<Candidate> candidates = candidatesOf(paths);
    // Before the loads: it outlives every one of them, even those an error leaves running.
    std::optional<FileTurns> turns;
    if (options.filesAtOnce > 0)
        turns.emplace(options.filesAtOnce);
    FileTurns *const turnsOrNone = turns ? &*turns : nullptr;
    struct Pending
    {
        qint64 size = -1;   // a regular file's size; -1 for a stream
        int copyOf = -1;    // an earlier candidate with the same bytes, loading or loaded
        bool loaded = false;
        std::future<LoadedFile> load;
    };
    std::vector<Pending> pending(candidates.size());
    const HistoryStore &taking = *store;
    const auto loadOf = [&taking, &options, turnsOrNone](const QString &path, std::launch how) {
        const auto load = [&taking, &options, turnsOrNone, path] {
            return loadAndTake(path, taking, options.language, turnsOrNone);
        };
        try {
            return std::async(how, load);
        } catch (const std::system_error &) {   // no thread to be had: it loads in its turn here
            return std::async(std::launch::deferred, load);
        }
    };
    size_t started = 0;
    int inFlight = 0;
    const auto start = [&](size_t at) {
        Pending &p = pending[at];
        const QString &path = candidates[at].path;
        const QFileInfo info(path);
        p.size = !path.isEmpty() && path != u"-" && info.isFile() ? info.size() : -1;
        if (p.size >= 0) {
            for (size_t before = 0; before < at; ++before) {
                if (pending[before].copyOf < 0 && pending[before].size == p.size && sameBytes(candidates[before].path, path)) {
                    p.copyOf = int(before);
                    return;
                }
            }
        }
        // A stream loads on the calling thread in its turn: two would read one input at once.
        p.load = loadOf(path, parallel > 1 && p.size >= 0 ? std::launch::async : std::launch::deferred);
        ++inFlight;
    };

    std::vector<ReadSave> read;
    for (size_t at = 0; at < candidates.size(); ++at) {
        const Candidate &c = candidates[at];
        if (steps) {   // the files read so far of all, then a stop asked meanwhile
            steps->phase(readingText(c.path, int(at) + 1, int(candidates.size()), options.language),
                         qint64(candidates.size()));
            steps->stepOrStop(qint64(at));
        }
        while (started < candidates.size() && (started <= at || inFlight < parallel))
            start(started++);
        Pending &p = pending[at];
        if (p.copyOf >= 0) {
            if (pending[size_t(p.copyOf)].loaded) {
                history.copies.push_back(DroppedCopy{c.path, candidates[size_t(p.copyOf)].path});
                continue;
            }
            // The file it copies did not load: it loads as itself, as though no copy.
            p.load = loadOf(c.path, std::launch::deferred);
            ++inFlight;
        }
        LoadedFile loaded;
        try {
            --inFlight;
            loaded = p.load.get();
        } catch (const progress::ProgressLoadError &e) {
            if (!c.inFolder)
                throw HistoryError(HistoryError::Kind::Load, {c.path}, QString::fromUtf8(e.what()));
            history.skipped.push_back(SkippedFile{c.path, e.message()});
            continue;
        }
        p.loaded = true;
        read.push_back(ReadSave{c.path, p.size, loaded.gameDate, loaded.source, int(store->saves.size())});
        store->addSave(std::move(loaded.taken));
    }
    if (steps)
        steps->stepOrStop(qint64(candidates.size()));
    if (read.empty()) {
        const QString text = options.language == MessageLanguage::Chinese ? QStringLiteral("所给的路径中没有存档")
                                                                          : QStringLiteral("no save among the paths given");
        throw HistoryError(HistoryError::Kind::NoSave, paths, text, {}, history.skipped);
    }

    // Game-date order; one date for two saves leaves their order a guess.
    std::stable_sort(read.begin(), read.end(), [](const ReadSave &a, const ReadSave &b) { return a.gameDate < b.gameDate; });
    for (size_t i = 1; i < read.size(); ++i)
        if (read[i].gameDate == read[i - 1].gameDate)
            throw HistoryError(HistoryError::Kind::SameDate, {read[i - 1].path, read[i].path},
                               sameDateText(read[i - 1].path, read[i].path, read[i].gameDate, options.language),
                               read[i].gameDate);

    // In date order, each save against the one kept before it: the same career or left out.
    const auto orderOfSave = [&](int s) {
        const std::vector<qint32> uids = store->ints(s, field::UID);
        const KeptColumn &c = store->saves[size_t(s)].columns[size_t(store->column(field::UID))];
        ColumnData d;
        d.type = FieldType::Integer;
        d.ints = uids.data();
        d.nulls = c.nulls.empty() ? nullptr : c.nulls.data();
        return progress::orderByUid(progress::uidsOf(d, store->saves[size_t(s)].rows));
    };
    const auto birthdays = [&](int s, std::vector<qint64> &days) {
        days = store->days(s, field::Brithday);
        const KeptColumn &c = store->saves[size_t(s)].columns[size_t(store->column(field::Brithday))];
        ColumnData d;
        d.type = FieldType::DateTime;
        d.days = days.data();
        d.nulls = c.nulls.empty() ? nullptr : c.nulls.data();
        return d;
    };
    // Each kept save's rows in UID order, made once for the check and the players' merge.
    std::vector<progress::UidOrder> orderOf(store->saves.size());
    std::vector<const ReadSave *> kept{&read.front()};
    orderOf[size_t(read.front().store)] = orderOfSave(read.front().store);
    for (size_t i = 1; i < read.size(); ++i) {
        const ReadSave &before = *kept.back(), &save = read[i];
        progress::UidOrder order = orderOfSave(save.store);
        const progress::Matching m = progress::matchByUid(orderOf[size_t(before.store)], order);
        std::vector<qint64> daysBefore, daysNow;
        const progress::CareerCheck check =
            progress::checkCareer(m.pairs, birthdays(before.store, daysBefore), store->saves[size_t(before.store)].rows,
                                  birthdays(save.store, daysNow), store->saves[size_t(save.store)].rows);
        if (check.otherCareer) {
            history.otherCareers.push_back(OtherCareer{save.path, save.gameDate, before.path, check.sharedShare});
        } else {
            kept.push_back(&save);
            orderOf[size_t(save.store)] = std::move(order);
        }
    }

    // The kept saves, in date order, become the store's saves; the others go.
    std::vector<KeptSave> ordered;
    for (const ReadSave *r : kept) {
        ordered.push_back(std::move(store->saves[size_t(r->store)]));
        history.saves.push_back(HistorySave{r->path, r->gameDate, ordered.back().rows, r->source});
    }
    store->saves = std::move(ordered);

    // Players across the kept saves, paired by UID as the progress of two saves pairs them: the
    // n-th row of a UID in a save (in row order) is the n-th player of that UID, so a player who
    // was away comes back as himself and a UID held by several rows of a save is several players,
    // met in the order of those rows; a row without a UID is no one's. Every save's rows in UID
    // order, merged by (UID, n, save), give the players by UID, those of one UID in the order they
    // were met, each with his rows in date order.
    std::vector<progress::UidOrder> orders;
    orders.reserve(kept.size());
    size_t entries = 0;
    for (const ReadSave *r : kept) {
        orders.push_back(std::move(orderOf[size_t(r->store)]));
        entries += orders.back().uids.size();
    }
    orderOf = {};
    // Each save's next entry, its key beside it: the heap's comparisons read no save's arrays.
    struct Head
    {
        qint64 uid = 0;
        int n = 0;      // the entry's place among the rows of its UID in its save
        int save = 0;
        size_t at = 0;  // the entry's place in its save's order
        bool operator>(const Head &o) const
        {
            return uid != o.uid ? uid > o.uid : n != o.n ? n > o.n : save > o.save;
        }
    };
    std::vector<Head> heap;   // the smallest (UID, n, save) on top
    for (int s = 0; s < int(orders.size()); ++s)
        if (!orders[size_t(s)].uids.empty())
            heap.push_back(Head{orders[size_t(s)].uids.front(), 0, s, 0});
    std::make_heap(heap.begin(), heap.end(), std::greater<>());
    auto appearances = std::make_shared<std::vector<Appearance>>();
    appearances->reserve(entries);
    int lastN = -1;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), std::greater<>());
        Head &h = heap.back();
        const progress::UidOrder &order = orders[size_t(h.save)];
        if (history.m_uids.empty() || history.m_uids.back() != h.uid || lastN != h.n) {
            if (h.n == 1)
                ++history.repeatedUids;   // the second player with this UID
            history.m_firstAppearance.push_back(int(appearances->size()));
            history.m_uids.push_back(h.uid);
            lastN = h.n;
        }
        appearances->push_back(Appearance{h.save, order.rows[h.at]});
        if (++h.at < order.uids.size()) {
            const qint64 next = order.uids[h.at];
            h.n = next == h.uid ? h.n + 1 : 0;
            h.uid = next;
            std::push_heap(heap.begin(), heap.end(), std::greater<>());
        } else {
            heap.pop_back();
        }
    }
    history.m_firstAppearance.push_back(int(appearances->size()));
    history.m_appearances = std::move(appearances);
#ifdef __GLIBC__
    // The saves' loads are over: their freed memory goes back to the system instead of staying in
    // the heap between the kept values, where the tables made next could not all use it.
    malloc_trim(0);
#endif
    history.m_uids.shrink_to_fit();
    history.m_firstAppearance.shrink_to_fit();

    history.m_store = std::move(store);
    return history;
}

void returnFreedMemoryPromptly()
{
#ifdef __GLIBC__
    // Fixed thresholds instead of glibc's moving ones: once a load has freed a block of a few MiB
    // they would let every thread's heap keep twice that much free memory at its top for good.
    constexpr int kMiB = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, 4 * kMiB);
    mallopt(M_TRIM_THRESHOLD, 4 * kMiB);
#endif
}

QStringList historyNotes(const History &history, MessageLanguage language)
{
    const bool zh = language == MessageLanguage::Chinese;
    QStringList out;
    if (!history.skipped.empty()) {
        QStringList files;
        for (const SkippedFile &f : history.skipped)
            files << (zh ? QStringLiteral("%1（%2）") : QStringLiteral("%1 (%2)")).arg(f.path, f.reason);
        out << (zh ? QStringLiteral("跳过了不是存档的文件：") : QStringLiteral("skipped files that are not saves: "))
                   + files.join(zh ? QStringLiteral("；") : QStringLiteral("; "));
    }
    for (const DroppedCopy &c : history.copies)
        out << (zh ? QStringLiteral("%1 与 %2 内容相同，只计一次") : QStringLiteral("%1 is a copy of %2: counted once"))
                   .arg(c.path, c.copyOf);
    for (const OtherCareer &o : history.otherCareers)
        out << (zh ? QStringLiteral("%1 只有 %2% 的球员与 %3 相同：可能不是同一个生涯的存档，已略去")
                   : QStringLiteral("%1 shares only %2% of its players with %3: probably not the same career, left out"))
                   .arg(o.path)
                   .arg(qRound(o.sharedShare * 100))
                   .arg(o.keptBefore);
    if (history.repeatedUids > 0)
        out << (zh ? QStringLiteral("有 %1 个 UID 在同一存档中出现多次，按存档中的顺序配对")
                   : QStringLiteral("%1 UIDs are held by more than one player of a save: paired in save order"))
                   .arg(history.repeatedUids);
    return out;
}

} // namespace kestrel::history
