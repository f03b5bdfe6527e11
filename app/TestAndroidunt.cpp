#include "TestAndroidunt.h"

#include "Features.h"
#include "OpenSave.h"
#include "WindowAids.h"
#include "export/Exporters.h"
#include "export/WriteTable.h"
#include "exportview/ExportActions.h"
#include "keepview/KeepFeature.h"
#include "playertable/DateText.h"
#include "playertable/LoadPath.h"
#include "savefile/LoadMessages.h"
#include "scouting/FreeFilter.h"
#include "windowkit/BrowsePath.h"
#include "windowkit/ErrorBox.h"
#include "windowkit/LongWork.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

TForm1 *Form1 = nullptr;

TestAndroiduntState &testAndroidunt()
{
    static TestAndroiduntState state;
    return state;
}

QByteArray TestAndroiduntState::browseDirectoryName() const
{
    return kestrel::fileSystemPath(browseDirectory, browseDirectoryBytes);
}

QByteArray TestAndroiduntState::selectedSaveName() const
{
    return kestrel::fileSystemPath(selectedSavePath, selectedSaveBytes);
}

namespace {

using kestrel::ImageBox;

const QColor kBlue(0x24, 0xAA, 0xE7);
const QColor kSeashell(0xFF, 0xF5, 0xEE);
const QColor kNearBlack(0x23, 0x23, 0x23);
const char *const kItemBorder = "#3399FF";
constexpr int kItemKindRole = Qt::UserRole;   // a browser item's tag: 1 folder, 2 file
constexpr int kFolderItem = 1, kFileItem = 2;
constexpr int kUnloadableRole = Qt::UserRole + 1;   // why a listed file cannot be loaded
constexpr int kPathRole = Qt::UserRole + 2;         // the entry's path as the file system spells it

void fill(QWidget *w, const QColor &color)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, color);
    w->setPalette(palette);
    w->setAutoFillBackground(true);
}

// A filled rectangle with a one-pixel border; the selector keeps the style off its children.
void fillWithBorder(QFrame *frame, const QColor &color, const char *border)
{
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: %2; border: 1px solid %3; }")
                             .arg(frame->objectName(), color.name(), QLatin1String(border)));
}

QLabel *text(QWidget *parent, const QString &name, const QString &content)
{
    auto *label = new QLabel(content, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kSeashell);
    label->setPalette(palette);
    return label;
}

QFont sizedFont(int pixelSize, bool bold, const QString &family = QString())
{
    QFont font;
    if (!family.isEmpty())
        font.setFamilies({family});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

ImageBox *image(QWidget *parent, const QString &name, const QString &picture, QRect place = {})
{
    auto *box = new ImageBox(picture, parent);
    box->setObjectName(name);
    box->setGeometry(place);
    return box;
}

template <typename T>
T *named(T *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

// The browser's items end with an accessory mark at their right edge, as list views on phones do.
class AccessoryDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const QRect r = option.rect;
        const QPointF tip(r.right() - 10, r.center().y());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(QColor(0x9A, 0x9A, 0x9A), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPolyline(QPolygonF({tip + QPointF(-4, -5), tip, tip + QPointF(-4, 5)}));
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        return QSize(size.width(), qMax(size.height(), 44));
    }
};

// The process's current directory as the file system spells it.
QByteArray currentDirectory()
{
    QByteArray path(4096, '\0');
    while (!::getcwd(path.data(), size_t(path.size()))) {
        if (errno != ERANGE)
            return QFile::encodeName(QDir::currentPath());
        path.resize(path.size() * 2);
    }
    path.truncate(qsizetype(std::strlen(path.constData())));
    return path;
}

// The browser starts in, and its root button returns to, the current directory.
void browseCurrentDirectory(TestAndroiduntState &module)
{
    module.browseDirectoryBytes = currentDirectory();
    module.browseDirectory = kestrel::shownName(module.browseDirectoryBytes);
}

} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    Form1 = this;
    createForm();
    buildFeatureContext();
    connectHandlers();
    FormCreate();
    installAdditions();
}

TForm1::~TForm1()
{
    testAndroidunt().runLog.setSink({});
    Grid1->setModel(nullptr);
    delete BindSourceDB1;   // before FDMemTable1, which it listens to
    if (Form1 == this)
        Form1 = nullptr;
}

