// Aids of the main window beyond its specified controls: keys between the tabs, the sorted
// column's arrow, tooltips on cut cells and on the pitch markers, Enter in the filter edits, the
// empty-result notice over the grid, the loaded file's name on the result strip, the file browser
// following the disk, and the extra width of a wide window given to the grid's text columns.
#include "WindowAids.h"

#include "BrowsePath.h"
#include "TestAndroidunt.h"
#include "playertable/PanelFilter.h"
#include "scouting/Profile.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrel::additions {

namespace {

// --- the filters in force, in words

QString rangeText(const QString &title, qint32 low, qint32 high)
{
    return QStringLiteral("%1 %2–%3").arg(title).arg(low).arg(high);
}

} // namespace

QStringList filtersInForce(const PanelSettings &panel, const QString &freeFilter)
{
    QStringList lines;
    lines << QStringLiteral("%1 · %2 · %3")
                 .arg(rangeText(QStringLiteral("潜力"), panel.paMin, panel.paMax),
                      rangeText(QStringLiteral("能力"), panel.caMin, panel.caMax),
                      rangeText(QStringLiteral("年龄"), panel.ageMin, panel.ageMax));
    QStringList words;
    if (!panel.name.isEmpty())
        words << QStringLiteral("名字含“%1”").arg(panel.name);
    if (!panel.club.isEmpty())
        words << QStringLiteral("球队含“%1”").arg(panel.club);
    if (!panel.nation.isEmpty())
        words << QStringLiteral("国藉含“%1”").arg(panel.nation);
    if (!words.isEmpty())
        lines << words.join(QStringLiteral(" · "));
    QStringList ratings;
    for (size_t i = 0; i < panel.levels.size(); ++i) {
        const int minimum = levelMinRating(panel.levels[i]);
        if (minimum > 0)
            ratings << QStringLiteral("%1 ≥ %2").arg(markerFields()[i]).arg(minimum);
    }
    if (!ratings.isEmpty())
        lines << ratings.join(QStringLiteral(" · "));
    if (!freeFilter.trimmed().isEmpty())
        lines << QStringLiteral("高级筛选: %1").arg(freeFilter.simplified());
    return lines;
}

std::vector<int> widenedColumns(const std::vector<int> &base, const std::vector<int> &content, int extra)
{
    std::vector<int> widths = base;
    int wanted = 0;
    for (size_t i = 0; i < base.size(); ++i)
        wanted += std::max(0, content[i] - base[i]);
    if (extra <= 0 || wanted <= 0)
        return widths;
    // Every column gets its share of the extra width, in proportion to what it lacks, and
    // never more than it lacks.
    const double part = std::min(1.0, double(extra) / wanted);
    for (size_t i = 0; i < base.size(); ++i)
        widths[i] += int(std::max(0, content[i] - base[i]) * part);
    return widths;
}

