/*
 * Shows a scouting::Comparison of several table rows: a grid of every compared field with each
 * row's best value highlighted, a RadarChart of the rating groups' averages, and buttons that save
 * a PNG or a CSV. The constructor computes the comparison once, and the grid, the radar and both
 * exports all draw from that stored copy. fillTable serves both the visible grid and
 * renderPicture, which lays out the full grid without scrolling next to the radar on a hidden page
 * and renders it to an image. savePicture and saveCsv write through the exportview reporting
 * helpers.
 */
#include "ComparisonDialog.h"

#include "BandColors.h"
#include "exportview/ExportFileName.h"
#include "exportview/WriteReporting.h"
#include "windowkit/FieldHeaders.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace kestrel::dialogs {

namespace {

// Background of each best cell in the grid.
const QColor kBest(0xC8, 0xF0, 0xC8);

} // namespace

RadarChart::RadarChart(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(280, 260);
}

QColor RadarChart::playerColor(int player)
{
    static const QColor colors[] = {QColor(0x24, 0x8A, 0xE7), QColor(0xE0, 0x4E, 0x39), QColor(0x2E, 0xA0, 0x4F),
                                    QColor(0x9B, 0x59, 0xB6)};
    // Colours repeat every four players, so player 4 gets the same blue as player 0.
    return colors[player % 4];
}

void RadarChart::setComparison(const scouting::Comparison &comparison)
{
    m_comparison = comparison;
    // update() schedules a repaint that draws the new copy.
    update();
}

void RadarChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    const auto &groups = m_comparison.groups;
    const int axes = int(groups.size());
    // A polygon needs at least three axes, so with fewer groups only the white background is
    // drawn.
    if (axes < 3)
        return;
    // Each legend line takes 18 pixels, plus 4 more; this strip is kept free at the bottom before
    // the chart's centre and radius are worked out.
    const int legendHeight = 18 * int(m_comparison.names.size()) + 4;
    const QPointF centre(width() / 2.0, (height() - legendHeight) / 2.0 + 4);
    // The radius is the smaller of half the width less 60 and half the chart height less 30, which
    // leaves room for the axis titles outside the ring.
    const double radius = std::min(width() / 2.0 - 60, (height() - legendHeight) / 2.0 - 30);
    // The outer ring: 20 for ratings on the usual scale, further out (in steps of 5) when a
    // save holds larger values.
    double top = 20;
    // Each average is rounded up to a multiple of 5: an average of 23.2 makes top 25, so the rings
    // lie at 6.25, 12.5, 18.75 and 25.
    for (const auto &g : groups)
        for (double v : g.averages)
            top = std::max(top, std::ceil(v / 5) * 5);
    // Axis 0 points straight up, and the axes go clockwise in screen coordinates. Values are
    // clamped to 0..top, so a negative average sits at the centre and nothing is drawn past the
    // outer ring.
    auto point = [&](int axis, double value) {
        const double angle = -M_PI / 2 + 2 * M_PI * axis / axes;
        const double r = radius * std::clamp(value / top, 0.0, 1.0);
        return centre + QPointF(std::cos(angle) * r, std::sin(angle) * r);
    };
    p.setFont(dialogFont(12));
    p.setPen(QPen(QColor(0xCC, 0xCC, 0xCC), 1));
    for (int ring = 1; ring <= 4; ++ring) {
        QPolygonF poly;
        for (int a = 0; a < axes; ++a)
            poly << point(a, top * ring / 4);
        p.drawPolygon(poly);
    }
    for (int a = 0; a < axes; ++a) {
        p.setPen(QPen(QColor(0xCC, 0xCC, 0xCC), 1));
        p.drawLine(centre, point(a, top));
        const double angle = -M_PI / 2 + 2 * M_PI * a / axes;
        // Each title is centred 24 pixels beyond the ring horizontally and 14 pixels vertically,
        // in an 80 by 20 box.
        const QPointF at = centre + QPointF(std::cos(angle) * (radius + 24), std::sin(angle) * (radius + 14));
        p.setPen(Qt::black);
        p.drawText(QRectF(at - QPointF(40, 10), QSizeF(80, 20)), Qt::AlignCenter, groups[size_t(a)].title);
    }
    for (size_t player = 0; player < m_comparison.names.size(); ++player) {
        QPolygonF poly;
        for (int a = 0; a < axes; ++a)
            poly << point(a, groups[size_t(a)].averages[player]);
        QColor fill = playerColor(int(player));
        // With an alpha of 50 out of 255, overlapping outlines stay visible through each other's
        // fill.
        fill.setAlpha(50);
        p.setBrush(fill);
        p.setPen(QPen(playerColor(int(player)), 2));
        p.drawPolygon(poly);
    }
    // Legend under the chart, one player a line with the whole name.
    p.setBrush(Qt::NoBrush);
    for (size_t player = 0; player < m_comparison.names.size(); ++player) {
        const double x = 10;
        const double y = height() - legendHeight + 18 * double(player);
        p.fillRect(QRectF(x, y + 4, 12, 10), playerColor(int(player)));
        p.setPen(Qt::black);
        p.drawText(QRectF(x + 18, y, width() - 30, 18), Qt::AlignLeft | Qt::AlignVCenter, m_comparison.names[player]);
    }
}

