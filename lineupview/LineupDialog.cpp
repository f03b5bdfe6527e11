/*
 * Builds the best-eleven window for a fixed pool of table rows: a formation picker, a painted
 * pitch, and two tables for the bench and each slot's next choice. setFormation runs bestEleven
 * for the chosen formation, and refresh pushes the result into the pitch, the total label and both
 * grids. The pitch only borrows pointers to the dialog's table and lineup, so the destructor
 * clears them. The two buttons ask for a path and then run savePicture or exportTo through
 * runExport.
 */
#include "LineupDialog.h"

#include "export/Exporters.h"
#include "exportview/ExportFileName.h"
#include "windowkit/FieldHeaders.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kestrel::views {

using namespace lineup;

// Items go in the order of formations(), so the box's index is an index into formations(), which
// is what setFormation expects. The label is made the box's buddy for its shortcut and
// accessibility.
QComboBox *addFormationPicker(QWidget *parent, QHBoxLayout *bar)
{
    auto *label = new QLabel(QStringLiteral("阵型:"), parent);
    bar->addWidget(label);
    auto *box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("formationBox"));
    box->setAccessibleName(QStringLiteral("阵型"));
    for (const Formation &f : formations())
        box->addItem(f.name);
    label->setBuddy(box);
    bar->addWidget(box);
    return box;
}

namespace {

// Each position's place on a pitch of width 1 and height 1, own goal at the bottom.
constexpr QPointF kPlaces[15] = {{0.50, 0.91}, {0.50, 0.81}, {0.12, 0.70}, {0.50, 0.72}, {0.88, 0.70},
                                 {0.50, 0.58}, {0.12, 0.44}, {0.50, 0.46}, {0.88, 0.44}, {0.14, 0.25},
                                 {0.50, 0.30}, {0.86, 0.25}, {0.50, 0.11}, {0.09, 0.57}, {0.91, 0.57}};

QTableWidgetItem *textItem(const QString &text)
{
    return new QTableWidgetItem(text);
}

// Right-aligned, so the digits of rating and score columns line up at their ends.
QTableWidgetItem *numberItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// The columns are fields of the best eleven's result table, named as the grid names them.
void setupGrid(QTableWidget *grid, std::initializer_list<int> fields, const QString &name)
{
    // Each entry of fields indexes resultFields(), so the headers carry the names the exported
    // result table gives those fields.
    QStringList headers;
    for (int f : fields)
        headers << lineup::resultFields()[size_t(f)].name;
    setFieldHeaders(*grid, headers);
    grid->setAccessibleName(name);
    // Whole rows are selected and nothing is editable: the grids only show the lineup.
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(20);
}

} // namespace

LineupPitch::LineupPitch(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(420, 480);
    setAccessibleName(QStringLiteral("阵容球场"));
}

// The pitch owns neither pointer. Passing nulls makes paintEvent draw the bare pitch, and update()
// schedules that repaint.
void LineupPitch::setLineup(const PlayerTable *table, const Lineup *lineup)
{
    m_table = table;
    m_lineup = lineup;
    update();
}

// Slots sharing a position are spread sideways around its place. With count 2 the offsets are
// -0.13 and +0.13, and with 3 they are -0.26, 0 and +0.26, in slot order. On a 520×600 widget the
// inner area is 480×560 from (20,20), so place (0.50, 0.91) maps to (260, 529.6). A slot outside
// 0..10 or a missing lineup gives (0,0).
QPointF LineupPitch::placeOf(int slot) const
{
    if (!m_lineup || slot < 0 || slot > 10)
        return {};
    const auto &positions = m_lineup->formation.positions;
    const int position = positions[size_t(slot)];
    int count = 0, index = 0;
    for (int s = 0; s < 11; ++s) {
        if (positions[size_t(s)] != position)
            continue;
        if (s < slot)
            ++index;
        ++count;
    }
    QPointF p = kPlaces[position];
    p.rx() += (index - (count - 1) / 2.0) * 0.26;
    const QRectF area = rect().adjusted(20, 20, -20, -20);
    return {area.left() + p.x() * area.width(), area.top() + p.y() * area.height()};
}

// One text per pick in the order of eleven. The list is empty until both table and lineup are set.
QStringList LineupPitch::slotTexts() const
{
    QStringList texts;
    if (!m_lineup || !m_table)
        return texts;
    for (const Pick &p : m_lineup->eleven)
        texts << QStringLiteral("%1\n%2 · %3")
                     .arg(m_table->textValue(p.row, field::Name))
                     .arg(p.rating)
                     .arg(scoreText(p.score()));
    return texts;
}

void LineupPitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF field = rect().adjusted(6, 6, -6, -6);
    // The grass and markings are drawn even with no lineup. Five of ten horizontal bands get the
    // lighter stripe, the centre circle's radius is 13% of the width, and each box is 56% wide and
    // 14% high.
    p.fillRect(rect(), QColor(0x2E, 0x7D, 0x32));
    for (int stripe = 0; stripe < 10; stripe += 2)
        p.fillRect(QRectF(field.left(), field.top() + stripe * field.height() / 10, field.width(), field.height() / 10),
                   QColor(0x33, 0x8A, 0x38));
    p.setPen(QPen(QColor(255, 255, 255, 200), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(field);
    p.drawLine(QPointF(field.left(), field.center().y()), QPointF(field.right(), field.center().y()));
    p.drawEllipse(field.center(), field.width() * 0.13, field.width() * 0.13);
    const double boxW = field.width() * 0.56, boxH = field.height() * 0.14;
    p.drawRect(QRectF(field.center().x() - boxW / 2, field.top(), boxW, boxH));
    p.drawRect(QRectF(field.center().x() - boxW / 2, field.bottom() - boxH, boxW, boxH));
    if (!m_lineup || !m_table)
        return;

    QFont nameFont = font();
    nameFont.setBold(true);
    QFont smallFont = font();
    smallFont.setPointSizeF(font().pointSizeF() * 0.9);
    const double r = 15;
    // Each pick gets a 15-pixel disc at placeOf(slot) with its position's name inside. Below the
    // disc is a translucent 124×34 label: the bold name in its upper part and rating and score in
    // the smaller font in its lower 17 pixels.
    for (const Pick &pick : m_lineup->eleven) {
        const QPointF c = placeOf(pick.slot);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(QColor(0x15, 0x65, 0xC0));
        p.drawEllipse(c, r, r);
        p.setFont(smallFont);
        p.drawText(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Qt::AlignCenter,
                   positionNames()[size_t(m_lineup->formation.positions[size_t(pick.slot)])]);
        const QRectF label(c.x() - 62, c.y() + r + 1, 124, 34);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 110));
        p.drawRoundedRect(label, 4, 4);
        p.setPen(Qt::white);
        p.setFont(nameFont);
        // Elided to 120 pixels, which fits the 124-pixel label less its 2-pixel margins.
        const QString name = QFontMetrics(nameFont).elidedText(m_table->textValue(pick.row, field::Name), Qt::ElideRight, 120);
        p.drawText(label.adjusted(2, 1, -2, -17), Qt::AlignCenter, name);
        p.setFont(smallFont);
        p.drawText(label.adjusted(2, 17, -2, -1), Qt::AlignCenter,
                   QStringLiteral("评分 %1 · %2").arg(pick.rating).arg(scoreText(pick.score())));
    }
}

LineupDialog::LineupDialog(const PlayerTable &table, std::vector<int> pool, const QString &title, QWidget *parent)
    : QDialog(parent), m_table(table), m_pool(std::move(pool)), m_title(title)
{
    setWindowTitle(title);
    setAccessibleName(title);
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    auto *bar = new QHBoxLayout;
    formationBox = addFormationPicker(this, bar);
    totalText = new QLabel(this);
    totalText->setObjectName(QStringLiteral("totalText"));
    totalText->setAccessibleName(QStringLiteral("总分"));
    bar->addWidget(totalText, 1);
    left->addLayout(bar);
    pitch = new LineupPitch(this);
    pitch->setObjectName(QStringLiteral("lineupPitch"));
    left->addWidget(pitch, 1);
    auto *buttons = new QHBoxLayout;
    pictureButton = new QPushButton(QStringLiteral("保存图片…"), this);
    exportButton = new QPushButton(QStringLiteral("导出…"), this);
    for (QPushButton *b : {pictureButton, exportButton}) {
        b->setAccessibleName(b->text());
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    left->addLayout(buttons);
    // The pitch side takes 3 parts of the width and the grids 2.
    layout->addLayout(left, 3);

    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("替补"), this));
    benchGrid = new QTableWidget(this);
    benchGrid->setObjectName(QStringLiteral("benchGrid"));
    setupGrid(benchGrid, {field::Name, lfield::Slot, lfield::Rating, lfield::Score}, QStringLiteral("替补"));
    right->addWidget(benchGrid, 1);
    right->addWidget(new QLabel(QStringLiteral("各位置替补人选"), this));
    depthGrid = new QTableWidget(this);
    depthGrid->setObjectName(QStringLiteral("depthGrid"));
    setupGrid(depthGrid, {lfield::Slot, field::Name, lfield::Rating, lfield::Score}, QStringLiteral("各位置替补人选"));
    right->addWidget(depthGrid, 2);
    layout->addLayout(right, 2);

    // The only path from the picker to a new lineup. Index changes also come back here when
    // setFormation moves the box itself.
    connect(formationBox, &QComboBox::currentIndexChanged, this, &LineupDialog::setFormation);
    connect(pictureButton, &QPushButton::clicked, this, [this] {
        const QString path = dialogs::askExportFileName(this, QStringLiteral("保存图片"), m_title + QStringLiteral(".png"),
                                                        QStringLiteral("PNG (*.png)"));
        // An empty path ends here, with nothing written and runExport never called.
        if (path.isEmpty())
            return;
        runExport(this, [&] { savePicture(path); });
    });
    connect(exportButton, &QPushButton::clicked, this, [this] {
        const QString path = dialogs::askExportFileName(this, QStringLiteral("导出阵容"), m_title + QStringLiteral(".csv"),
                                                        tableFileFilter());
        if (path.isEmpty())
            return;
        runExport(this, [&] { exportTo(path); });
    });
    // Adding the first item already made index 0 current, so no signal will come. This call
    // computes the first formation's lineup directly.
    setFormation(0);
    resize(980, 680);
}