namespace {

constexpr int kFormWidth = 352;   // the window's own width; wider windows share the rest out
const int kTextColumns[] = {field::Name, field::Nation, field::Club, field::Position};

class WindowAids : public QObject
{
public:
    explicit WindowAids(TForm1 &form) : QObject(&form), m_form(form)
    {
        setObjectName(QStringLiteral("WindowAids"));
        installTabKeys();
        installGridAids();
        installPanelAids();
        installEmptyResult();
        installBrowserWatch();
        installWideColumns();
        connect(&form, &TForm1::saveLoaded, this, [this] {
            m_form.GridResultText->setToolTip(QStringLiteral("存档: %1").arg(m_form.loadedSavePath()));
            m_form.Rectangle1->setToolTip(m_form.GridResultText->toolTip());
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_form && event->type() == QEvent::Resize)
            QTimer::singleShot(0, this, [this] { widenTextColumns(); });
        if (watched == m_form.Grid1 && event->type() == QEvent::Resize)
            placeEmptyResult();
        return false;
    }

private:
    // --- Ctrl+Tab / Ctrl+Shift+Tab and Ctrl+PgDn / Ctrl+PgUp step through the tabs, round.
    void installTabKeys()
    {
        auto step = [this](int by) {
            const int count = m_form.TabControl1->count();
            m_form.TabControl1->setCurrentIndex((m_form.TabControl1->currentIndex() + by + count) % count);
        };
        for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
            addShortcut(keys, [step] { step(1); });
        for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                                         QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
            addShortcut(keys, [step] { step(-1); });
    }

    template <typename F>
    void addShortcut(const QKeySequence &keys, F action)
    {
        auto *shortcut = new QShortcut(keys, &m_form);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    }

    // --- tooltips on cut cells; the sorted column shows its arrow.
    void installGridAids()
    {
        m_form.Grid1->setItemDelegate(new CutTextTips(m_form.Grid1));
        GridModel *model = m_form.BindSourceDB1;
        auto arrow = [this] { updateSortArrow(); };
        connect(model, &QAbstractItemModel::modelReset, this, arrow);
        connect(model, &QAbstractItemModel::dataChanged, this, arrow);
        connect(m_form.Grid1->horizontalHeader(), &QHeaderView::sectionClicked, this, arrow);
        updateSortArrow();
    }

    void updateSortArrow()
    {
        QHeaderView *header = m_form.Grid1->horizontalHeader();
        const QString sort = m_form.FDMemTable1.sortText();
        const int colon = int(sort.lastIndexOf(u':'));
        const int field = colon > 0 ? m_form.FDMemTable1.fieldIndex(sort.left(colon)) : -1;
        if (field < 0) {
            header->setSortIndicatorShown(false);
            return;
        }
        header->setSortIndicatorShown(true);
        header->setSortIndicator(field, sort.endsWith(QStringLiteral(":A")) ? Qt::AscendingOrder : Qt::DescendingOrder);
    }

    // --- Enter in a filter edit applies the panel, as the apply button does; the pitch markers
    // name their positions.
    void installPanelAids()
    {
        for (QLineEdit *edit : {m_form.Edit1, m_form.Edit2, m_form.Edit3, m_form.Edit4, m_form.Edit5, m_form.Edit6,
                                m_form.Edit7, m_form.Edit8, m_form.Edit9})
            connect(edit, &QLineEdit::returnPressed, m_form.Button1, &QPushButton::click);
        const auto markers = m_form.markers();
        const auto &fields = markerFields();
        for (size_t i = 0; i < markers.size(); ++i) {
            const int position = int(std::find(positionNames().begin(), positionNames().end(), fields[i])
                                     - positionNames().begin());
            const QString title = position < 15 ? scouting::positionTitle(position)
                                  : fields[i] == QStringLiteral("LFoot") ? QStringLiteral("左脚")
                                                                         : QStringLiteral("右脚");
            markers[i]->setToolTip(QStringLiteral("%1 %2").arg(fields[i], title));
        }
        m_form.LFootImage->setToolTip(markers[14]->toolTip());
        m_form.RFootImage->setToolTip(markers[15]->toolTip());
    }

    // --- "没有符合条件的球员" and the filters in force, over an empty grid once a save is loaded.
    void installEmptyResult()
    {
        m_empty = new QLabel(m_form.Grid1);
        m_empty->setObjectName(QStringLiteral("EmptyResultText"));
        m_empty->setAlignment(Qt::AlignCenter);
        m_empty->setWordWrap(true);
        m_empty->setTextFormat(Qt::PlainText);
        m_empty->setStyleSheet(QStringLiteral("QLabel { color: #555555; background: transparent; padding: 12px; }"));
        m_empty->hide();
        m_form.Grid1->installEventFilter(this);
        QAbstractItemModel *model = m_form.Grid1->model();
        connect(model, &QAbstractItemModel::modelReset, this, [this] { updateEmptyResult(); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { updateEmptyResult(); });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { updateEmptyResult(); });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { updateEmptyResult(); });
        connect(model, &QAbstractItemModel::dataChanged, this, [this] { updateEmptyResult(); });
        connect(&m_form, &TForm1::saveLoaded, this, [this] { updateEmptyResult(); });
        connect(&m_form, &TForm1::resultShown, this, [this] { updateEmptyResult(); });
    }

    void updateEmptyResult()
    {
        const bool empty = !m_form.loadedSavePath().isEmpty() && m_form.FDMemTable1.recordCount() == 0;
        if (!empty) {
            m_empty->hide();
            return;
        }
        const QString text = QStringLiteral("没有符合条件的球员\n\n筛选条件:\n%1")
                                 .arg(filtersInForce(m_form.panelSettings(), m_form.freeFilter()).join(u'\n'));
        m_empty->setText(text);
        m_empty->setAccessibleName(QStringLiteral("没有符合条件的球员"));
        m_empty->setAccessibleDescription(text);
        placeEmptyResult();
        m_empty->show();
        m_empty->raise();
    }

    void placeEmptyResult()
    {
        const QRect area = m_form.Grid1->viewport()->geometry();
        m_empty->setGeometry(area.adjusted(8, 8, -8, -8));
    }

