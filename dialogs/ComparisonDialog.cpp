/*
 * Shows the scouting comparison of the chosen rows as a grid of field values next to a radar chart
 * of group averages, and saves it as a PNG or a CSV. The constructor computes the comparison once;
 * the grid is filled from its fields, and RadarChart keeps its own copy, which it paints on each
 * repaint. Player colours come from one function, so grid headers, polygons and legend match. The
 * save buttons ask for a path and hand a grab of the dialog, or a table built from the comparison,
 * to the shared reporting writers.
 */
#include "ComparisonDialog.h"

#include "BandColors.h"
#include "ExportFailure.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace kestrel::dialogs {

namespace {

// Background of each cell flagged best in its row.
const QColor kBest(0xC8, 0xF0, 0xC8);

} // namespace

RadarChart::RadarChart(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(280, 260);
}

QColor RadarChart::playerColor(int player)
{
    // Four colours reused in turn: a fifth player (index 4) shares the first player's colour.
    static const QColor colors[] = {QColor(0x24, 0x8A, 0xE7), QColor(0xE0, 0x4E, 0x39), QColor(0x2E, 0xA0, 0x4F),
                                    QColor(0x9B, 0x59, 0xB6)};
    return colors[player % 4];
}

void RadarChart::setComparison(const scouting::Comparison &comparison)
{
    // Keeps a copy and schedules a repaint; nothing is drawn here.
    m_comparison = comparison;
    update();
}

void RadarChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    const auto &groups = m_comparison.groups;
    const int axes = int(groups.size());
    // A polygon needs three axes; with fewer groups only the white background is painted.
    if (axes < 3)
        return;
    // 18 px per legend line of two names plus 4; e.g. 3 names give 2 lines, 40 px.
    const int legendHeight = 18 * int((m_comparison.names.size() + 1) / 2) + 4;
    const QPointF centre(width() / 2.0, (height() - legendHeight) / 2.0 + 4);
    // Leaves 60 px beside and 30 px above and below the rings for the axis titles.
    const double radius = std::min(width() / 2.0 - 60, (height() - legendHeight) / 2.0 - 30);
    // The outer ring: 20 for ratings on the usual scale, further out (in steps of 5) when a
    // save holds larger values.
    double top = 20;
    // The maximum average rounded up to a multiple of 5, never under 20; e.g. an average of 23.2
    // makes the rim 25.
    for (const auto &g : groups)
        for (double v : g.averages)
            top = std::max(top, std::ceil(v / 5) * 5);
    auto point = [&](int axis, double value) {
        // Axis 0 points straight up; because screen y grows downward, later axes follow clockwise.
        const double angle = -M_PI / 2 + 2 * M_PI * axis / axes;
        // Values are clamped to the range from the centre to the rim.
        const double r = radius * std::clamp(value / top, 0.0, 1.0);
        return centre + QPointF(std::cos(angle) * r, std::sin(angle) * r);
    };
    p.setFont(dialogFont(12));
    p.setPen(QPen(QColor(0xCC, 0xCC, 0xCC), 1));
    // Four rings at quarters of top.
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
        // Titles sit 24 px beyond the rim sideways but only 14 px up or down, each centred in an
        // 80×20 box.
        const QPointF at = centre + QPointF(std::cos(angle) * (radius + 24), std::sin(angle) * (radius + 14));
        p.setPen(Qt::black);
        p.drawText(QRectF(at - QPointF(40, 10), QSizeF(80, 20)), Qt::AlignCenter, groups[size_t(a)].title);
    }
    for (size_t player = 0; player < m_comparison.names.size(); ++player) {
        QPolygonF poly;
        for (int a = 0; a < axes; ++a)
            poly << point(a, groups[size_t(a)].averages[player]);
        QColor fill = playerColor(int(player));
        // Translucent fill keeps overlapping shapes visible.
        fill.setAlpha(50);
        p.setBrush(fill);
        p.setPen(QPen(playerColor(int(player)), 2));
        p.drawPolygon(poly);
    }
    // Legend under the chart, two players a line.
    p.setBrush(Qt::NoBrush);
    for (size_t player = 0; player < m_comparison.names.size(); ++player) {
        // Even players on the left half, odd on the right.
        const double x = 10 + (player % 2) * (width() / 2.0);
        const double y = height() - legendHeight + 18 * double(player / 2);
        p.fillRect(QRectF(x, y + 4, 12, 10), playerColor(int(player)));
        p.setPen(Qt::black);
        p.drawText(QRectF(x + 18, y, width() / 2.0 - 30, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(m_comparison.names[player], Qt::ElideRight, width() / 2 - 30));
    }
}

