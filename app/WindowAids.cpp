// Aids of the main window beyond its own controls: keys between the tabs, the sorted
// column's arrow, tooltips on cut cells and on the pitch markers, Enter in the filter edits, the
// empty-result notice over the grid, the loaded file's name on the result strip, the file browser
// following the disk, and the extra width of a wide window given to the grid's text columns. Each
// aid is installed by a function of its own; an aid with state keeps it in a QObject of its own, a
// child of the window.
#include "WindowAids.h"

#include "OpenSave.h"
#include "TestAndroidunt.h"
#include "WindowKeys.h"
#include "playertable/PanelFilter.h"
#include "scouting/Profile.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>

namespace kestrel::additions {

namespace {

// --- the filters in force, in words

QString rangeText(const QString &title, qint32 low, qint32 high)
{
    return QStringLiteral("%1 %2–%3").arg(title).arg(low).arg(high);
}

} // namespace

QStringList filtersInForce(const PanelSettings &panel, const QString &freeFilter, const QString &found)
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
    if (!found.trimmed().isEmpty())
        lines << QStringLiteral("查找姓名: %1").arg(found.simplified());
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

// --- Ctrl+Tab / Ctrl+Shift+Tab and Ctrl+PgDn / Ctrl+PgUp step through the tabs, round.
void installTabKeys(TForm1 &form)
{
    QTabWidget *tabs = form.TabControl1;
    auto addShortcut = [&form](const QKeySequence &keys, auto action) {
        auto *shortcut = new QShortcut(keys, &form);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, shortcut, action);
    };
    auto step = [tabs](int by) { tabs->setCurrentIndex((tabs->currentIndex() + by + tabs->count()) % tabs->count()); };
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
        addShortcut(keys, [step] { step(1); });
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                                     QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
        addShortcut(keys, [step] { step(-1); });
}

// --- a cell whose text is cut shows it whole in a tooltip.
void installCutCellTips(TForm1 &form)
{
    form.Grid1->setItemDelegate(new CutTextTips(form.Grid1));
}