// The form description: every component with its place, look and text.
void TForm1::createForm()
{
    setWindowTitle(QStringLiteral("Kestrel"));
    resize(352, 615);

    auto *whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    TabControl1 = named(new kestrel::TabControl(this), QStringLiteral("TabControl1"));
    whole->addWidget(TabControl1);
    TabItem1 = named(new QWidget, QStringLiteral("TabItem1"));
    TabItem2 = named(new QWidget, QStringLiteral("TabItem2"));
    TabItem3 = named(new QWidget, QStringLiteral("TabItem3"));
    TabItem4 = named(new QWidget, QStringLiteral("TabItem4"));
    TabItem5 = named(new QWidget, QStringLiteral("TabItem5"));
    TabControl1->addTab(TabItem1, QStringLiteral("打开存档"));
    TabControl1->addTab(TabItem2, QStringLiteral("球员数据"));
    TabControl1->addTab(TabItem3, QStringLiteral("筛选"));
    TabControl1->addTab(TabItem4, QStringLiteral("显示"));
    TabControl1->addTab(TabItem5, QStringLiteral("关于"));
    TabControl1->setTabButtonWidths({74, 74, 49, 49, 49});
    // As stored in the form: strip at the bottom, the filter tab selected. FormCreate changes both.
    TabControl1->setTabPosition(QTabWidget::South);
    TabControl1->setCurrentWidget(TabItem3);

    // --- open-save tab
    ImageFile = image(TabItem1, QStringLiteral("ImageFile"), QStringLiteral(":/artwork/file.svg"));
    ImageFile->hide();
    ImageFolder = image(TabItem1, QStringLiteral("ImageFolder"), QStringLiteral(":/artwork/folder.svg"));
    ImageFolder->hide();
    m_fileIcon = ImageBox::icon(ImageFile->picture(), QSize(32, 32));
    m_folderIcon = ImageBox::icon(ImageFolder->picture(), QSize(32, 32));

    auto *page1 = new QVBoxLayout(TabItem1);
    page1->setContentsMargins(0, 0, 0, 0);
    page1->setSpacing(0);

    RHeader = named(new QFrame(TabItem1), QStringLiteral("RHeader"));
    RHeader->setFixedHeight(41);
    fill(RHeader, kBlue);
    auto *header = new QHBoxLayout(RHeader);
    header->setContentsMargins(0, 0, 2, 0);
    header->setSpacing(0);

    BRoot = named(new kestrel::ClickFrame(RHeader), QStringLiteral("BRoot"));
    BRoot->setFixedWidth(80);
    TextRoot = text(BRoot, QStringLiteral("TextRoot"), QStringLiteral("根目录"));
    TextRoot->setGeometry(27, -6, 47, 51);
    TextRoot->setFont(sizedFont(13, true));
    Image1 = image(BRoot, QStringLiteral("Image1"), QStringLiteral(":/artwork/root.svg"), {4, 4, 30, 30});
    BRoot->passChildClicks();

    BDirUp = named(new kestrel::ClickFrame(RHeader), QStringLiteral("BDirUp"));
    BDirUp->setFixedWidth(97);
    fill(BDirUp, kBlue);
    TextDir = text(BDirUp, QStringLiteral("TextDir"), QStringLiteral("上一级"));
    TextDir->setGeometry(31, -5, 90, 51);
    TextDir->setFont(sizedFont(12, true));
    Image2 = image(BDirUp, QStringLiteral("Image2"), QStringLiteral(":/artwork/up.svg"), {2, -2, 30, 43});
    Image3 = image(Image2, QStringLiteral("Image3"), QStringLiteral(":/artwork/overlay.svg"), {19, 16, 14, 13});
    BDirUp->passChildClicks();

    ROK = named(new kestrel::ClickFrame(RHeader), QStringLiteral("ROK"));
    ROK->setFixedWidth(148);
    fillWithBorder(ROK, kBlue, kItemBorder);
    Text2 = text(ROK, QStringLiteral("Text2"), QStringLiteral("确认"));
    Text2->setFont(sizedFont(16, false, QStringLiteral("微软雅黑")));
    auto *okLayout = new QHBoxLayout(ROK);
    okLayout->setContentsMargins(0, 0, 0, 0);
    okLayout->addWidget(Text2);
    ROK->passChildClicks();

    header->addWidget(BRoot);
    header->addWidget(BDirUp);
    header->addStretch(1);
    header->addWidget(ROK);

    RPath = named(new QFrame(TabItem1), QStringLiteral("RPath"));
    RPath->setFixedHeight(34);
    fill(RPath, kNearBlack);
    TextPath = text(RPath, QStringLiteral("TextPath"), QStringLiteral("Path info"));
    TextPath->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    TextPath->setIndent(6);
    auto *pathLayout = new QHBoxLayout(RPath);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    pathLayout->addWidget(TextPath);

    LVList = named(new QListWidget(TabItem1), QStringLiteral("LVList"));
    LVList->setItemDelegate(new AccessoryDelegate(LVList));
    LVList->setIconSize(QSize(32, 32));
    LVList->setUniformItemSizes(true);

    page1->addWidget(RHeader);
    page1->addWidget(RPath);
    page1->addWidget(LVList, 1);

    // --- player-data tab
    auto *page2 = new QVBoxLayout(TabItem2);
    page2->setContentsMargins(0, 0, 0, 0);
    page2->setSpacing(0);
    Rectangle1 = named(new QFrame(TabItem2), QStringLiteral("Rectangle1"));
    Rectangle1->setFixedHeight(25);
    fillWithBorder(Rectangle1, kBlue, kItemBorder);
    GridResultText = text(Rectangle1, QStringLiteral("GridResultText"), QStringLiteral("11"));
    auto *resultLayout = new QHBoxLayout(Rectangle1);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    resultLayout->addWidget(GridResultText);
    FreeFilterButton = named(new QToolButton(Rectangle1), QStringLiteral("FreeFilterButton"));
    FreeFilterButton->setAutoRaise(true);
    FreeFilterButton->setStyleSheet(QStringLiteral(
        "QToolButton { color: #FFF5EE; padding: 0 4px; border: none; }"
        "QToolButton:hover { color: #FFFFFF; background: rgba(0, 0, 0, 60); border-radius: 3px; }"));
    FreeFilterButton->hide();
    resultLayout->addWidget(FreeFilterButton);
    Grid1 = named(new QTableView(TabItem2), QStringLiteral("Grid1"));
    page2->addWidget(Rectangle1);
    FindBar1 = named(new kestrel::FindBar(TabItem2), QStringLiteral("FindBar1"));   // hidden: no room taken
    page2->addWidget(FindBar1);
    page2->addWidget(Grid1, 1);

    BindSourceDB1 = new kestrel::GridModel(FDMemTable1, this);
    BindSourceDB1->setObjectName(QStringLiteral("BindSourceDB1"));
    Grid1->setModel(BindSourceDB1);
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at a time by click and keys; Ctrl- and Shift-click choose several (copy, compare
    // and the context menu's exports act on them).
    Grid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setShowGrid(true);
    Grid1->setWordWrap(false);
    Grid1->setTextElideMode(Qt::ElideNone);   // narrow columns show the start of the value, as cut
    Grid1->verticalHeader()->hide();
    Grid1->verticalHeader()->setDefaultSectionSize(22);
    Grid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Grid1->horizontalHeader()->setSectionsClickable(true);
    Grid1->horizontalHeader()->setSectionsMovable(true);
    Grid1->horizontalHeader()->setDefaultSectionSize(64);
    Grid1->horizontalHeader()->setHighlightSections(false);

    // --- filter tab
    createFilterPanel(TabItem3);

    // --- display tab
    auto *page4 = new QVBoxLayout(TabItem4);
    page4->setContentsMargins(0, 0, 0, 0);
    ListView1 = named(new QListWidget(TabItem4), QStringLiteral("ListView1"));
    page4->addWidget(ListView1);
    CheckImage = image(ListView1, QStringLiteral("CheckImage"), QStringLiteral(":/artwork/check.svg"), {0, 0, 41, 41});
    CheckImage->hide();
    UnCheckImage = image(ListView1, QStringLiteral("UnCheckImage"), QStringLiteral(":/artwork/uncheck.svg"), {0, 0, 41, 41});
    UnCheckImage->hide();
    m_chooser = std::make_unique<kestrel::ColumnChooser>(ListView1, Grid1,
                                                         ImageBox::icon(CheckImage->picture(), QSize(16, 16)),
                                                         ImageBox::icon(UnCheckImage->picture(), QSize(16, 16)));

    // --- about tab: the About text lies over the run log and covers it
    Memo1 = named(new QPlainTextEdit(TabItem5), QStringLiteral("Memo1"));
    Memo1->setGeometry(24, 28, 265, 353);
    Memo2 = named(new QPlainTextEdit(TabItem5), QStringLiteral("Memo2"));
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo2->setPlainText(QStringLiteral("如果经理的姓名有一个是空的或者是重名率太高的，\n"
                                       "极有可能是无法正常使用的。\n"
                                       "\n"
                                       "筛选的关键字要区分大小写，\n"
                                       "比如搜索无俱乐部的要输入\"None\"。"));
    auto *page5 = new QVBoxLayout(TabItem5);
    page5->setContentsMargins(0, 0, 0, 0);
    page5->addWidget(Memo2);
    Memo2->raise();
    Memo2->setReadOnly(true);   // the About text is information, not a place to type
}

void TForm1::handle(const std::function<void()> &handler)
{
    kestrel::runReportingErrors(this, handler);
}

// What the window's features receive: the table, the grid, the free filter, the saves.
void TForm1::buildFeatureContext()
{
    kestrel::FeatureContext::Hooks hooks;
    hooks.freeFilter = [this] { return m_freeFilter; };
    hooks.setFreeFilter = [this](const QString &expression) { setFreeFilter(expression); };
    hooks.clearFreeFilter = [this] { clearFreeFilter(); };
    hooks.panelExpression = [this] { return kestrel::panelExpression(panelSettings()); };
    hooks.shownSave = [] {
        const TestAndroiduntState &module = testAndroidunt();
        return kestrel::FeatureContext::ShownSave{module.loadedSavePath, module.loadedSaveSource, module.save.gameDate};
    };
    hooks.browseDirectory = [] { return testAndroidunt().browseDirectory; };
    hooks.selectedSave = [] { return testAndroidunt().selectedSavePath; };
    hooks.selectedSaveIdentity = [] {
        struct stat info;
        const QByteArray name = testAndroidunt().selectedSaveName();
        if (name.isEmpty() || ::stat(name.constData(), &info) != 0)
            return kestrel::FileIdentity{};
        return kestrel::FileIdentity{quint64(info.st_dev), quint64(info.st_ino), true};
    };
    // As if picked in the browser and 确认 pressed: the one way a save opens from elsewhere.
    hooks.openSave = [this](const QString &path) { kestrel::additions::openSave(*this, path); };
    m_featureContext = std::make_unique<kestrel::FeatureContext>(FDMemTable1, *Grid1, *this, std::move(hooks));
    connect(this, &TForm1::saveLoaded, m_featureContext.get(), &kestrel::FeatureContext::saveLoaded);
}

// The additions beyond the window's own controls: the features, each registered once on the
// context, with their shortcuts and the grid's context menu; then the window's own aids.
void TForm1::installAdditions()
{
    m_features = std::make_unique<kestrel::WindowFeatures>(*m_featureContext);
    kestrel::registerWindowFeatures(*m_features);
    // A saved view shows its columns through the column chooser, which keeps them across loads.
    if (auto *keep = m_features->find<kestrel::keepview::KeepFeature>())
        keep->setShowColumn([this](int column, bool shown) {
            if ((m_chooser->shownFlag(column) == 0) != shown)
                m_chooser->toggle(ListView1->item(column));
        });

    Grid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grid1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        m_features->fillMenu(menu);
        if (!menu.isEmpty())
            menu.exec(Grid1->viewport()->mapToGlobal(pos));
    });
    kestrel::additions::installWindowAids(*this);

    // The find bar: Ctrl+K from any tab shows the grid with the bar; each keystroke narrows the
    // records by name after the filters, so the result line counts what the grid shows.
    m_find = new kestrel::TableFind(*FindBar1, FDMemTable1, kestrel::field::Name, this);
    FindBar1->setFocusTarget(Grid1);
    FindBar1->openOnKeys(*this, [this] { TabControl1->setCurrentWidget(TabItem2); });
    connect(m_find, &kestrel::TableFind::recordsChanged, this, [this] {
        handle([this] {
            showResultLine();
            selectCurrentRecord();
            if (FDMemTable1.recNo() > 1)
                Grid1->scrollTo(Grid1->currentIndex(), QAbstractItemView::PositionAtCenter);
            else
                Grid1->scrollToTop();
        });
    });
    connect(this, &TForm1::saveLoaded, this, [] { kestrel::warmNameMatcher(); });
}