namespace {

// The comparison's rows into `grid`: names (cut in the middle, whole in the tooltip) in the
// players' colours, the best value of a row highlighted, the others with their distance.
void fillTable(QTableWidget *grid, const scouting::Comparison &c)
{
    // One row per compared field and one column per player.
    grid->setRowCount(int(c.fields.size()));
    grid->setColumnCount(int(c.names.size()));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->horizontalHeader()->setTextElideMode(Qt::ElideMiddle);
    QStringList names;
    for (const QString &n : c.names)
        names << n;
    grid->setHorizontalHeaderLabels(names);
    for (int col = 0; col < int(c.names.size()); ++col) {
        auto *header = grid->horizontalHeaderItem(col);
        header->setForeground(RadarChart::playerColor(col));
        header->setFont(dialogFont(13, true));
        header->setToolTip(c.names[size_t(col)]);
    }
    QStringList fieldNames;
    for (size_t r = 0; r < c.fields.size(); ++r) {
        const scouting::ComparisonRow &row = c.fields[r];
        fieldNames << row.name;
        // best takes the value of the last flagged player in the row.
        int best = 0;
        for (size_t i = 0; i < row.values.size(); ++i)
            if (row.best[i])
                best = row.values[i];
        // A row with no flagged value is unranked: it shows no distances and greys out no cells.
        const bool ranked = std::find(row.best.begin(), row.best.end(), true) != row.best.end();
        for (size_t i = 0; i < row.values.size(); ++i) {
            const int v = row.values[i];
            QString text = QString::number(v);
            // The sign follows lowerIsBetter. With best 15 and value 12 the cell reads "12  (−3)";
            // in a lower-is-better row with best 2 and value 5 it reads "5  (+3)".
            if (ranked && !row.best[i])
                text += QStringLiteral("  (%1%2)").arg(QString(QChar(row.lowerIsBetter ? u'+' : u'−'))).arg(std::abs(best - v));
            auto *item = new QTableWidgetItem(text);
            item->setTextAlignment(Qt::AlignCenter);
            if (row.best[i]) {
                item->setBackground(kBest);
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            } else if (ranked) {
                item->setForeground(QColor(0x77, 0x77, 0x77));
            }
            grid->setItem(int(r), int(i), item);
        }
    }
    // Field names go on the vertical header once all items are in place.
    setFieldHeaders(*grid, fieldNames, Qt::Vertical);
}

QString hintText()
{
    return QStringLiteral("绿色: 该行最佳 · 括号: 与最佳的差距 · 伤病越低越好");
}

} // namespace