// --- the sorted column shows its arrow.
void updateSortArrow(TForm1 &form)
{
    QHeaderView *header = form.Grid1->horizontalHeader();
    const QString sort = form.FDMemTable1.sortText();
    const int colon = int(sort.lastIndexOf(u':'));
    const int field = colon > 0 ? form.FDMemTable1.fieldIndex(sort.left(colon)) : -1;
    if (field < 0) {
        header->setSortIndicatorShown(false);
        return;
    }
    header->setSortIndicatorShown(true);
    header->setSortIndicator(field, sort.endsWith(QStringLiteral(":A")) ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void installSortArrow(TForm1 &form)
{
    auto arrow = [&form] { updateSortArrow(form); };
    QObject::connect(form.BindSourceDB1, &QAbstractItemModel::modelReset, &form, arrow);
    QObject::connect(form.BindSourceDB1, &QAbstractItemModel::dataChanged, &form, arrow);
    QObject::connect(form.Grid1->horizontalHeader(), &QHeaderView::sectionClicked, &form, arrow);
    updateSortArrow(form);
}

// --- Enter in a filter edit applies the panel, as the apply button does.
void installFilterEditEnter(TForm1 &form)
{
    for (QLineEdit *edit : {form.Edit1, form.Edit2, form.Edit3, form.Edit4, form.Edit5, form.Edit6, form.Edit7,
                            form.Edit8, form.Edit9})
        QObject::connect(edit, &QLineEdit::returnPressed, form.Button1, &QPushButton::click);
}

// --- the pitch markers and the feet name their positions.
void installMarkerTips(TForm1 &form)
{
    const auto markers = form.markers();
    const auto &fields = markerFields();
    for (size_t i = 0; i < markers.size(); ++i) {
        const int position = int(std::find(positionNames().begin(), positionNames().end(), fields[i])
                                 - positionNames().begin());
        const QString title = position < 15 ? scouting::positionTitle(position)
                              : fields[i] == QStringLiteral("LFoot") ? QStringLiteral("左脚")
                                                                     : QStringLiteral("右脚");
        markers[i]->setToolTip(QStringLiteral("%1 %2").arg(fields[i], title));
    }
    form.LFootImage->setToolTip(markers[14]->toolTip());
    form.RFootImage->setToolTip(markers[15]->toolTip());
}

// --- "没有符合条件的球员" and the filters in force, over an empty grid once a save is loaded. The
// text is the grid's sibling laid over its cells, not its child: a table view shows assistive
// technology only its cells, a sibling is read like any label of the window.
class EmptyResult : public QObject
{
public:
    explicit EmptyResult(TForm1 &form)
        : QObject(&form), m_form(form), m_label(new QLabel(form.Grid1->parentWidget()))
    {
        setObjectName(QStringLiteral("EmptyResult"));
        m_label->setObjectName(QStringLiteral("EmptyResultText"));
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setWordWrap(true);
        m_label->setTextFormat(Qt::PlainText);
        m_label->setStyleSheet(QStringLiteral("QLabel { color: #555555; background: transparent; padding: 12px; }"));
        m_label->hide();
        form.Grid1->installEventFilter(this);
        form.Grid1->viewport()->installEventFilter(this);   // resized after the grid itself
        QAbstractItemModel *model = form.Grid1->model();
        auto update = [this] { updateText(); };
        connect(model, &QAbstractItemModel::modelReset, this, update);
        connect(model, &QAbstractItemModel::layoutChanged, this, update);
        connect(model, &QAbstractItemModel::rowsInserted, this, update);
        connect(model, &QAbstractItemModel::rowsRemoved, this, update);
        connect(model, &QAbstractItemModel::dataChanged, this, update);
        connect(&form, &TForm1::saveLoaded, this, update);
        connect(&form, &TForm1::resultShown, this, update);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((watched == m_form.Grid1 || watched == m_form.Grid1->viewport())
            && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            place();
        return false;
    }

private:
    void updateText()
    {
        if (m_form.loadedSavePath().isEmpty() || m_form.FDMemTable1.recordCount() != 0) {
            m_label->hide();
            return;
        }
        const QString text = QStringLiteral("没有符合条件的球员\n\n筛选条件:\n%1")
                                 .arg(filtersInForce(m_form.panelSettings(), m_form.freeFilter(), m_form.FindBar1->text()).join(u'\n'));
        m_label->setText(text);
        m_label->setAccessibleName(QStringLiteral("没有符合条件的球员"));
        m_label->setAccessibleDescription(text);
        place();
        m_label->show();
        m_label->raise();
    }

    // Over the grid's cells, in the coordinates of the parent the two share.
    void place()
    {
        m_label->setGeometry(
            m_form.Grid1->viewport()->geometry().translated(m_form.Grid1->pos()).adjusted(8, 8, -8, -8));
    }

    TForm1 &m_form;
    QLabel *m_label;
};

void installEmptyResult(TForm1 &form)
{
    new EmptyResult(form);
}

// --- the browser lists the directory again when entries appear or go.
class BrowserWatch : public QObject
{
public:
    explicit BrowserWatch(TForm1 &form)
        : QObject(&form), m_form(form), m_watcher(new QFileSystemWatcher(this)), m_refresh(new QTimer(this))
    {
        setObjectName(QStringLiteral("BrowserWatch"));
        m_refresh->setSingleShot(true);
        m_refresh->setInterval(150);   // a burst of changes (a save being written) lists once
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_refresh, qOverload<>(&QTimer::start));
        connect(m_refresh, &QTimer::timeout, this, [this] { refreshListing(); });
        connect(&form, &TForm1::directoryListed, this, [this] { watchBrowseDirectory(); });
        watchBrowseDirectory();
    }

private:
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
        if (!QFileInfo(testAndroidunt().browseDirectory).isDir())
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
        const auto found = current.isEmpty() ? QList<QListWidgetItem *>() : list->findItems(current, Qt::MatchExactly);
        if (!found.isEmpty()) {
            QSignalBlocker block(list);
            list->setCurrentItem(found.first(), highlighted ? QItemSelectionModel::ClearAndSelect
                                                            : QItemSelectionModel::NoUpdate);
        }
        list->verticalScrollBar()->setValue(scroll);
    }

    TForm1 &m_form;
    QFileSystemWatcher *m_watcher;
    QTimer *m_refresh;
};

void installBrowserWatch(TForm1 &form)
{
    new BrowserWatch(form);
}

// --- a window wider than its own size gives the extra width to the text columns.
constexpr int kFormWidth = 352;   // the window's own width; wider windows share the rest out
const int kTextColumns[] = {field::Name, field::Nation, field::Club, field::Position};

class WideColumns : public QObject
{
public:
    explicit WideColumns(TForm1 &form) : QObject(&form), m_form(form)
    {
        setObjectName(QStringLiteral("WideColumns"));
        form.installEventFilter(this);
        connect(&form, &TForm1::saveLoaded, this, [this] { takeBaseWidths(); });
        connect(form.Grid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
            if (m_widening)
                return;
            for (size_t i = 0; i < m_base.size(); ++i)
                if (kTextColumns[i] == column)
                    m_userSized[i] = true;
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_form && event->type() == QEvent::Resize)
            QTimer::singleShot(0, this, [this] { widen(); });
        return false;
    }

private:
    // After a load. The grid keeps a column's width through a load: a width this widening set
    // stands for the base width it was computed from.
    void takeBaseWidths()
    {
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
        widen();
    }

    void widen()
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
    std::vector<int> m_base, m_content;
    std::vector<int> m_set;   // the widths this widening set last
    std::vector<bool> m_userSized;
    bool m_widening = false;
};

void installWideColumns(TForm1 &form)
{
    new WideColumns(form);
}

// --- hovering the result strip names the loaded save.
void installLoadedFileTips(TForm1 &form)
{
    QObject::connect(&form, &TForm1::saveLoaded, &form, [&form] {
        form.GridResultText->setToolTip(QStringLiteral("存档: %1").arg(form.loadedSavePath()));
        form.Rectangle1->setToolTip(form.GridResultText->toolTip());
    });
}

} // namespace

void installWindowAids(TForm1 &form)
{
    installTabKeys(form);
    installCutCellTips(form);
    installSortArrow(form);
    installFilterEditEnter(form);
    installMarkerTips(form);
    installEmptyResult(form);
    installBrowserWatch(form);
    installWideColumns(form);
    installLoadedFileTips(form);
    installSaveDrop(form);
    installContextMenuKeys(form);
    installShortcutsDialog(form);
}

} // namespace kestrel::additions
