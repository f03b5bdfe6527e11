#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

namespace kestrel {

// A picture control: draws one SVG picture from the resource system, fitted into its box and
// centred, and reports clicks. Pictures are shared by resource path, as the window's hidden
// picture holders and the controls that show their pictures share one picture.
class ImageBox : public QWidget
{
    Q_OBJECT

public:
    explicit ImageBox(QWidget *parent = nullptr);
    ImageBox(const QString &picture, QWidget *parent);

    void setPicture(const QString &resource);
    QString picture() const { return m_picture; }

    // The control's integer tag (a pitch marker's level).
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // The picture as an icon for list items, drawn at `size` logical pixels.
    static QIcon icon(const QString &resource, QSize size);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_picture;
    int m_tag = 0;
    bool m_pressed = false;
};

} // namespace kestrel
