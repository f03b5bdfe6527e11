/*
 * Builds the player profile window once and refills it for each record shown. build lays out the
 * widgets, then wires the buttons and the arrow-key shortcuts. showRecord checks the index, stores
 * it and calls fill. fill derives a Profile from the table row and the earlier values, rewrites
 * every label, rebuilds the rating group boxes and the pitch, and updates the step counter and the
 * navigation buttons. Everything except the button row sits on m_content, which renderPicture
 * paints into an image for saving. Extensions found on the parent chain add their buttons after
 * build, before any record is shown.
 */
#include "ProfileDialog.h"

#include "BandColors.h"
#include "exportview/ExportFileName.h"
#include "exportview/WriteReporting.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

namespace kestrel::dialogs {

namespace {

// A 0–200 bar with its own text hidden, because a separate label beside it shows the value. The
// colour reaches the bar's chunk through the style sheet.
QProgressBar *abilityBar(QWidget *parent, const QColor &color)
{
    auto *bar = new QProgressBar(parent);
    bar->setRange(0, 200);
    bar->setTextVisible(false);
    bar->setFixedHeight(12);
    bar->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #999; border-radius: 3px; background: #eee; }"
                                      "QProgressBar::chunk { background: %1; border-radius: 2px; }")
                           .arg(color.name()));
    return bar;
}

} // namespace

ProfileDialog::ProfileDialog(const PlayerTable &table, QWidget *parent) : QDialog(parent), m_table(table)
{
    setWindowTitle(QStringLiteral("球员详情"));
    setSizeGripEnabled(true);
    build();
    // Walks from the parent up through each ancestor and calls extend on every ProfileExtension
    // that is a direct child of it, nearest ancestor first. This has to follow build, because
    // addButton needs m_buttonRow and copyButton.
    for (QObject *above = parent; above; above = above->parent())
        for (ProfileExtension *extension : above->findChildren<ProfileExtension *>(Qt::FindDirectChildrenOnly))
            extension->extend(*this);
}

QPushButton *ProfileDialog::addButton(const QString &text)
{
    auto *button = new QPushButton(text, this);
    // Without auto-default the button never becomes the dialog's default, so Enter does not press
    // it.
    button->setAutoDefault(false);
    // Each new button is inserted just before "复制", so the added buttons keep the order in which
    // they were added.
    m_buttonRow->insertWidget(m_buttonRow->indexOf(copyButton), button);
    return button;
}

