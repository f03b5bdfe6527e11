/*
 * Gives the four rating bands fixed colours and builds small Qt widgets with them. bandBox paints
 * a value on its band's colour through a style sheet, and bandLegend lines up one box per band,
 * labelled with scouting::bandLegend's range text. dialogFont makes a font with a given pixel size
 * and weight for the dialogs.
 */
#include "BandColors.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kestrel::dialogs {

QColor bandColor(scouting::Band band)
{
    switch (band) {
    case scouting::Band::Weak: return QColor(0xB8, 0x3B, 0x32);
    case scouting::Band::Fair: return QColor(0xD9, 0x82, 0x1E);
    case scouting::Band::Good: return QColor(0x3C, 0x9A, 0x4B);
    case scouting::Band::Excellent: return QColor(0x1F, 0x6F, 0xB2);
    }
    // Gray is returned only for a value outside the enum.
    return Qt::gray;
}

QLabel *bandBox(const QString &text, scouting::Band band, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    // Short values such as a single digit still get a box at least 28 pixels wide.
    label->setMinimumWidth(28);
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; font-weight: bold; "
                                        "border-radius: 3px; padding: 0 4px; }")
                             .arg(bandColor(band).name()));
    return label;
}

QWidget *bandLegend(QWidget *parent)
{
    auto *legend = new QWidget(parent);
    auto *row = new QHBoxLayout(legend);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("图例:"), legend));
    for (auto band : {scouting::Band::Weak, scouting::Band::Fair, scouting::Band::Good, scouting::Band::Excellent})
        row->addWidget(bandBox(scouting::bandLegend(band), band, legend));
    row->addStretch(1);
    return legend;
}

QFont dialogFont(int pixelSize, bool bold)
{
    // Only the size and weight are set on a default QFont, so the family stays the application's
    // default.
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace kestrel::dialogs
