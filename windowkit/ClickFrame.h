#pragma once

#include <QFrame>

namespace kestrel {

// A rectangle used as a button: reports a left click that ends inside it. Its pictures and
// texts are made transparent for the mouse, so a click anywhere on the button reaches it.
class ClickFrame : public QFrame
{
    Q_OBJECT

public:
    using QFrame::QFrame;

    // Lets every child pass its clicks through to this frame.
    void passChildClicks();

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};

} // namespace kestrel
