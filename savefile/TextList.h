#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <iterator>

namespace kestrel {

// A list of texts kept one after another in one string of UTF-16 units, with where each ends:
// the save's name table. A text costs its units and four bytes, where a list of separately
// allocated strings costs a block of its own and a list entry for each (about three times as
// much for the short names of a save), and the texts a row reads at random stay close together.
// The walk keeps the save's name table, clubs and nations in these.
// Copies share the units until one of them changes, as QString's do. The units of all the texts
// together stay below 2^32 (a save's texts come from a file below 2 GiB).
class TextList
{
public:
    TextList() = default;
    explicit TextList(const QStringList &texts);

    qsizetype size() const { return m_ends.size(); }
    bool isEmpty() const { return m_ends.isEmpty(); }
    // Text i, 0 <= i < size(); valid until the list changes.
    QStringView operator[](qsizetype i) const
    {
        const quint32 from = i == 0 ? 0 : m_ends[i - 1];
        return QStringView(m_units.constData() + from, qsizetype(m_ends[i] - from));
    }
    QStringView at(qsizetype i) const { return (*this)[i]; }

    // Room for `count` more texts of `units` UTF-16 units in all, allocated at once (the list
    // then does not grow by copying). Memory asked for beyond what the texts take is only
    // reserved: the system gives its pages once they are written.
    void reserve(qsizetype count, qsizetype units);
    void append(QStringView text);
    // UTF-8 bytes, decoded as QString::fromUtf8 decodes them (a malformed sequence becomes
    // U+FFFD).
    void appendUtf8(QByteArrayView utf8);
    // Empties the list and lets its memory go.
    void clear();

    QStringList toStringList() const;
    // The units of every text together.
    qsizetype unitCount() const { return m_ends.isEmpty() ? 0 : qsizetype(m_ends.constLast()); }

    friend bool operator==(const TextList &a, const TextList &b);
    friend bool operator!=(const TextList &a, const TextList &b) { return !(a == b); }

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QStringView;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = QStringView;

        const_iterator() = default;
        const_iterator(const TextList *list, qsizetype i) : m_list(list), m_i(i) {}
        QStringView operator*() const { return (*m_list)[m_i]; }
        const_iterator &operator++() { ++m_i; return *this; }
        const_iterator operator++(int) { const_iterator was = *this; ++m_i; return was; }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_i == b.m_i; }
        friend bool operator!=(const const_iterator &a, const const_iterator &b) { return a.m_i != b.m_i; }

    private:
        const TextList *m_list = nullptr;
        qsizetype m_i = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    QString m_units;          // every text, one after another
    QList<quint32> m_ends;    // where text i ends in m_units (text i + 1 starts there)
};

} // namespace kestrel