void ProfileDialog::build()
{
    // Everything but the buttons lies on m_content, which "保存图片…" renders.
    auto *outer = new QVBoxLayout(this);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("profileContent"));
    m_content->setAutoFillBackground(true);
    auto *whole = new QVBoxLayout(m_content);
    whole->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_content, 1);

    // Who: name, then the facts line.
    m_name = new QLabel(m_content);
    m_name->setObjectName(QStringLiteral("profileName"));
    m_name->setFont(dialogFont(20, true));
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_facts = new QLabel(m_content);
    m_facts->setWordWrap(true);
    m_facts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stays hidden until setSaveName gets a non-empty name.
    m_saveName = new QLabel(m_content);
    m_saveName->setObjectName(QStringLiteral("profileSave"));
    m_saveName->setStyleSheet(QStringLiteral("color: #666666;"));
    m_saveName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_saveName->hide();
    whole->addWidget(m_name);
    whole->addWidget(m_facts);
    whole->addWidget(m_saveName);

    // CA and PA on the 0-200 scale, the feet beside them.
    auto *abilities = new QGridLayout;
    // These widgets are created on the dialog, but adding their layout to m_content's layout
    // reparents them onto m_content, so they appear in the saved picture.
    m_ca = abilityBar(this, QColor(0x24, 0xAA, 0xE7));
    m_pa = abilityBar(this, QColor(0x8E, 0x5B, 0xC8));
    m_caText = new QLabel(this);
    m_paText = new QLabel(this);
    abilities->addWidget(new QLabel(QStringLiteral("CA"), this), 0, 0);
    abilities->addWidget(m_ca, 0, 1);
    abilities->addWidget(m_caText, 0, 2);
    abilities->addWidget(new QLabel(QStringLiteral("PA"), this), 1, 0);
    abilities->addWidget(m_pa, 1, 1);
    abilities->addWidget(m_paText, 1, 2);
    abilities->setColumnStretch(1, 1);
    m_feet = new QLabel(this);
    // The feet label spans both rows in the last column.
    abilities->addWidget(m_feet, 0, 3, 2, 1);
    // Keeps a minimum width for the CA/PA value texts.
    abilities->setColumnMinimumWidth(2, 90);
    whole->addLayout(abilities);

    // Rating groups on the left, the pitch on the right.
    auto *middle = new QHBoxLayout;
    m_groups = new QWidget(this);
    // fill empties and refills this grid for each record.
    m_groupGrid = new QGridLayout(m_groups);
    m_groupGrid->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(m_groups, 1);
    auto *pitchColumn = new QVBoxLayout;
    m_pitch = new PitchView(this);
    m_best = new QLabel(this);
    m_best->setAlignment(Qt::AlignCenter);
    pitchColumn->addWidget(m_pitch);
    pitchColumn->addWidget(m_best);
    pitchColumn->addStretch(1);
    middle->addLayout(pitchColumn);
    whole->addLayout(middle, 1);

    whole->addWidget(bandLegend(m_content));

    // Kept as m_buttonRow so that addButton can insert extension buttons into this row.
    auto *buttons = m_buttonRow = new QHBoxLayout;
    previousButton = new QPushButton(QStringLiteral("◀ 上一个"), this);
    nextButton = new QPushButton(QStringLiteral("下一个 ▶"), this);
    m_step = new QLabel(this);
    copyButton = new QPushButton(QStringLiteral("复制"), this);
    pictureButton = new QPushButton(QStringLiteral("保存图片…"), this);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    // No button is auto-default, so Enter never presses a button behind the user's back.
    for (QPushButton *b : {previousButton, nextButton, copyButton, pictureButton, close})
        b->setAutoDefault(false);
    buttons->addWidget(previousButton);
    buttons->addWidget(nextButton);
    buttons->addWidget(m_step);
    buttons->addStretch(1);
    buttons->addWidget(copyButton);
    buttons->addWidget(pictureButton);
    buttons->addWidget(close);
    outer->addLayout(buttons);

    connect(previousButton, &QPushButton::clicked, this, &ProfileDialog::showPrevious);
    connect(nextButton, &QPushButton::clicked, this, &ProfileDialog::showNext);
    connect(copyButton, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(profileText()); });
    connect(pictureButton, &QPushButton::clicked, this, [this] {
        // The suggested file name is the player's name with ".png". An empty path means the user
        // cancelled, and nothing is written.
        const QString path = dialogs::askExportFileName(this, QStringLiteral("保存图片"),
                                                             m_profile.name + QStringLiteral(".png"),
                                                             QStringLiteral("PNG (*.png)"));
        if (!path.isEmpty())
            savePicture(path);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Right, Down and PageDown step forward; Left, Up and PageUp step back. At either end,
    // showRecord ignores the out-of-range index.
    for (auto key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_PageDown})
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, &ProfileDialog::showNext);
    for (auto key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_PageUp})
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, &ProfileDialog::showPrevious);
}

// Replaces the earlier values. The page is refilled only once a record is shown, because m_record
// stays -1 until the first showRecord.
void ProfileDialog::setEarlierValues(scouting::EarlierValues earlier)
{
    m_earlier = std::move(earlier);
    if (m_record >= 0)
        fill();
}

void ProfileDialog::showRecord(int record)
{
    // Out of range, m_record is unchanged and recordShown is not emitted.
    if (record < 0 || record >= m_table.recordCount())
        return;
    m_record = record;
    fill();
    // Emitted after fill on every valid call, even for the record already shown.
    emit recordShown(record);
}

void ProfileDialog::showNext()
{
    // On the last record this asks for recordCount, which showRecord ignores.
    showRecord(m_record + 1);
}

void ProfileDialog::showPrevious()
{
    showRecord(m_record - 1);
}

QString ProfileDialog::profileText() const
{
    return scouting::profileText(m_profile);
}

void ProfileDialog::setSaveName(const QString &name)
{
    // An empty name still sets the text, but the label is hidden below.
    m_saveName->setText(QStringLiteral("存档: %1").arg(name));
    m_saveName->setToolTip(name);
    m_saveName->setVisible(!name.isEmpty());
}

