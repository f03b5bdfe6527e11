/*
 * A single-shot child timer turns a burst of restart() calls into one paused() signal,
 * kMilliseconds after the last call.
 */
#include "TypingPause.h"

#include <QTimer>

namespace kestrel {

TypingPause::TypingPause(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(kMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &TypingPause::paused);
}

void TypingPause::restart()
{
    m_timer->start();
}

void TypingPause::cancel()
{
    m_timer->stop();
}

bool TypingPause::pending() const
{
    return m_timer->isActive();
}

void TypingPause::fire()
{
    // With no pause running, fire() does nothing; stopping first keeps the timer from emitting
    // paused() again later.
    if (!m_timer->isActive())
        return;
    m_timer->stop();
    emit paused();
}

} // namespace kestrel
