#pragma once

#include "export/ProtectedFiles.h"
#include "export/WriteTable.h"
#include "playertable/PlayerTable.h"
#include "savefile/RunLog.h"
#include "savefile/SaveData.h"
#include "search/ColumnChooser.h"
#include "search/FilterPanel.h"
#include "search/FindBar.h"
#include "search/GridModel.h"
#include "search/ImageBox.h"
#include "windowkit/ClickFrame.h"
#include "windowkit/TabControl.h"
#include "windowkit/WindowFeature.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>

// The module-level state of TestAndroidunt, shared by every handler of the window.
struct TestAndroiduntState
{
    QString browseDirectory;          // the directory the file browser shows
    QString selectedSavePath;         // the file clicked last, as shown; what the confirm button loads
    QStringList directoryListing;     // one listing's full paths, only during a refill
    // The same two as the file system spells them, taken with them from the browser's entries: a
    // name that is not valid UTF-8 shows escaped (kestrel::shownName) but is opened by its bytes.
    // Set as text alone (the bytes left as they are), a path is encoded (kestrel::fileSystemPath).
    QByteArray browseDirectoryBytes, selectedSaveBytes;
    QByteArray browseDirectoryName() const;   // what the browser lists
    QByteArray selectedSaveName() const;      // what the confirm button loads
    kestrel::SaveData save;           // the save buffer, the eight lists and the game date
    kestrel::RunLog runLog = kestrel::RunLog();   // Memo1's lines and the timing mark
    // The save the grid shows, protected from every export while it is shown: set when a load
    // succeeded (a load that stopped after replacing the rows adds its file as well).
    QString loadedSavePath;
    kestrel::FileIdentity loadedSaveSource;
    std::vector<kestrel::ProtectedSaves::Registration> shownSaves;
};

TestAndroiduntState &testAndroidunt();

// The main window. Components keep their form names; the filter tab's controls come from
// kestrel::FilterPanel (Edit1..Edit9, PImage0..PImageR, Button1..Button3, ...).
class TForm1 : public QWidget, public kestrel::FilterPanel
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // --- the player table and the grid's binding to it (bind source, data source and link)
    kestrel::PlayerTable FDMemTable1;
    kestrel::GridModel *BindSourceDB1 = nullptr;

    // --- components
    kestrel::TabControl *TabControl1 = nullptr;
    QWidget *TabItem1 = nullptr, *TabItem2 = nullptr, *TabItem3 = nullptr, *TabItem4 = nullptr,
            *TabItem5 = nullptr;
    // open-save tab
    kestrel::ImageBox *ImageFile = nullptr, *ImageFolder = nullptr;
    QFrame *RHeader = nullptr;
    kestrel::ClickFrame *BRoot = nullptr, *BDirUp = nullptr, *ROK = nullptr;
    QLabel *TextRoot = nullptr, *TextDir = nullptr, *Text2 = nullptr;
    kestrel::ImageBox *Image1 = nullptr, *Image2 = nullptr, *Image3 = nullptr;
    QListWidget *LVList = nullptr;
    QFrame *RPath = nullptr;
    QLabel *TextPath = nullptr;
    // player-data tab
    QFrame *Rectangle1 = nullptr;
    QLabel *GridResultText = nullptr;
    QTableView *Grid1 = nullptr;
    // the find bar above the grid (Ctrl+K), hidden until opened: narrows the records by name
    kestrel::FindBar *FindBar1 = nullptr;
    // display tab
    QListWidget *ListView1 = nullptr;
    kestrel::ImageBox *CheckImage = nullptr, *UnCheckImage = nullptr;
    // about tab
    QPlainTextEdit *Memo1 = nullptr, *Memo2 = nullptr;

    // --- additions: a free filter expression ANDed with the panel's at every apply. While one is
    // active FreeFilterButton shows it on the result strip; a click on it clears it.
    QToolButton *FreeFilterButton = nullptr;
    const QString &freeFilter() const { return m_freeFilter; }
    // Applies the panel and `expression` (blank: the panel alone). A FilterError leaves the
    // table, the grid and the free filter as they were.
    void setFreeFilter(const QString &expression);
    // Back to the panel's expression of the last apply; nothing happens without a free filter.
    void clearFreeFilter();
    // The grid shows the table's current record as its selected row.
    void selectCurrentRecord();
    // True from a load that found a free filter active until the free filter is set or cleared:
    // the result strip says it was carried over to the new save.
    bool freeFilterCarriedOver() const { return m_freeFilterCarried; }
    // The save loaded last (empty before the first complete load).
    const QString &loadedSavePath() const { return m_loadedSave; }
    // What the window's features receive (the table, the grid, the free filter, the saves...),
    // and the features registered on it, in the order of their context-menu actions.
    kestrel::FeatureContext &featureContext() { return *m_featureContext; }
    const kestrel::WindowFeatures &windowFeatures() const { return *m_features; }

signals:
    // A load completed: the table holds the new save's rows, filtered and sorted.
    void saveLoaded();
    // The file browser was refilled from the browse directory.
    void directoryListed();
    // The result line was written: after every apply and after the free filter was cleared.
    void resultShown();

public:
    // --- published methods
    void UpDataFileList();
    void LoadDb();
    kestrel::WorkEnd ExportCVXFile(const QString &FileName, bool bWriteTitle);
    void ExportExcelFile(const QString &FileName, bool bWriteTitle);
    // Both: the grid's shown columns of its records (or of `source`) in `format` through the
    // feature context's exportTable, the one way the window writes a table (the context menu's
    // exports use it too): never over a protected save, the window kept from user input meanwhile.
    // Cancelled (LongWork.h), nothing is written and the notice says so.
    kestrel::WorkEnd exportTable(kestrel::TableFormat format, const QString &FileName, kestrel::ExportOptions options,
                                 kestrel::PlayerTable *source = nullptr);
    int LevelMinRating(int level) const;

    // --- event handlers
    void BRootClick(QObject *Sender);
    void BDirUpClick(QObject *Sender);
    void ROKClick(QObject *Sender);
    void LVListItemClick(QObject *Sender, QListWidgetItem *Item);
    void Grid1HeaderClick(int Column);
    void Grid1CellDblClick(int Column, int Row);
    void ListView1ItemClick(QObject *Sender, QListWidgetItem *Item);
    void Button1Click(QObject *Sender);
    void Button2Click(QObject *Sender);
    void Button3Click(QObject *Sender);
    void Edit1Exit(QObject *Sender);
    void PImageClick(QObject *Sender);
    void LFootImageClick(QObject *Sender);
    void RFootImageClick(QObject *Sender);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createForm();
    void connectHandlers();
    void FormCreate();
    void completeLoad();
    void reportLoadFailure(const QString &summary, const QString &detail);
    void showResultLine();
    void showFreeFilter();
    void handle(const std::function<void()> &handler);
    void buildFeatureContext();
    void installAdditions();

    std::unique_ptr<kestrel::ColumnChooser> m_chooser;
    QIcon m_folderIcon, m_fileIcon;
    QString m_freeFilter;        // blank: the table's filter is exactly the panel's
    QString m_panelExpression;   // the panel's part of the last apply
    bool m_freeFilterCarried = false;
    QString m_loadedSave;
    std::unique_ptr<kestrel::FeatureContext> m_featureContext;
    std::unique_ptr<kestrel::WindowFeatures> m_features;
    kestrel::TableFind *m_find = nullptr;
};

// The one window of the program; set while it exists.
extern TForm1 *Form1;
