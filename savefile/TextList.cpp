/*
 * Fills the packed text list: each append adds a text's UTF-16 units to one string and records the
 * new total length as that text's end, so text i lies between the previous end and its own. The
 * constructor sums all units first so that both containers are reserved once.
 */
#include "TextList.h"

#include <algorithm>

namespace kestrel {

TextList::TextList(const QStringList &texts)
{
    qsizetype units = 0;
    for (const QString &text : texts)
        units += text.size();
    reserve(texts.size(), units);
    for (const QString &text : texts)
        append(text);
}

void TextList::reserve(qsizetype count, qsizetype units)
{
    m_ends.reserve(m_ends.size() + std::max<qsizetype>(count, 0));
    m_units.reserve(m_units.size() + std::max<qsizetype>(units, 0));
}

void TextList::append(QStringView text)
{
    m_units.append(text);
    // Appending "ab" and then "c" leaves ends 2 and 3; the quint32 end holds because all units
    // together stay below 2^32.
    m_ends.append(quint32(m_units.size()));
}

void TextList::appendUtf8(QByteArrayView utf8)
{
    // ASCII, the usual case, is its own UTF-16 a unit a byte; anything else through the decoder.
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return uchar(c) < 0x80; });
    if (ascii)
        m_units.append(QLatin1String(utf8.data(), utf8.size()));
    else
        m_units.append(QString::fromUtf8(utf8));
    m_ends.append(quint32(m_units.size()));
}

void TextList::clear()
{
    // Assigning fresh empty containers lets the memory go, where clearing would only drop the
    // contents.
    m_units = QString();
    m_ends = QList<quint32>();
}

QStringList TextList::toStringList() const
{
    QStringList texts;
    texts.reserve(size());
    for (const QStringView text : *this)
        texts.append(text.toString());
    return texts;
}

bool operator==(const TextList &a, const TextList &b)
{
    return a.m_ends == b.m_ends && a.m_units == b.m_units;
}

} // namespace kestrel
