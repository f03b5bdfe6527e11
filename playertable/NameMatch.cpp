#include "NameMatch.h"

#include "PlayerTable.h"

#include <QHashFunctions>

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace kestrel {

namespace {

bool isHan(char32_t c)
{
    UErrorCode status = U_ZERO_ERROR;
    return c >= 0x80 && uscript_getScript(UChar32(c), &status) == USCRIPT_HAN;
}

// A letter or digit of a syllable or a query's joined form.
bool isWordChar(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

void appendCodePoint(std::u16string &out, char32_t c)
{
    if (c > 0xFFFF) {
        out += char16_t(QChar::highSurrogate(c));
        out += char16_t(QChar::lowSurrogate(c));
    } else {
        out += char16_t(c);
    }
}

std::u16string_view viewOf(QStringView s)
{
    return std::u16string_view(s.utf16(), size_t(s.size()));
}

// Calls `f` with each code point of `s`; an unpaired surrogate stands for itself.
template <typename F>
void forEachCodePoint(std::u16string_view s, F f)
{
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            f(QChar::surrogateToUcs4(u, s[i + 1]));
            ++i;
        } else {
            f(char32_t(u));
        }
    }
}

std::u16string toU16(const icu::UnicodeString &s)
{
    return std::u16string(s.getBuffer(), size_t(s.length()));
}

// What a character that is not ASCII folds to; for a Chinese character also its readings.
struct CharFold
{
    std::u16string text;
    bool han = false;                // text is one Chinese character
    bool read[2] = {false, false};   // readings worked out: [0] at the start of a run, [1] after
    std::u16string reading[2];
};

// The folds of single characters and the readings of Chinese characters, worked out with ICU
// when first met and kept for the process. Every member is used under `mutex`.
class CharFolds
{
public:
    static CharFolds &instance()
    {
        static CharFolds folds;
        return folds;
    }

    std::mutex mutex;

    // A character that is not ASCII; the reference stays valid.
    CharFold &fold(char32_t c)
    {
        qint32 *slot = nullptr;
        if (c < 0x10000) {
            slot = &m_bmp[c];
        } else {
            auto it = m_astral.try_emplace(c, -1).first;
            slot = &it->second;
        }
        if (*slot < 0) {
            CharFold f;
            f.text = foldOf(c);
            char32_t only = 0;
            int count = 0;
            forEachCodePoint(f.text, [&](char32_t x) { only = x, ++count; });
            f.han = count == 1 && isHan(only);
            m_entries.push_back(std::move(f));
            *slot = qint32(m_entries.size() - 1);
        }
        return m_entries[size_t(*slot)];
    }

    // The reading of a Chinese character in its letters ("lei" for 磊), at the start of a run of
    // Chinese characters (where a surname reading applies) or after another one. The character
    // itself when ICU gives none.
    const std::u16string &reading(CharFold &f, bool runStart)
    {
        const int k = runStart ? 0 : 1;
        if (!f.read[k]) {
            f.reading[k] = readingOf(f, runStart);
            f.read[k] = true;
        }
        return f.reading[k];
    }

private:
    CharFolds()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_compatCaseFold = icu::Normalizer2::getNFKCCasefoldInstance(status);
        if (U_FAILURE(status))
            m_compatCaseFold = nullptr;
        status = U_ZERO_ERROR;
        m_decompose = icu::Normalizer2::getNFDInstance(status);
        if (U_FAILURE(status))
            m_decompose = nullptr;
    }

    static bool dropsMarks(UScriptCode script)
    {
        return script == USCRIPT_LATIN || script == USCRIPT_GREEK || script == USCRIPT_CYRILLIC
               || script == USCRIPT_COMMON || script == USCRIPT_INHERITED;
    }

    static UScriptCode scriptOf(UChar32 c)
    {
        UErrorCode status = U_ZERO_ERROR;
        return uscript_getScript(c, &status);
    }

    icu::Transliterator *latinAscii()
    {
        if (!m_asciiTried) {
            m_asciiTried = true;
            UErrorCode status = U_ZERO_ERROR;
            m_ascii.reset(icu::Transliterator::createInstance(icu::UnicodeString(u"Latin-ASCII"),
                                                              UTRANS_FORWARD, status));
            if (U_FAILURE(status))
                m_ascii.reset();
        }
        return m_ascii.get();
    }

    icu::Transliterator *hanLatin()
    {
        if (!m_hanTried) {
            m_hanTried = true;
            // The variant for names reads a surname as a surname (单 shàn, 曾 zēng); the plain
            // one where ICU lacks it.
            for (const char16_t *id : {u"Han-Latin/Names", u"Han-Latin"}) {
                UErrorCode status = U_ZERO_ERROR;
                m_han.reset(icu::Transliterator::createInstance(icu::UnicodeString(id), UTRANS_FORWARD, status));
                if (U_SUCCESS(status) && m_han)
                    break;
                m_han.reset();
            }
        }
        return m_han.get();
    }

    // Compatibility forms and case folded together (ICU's NFKC_Casefold, which also drops
    // invisible format characters), then the marks of Latin, Greek and Cyrillic letters dropped
    // and the Latin letters left spelled in ASCII (ICU's Latin-ASCII: ø o, æ ae, ł l).
    std::u16string foldOf(char32_t c)
    {
        icu::UnicodeString s = icu::UnicodeString(UChar32(c));
        if (m_compatCaseFold) {
            UErrorCode status = U_ZERO_ERROR;
            icu::UnicodeString folded = m_compatCaseFold->normalize(s, status);
            if (U_SUCCESS(status))
                s = folded;
        }
        std::u16string out;
        for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
            const UChar32 x = s.char32At(i);
            if (!dropsMarks(scriptOf(x)) || !m_decompose) {
                appendCodePoint(out, char32_t(x));
                continue;
            }
            UErrorCode status = U_ZERO_ERROR;
            icu::UnicodeString parts = m_decompose->normalize(icu::UnicodeString(x), status);
            if (U_FAILURE(status))
                parts = icu::UnicodeString(x);
            for (int32_t k = 0; k < parts.length(); k = parts.moveIndex32(k, 1)) {
                const UChar32 y = parts.char32At(k);
                if (u_charType(y) == U_NON_SPACING_MARK)
                    continue;
                const UScriptCode script = scriptOf(y);
                icu::Transliterator *ascii = y >= 0x80 && (script == USCRIPT_LATIN || script == USCRIPT_COMMON)
                                                 ? latinAscii() : nullptr;
                if (!ascii) {
                    appendCodePoint(out, char32_t(y));
                    continue;
                }
                icu::UnicodeString spelled(y);
                ascii->transliterate(spelled);
                for (char16_t u : toU16(spelled))
                    out += (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
            }
        }
        return out;
    }

    std::u16string readingOf(CharFold &han, bool runStart)
    {
        std::u16string letters;
        if (icu::Transliterator *translit = hanLatin()) {
            // After another Chinese character the surname readings do not apply: 一 (yī) stands
            // before the character, and its reading is cut off again.
            icu::UnicodeString text;
            if (!runStart)
                text.append(UChar(u'一'));
            text.append(icu::UnicodeString(han.text.data(), int32_t(han.text.size())));
            translit->transliterate(text);
            std::u16string spelled = toU16(text);
            if (!runStart) {
                const size_t space = spelled.find(u' ');
                if (space == std::u16string::npos)
                    return reading(han, true);
                spelled.erase(0, space + 1);
            }
            // The letters of the reading, folded as any text is: lěi is lei, lǚ is lu.
            forEachCodePoint(spelled, [&](char32_t x) {
                if (x < 0x80) {
                    if (isWordChar(x))
                        letters += char16_t(x >= 'A' && x <= 'Z' ? x + 32 : x);
                    return;
                }
                forEachCodePoint(fold(x).text, [&](char32_t y) {
                    if (isWordChar(y) && !isHan(y))
                        appendCodePoint(letters, y);
                });
            });
        }
        return letters.empty() ? han.text : letters;
    }

    const icu::Normalizer2 *m_compatCaseFold = nullptr;
    const icu::Normalizer2 *m_decompose = nullptr;
    std::unique_ptr<icu::Transliterator> m_ascii, m_han;
    bool m_asciiTried = false, m_hanTried = false;
    std::deque<CharFold> m_entries;                   // references stay valid as it grows
    std::vector<qint32> m_bmp = std::vector<qint32>(0x10000, -1);   // entry of each BMP character
    std::unordered_map<char32_t, qint32> m_astral;    // and of the others
};

