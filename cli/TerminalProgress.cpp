/*
 * Draws one progress line on standard error in place and erases it again. A command builds
 * Settings with forStandardError, constructs a TerminalProgress, then calls phase() at each stage
 * and step() per unit of work; each call compares the injected clock against the start time and
 * the last draw to decide whether to redraw. The first instance constructed while none is current
 * becomes the process-wide current progress, so that message printers can call eraseCurrent()
 * without holding a reference; stop() or destruction takes the line away.
 */
#include "TerminalProgress.h"

#include "export/CommandLine.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kestrel::cli {

namespace {

// Claimed only by an instance built while it is null, and cleared only by that same instance's
// destructor, so a second instance built meanwhile is never reached by eraseCurrent().
TerminalProgress *g_current = nullptr;

const QByteArray kErase = QByteArrayLiteral("\r\x1b[K");

void writeStandardError(const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    // Partial writes advance the pointer and retry the rest, and EINTR retries the same bytes; any
    // other failure or a zero-byte write drops the remainder.
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;   // a terminal that takes no more: the line is only a courtesy
        p += n;
        left -= n;
    }
}

// A whole number of milliseconds from the environment, else `fallback`.
qint64 millisecondsFromEnvironment(const char *name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && value >= 0 ? value : fallback;
}

} // namespace

TerminalProgress::Settings TerminalProgress::forStandardError(const QString &command, bool quiet)
{
    Settings s;
    // All three are needed: not quiet, standard error a terminal, and standard error not one of
    // the saves the command reads.
    s.shown = !quiet && ::isatty(STDERR_FILENO) && !streams::saveOn(STDERR_FILENO);
    s.prefix = QStringLiteral("kestrel-cli %1: ").arg(command);
    // A value that is not numeric, or is negative, keeps the 1000 ms default; 0 makes every phase
    // draw at once.
    s.afterMs = millisecondsFromEnvironment("KESTREL_PROGRESS_AFTER_MS", s.afterMs);
    winsize size{};
    // The width is asked for only when the line is shown; if ioctl fails it stays 0, which means
    // no cut.
    if (s.shown && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0)
        s.width = size.ws_col;
    s.clock = [] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    };
    s.write = writeStandardError;
    s.stopIn = qEnvironmentVariable("KESTREL_PROGRESS_STOP_IN");
    return s;
}

TerminalProgress::TerminalProgress(Settings settings) : m_settings(std::move(settings))
{
    // m_start stays 0 when hidden; due() is never consulted then, because step() and phase()
    // return first.
    if (m_settings.shown)
        m_start = m_settings.clock();
    if (!g_current)
        g_current = this;
}

TerminalProgress::~TerminalProgress()
{
    erase();
    if (g_current == this)
        g_current = nullptr;
}

void TerminalProgress::phase(const QString &name, qint64 total, int stepsPerRow)
{
    m_phase = name;
    m_total = total;
    // Clamped to at least 1 because draw() divides by it.
    m_stepsPerRow = std::max(stepsPerRow, 1);
    m_done = 0;
    // Setting -1 makes the first due step of the new phase draw without waiting for everyMs.
    m_lastDraw = -1;
    if (!m_settings.shown)
        return;
    const qint64 now = m_settings.clock();
    m_phaseStart = now;
    if (due(now))
        draw(now);
}

void TerminalProgress::stepShown()
{
    const qint64 now = m_settings.clock();
    // step() increments before calling here, so m_done == 1 is the first step after phase().
    const bool stopHere = m_done == 1 && !m_settings.stopIn.isEmpty() && m_phase == m_settings.stopIn;
    if (stopHere || (due(now) && (m_lastDraw < 0 || now - m_lastDraw >= m_settings.everyMs)))
        draw(now);
    if (stopHere)
        ::raise(SIGSTOP);
}

void TerminalProgress::draw(qint64 now)
{
    if (m_phase.isEmpty())
        return;
    QString line = m_settings.prefix + m_phase;
    if (m_total > 0)
        line += QStringLiteral(" %1%").arg(std::min<qint64>(m_done, m_total) * 100 / m_total);
    // The rate since the phase began, once its first percent is done (a writer may prepare
    // everything before its first record, and the first steps would say little).
    const qint64 elapsed = now - m_phaseStart;
    // m_done * 100 >= m_total means at least one percent is done. Example: 3000 steps at 3 steps
    // per row over 2000 ms gives 3000*1000/3/2000 = 500 rows/s.
    if (m_total > 0 && m_done * 100 >= m_total && elapsed > 0)
        line += QStringLiteral(", %1 rows/s").arg(m_done * 1000 / m_stepsPerRow / elapsed);
    // Made safe before it is measured against the width, so any escapes count toward the cut.
    line = terminalSafe(line);
    // A line as wide as the terminal would wrap, and "\r" would then rewrite only its last part.
    if (m_settings.width > 1 && line.size() >= m_settings.width)
        line.truncate(m_settings.width - 1);
    m_settings.write('\r' + line.toUtf8() + "\x1b[K");
    // Lets erase() write nothing when no line is up.
    m_onScreen = true;
    m_lastDraw = now;
}

void TerminalProgress::erase()
{
    if (!m_onScreen)
        return;
    m_settings.write(kErase);
    m_onScreen = false;
}

void TerminalProgress::stop()
{
    erase();
    // With shown false, later phase() and step() calls draw nothing.
    m_settings.shown = false;
}

void TerminalProgress::eraseCurrent()
{
    if (g_current)
        g_current->erase();
}

} // namespace kestrel::cli