void TForm1::connectHandlers()
{
    connect(BRoot, &kestrel::ClickFrame::clicked, this, [this] { handle([this] { BRootClick(BRoot); }); });
    connect(BDirUp, &kestrel::ClickFrame::clicked, this, [this] { handle([this] { BDirUpClick(BDirUp); }); });
    connect(ROK, &kestrel::ClickFrame::clicked, this, [this] { handle([this] { ROKClick(ROK); }); });
    connect(LVList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { handle([&] { LVListItemClick(LVList, item); }); });
    connect(Grid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { handle([&] { Grid1HeaderClick(column); }); });
    connect(Grid1, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        handle([&] { Grid1CellDblClick(index.column(), index.row()); });
    });
    // The grid's selected row is the table's current record.
    connect(Grid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid() && !BindSourceDB1->changingRecords())
                    handle([&] { FDMemTable1.setRecNo(current.row() + 1); });
            });
    connect(FreeFilterButton, &QToolButton::clicked, this, [this] { handle([this] { clearFreeFilter(); }); });
    Rectangle1->installEventFilter(this);   // the free filter's expression takes the strip's room
    // The browser by keyboard and double-click: Enter opens a folder or loads a save, Backspace
    // goes up; a double-click on the save its first click chose loads it.
    LVList->installEventFilter(this);
    connect(LVList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        if (item && item->data(kItemKindRole).toInt() == kFileItem
            && testAndroidunt().selectedSaveName() == item->data(kPathRole).toByteArray())
            handle([this] { ROKClick(ROK); });
    });
    connect(ListView1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { handle([&] { ListView1ItemClick(ListView1, item); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { handle([this] { Button1Click(Button1); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { handle([this] { Button2Click(Button2); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { handle([this] { Button3Click(Button3); }); });
    for (QLineEdit *edit : rangeEdits())
        edit->installEventFilter(this);
    for (ImageBox *marker : markers()) {
        if (marker == PImageL || marker == PImageR)
            continue;
        connect(marker, &ImageBox::clicked, this, [this, marker] { handle([&] { PImageClick(marker); }); });
    }
    // The shoes cover the foot markers entirely; the markers' own clicks are kept for any spot
    // the pictures leave free.
    connect(PImageL, &ImageBox::clicked, this, [this] { handle([this] { PImageClick(PImageL); }); });
    connect(PImageR, &ImageBox::clicked, this, [this] { handle([this] { PImageClick(PImageR); }); });
    connect(LFootImage, &ImageBox::clicked, this, [this] { handle([this] { LFootImageClick(LFootImage); }); });
    connect(RFootImage, &ImageBox::clicked, this, [this] { handle([this] { RFootImageClick(RFootImage); }); });
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == LVList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Backspace) {
            handle([this] { BDirUpClick(BDirUp); });
            return true;
        }
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && LVList->currentItem()) {
            QListWidgetItem *item = LVList->currentItem();
            const bool file = item->data(kItemKindRole).toInt() == kFileItem;
            handle([&] {
                LVListItemClick(LVList, item);
                if (file)
                    ROKClick(ROK);
            });
            return true;
        }
    }
    if (watched == Rectangle1 && event->type() == QEvent::Resize && !m_freeFilter.isEmpty())
        showFreeFilter();
    if (event->type() == QEvent::FocusOut) {
        for (QLineEdit *edit : rangeEdits())
            if (watched == edit)
                handle([&] { Edit1Exit(edit); });
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::FormCreate()
{
    TestAndroiduntState &module = testAndroidunt();
    TabControl1->setCurrentWidget(TabItem1);
    module = TestAndroiduntState{};   // the eight lists, empty; no save chosen; game date zero
    module.runLog.setSink([this](const QString &line) { Memo1->appendPlainText(line); });
    browseCurrentDirectory(module);
    TabControl1->setTabPosition(QTabWidget::North);
    // A directory that cannot be listed is reported, and the window still comes up complete.
    handle([this] { UpDataFileList(); });
    FDMemTable1.close();
    FDMemTable1.create();
    m_chooser->fill();
    for (ImageBox *marker : markers())
        marker->setPicture(WImage6->picture());
}

// --- file browser

void TForm1::UpDataFileList()
{
    TestAndroiduntState &module = testAndroidunt();
    QString pathLine = kestrel::namePart(module.browseDirectory);
    TextPath->setText(pathLine.isEmpty() ? module.browseDirectory : pathLine);

    LVList->setUpdatesEnabled(false);
    LVList->clear();
    struct EndRefill
    {
        QListWidget *list;
        QStringList &listing;
        ~EndRefill()
        {
            list->setUpdatesEnabled(true);
            listing.clear();
        }
    } endRefill{LVList, module.directoryListing};

    // Listed by bytes: each entry keeps the name the file system gives, whatever it shows.
    const QByteArray directory = module.browseDirectoryName();
    const std::vector<kestrel::DirectoryEntry> entries = kestrel::listDirectory(directory);
    auto addItems = [&](int kind, const QIcon &icon) {
        module.directoryListing.clear();
        for (const kestrel::DirectoryEntry &entry : entries) {
            if (entry.folder != (kind == kFolderItem))
                continue;
            const QByteArray path = kestrel::joinPath(directory, entry.name);
            module.directoryListing.append(kestrel::joinPath(module.browseDirectory, kestrel::shownName(entry.name)));
            auto *item = new QListWidgetItem(icon, kestrel::shownName(entry.name), LVList);
            item->setData(kItemKindRole, kind);
            item->setData(kPathRole, path);
            const QString reason = kind == kFileItem ? kestrel::unloadableReason(path) : QString();
            if (!reason.isEmpty()) {
                item->setData(kUnloadableRole, reason);
                item->setToolTip(reason);
                item->setForeground(QColor(0x99, 0x99, 0x99));
            }
        }
    };
    addItems(kFolderItem, m_folderIcon);
    addItems(kFileItem, m_fileIcon);
    emit directoryListed();
}

void TForm1::LVListItemClick(QObject *, QListWidgetItem *Item)
{
    if (!Item)
        return;
    TestAndroiduntState &module = testAndroidunt();
    const QByteArray path = Item->data(kPathRole).toByteArray();
    if (Item->data(kItemKindRole).toInt() == kFolderItem) {
        module.browseDirectory = kestrel::joinPath(module.browseDirectory, Item->text());
        module.browseDirectoryBytes = path;
        UpDataFileList();
    } else {
        // A pipe, socket or device is listed but never chosen: reading it would block or never end.
        const QString reason = Item->data(kUnloadableRole).toString();
        if (!reason.isEmpty()) {
            LVList->clearSelection();   // not chosen: the confirm button still loads the earlier choice
            throw std::runtime_error(
                kestrel::messageNamingFile(reason, kestrel::joinPath(module.browseDirectory, Item->text())).toStdString());
        }
        module.selectedSavePath = kestrel::joinPath(module.browseDirectory, Item->text());
        module.selectedSaveBytes = path;
    }
}

void TForm1::BDirUpClick(QObject *)
{
    TestAndroiduntState &module = testAndroidunt();
    module.browseDirectoryBytes = kestrel::parentPath(module.browseDirectoryName());
    module.browseDirectory = kestrel::parentPath(module.browseDirectory);
    UpDataFileList();
}

void TForm1::BRootClick(QObject *)
{
    browseCurrentDirectory(testAndroidunt());
    UpDataFileList();
}

void TForm1::ROKClick(QObject *)
{
    // A load that stops is reported in the window's error box with the reader's human message,
    // and the run log records where it stopped.
    const QByteArray path = testAndroidunt().selectedSaveName();
    if (!path.isEmpty()) {
        // Chosen as a file, since replaced by a pipe or a device: reading it would never end.
        const QString reason = kestrel::unloadableReason(path);
        struct stat info;
        if (!reason.isEmpty() && ::stat(path.constData(), &info) == 0) {
            reportLoadFailure(reason, testAndroidunt().selectedSavePath);
            return;
        }
    }
    try {
        LoadDb();
    } catch (const kestrel::SaveError &e) {
        const kestrel::LoadFailureText text = kestrel::describeLoadFailure(e, kestrel::MessageLanguage::Chinese);
        testAndroidunt().runLog.append(QStringLiteral("加载中断 ") + e.message());
        reportLoadFailure(text.summary, text.detail);
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        testAndroidunt().runLog.append(QStringLiteral("加载中断 ") + message);
        reportLoadFailure(message, QString());
    }
}

void TForm1::reportLoadFailure(const QString &summary, const QString &detail)
{
    QString message = QStringLiteral("存档没有完整加载。\n%1").arg(summary);
    if (!detail.isEmpty() && detail != summary)
        message += QStringLiteral("\n\n") + detail;
    kestrel::showErrorBox(this, message, testAndroidunt().selectedSavePath);
}

// --- load

void TForm1::LoadDb()
{
    TestAndroiduntState &module = testAndroidunt();
    // The load goes into a save, a table and a run log of its own, under the progress dialog;
    // the window takes them over only when the load has ended. Stopped by the file, it ends as
    // ever: a load that stops before its first row leaves caption, grid, result line and game
    // date of the previous save, one that stops later shows the rows read so far. Stopped by
    // 取消, it leaves everything as it was: rows, sort, filters, caption and run log.
    const QDate previousDate = module.save.gameDate;
    kestrel::SaveData save;
    save.gameDate = previousDate;
    kestrel::PlayerTable table(FDMemTable1.fields());
    kestrel::RunLog log = module.runLog.aside();
    kestrel::LoadHooks hooks;
    QString caption;
    bool recreated = false;
    hooks.gameDateSet = [&caption](const QDate &date) {
        caption = QStringLiteral("Kestrel %1").arg(kestrel::shortDateText(date));
    };
    hooks.beforeRecreate = [&recreated] { recreated = true; };
    const QByteArray fileName = module.selectedSaveName();
    bool loaded = false;
    std::exception_ptr failure;
    const kestrel::WorkEnd end = kestrel::runLongWork(*this, QStringLiteral("载入存档"), [&](kestrel::WorkSteps &steps) {
        hooks.steps = &steps;
        try {
            loaded = kestrel::loadPlayers(fileName, save, table, log, hooks);
        } catch (const kestrel::WorkCancelled &) {
            throw;
        } catch (...) {
            failure = std::current_exception();
            return;
        }
        // The last moment to stop: nothing of the window has changed yet.
        steps.phase(QStringLiteral("显示球员"));
        steps.stepOrStop(0);
    });
    if (end == kestrel::WorkEnd::Cancelled) {
        kestrel::showCancelled(*Grid1, QStringLiteral("没有载入 %1").arg(kestrel::namePart(module.selectedSavePath)));
        return;
    }
    if (!loaded && !failure)
        return;   // no file chosen: nothing happened
    module.runLog.adopt(log);
    module.save = std::move(save);
    if (recreated) {
        if (!caption.isEmpty())
            setWindowTitle(caption);
        // The grid's columns are regenerated from the new table, also when the row phase
        // stopped early.
        BindSourceDB1->beginRegenerate();
        FDMemTable1.swapContents(table);
        BindSourceDB1->endRegenerate();
    } else {
        module.save.gameDate = previousDate;
    }
    if (failure) {
        if (recreated)   // the grid shows part of this file now: protected too, the previous save still
            module.shownSaves.push_back(kestrel::ProtectedSaves::protect(module.selectedSavePath, module.save.source));
        std::rethrow_exception(failure);
    }
    module.shownSaves.clear();
    module.shownSaves.push_back(kestrel::ProtectedSaves::protect(module.selectedSavePath, module.save.source));
    module.loadedSavePath = module.selectedSavePath;
    module.loadedSaveSource = module.save.source;
    completeLoad();
}

void TForm1::completeLoad()
{
    const int columns = BindSourceDB1->columnCount();
    auto width = [this, columns](int column, int w) {
        if (column < columns)
            Grid1->setColumnWidth(column, w);
    };
    width(0, 34);
    width(3, 58);
    width(4, 33);
    width(6, 58);
    width(7, 28);
    width(8, 28);
    if (columns >= 11)
        for (int column = 8; column <= columns - 3; ++column)
            width(column, 36);
    for (int column = 0; column < columns; ++column)
        m_chooser->applyTo(column);
    m_loadedSave = testAndroidunt().selectedSavePath;
    m_freeFilterCarried = !m_freeFilter.isEmpty();
    Button1Click(Button1);
    FDMemTable1.setSortText(QStringLiteral("%1:D").arg(QStringLiteral("PA")));
    selectCurrentRecord();
    Grid1->scrollToTop();
    showFreeFilter();
    emit saveLoaded();
}

// --- filter panel

int TForm1::LevelMinRating(int level) const
{
    return kestrel::levelMinRating(level);
}

void TForm1::Button1Click(QObject *)
{
    TestAndroiduntState &module = testAndroidunt();
    const QString expression = kestrel::panelExpression(panelSettings());
    module.runLog.timing(QStringLiteral("过虑1 %d"));
    FDMemTable1.setFilterText(kestrel::scouting::combineFilters(expression, m_freeFilter));
    m_panelExpression = expression;
    module.runLog.timing(QStringLiteral("过虑2 %d"));
    FDMemTable1.setFiltered(true);
    module.runLog.timing(QStringLiteral("过虑3 %d"));
    showResultLine();
    selectCurrentRecord();
    Grid1->scrollToTop();
    TabControl1->setCurrentWidget(TabItem2);
}

void TForm1::showResultLine()
{
    GridResultText->setText(QStringLiteral("%1 找到球员: %2")
                                .arg(kestrel::shortDateText(testAndroidunt().save.gameDate))
                                .arg(FDMemTable1.recordCount()));
    emit resultShown();
}

void TForm1::Button2Click(QObject *)
{
    resetPanel();
    clearFreeFilter();
}

void TForm1::setFreeFilter(const QString &expression)
{
    const QString previous = m_freeFilter;
    m_freeFilter = expression.trimmed().isEmpty() ? QString() : expression;
    try {
        Button1Click(Button1);
    } catch (...) {
        m_freeFilter = previous;
        throw;
    }
    m_freeFilterCarried = false;
    showFreeFilter();
}

void TForm1::clearFreeFilter()
{
    if (m_freeFilter.isEmpty())
        return;
    m_freeFilter.clear();
    m_freeFilterCarried = false;
    showFreeFilter();
    if (FDMemTable1.filterText() != m_panelExpression) {
        FDMemTable1.setFilterText(m_panelExpression);
        showResultLine();
        selectCurrentRecord();
        Grid1->scrollToTop();
    }
}

void TForm1::showFreeFilter()
{
    if (m_freeFilter.isEmpty()) {
        FreeFilterButton->hide();
        return;
    }
    // The expression on the strip, cut at its end to the room the result line leaves, so that
    // the window keeps its width; the whole expression in the tooltip. After a load that kept
    // the free filter the strip says so.
    const QString label = m_freeFilterCarried ? QStringLiteral("沿用高级筛选") : QStringLiteral("高级筛选");
    const int room = std::max(60, Rectangle1->width() - GridResultText->sizeHint().width() - 40);
    const QString shown = FreeFilterButton->fontMetrics().elidedText(
        QStringLiteral("%1: %2").arg(label, m_freeFilter.simplified()), Qt::ElideRight, room);
    FreeFilterButton->setText(shown + QStringLiteral(" ✕"));
    FreeFilterButton->setToolTip(
        (m_freeFilterCarried ? QStringLiteral("上一个存档的高级筛选仍在生效: %1\n点击清除")
                             : QStringLiteral("高级筛选: %1\n点击清除"))
            .arg(m_freeFilter));
    FreeFilterButton->setAccessibleName(QStringLiteral("%1: %2").arg(label, m_freeFilter));
    FreeFilterButton->show();
}

void TForm1::Edit1Exit(QObject *Sender)
{
    if (auto *edit = qobject_cast<QLineEdit *>(Sender))
        kestrel::exitCheck(edit);
}

void TForm1::PImageClick(QObject *Sender)
{
    if (auto *marker = qobject_cast<ImageBox *>(Sender))
        advanceMarker(marker);
}

void TForm1::LFootImageClick(QObject *)
{
    PImageClick(PImageL);
}

void TForm1::RFootImageClick(QObject *)
{
    PImageClick(PImageR);
}

// --- grid and column chooser

void TForm1::Grid1HeaderClick(int Column)
{
    const QString header = BindSourceDB1->headerData(Column, Qt::Horizontal).toString();
    if (FDMemTable1.sortText() == QStringLiteral("%1:D").arg(header))
        FDMemTable1.setSortText(QStringLiteral("%1:A").arg(header));
    else
        FDMemTable1.setSortText(QStringLiteral("%1:D").arg(header));
    for (int step = 0; step < 21; ++step)
        if (!FDMemTable1.findNext())
            break;
    selectCurrentRecord();
    Grid1->scrollToTop();
}

void TForm1::Grid1CellDblClick(int Column, int Row)
{
    FDMemTable1.setRecNo(Row + 1);
    const QString header = BindSourceDB1->headerData(Column, Qt::Horizontal).toString();
    const int field = FDMemTable1.fieldByName(header);
    const int recNo = FDMemTable1.recNo();
    if (recNo < 1)
        return;
    const QString value = FDMemTable1.valueText(FDMemTable1.rowAt(recNo - 1), field);
    const int wanted = QFontMetrics(BindSourceDB1->cellFont()).horizontalAdvance(value) + 7;
    if (wanted > Grid1->columnWidth(Column))
        Grid1->setColumnWidth(Column, wanted);
}

void TForm1::ListView1ItemClick(QObject *, QListWidgetItem *Item)
{
    m_chooser->toggle(Item);
}

// The grid shows the table's current record as its selected row.
void TForm1::selectCurrentRecord()
{
    m_featureContext->selectCurrentRecord();
}

// --- exports

void TForm1::Button3Click(QObject *)
{
    const QString fileName = testAndroidunt().browseDirectory + QStringLiteral("/alldata.csv");
    // Written as ever; then told as the context menu's exports tell theirs (cancelled, the export
    // has said so itself).
    if (ExportCVXFile(fileName, true) == kestrel::WorkEnd::Done)
        kestrel::additions::noticeExported(*m_featureContext, FDMemTable1.recordCount(), fileName);
}

namespace {

kestrel::ExportOptions exportOptions(const QTableView *grid, int fields, bool writeTitle)
{
    kestrel::ExportOptions options;
    options.shown.resize(size_t(fields));
    for (int i = 0; i < fields; ++i)
        options.shown[size_t(i)] = !grid->isColumnHidden(i);
    options.writeTitle = writeTitle;
    return options;
}

} // namespace

kestrel::WorkEnd TForm1::ExportCVXFile(const QString &FileName, bool bWriteTitle)
{
    return exportTable(kestrel::TableFormat::Csv, FileName, exportOptions(Grid1, FDMemTable1.fieldCount(), bWriteTitle));
}

void TForm1::ExportExcelFile(const QString &FileName, bool bWriteTitle)
{
    exportTable(kestrel::TableFormat::Xls, FileName, exportOptions(Grid1, FDMemTable1.fieldCount(), bWriteTitle));
}

kestrel::WorkEnd TForm1::exportTable(kestrel::TableFormat format, const QString &FileName, kestrel::ExportOptions options,
                                     kestrel::PlayerTable *source)
{
    return m_featureContext->exportTable(format, FileName, std::move(options), source);
}
