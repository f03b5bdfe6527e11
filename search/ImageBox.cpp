/*
 * Draws SVG pictures from resource paths into this widget or into icons, scaled to keep their
 * aspect ratio and centred in the target box. A renderer is made the first time a path is asked
 * for and is kept for the process, so every ImageBox and every icon of that path share it. A click
 * is emitted only when a left press is followed by a left release inside the widget.
 */
#include "ImageBox.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <utility>

namespace kestrel {

namespace {

QSvgRenderer *rendererFor(const QString &resource)
{
    // Renderers are never removed or deleted, so a returned pointer stays valid for every later
    // call.
    static QHash<QString, QSvgRenderer *> renderers;   // lives with the process, like the pictures
    auto it = renderers.find(resource);
    if (it == renderers.end())
        it = renderers.insert(resource, new QSvgRenderer(resource));
    return it.value();
}

// Example: a 100x50 picture in a 40x40 box scales to 40x20 and is placed at (0,10); an empty
// default size fills the whole box.
QRectF fitted(const QSizeF &picture, const QRectF &box)
{
    if (picture.isEmpty())
        return box;
    QSizeF size = picture.scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                  size.width(), size.height());
}

} // namespace

ImageBox::ImageBox(QWidget *parent) : QWidget(parent) {}

ImageBox::ImageBox(const QString &picture, QWidget *parent) : QWidget(parent)
{
    setPicture(picture);
}

void ImageBox::setPicture(const QString &resource)
{
    if (resource == m_picture)
        return;
    m_picture = resource;
    update();
}

QIcon ImageBox::icon(const QString &resource, QSize size)
{
    QIcon icon;
    // Two pixmaps, at ratios 1 and 2: a 16x16 request gives 16x16 and 32x32 pixels, both tagged as
    // 16x16 logical, so high-density screens get the sharper one.
    for (qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(size * ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer *renderer = rendererFor(resource);
        renderer->render(&painter, fitted(renderer->defaultSize(), QRectF(QPointF(), size * ratio)));
        painter.end();
        pixmap.setDevicePixelRatio(ratio);
        icon.addPixmap(pixmap);
    }
    return icon;
}

void ImageBox::paintEvent(QPaintEvent *)
{
    if (m_picture.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer *renderer = rendererFor(m_picture);
    renderer->render(&painter, fitted(renderer->defaultSize(), QRectF(rect())));
}

void ImageBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
}

void ImageBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const bool inside = rect().contains(event->position().toPoint());
    // Every left release clears the flag, so a release with no press here, or one outside the
    // widget, emits nothing.
    const bool wasPressed = std::exchange(m_pressed, false);
    if (wasPressed && inside)
        emit clicked();
}

} // namespace kestrel