// Where foldKeys writes; the syllable parts may be null (a query needs only the text).
struct KeySink
{
    std::u16string *text = nullptr;
    std::u16string *pinyin = nullptr;
    std::u16string *initials = nullptr;
    std::vector<size_t> *starts = nullptr;
};

// The one fold of names and queries: the text, and for a name with a Chinese character its
// syllables (each Chinese character's reading, each run of other letters and digits), joined,
// with where each starts and their first letters.
class KeyBuilder
{
public:
    KeyBuilder(const KeySink &out, bool syllables, CharFolds &folds)
        : m_out(out), m_syllables(syllables), m_folds(folds)
    {
    }

    void add(char32_t c)
    {
        if (c < 0x80) {
            addFolded(c >= 'A' && c <= 'Z' ? c + 32 : c);
            return;
        }
        CharFold &f = m_folds.fold(c);
        if (!f.han) {
            forEachCodePoint(f.text, [this](char32_t x) { addFolded(x); });
            return;
        }
        *m_out.text += f.text;
        if (!m_syllables)
            return;
        const std::u16string &r = m_folds.reading(f, !m_afterHan);
        m_out.starts->push_back(m_out.pinyin->size());
        m_out.initials->append(r, 0, r.size() > 1 && QChar::isHighSurrogate(r[0]) ? 2 : 1);
        *m_out.pinyin += r;
        m_hasHan = m_afterHan = true;
        m_inWord = false;
    }

