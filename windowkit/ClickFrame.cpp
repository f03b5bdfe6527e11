/*
 * Turns a QFrame into a button. A left press sets m_pressed, and a left release inside the frame
 * emits clicked; every release clears the flag.
 */
#include "ClickFrame.h"

#include <QMouseEvent>
#include <utility>

namespace kestrel {

void ClickFrame::passChildClicks()
{
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ClickFrame::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    QFrame::mousePressEvent(event);
}

void ClickFrame::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = std::exchange(m_pressed, false);
    if (event->button() == Qt::LeftButton && wasPressed && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}

} // namespace kestrel
