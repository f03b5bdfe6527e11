#pragma once

#include <QObject>

class QTimer;

namespace kestrel {

// The pause a filter line waits after the last keystroke before it shows an error, so that a
// half-typed field name ("dC") is not called wrong while it is still being typed. restart() on
// every keystroke; paused() once the line has been still for kMilliseconds. The timer is the
// object's own child: a test calls fire() to end the pause at once instead of waiting for it.
class TypingPause : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMilliseconds = 400;

    explicit TypingPause(QObject *parent);

    void restart();          // a keystroke: the pause starts over
    void cancel();           // nothing is waiting any more (the line is right again)
    bool pending() const;    // a pause is running
    void fire();             // the pause ends now, as its timer would end it: paused() if pending
    QTimer *timer() const { return m_timer; }

signals:
    void paused();

private:
    QTimer *m_timer;
};

} // namespace kestrel