    // Without a Chinese character a name has no syllables.
    void finish()
    {
        if (m_syllables && !m_hasHan) {
            m_out.pinyin->clear();
            m_out.initials->clear();
            m_out.starts->clear();
        }
    }

private:
    // A character already folded, not Chinese.
    void addFolded(char32_t x)
    {
        if (x == ' ' || QChar::isSpace(x)) {
            if (m_out.text->empty() || m_out.text->back() != u' ')
                *m_out.text += u' ';
            m_afterHan = m_inWord = false;
            return;
        }
        appendCodePoint(*m_out.text, x);
        if (!m_syllables)
            return;
        m_afterHan = false;
        if (!isWordChar(x)) {
            m_inWord = false;
            return;
        }
        if (!m_inWord) {
            m_out.starts->push_back(m_out.pinyin->size());
            appendCodePoint(*m_out.initials, x);
            m_inWord = true;
        }
        appendCodePoint(*m_out.pinyin, x);
    }

    const KeySink &m_out;
    const bool m_syllables;
    CharFolds &m_folds;
    bool m_hasHan = false, m_afterHan = false, m_inWord = false;
};

void foldKeys(QStringView name, const KeySink &out)
{
    out.text->clear();
    // Only a name with a unit at U+2E80 or above can hold (or fold to) a Chinese character.
    bool syllables = out.pinyin != nullptr;
    if (syllables) {
        out.pinyin->clear();
        out.initials->clear();
        out.starts->clear();
        syllables = std::any_of(name.begin(), name.end(), [](QChar u) { return u.unicode() >= 0x2E80; });
    }
    CharFolds &folds = CharFolds::instance();
    const std::lock_guard lock(folds.mutex);
    KeyBuilder keys(out, syllables, folds);
    forEachCodePoint(viewOf(name), [&keys](char32_t c) { keys.add(c); });
    keys.finish();
}

struct KeyView
{
    std::u16string_view text, pinyin, initials;
    std::span<const size_t> starts;
};

struct QueryView
{
    std::u16string_view text, joined;
};

// The rule (NameMatch.h): part of the folded text, a run of whole syllables from the start of
// one (the last may be cut short), or the first letters of consecutive syllables.
bool keysMatch(const KeyView &k, const QueryView &q)
{
    if (q.text.empty())
        return true;
    if (k.text.find(q.text) != std::u16string_view::npos)
        return true;
    if (q.joined.empty() || k.starts.empty())
        return false;
    for (const size_t start : k.starts) {
        if (k.pinyin.size() - start < q.joined.size())
            break;
        if (k.pinyin.compare(start, q.joined.size(), q.joined) == 0)
            return true;
    }
    return k.initials.find(q.joined) != std::u16string_view::npos;
}