ComparisonDialog::ComparisonDialog(const PlayerTable &table, const std::vector<int> &rows, QWidget *parent)
    : QDialog(parent), m_comparison(scouting::compare(table, rows))
{
    setWindowTitle(QStringLiteral("对比"));
    setSizeGripEnabled(true);
    auto *whole = new QVBoxLayout(this);
    auto *middle = new QHBoxLayout;

    const auto &c = m_comparison;
    // One row per compared field, one column per player.
    m_grid = new QTableWidget(int(c.fields.size()), int(c.names.size()), this);
    m_grid->setObjectName(QStringLiteral("comparisonTable"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    QStringList names;
    for (const QString &n : c.names)
        names << n;
    m_grid->setHorizontalHeaderLabels(names);
    for (int col = 0; col < int(c.names.size()); ++col) {
        auto *header = m_grid->horizontalHeaderItem(col);
        // Header colour matches that player's polygon and legend swatch.
        header->setForeground(RadarChart::playerColor(col));
        header->setFont(dialogFont(13, true));
    }
    QStringList fieldNames;
    for (size_t r = 0; r < c.fields.size(); ++r) {
        const scouting::ComparisonRow &row = c.fields[r];
        fieldNames << row.name;
        int best = 0;
        for (size_t i = 0; i < row.values.size(); ++i)
            if (row.best[i])
                best = row.values[i];
        // A row with no best flag shows plain numbers, with no colour or gap.
        const bool ranked = std::find(row.best.begin(), row.best.end(), true) != row.best.end();
        for (size_t i = 0; i < row.values.size(); ++i) {
            const int v = row.values[i];
            QString text = QString::number(v);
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
            m_grid->setItem(int(r), int(i), item);
        }
    }
    m_grid->setVerticalHeaderLabels(fieldNames);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // E.g. three players need at least 450 px.
    m_grid->setMinimumWidth(120 + 110 * int(c.names.size()));
    middle->addWidget(m_grid, 1);

    m_radar = new RadarChart(this);
    m_radar->setComparison(c);
    middle->addWidget(m_radar);
    whole->addLayout(middle, 1);

    auto *buttons = new QHBoxLayout;
    auto *hint = new QLabel(QStringLiteral("绿色: 该行最佳 · 括号: 与最佳的差距 · 伤病越低越好"), this);
    buttons->addWidget(hint);
    buttons->addStretch(1);
    pictureButton = new QPushButton(QStringLiteral("保存图片…"), this);
    csvButton = new QPushButton(QStringLiteral("导出CSV…"), this);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    for (QPushButton *b : {pictureButton, csvButton, close}) {
        // Not auto-default, so Enter does not open a save prompt.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    whole->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(pictureButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存图片"), QStringLiteral("对比.png"),
                                                          QStringLiteral("PNG (*.png)"));
        // An empty path means the prompt was cancelled, so nothing is saved.
        if (!path.isEmpty())
            savePicture(path);
    });
    connect(csvButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出CSV"), QStringLiteral("对比.csv"),
                                                          QStringLiteral("CSV (*.csv)"));
        if (!path.isEmpty())
            saveCsv(path);
    });
    resize(900, 680);
}

bool ComparisonDialog::savePicture(const QString &path)
{
    // grab() renders the whole dialog, buttons included, as it looks now; the writer's result is
    // returned.
    return writeReporting(this, path, pngBytes(grab().toImage()));
}

bool ComparisonDialog::saveCsv(const QString &path)
{
    // With the byte order mark spreadsheet programs read the Chinese names as UTF-8.
    const std::unique_ptr<PlayerTable> table = scouting::comparisonTable(m_comparison);
    ExportOptions options;
    // Every field of the comparison table is written.
    options.shown.assign(size_t(table->fieldCount()), true);
    options.bom = true;
    return writeTableReporting(this, TableFormat::Csv, *table, options, path);
}

} // namespace kestrel::dialogs
