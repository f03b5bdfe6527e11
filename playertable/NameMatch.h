#pragma once

#include "Columns.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kestrel {

class PlayerTable;

// The one way Kestrel finds a name from what was typed: blind to case, accents and full-width
// forms, and a Chinese name also by its pinyin. docs/filter-language.md (`matches`) gives the rule:
//
//   - the query folded is part of the name folded: "zlatan", "ｚｌａｔａｎ" and "ZLATAN" find
//     "Zlatan", "nunez" finds "Núñez", "吴" finds "吴磊";
//   - or, in a name with a Chinese character, the query folded, without spaces and punctuation,
//     begins at the start of a syllable and runs over whole syllables, the last of which may be
//     cut short (so typing finds the name at every step: "w", "wu", "wul", "wulei", "lei",
//     "wu lei" find 吴磊; "ulei" and "ei" do not);
//   - or it is the first letters of consecutive syllables ("wl", "l").
//
// A syllable is the reading of one Chinese character (ICU's Han-Latin/Names transliteration, one
// reading per character, a surname reading at the start of a run of Chinese characters: 单 is
// "shan" there) or a run of other letters and digits of the name ("宋然鹏 Zlatan": song ran peng
// zlatan). An empty query finds every name.
//
// The folds of characters are worked out with ICU when first met and kept for the process (the
// first Chinese character compiles ICU's rules for its readings, about 0.2 s); every function
// here may run on any thread, a NameIndex being updated by one thread at a time.

// Folds a text as names and queries are folded: case folded, accents and other marks of Latin,
// Greek and Cyrillic letters dropped, letters without a decomposition spelled in ASCII (ø o,
// ß ss, æ ae), compatibility forms to their plain form (ｚ z, ﬁ fi), every run of white space one
// space, invisible format characters dropped. Chinese characters stay as they are.
QString foldName(QStringView text);

// What was typed, folded once and matched against many names.
class NameQuery
{
public:
    NameQuery() = default;
    explicit NameQuery(QStringView text);

    bool isEmpty() const { return m_text.empty(); }   // finds every name
    QString text() const;     // folded: foldName(text)
    QString joined() const;   // its letters and digits only, as the pinyin forms take it

private:
    friend class NameKeys;
    friend class NameIndex;
    std::u16string m_text, m_joined;
};

// The folded forms of one name, worked out once.
class NameKeys
{
public:
    NameKeys() = default;
    explicit NameKeys(QStringView name);

    QString text() const;       // foldName(name)
    QString pinyin() const;     // the syllables, spaced ("wu lei"); empty without a Chinese character
    QString initials() const;   // their first letters ("wl")
    bool matches(const NameQuery &query) const;

private:
    std::u16string m_text, m_pinyin, m_initials;   // m_pinyin: the syllables joined ("wulei")
    std::vector<size_t> m_starts;                  // where each syllable starts in m_pinyin
};

// The names of a column, each distinct text folded once, for queries over all its rows: the find
// bar, `--name`, the filter's `matches`.
class NameIndex
{
public:
    NameIndex();
    explicit NameIndex(const QStringList &names);     // row i is names[i]
    NameIndex(const PlayerTable &table, int field);   // every row of a text field, else TableError
    ~NameIndex();
    NameIndex(NameIndex &&) noexcept;
    NameIndex &operator=(NameIndex &&) noexcept;

    // Indexes `rows` of a text column as they are now: a row not indexed yet, or whose text is
    // not the one indexed for it, is indexed again; a text met before is not folded again. A
    // null row matches no query.
    void update(const ColumnData &column, std::span<const int> rows);

    int rowCount() const;        // the rows indexed so far reach below this
    int distinctCount() const;   // distinct texts folded
    // False for a null row and a row not indexed.
    bool matches(int row, const NameQuery &query) const;
    // Keeps the rows of `rows` whose name matches the query (or, with `matching` false, whose
    // name does not), in their order; a null row or one not indexed is never kept.
    void narrow(std::vector<int> &rows, const NameQuery &query, bool matching = true) const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace kestrel