QString toQString(const std::u16string &s)
{
    return QString(reinterpret_cast<const QChar *>(s.data()), qsizetype(s.size()));
}

} // namespace

QString foldName(QStringView text)
{
    std::u16string folded;
    foldKeys(text, KeySink{&folded});
    return toQString(folded);
}

NameQuery::NameQuery(QStringView text)
{
    foldKeys(text, KeySink{&m_text});
    forEachCodePoint(m_text, [this](char32_t c) {
        if (isWordChar(c))
            appendCodePoint(m_joined, c);
    });
}

QString NameQuery::text() const { return toQString(m_text); }
QString NameQuery::joined() const { return toQString(m_joined); }

NameKeys::NameKeys(QStringView name)
{
    foldKeys(name, KeySink{&m_text, &m_pinyin, &m_initials, &m_starts});
}

QString NameKeys::text() const { return toQString(m_text); }
QString NameKeys::initials() const { return toQString(m_initials); }

QString NameKeys::pinyin() const
{
    QString spaced;
    for (size_t i = 0; i < m_starts.size(); ++i) {
        const size_t end = i + 1 < m_starts.size() ? m_starts[i + 1] : m_pinyin.size();
        if (i > 0)
            spaced += QLatin1Char(' ');
        spaced += toQString(m_pinyin.substr(m_starts[i], end - m_starts[i]));
    }
    return spaced;
}

bool NameKeys::matches(const NameQuery &query) const
{
    return keysMatch(KeyView{m_text, m_pinyin, m_initials, m_starts}, QueryView{query.m_text, query.m_joined});
}

// The distinct texts in pools, each with its folded forms; a hash of the texts to their number;
// the number of each row's text.
struct NameIndex::Data
{
    static constexpr qint32 kNone = -1;   // a null row, or one not indexed

    struct Bucket
    {
        quint32 hash = 0;
        qint32 id = kNone;   // kNone: free
    };

    std::vector<char16_t> names;          // the texts as met
    std::vector<size_t> nameAt{0};
    std::vector<quint32> hashes;
    std::vector<char16_t> text, pinyin, initials;
    std::vector<size_t> textAt{0}, pinyinAt{0}, initialsAt{0};
    std::vector<size_t> starts;
    std::vector<size_t> startsAt{0};
    std::vector<Bucket> buckets;          // open addressing over the distinct texts
    std::vector<qint32> rowIds;

    // Reused while folding.
    std::u16string keyText, keyPinyin, keyInitials;
    std::vector<size_t> keyStarts;

    int distinct() const { return int(hashes.size()); }

    QStringView name(int id) const
    {
        return QStringView(names.data() + nameAt[size_t(id)], qsizetype(nameAt[size_t(id) + 1] - nameAt[size_t(id)]));
    }

    KeyView keys(int id) const
    {
        const auto i = size_t(id);
        auto view = [](const std::vector<char16_t> &pool, const std::vector<size_t> &at, size_t k) {
            return std::u16string_view(pool.data() + at[k], at[k + 1] - at[k]);
        };
        return KeyView{view(text, textAt, i), view(pinyin, pinyinAt, i), view(initials, initialsAt, i),
                       std::span<const size_t>(starts.data() + startsAt[i], startsAt[i + 1] - startsAt[i])};
    }

    // Room for `count` distinct texts at most half the buckets full.
    void reserve(size_t count)
    {
        size_t size = 64;
        while (size < count * 2)
            size *= 2;
        if (size <= buckets.size())
            return;
        std::vector<Bucket> bigger(size);
        const size_t mask = size - 1;
        for (int id = 0; id < distinct(); ++id) {
            size_t at = hashes[size_t(id)] & mask;
            while (bigger[at].id != kNone)
                at = (at + 1) & mask;
            bigger[at] = Bucket{hashes[size_t(id)], id};
        }
        buckets.swap(bigger);
    }

