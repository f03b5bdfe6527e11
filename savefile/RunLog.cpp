#include "RunLog.h"

#include <chrono>

namespace kestrel {

RunLog::RunLog(TickSource ticks)
    : m_ticks(std::move(ticks))
{
}

void RunLog::append(const QString &line)
{
    m_lines.append(line);
    if (m_sink)
        m_sink(line);
}

void RunLog::timing(const QString &format)
{
    // Unsigned subtraction wraps modulo 2^32; the cast then reads the difference as signed, so a
    // mark "ahead" of the counter (or a gap of 2^31 ms or more) prints as a negative number.
    const qint32 elapsed = qint32(quint32(m_ticks() - m_mark));
    QString line = format;
    const qsizetype at = line.indexOf(QLatin1String("%d"));
    if (at >= 0)
        line.replace(at, 2, QString::number(elapsed));
    append(line);
    // Read anew so that the time spent appending (the sink may write to a terminal) counts in
    // neither interval.
    m_mark = m_ticks();
}

RunLog RunLog::aside() const
{
    RunLog log(m_ticks);
    log.m_mark = m_mark;
    return log;
}

void RunLog::adopt(const RunLog &aside)
{
    for (const QString &line : aside.m_lines)
        append(line);
    m_mark = aside.m_mark;
}

QString RunLog::hex(quint64 value)
{
    return QString::number(value, 16).toUpper();
}

quint32 RunLog::systemTicks()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return quint32(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

} // namespace kestrel
