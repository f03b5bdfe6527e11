#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace kestrel {

// The run log: diagnostic lines that are only ever appended. Offset lines carry hexadecimal
// offsets; timing lines carry the milliseconds since the timing mark, which each of them resets.
// The mark is one for the whole program, so the first timing line of a run reports the tick
// counter itself.
class RunLog
{
public:
    using TickSource = std::function<quint32()>;   // milliseconds, unsigned 32-bit, wrapping

    explicit RunLog(TickSource ticks = &RunLog::systemTicks);

    // Appends one line (offset lines and anything else that is not a timing line).
    void append(const QString &line);

    // Writes a timing line: `format` holds one "%d" that receives (ticks - mark) taken modulo
    // 2^32 as a signed 32-bit number; then the mark becomes the tick counter read anew.
    void timing(const QString &format);

    // A log to write aside: no lines and no sink, the same clock and timing mark as this one, so
    // that its timing lines read as this log's would. adopt() takes its lines (through the sink)
    // and its mark; a log written aside and never adopted leaves this one as it was.
    RunLog aside() const;
    void adopt(const RunLog &aside);

    const QStringList &lines() const { return m_lines; }
    quint32 mark() const { return m_mark; }

    // Every appended line is also handed to the sink (the window's memo, stdout of the CLI).
    void setSink(std::function<void(const QString &)> sink) { m_sink = std::move(sink); }

    // Upper-case hexadecimal without leading zeros ("%x" of the log formats).
    static QString hex(quint64 value);
    // Milliseconds of a monotonic clock, truncated to 32 bits.
    static quint32 systemTicks();

private:
    TickSource m_ticks;
    quint32 m_mark = 0;
    QStringList m_lines;
    std::function<void(const QString &)> m_sink;
};

} // namespace kestrel