    // The number of the text, folded now when it is new.
    qint32 idOf(QStringView s)
    {
        reserve(size_t(distinct()) + 1);
        const auto hash = quint32(qHash(s));
        const size_t mask = buckets.size() - 1;
        size_t at = hash & mask;
        for (; buckets[at].id != kNone; at = (at + 1) & mask) {
            const Bucket b = buckets[at];
            if (b.hash == hash && name(b.id) == s)
                return b.id;
        }
        const qint32 id = qint32(distinct());
        buckets[at] = Bucket{hash, id};
        hashes.push_back(hash);
        names.insert(names.end(), s.utf16(), s.utf16() + s.size());
        nameAt.push_back(names.size());
        foldKeys(s, KeySink{&keyText, &keyPinyin, &keyInitials, &keyStarts});
        text.insert(text.end(), keyText.begin(), keyText.end());
        textAt.push_back(text.size());
        pinyin.insert(pinyin.end(), keyPinyin.begin(), keyPinyin.end());
        pinyinAt.push_back(pinyin.size());
        initials.insert(initials.end(), keyInitials.begin(), keyInitials.end());
        initialsAt.push_back(initials.size());
        starts.insert(starts.end(), keyStarts.begin(), keyStarts.end());
        startsAt.push_back(starts.size());
        return id;
    }

    void indexRow(int row, QStringView s)
    {
        const qint32 id = rowIds[size_t(row)];
        if (id == kNone || name(id) != s)
            rowIds[size_t(row)] = idOf(s);
    }
};

NameIndex::NameIndex() : d(std::make_unique<Data>()) {}
NameIndex::~NameIndex() = default;
NameIndex::NameIndex(NameIndex &&) noexcept = default;
NameIndex &NameIndex::operator=(NameIndex &&) noexcept = default;

NameIndex::NameIndex(const QStringList &names) : NameIndex()
{
    d->rowIds.assign(size_t(names.size()), Data::kNone);
    for (qsizetype i = 0; i < names.size(); ++i)
        d->indexRow(int(i), names[i]);
}

NameIndex::NameIndex(const PlayerTable &table, int field) : NameIndex()
{
    if (field < 0 || field >= table.fieldCount() || table.field(field).type != FieldType::Text)
        throw TableError(QStringLiteral("Field %1 is not a text field").arg(field).toStdString());
    std::vector<int> rows(size_t(table.rowCount()));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = int(i);
    update(table.columnData(field), rows);
}

void NameIndex::update(const ColumnData &column, std::span<const int> rows)
{
    if (column.type != FieldType::Text || !column.textStorage() || rows.empty())
        return;
    const int highest = *std::max_element(rows.begin(), rows.end());
    if (highest < 0)
        return;
    if (d->rowIds.size() <= size_t(highest))
        d->rowIds.resize(size_t(highest) + 1, Data::kNone);
    if (d->distinct() == 0)
        d->reserve(rows.size());
    for (const int row : rows) {
        if (row < 0)
            continue;
        if (column.nulls && column.nulls[row])
            d->rowIds[size_t(row)] = Data::kNone;
        else
            d->indexRow(row, column.text(row));
    }
    // Texts of a table that changed under the index pile up: start again from these rows.
    if (size_t(d->distinct()) > 2 * d->rowIds.size() + 4096) {
        *d = Data();
        update(column, rows);
    }
}

int NameIndex::rowCount() const { return int(d->rowIds.size()); }
int NameIndex::distinctCount() const { return d->distinct(); }

bool NameIndex::matches(int row, const NameQuery &query) const
{
    if (row < 0 || size_t(row) >= d->rowIds.size() || d->rowIds[size_t(row)] == Data::kNone)
        return false;
    return keysMatch(d->keys(d->rowIds[size_t(row)]), QueryView{query.m_text, query.m_joined});
}

void NameIndex::narrow(std::vector<int> &rows, const NameQuery &query, bool matching) const
{
    // Each distinct text is matched once, when a row first asks for it.
    std::vector<qint8> verdict(size_t(d->distinct()), -1);
    const QueryView q{query.m_text, query.m_joined};
    const size_t indexed = d->rowIds.size();
    std::erase_if(rows, [&](int row) {
        if (row < 0 || size_t(row) >= indexed)
            return true;
        const qint32 id = d->rowIds[size_t(row)];
        if (id == Data::kNone)
            return true;
        qint8 &v = verdict[size_t(id)];
        if (v < 0)
            v = keysMatch(d->keys(id), q) ? 1 : 0;
        return (v == 1) != matching;
    });
}

} // namespace kestrel
