#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// The one line of progress kestrel-cli shows on a terminal while long work runs: the phase
// ("loading", "filtering", "sorting", "writing"), and for a phase that counts its steps the
// percentage and the rows per second (since the phase began, once its first percent is done).
// It is written in place ("\r", the line, ESC[K) and erased ("\r" ESC[K) before any message,
// before the output goes to the same terminal, and at the end.
//
// Shown only when standard error is a terminal (scripts see nothing) and not --quiet, and only
// once the work is a second old: short work shows nothing. A new phase is drawn at once; the
// counts of a phase are drawn again at most every 0.2 s. The clock and the terminal are given, so
// that tests drive it without time passing.
namespace kestrel::cli {

class TerminalProgress
{
public:
    struct Settings
    {
        bool shown = false;        // standard error is a terminal, and not --quiet
        QString prefix = {};       // before the phase: "kestrel-cli players: "
        qint64 afterMs = 1000;     // nothing is drawn before the work is this old
        qint64 everyMs = 200;      // the counts are drawn again at most this often
        int width = 0;             // the terminal's columns: a longer line is cut (0: no limit)
        std::function<qint64()> clock = {};                   // milliseconds, never going back
        std::function<void(const QByteArray &)> write = {};   // the bytes for the terminal
        // A test aid: at the first step of this phase the process stops itself (SIGSTOP), its line
        // drawn, so that a test can signal it in the middle of that phase's work.
        QString stopIn = {};
    };

    // For the command line: shown when standard error is a terminal (and no save the command
    // names) and not `quiet`; the steady clock; written straight to standard error. Two test
    // aids are read from the environment: KESTREL_PROGRESS_AFTER_MS (the threshold, e.g. 0) and
    // KESTREL_PROGRESS_STOP_IN (stopIn).
    static Settings forStandardError(const QString &command, bool quiet);

    // The progress in force while it lives: the messages of kestrel-cli erase its line first.
    explicit TerminalProgress(Settings settings);
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress &) = delete;
    TerminalProgress &operator=(const TerminalProgress &) = delete;

    // A new phase of `total` steps (0: not counted; the line shows the phase alone), each row
    // taking `stepsPerRow` of them.
    void phase(const QString &name, qint64 total = 0, int stepsPerRow = 1);
    // One more step of the phase done.
    void step()
    {
        ++m_done;
        if (m_settings.shown)
            stepShown();
    }
    // Takes the line off the terminal (before a message); the next step draws it again.
    void erase();
    // Takes the line off for good: the output now goes to the terminal and shows the work itself.
    void stop();

    // erase() of the progress in force, if any.
    static void eraseCurrent();

private:
    void stepShown();
    void draw(qint64 now);
    bool due(qint64 now) const { return now - m_start >= m_settings.afterMs; }

    Settings m_settings;
    qint64 m_start = 0;
    QString m_phase;
    qint64 m_total = 0, m_done = 0;
    int m_stepsPerRow = 1;
    qint64 m_phaseStart = 0;
    qint64 m_lastDraw = -1;    // -1: nothing drawn yet in this phase
    bool m_onScreen = false;
};

} // namespace kestrel::cli
