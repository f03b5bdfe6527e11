#pragma once

#include "keep/KeptFile.h"
#include "keep/Shortlist.h"
#include "keep/Views.h"
#include "windowkit/WindowFeature.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QMenu;

// What the scout keeps, in the window: the grid's saved views ("视图": save, apply, rename,
// delete), the shortlist ("加入关注名单", Ctrl+D, "移出关注名单", the window "关注名单…") and the
// recent saves ("最近打开", Ctrl+R, "清除列表"). The files are keep/'s (docs/kept-files.md); a
// damaged one is reported in the error box, naming the file and where it was set aside.
namespace kestrel::keepview {

class ShortlistWindow;

// Shows (true) or hides grid column `column`, the way the window keeps it (its column chooser).
using ShowColumn = std::function<void(int column, bool shown)>;

class KeepFeature : public WindowFeature
{
public:
    void install(FeatureContext &context) override;
    void addMenuActions(FeatureContext &context, QMenu &menu) override;

    // The window's way of showing a column; without one a view sets the grid's columns alone.
    void setShowColumn(ShowColumn showColumn) { m_showColumn = std::move(showColumn); }

    // --- views
    // What the grid shows now as a view: its shown columns in their order, the table's sort and
    // the free filter.
    keep::SavedView currentView(FeatureContext &context, const QString &name) const;
    keep::ViewList views(FeatureContext &context) const;   // a damaged file is reported
    // Each writes the views file; false when nothing changed or the write failed (reported).
    bool saveView(FeatureContext &context, const QString &name);
    bool renameView(FeatureContext &context, const QString &from, const QString &to);
    bool deleteView(FeatureContext &context, const QString &name);
    // Shows the view's columns (first, in its order; the others hidden), sorts by its keys and
    // puts its free filter in force (none: the panel alone). False for an unknown view or a
    // filter that does not apply (reported).
    bool applyView(FeatureContext &context, const QString &name);

    // --- the shortlist, read from its file at first use
    const keep::Shortlist &shortlist(FeatureContext &context);
    // The records' players marked with the shown save's game date and values; the number added.
    int addToShortlist(FeatureContext &context, const std::vector<int> &records);
    int removeFromShortlist(FeatureContext &context, const std::vector<qint64> &uids);
    // Adds the players of a shortlist file (import); the number added, or none when the file is
    // not a shortlist (reported).
    std::optional<int> importShortlist(FeatureContext &context, const QString &path);
    ShortlistWindow *openShortlist(FeatureContext &context);
    ShortlistWindow *shortlistWindow() const;   // the open window, if any

    // --- the recent saves
    QStringList recentSaves(FeatureContext &context) const;   // a damaged file is reported
    void recordShownSave(FeatureContext &context);
    void clearRecent(FeatureContext &context);
    // The "最近打开" menu: the saves, most recent first (a missing one greyed), then "清除列表".
    void fillRecentMenu(FeatureContext &context, QMenu &menu);

private:
    bool storeShortlist(FeatureContext &context);
    void addViewMenu(FeatureContext &context, QMenu &menu);

    ShowColumn m_showColumn;
    std::optional<keep::Shortlist> m_shortlist;
    QPointer<ShortlistWindow> m_window;
};

// Reports a damaged or unreadable kept file in the window's error box (nothing when sound).
void reportKeptRead(QWidget *parent, const keep::KeptRead &read);

} // namespace kestrel::keepview
