/*
 * Keeps one notice label per grid, made on first use and found again by its object name. Each show
 * resets the opacity, sizes and places the label, then starts a 5-second hold timer whose timeout
 * starts an 800 ms fade that ends by hiding it.
 */
#include "Notice.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>

namespace kestrel::additions {

QLabel *windowNotice(QWidget &grid)
{
    // Only direct children named this way are reused, so each grid has at most one notice.
    if (auto *label = grid.findChild<QLabel *>(QStringLiteral("WindowNotice"), Qt::FindDirectChildrenOnly))
        return label;
    auto *label = new QLabel(&grid);
    label->setObjectName(QStringLiteral("WindowNotice"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel { background: rgba(32, 32, 32, 210); color: white; "
                                        "border-radius: 4px; padding: 6px 10px; }"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *effect = new QGraphicsOpacityEffect(label);
    label->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", label);
    fade->setDuration(800);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    QObject::connect(fade, &QPropertyAnimation::finished, label, &QWidget::hide);
    auto *hold = new QTimer(label);
    hold->setSingleShot(true);
    hold->setInterval(5000);
    QObject::connect(hold, &QTimer::timeout, fade, [fade] { fade->start(); });
    label->hide();
    return label;
}

void showWindowNotice(QWidget &grid, const QString &text)
{
    QLabel *label = windowNotice(grid);
    auto *effect = static_cast<QGraphicsOpacityEffect *>(label->graphicsEffect());
    // Stops a fade still running from an earlier notice, which would otherwise dim the new text.
    label->findChild<QPropertyAnimation *>()->stop();
    effect->setOpacity(1.0);
    label->setText(text);
    const int wanted = label->fontMetrics().horizontalAdvance(text) + 24;
    // The width is clamped between 120 and the grid width less 16: in a 300-wide grid, text
    // wanting 400 gets 284.
    label->setFixedWidth(std::max(120, std::min(wanted, grid.width() - 16)));
    label->setFixedHeight(label->heightForWidth(label->width()));
    // The label sits 8 px from the left and bottom, but never above the grid's top.
    label->move(8, std::max(0, grid.height() - label->height() - 8));
    label->show();
    label->raise();
    label->findChild<QTimer *>()->start();
}

} // namespace kestrel::additions