ComparisonDialog::ComparisonDialog(const PlayerTable &table, const std::vector<int> &rows, QWidget *parent)
    : QDialog(parent), m_comparison(scouting::compare(table, rows))
{
    setWindowTitle(QStringLiteral("对比"));
    setSizeGripEnabled(true);
    auto *whole = new QVBoxLayout(this);
    auto *middle = new QHBoxLayout;

    const auto &c = m_comparison;
    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("comparisonTable"));
    fillTable(m_grid, c);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // 120 pixels for the field names plus 110 for each player column.
    m_grid->setMinimumWidth(120 + 110 * int(c.names.size()));
    middle->addWidget(m_grid, 1);

    m_radar = new RadarChart(this);
    m_radar->setComparison(c);
    middle->addWidget(m_radar);
    whole->addLayout(middle, 1);

    auto *buttons = new QHBoxLayout;
    auto *hint = new QLabel(hintText(), this);
    buttons->addWidget(hint);
    buttons->addStretch(1);
    pictureButton = new QPushButton(QStringLiteral("保存图片…"), this);
    csvButton = new QPushButton(QStringLiteral("导出CSV…"), this);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    // None of the buttons is auto-default, so Enter in the dialog does not start an export.
    for (QPushButton *b : {pictureButton, csvButton, close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    whole->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(pictureButton, &QPushButton::clicked, this, [this] {
        const QString path = dialogs::askExportFileName(this, QStringLiteral("保存图片"), QStringLiteral("对比.png"),
                                                             QStringLiteral("PNG (*.png)"));
        // An empty path writes nothing.
        if (!path.isEmpty())
            savePicture(path);
    });
    connect(csvButton, &QPushButton::clicked, this, [this] {
        const QString path = dialogs::askExportFileName(this, QStringLiteral("导出CSV"), QStringLiteral("对比.csv"),
                                                             QStringLiteral("CSV (*.csv)"));
        if (!path.isEmpty())
            saveCsv(path);
    });
    resize(900, 680);
}

QImage ComparisonDialog::renderPicture(qreal scale) const
{
    // A scale of 0 or below means twice the device pixel ratio: 2 on a standard screen, 4 on a 2x
    // screen.
    if (scale <= 0)
        scale = 2 * devicePixelRatioF();
    // The whole comparison laid out afresh, never shown: every row, no scroll bars, no buttons.
    QWidget page;
    // WA_DontShowOnScreen lets show() and adjustSize() run the layout without a visible window;
    // page is a local, so it and all its children are destroyed on return.
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.setAutoFillBackground(true);
    page.setPalette(palette());
    auto *whole = new QVBoxLayout(&page);
    auto *middle = new QHBoxLayout;
    auto *grid = new QTableWidget(&page);
    grid->setObjectName(QStringLiteral("pictureTable"));
    fillTable(grid, m_comparison);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setFocusPolicy(Qt::NoFocus);
    const QFontMetrics names(dialogFont(13, true));
    for (int col = 0; col < grid->columnCount(); ++col)
        grid->setColumnWidth(col, std::clamp(names.horizontalAdvance(m_comparison.names[size_t(col)]) + 24, 110, 220));
    // Fixed mode keeps every row at the default section size, which the height below counts on.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->resizeColumnToContents(-1);
    // The grid is sized to its whole content: both frames, the row header and every column across,
    // and the column header plus every row down. This is why no scroll bar is needed.
    int width = 2 * grid->frameWidth() + grid->verticalHeader()->sizeHint().width();
    for (int col = 0; col < grid->columnCount(); ++col)
        width += grid->columnWidth(col);
    const int height = 2 * grid->frameWidth() + grid->horizontalHeader()->sizeHint().height()
                       + grid->rowCount() * grid->verticalHeader()->defaultSectionSize();
    grid->setFixedSize(width, height);
    middle->addWidget(grid, 0, Qt::AlignTop);
    auto *radar = new RadarChart(&page);
    radar->setComparison(m_comparison);
    // The radar is never taller than the grid and never taller than 420 pixels.
    radar->setFixedSize(360, std::min(height, 420));
    middle->addWidget(radar, 0, Qt::AlignTop);
    whole->addLayout(middle);
    whole->addWidget(new QLabel(hintText(), &page));
    page.show();
    page.adjustSize();
    // The image holds the page size times scale in pixels, and the device pixel ratio lets render
    // draw in logical coordinates: a 500×400 page at scale 2 fills a 1000×800 image.
    QImage image((QSizeF(page.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    page.render(&image);
    return image;
}

bool ComparisonDialog::savePicture(const QString &path)
{
    // The picture is always rendered at the default scale.
    return writeReporting(this, path, pngBytes(renderPicture()));
}

bool ComparisonDialog::saveCsv(const QString &path)
{
    // With the byte order mark spreadsheet programs read the Chinese names as UTF-8.
    const std::unique_ptr<PlayerTable> table = scouting::comparisonTable(m_comparison);
    ExportOptions options;
    // Every column of the comparison table is marked as shown, so the CSV holds all fields.
    options.shown.assign(size_t(table->fieldCount()), true);
    options.bom = true;
    return writeTableReporting(this, TableFormat::Csv, *table, options, path);
}

} // namespace kestrel::dialogs