QImage ProfileDialog::renderPicture(qreal scale) const
{
    // The default scale is twice the device pixel ratio. At a ratio of 1.5, a 400 x 300 content
    // area gives a 1200 x 900 image.
    if (scale <= 0)
        scale = 2 * devicePixelRatioF();
    QImage image((QSizeF(m_content->size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    // With the pixel ratio set, render paints in logical coordinates and fills the larger image.
    image.setDevicePixelRatio(scale);
    // A new QImage holds no defined pixels, so it is first filled with the window background.
    image.fill(m_content->palette().color(QPalette::Window));
    m_content->render(&image);
    return image;
}

bool ProfileDialog::savePicture(const QString &path)
{
    return writeReporting(this, path, pngBytes(renderPicture()));
}

void ProfileDialog::fill()
{
    // The profile is derived from the table row behind the record, with the earlier values for the
    // change texts.
    m_profile = scouting::profileOf(m_table, m_table.rowAt(m_record), m_earlier);
    const scouting::Profile &p = m_profile;
    setWindowTitle(QStringLiteral("球员详情 - %1").arg(p.name));
    m_name->setText(p.name);
    // The two-string arg fills %2 and %3 together, then age fills %4 and the last pair fills %5
    // and %6. An empty position shows "—".
    m_facts->setText(QStringLiteral("UID %1 · %2 · %3 (%4岁) · %5 · %6")
                         .arg(p.uid)
                         .arg(p.nation, p.birthday)
                         .arg(p.age)
                         .arg(p.club, p.position.isEmpty() ? QStringLiteral("—") : p.position));
    // QProgressBar ignores values outside its range. Clamping makes a value such as 210 show a
    // full bar instead of keeping the previous player's value.
    m_ca->setValue(std::clamp(p.ca.value, 0, 200));
    m_pa->setValue(std::clamp(p.pa.value, 0, 200));
    m_caText->setText(p.ca.text());
    m_paText->setText(p.pa.text());
    m_feet->setText(QStringLiteral("  左脚 %1   右脚 %2").arg(p.leftFoot.text(), p.rightFoot.text()));

    // Rebuild the groups: three columns, two rows of boxes.
    while (QLayoutItem *item = m_groupGrid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (size_t g = 0; g < p.groups.size(); ++g) {
        const scouting::ProfileGroup &group = p.groups[g];
        auto *box = new QGroupBox(group.title, m_groups);
        auto *rows = new QGridLayout(box);
        rows->setVerticalSpacing(2);
        rows->setContentsMargins(6, 4, 6, 4);
        for (size_t i = 0; i < group.values.size(); ++i) {
            const scouting::ProfileValue &v = group.values[i];
            rows->addWidget(new QLabel(v.name, box), int(i), 0);
            // The value is shown in a box coloured by its band.
            QLabel *value = bandBox(v.text(), scouting::bandOf(v.value), box);
            // Each value box is named "value_" plus its name, so it can be found by name.
            value->setObjectName(QStringLiteral("value_%1").arg(v.name));
            rows->addWidget(value, int(i), 1);
        }
        // Stretch on the empty row after the last value pushes the values to the top of the box.
        rows->setRowStretch(int(group.values.size()), 1);
        // Group g goes to row g/3, column g%3; for example, g = 4 goes to row 1, column 1.
        m_groupGrid->addWidget(box, int(g) / 3, int(g) % 3);
    }

    m_pitch->setRatings(p.positions);
    QStringList best;
    for (const scouting::PositionRating &r : p.positions)
        if (r.best)
            best << QStringLiteral("%1 %2").arg(r.name, scouting::positionTitle(r.index));
    // With no best position, the label is left empty.
    m_best->setText(best.isEmpty() ? QString() : QStringLiteral("最佳位置: %1").arg(best.join(QStringLiteral(", "))));
    // Shown 1-based: record 0 of 50 reads "1 / 50".
    m_step->setText(QStringLiteral("%1 / %2").arg(m_record + 1).arg(m_table.recordCount()));
    // The buttons are disabled at the ends, matching what showRecord would ignore.
    previousButton->setEnabled(m_record > 0);
    nextButton->setEnabled(m_record + 1 < m_table.recordCount());
}

} // namespace kestrel::dialogs