    // --- the browser lists the directory again when entries appear or go.
    void installBrowserWatch()
    {
        m_watcher = new QFileSystemWatcher(this);
        m_refresh = new QTimer(this);
        m_refresh->setSingleShot(true);
        m_refresh->setInterval(150);   // a burst of changes (a save being written) lists once
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_refresh, qOverload<>(&QTimer::start));
        connect(m_refresh, &QTimer::timeout, this, [this] { refreshListing(); });
        connect(&m_form, &TForm1::directoryListed, this, [this] { watchBrowseDirectory(); });
        watchBrowseDirectory();
    }

    void watchBrowseDirectory()
    {
        const QString directory = testAndroidunt().browseDirectory;
        if (!m_watcher->directories().isEmpty())
            m_watcher->removePaths(m_watcher->directories());
        if (QFileInfo(directory).isDir())
            m_watcher->addPath(directory);
    }

    // The same directory listed again; the highlighted entry and the scroll position stay.
    void refreshListing()
    {
        const QString directory = testAndroidunt().browseDirectory;
        if (!QFileInfo(directory).isDir())
            return;   // gone: the next move of the user reports it
        QListWidget *list = m_form.LVList;
        const QString current = list->currentItem() ? list->currentItem()->text() : QString();
        const bool highlighted = list->currentItem() && list->currentItem()->isSelected();
        const int scroll = list->verticalScrollBar()->value();
        try {
            m_form.UpDataFileList();
        } catch (const std::exception &) {
            return;
        }
        if (!current.isEmpty()) {
            const auto found = list->findItems(current, Qt::MatchExactly);
            if (!found.isEmpty()) {
                QSignalBlocker block(list);
                list->setCurrentItem(found.first(), highlighted ? QItemSelectionModel::ClearAndSelect
                                                                : QItemSelectionModel::NoUpdate);
            }
        }
        list->verticalScrollBar()->setValue(scroll);
    }

    // --- a window wider than its own size gives the extra width to the text columns.
    void installWideColumns()
    {
        m_form.installEventFilter(this);
        connect(&m_form, &TForm1::saveLoaded, this, [this] {
            // The grid keeps a column's width through a load: a width this widening set stands
            // for the base width it was computed from.
            const std::vector<int> previousBase = m_base, previousSet = m_set;
            m_base.clear();
            m_content.clear();
            m_userSized.clear();
            for (size_t i = 0; i < std::size(kTextColumns); ++i) {
                const int column = kTextColumns[i];
                const int width = m_form.Grid1->columnWidth(column);
                const bool ours = i < previousSet.size() && previousSet[i] == width;
                m_base.push_back(ours ? previousBase[i] : width);
                m_content.push_back(std::max(m_base.back(),
                                             static_cast<QAbstractItemView *>(m_form.Grid1)->sizeHintForColumn(column)));
                m_userSized.push_back(false);
            }
            m_set = m_base;
            widenTextColumns();
        });
        connect(m_form.Grid1->horizontalHeader(), &QHeaderView::sectionResized, this,
                [this](int column, int, int) {
                    if (m_widening)
                        return;
                    for (size_t i = 0; i < m_base.size(); ++i)
                        if (kTextColumns[i] == column)
                            m_userSized[i] = true;
                });
    }

    void widenTextColumns()
    {
        if (m_base.empty())
            return;
        std::vector<int> base, content;
        for (size_t i = 0; i < m_base.size(); ++i) {
            const bool shown = !m_form.Grid1->isColumnHidden(kTextColumns[i]) && !m_userSized[i];
            base.push_back(m_base[i]);
            content.push_back(shown ? m_content[i] : m_base[i]);
        }
        const std::vector<int> widths = widenedColumns(base, content, m_form.width() - kFormWidth);
        m_widening = true;
        for (size_t i = 0; i < widths.size(); ++i)
            if (!m_userSized[i]) {
                m_form.Grid1->setColumnWidth(kTextColumns[i], widths[i]);
                m_set[i] = widths[i];
            }
        m_widening = false;
    }

    TForm1 &m_form;
    QLabel *m_empty = nullptr;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_refresh = nullptr;
    std::vector<int> m_base, m_content;
    std::vector<int> m_set;   // the widths this widening set last
    std::vector<bool> m_userSized;
    bool m_widening = false;
};

} // namespace

void installWindowAids(TForm1 &form)
{
    new WindowAids(form);
}

} // namespace kestrel::additions
