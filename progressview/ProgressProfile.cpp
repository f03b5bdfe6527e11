/*
 * Builds the 球员详情 dialog for one progress-table row. It shows a title with the player's name and a
 * Chinese reading of his Status, then a read-only four-column list filled from
 * progress::profileLines. Each change cell is coloured by its line's sign: green for a rise, red
 * for a fall. The table is read only while the constructor runs, and the class holds no member
 * that refers to it.
 */
#include "ProgressProfile.h"

#include "progress/ProgressTable.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kestrel {

ProgressProfile::ProgressProfile(const PlayerTable &table, int row, QWidget *parent) : QDialog(parent)
{
    const QString name = table.valueText(row, field::Name);
    setWindowTitle(QStringLiteral("球员详情 - %1").arg(name));
    auto *layout = new QVBoxLayout(this);
    const QString status = table.valueText(row, progress::pfield::Status);
    // Only the exact words new and gone get their own reading; any other Status text, both
    // included, reads as 两档都有.
    const QString statusZh = status == u"new" ? QStringLiteral("新增（旧存档中没有）")
                           : status == u"gone" ? QStringLiteral("消失（新存档中没有，显示旧存档的数值）")
                                               : QStringLiteral("两档都有");
    // The label renders rich text because of the <b> tags, so the name is HTML-escaped; otherwise
    // a name holding < or & would be read as markup.
    auto *title = new QLabel(QStringLiteral("<b>%1</b>　%2").arg(name.toHtmlEscaped(), statusZh), this);
    title->setObjectName(QStringLiteral("profileTitle"));
    layout->addWidget(title);

    const std::vector<progress::ProfileLine> lines = progress::profileLines(table, row);
    auto *list = new QTableWidget(int(lines.size()), 4, this);
    list->setObjectName(QStringLiteral("profileLines"));
    list->setHorizontalHeaderLabels({QStringLiteral("字段"), QStringLiteral("现在"), QStringLiteral("之前"),
                                     QStringLiteral("变化")});
    list->verticalHeader()->hide();
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < int(lines.size()); ++i) {
        const progress::ProfileLine &line = lines[size_t(i)];
        const QString texts[4] = {line.field, line.now, line.before, line.change};
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            // Only column 3, the change, is ever coloured; a sign of 0 (no change, or an empty
            // change for a new or gone player) keeps the default colour.
            if (c == 3 && line.sign)
                item->setForeground(line.sign > 0 ? QColor(0, 140, 0) : QColor(200, 0, 0));
            list->setItem(i, c, item);
        }
    }
    list->resizeColumnsToContents();
    list->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 640);
}

} // namespace kestrel