LineupDialog::~LineupDialog()
{
    // Child widgets are deleted only in QWidget's destructor, after m_lineup is gone. Clearing
    // here keeps the pitch from pointing at the destroyed lineup.
    pitch->setLineup(nullptr, nullptr);
}

void LineupDialog::setFormation(int index)
{
    // Out-of-range indexes are ignored, including -1, which a QComboBox emits when it has no
    // current item.
    if (index < 0 || index >= int(formations().size()))
        return;
    if (formationBox->currentIndex() != index)
        formationBox->setCurrentIndex(index);   // comes back here through the signal
    // The pool is fixed at construction; only the formation changes the result.
    m_lineup = bestEleven(m_table, m_pool, formations()[size_t(index)]);
    refresh();
}

void LineupDialog::refresh()
{
    pitch->setLineup(&m_table, &m_lineup);
    // The count is the whole pool, not only the players picked.
    totalText->setText(QStringLiteral("%1 · 总分 %2 · %3 名球员")
                           .arg(m_lineup.formation.name, scoreText(m_lineup.total()))
                           .arg(m_pool.size()));
    // The grid takes ownership of each new item and resizes to the bench each refresh.
    benchGrid->setRowCount(int(m_lineup.bench.size()));
    for (int i = 0; i < int(m_lineup.bench.size()); ++i) {
        const Pick &p = m_lineup.bench[size_t(i)];
        benchGrid->setItem(i, 0, textItem(m_table.textValue(p.row, field::Name)));
        // The bench shows the position of the slot each pick was rated for.
        benchGrid->setItem(i, 1, textItem(positionNames()[size_t(m_lineup.formation.positions[size_t(p.slot)])]));
        benchGrid->setItem(i, 2, numberItem(QString::number(p.rating)));
        benchGrid->setItem(i, 3, numberItem(scoreText(p.score())));
    }
    // Always one row per slot. A pick with a negative row means nobody is left for that slot,
    // shown as a dash with blank numbers.
    depthGrid->setRowCount(11);
    for (int s = 0; s < 11; ++s) {
        const Pick &p = m_lineup.depth[size_t(s)];
        depthGrid->setItem(s, 0, textItem(positionNames()[size_t(m_lineup.formation.positions[size_t(s)])]));
        depthGrid->setItem(s, 1, textItem(p.row >= 0 ? m_table.textValue(p.row, field::Name) : QStringLiteral("—")));
        depthGrid->setItem(s, 2, numberItem(p.row >= 0 ? QString::number(p.rating) : QString()));
        depthGrid->setItem(s, 3, numberItem(p.row >= 0 ? scoreText(p.score()) : QString()));
    }
    // Sized after filling, so the widths fit the current names.
    benchGrid->resizeColumnsToContents();
    depthGrid->resizeColumnsToContents();
}

std::unique_ptr<PlayerTable> LineupDialog::resultTable() const
{
    return lineup::resultTable(m_table, m_lineup, true);
}

WorkEnd LineupDialog::exportTo(const QString &path)
{
    // Built fresh from the current lineup for each export and freed on return. The list chooses
    // and orders the exported columns, Slot first.
    const std::unique_ptr<PlayerTable> table = resultTable();
    return exportTable(*this, *this, *table, path,
                       {lfield::Slot, field::Name, field::Age, field::Club, field::Position, field::CA, field::PA,
                        lfield::Rating, lfield::Score});
}

void LineupDialog::savePicture(const QString &path)
{
    views::savePicture(*pitch, path);
}

} // namespace kestrel::views
