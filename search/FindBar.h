#pragma once

#include "playertable/NameFind.h"
#include "playertable/NameMatch.h"

#include <QFrame>
#include <QKeySequence>
#include <QLineEdit>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QTableView;
class QToolButton;

namespace kestrel {

// The find bar: a line to type a name in, over a list it narrows at every keystroke, as a
// browser's find bar does. Hidden until opened (it takes no room then: nothing else moves); Esc
// in it, or its ✕, clears the text and hides it again. What the text narrows is the business of
// a TableFind or a RowFind bound to it.
class FindBar : public QFrame
{
    Q_OBJECT

public:
    explicit FindBar(QWidget *parent = nullptr);

    // Ctrl+K, the keys that open it.
    static QKeySequence keys();
    // A window shortcut on `window` that opens the bar; `before` runs first (to show its page).
    void openOnKeys(QWidget &window, std::function<void()> before = {});

    QLineEdit *edit() const { return m_edit; }
    QLabel *countLabel() const { return m_count; }
    QToolButton *closeButton() const { return m_close; }
    QString text() const;
    bool isOpen() const;

    // Where the cursor goes on Enter or ↓ in the line, and when the bar closes (the list).
    void setFocusTarget(QWidget *target) { m_target = target; }

    // Shows the bar and puts the cursor in it, its text selected.
    void openBar();
    // Hides the bar and clears its text, then closed() (textChanged is not sent for it): what
    // the text narrowed is whole again. Nothing when the bar is hidden.
    void closeBar();
    // The count beside the text ("12 / 3456"); empty hides it.
    void setCountText(const QString &text);

signals:
    void textChanged(const QString &text);
    void opened();
    void closed();
    // Enter or ↓ in the line: the user goes on to the list.
    void accepted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_edit;
    QLabel *m_count;
    QToolButton *m_close;
    QWidget *m_target = nullptr;
};

// The find bar over the player grid: its text narrows the table's records to the names it finds
// (NameFind, the one name matcher), after the table's filter and sort and ANDed with them, so
// that the record count, sort, filters and exports all see the narrowed records. The text stays
// through a load and finds in the new save's rows. Closing the bar drops the narrowing and keeps
// the current player current.
class TableFind : public QObject
{
    Q_OBJECT

public:
    TableFind(FindBar &bar, PlayerTable &table, int field, QObject *parent = nullptr);

    // What each change of the bar's text does.
    void find(const QString &text);
    QString query() const { return m_find->queryText(); }
    const NameFind &nameFind() const { return *m_find; }

signals:
    // The table's records were narrowed again, or widened: the count and the current row changed.
    void recordsChanged();

private:
    void closed();

    PlayerTable &m_table;
    // Shared with the table's narrowing, which may outlive this object.
    std::shared_ptr<NameFind> m_find;
};

// The find bar over a table view whose rows stand for entries with names (the clubs window): a
// row is hidden while the bar's text does not find its name. Sorting the view keeps the rows
// found.
class RowFind : public QObject
{
    Q_OBJECT

public:
    // `entryOf(row)` is the entry the view's row shows (-1: none, always shown).
    RowFind(FindBar &bar, QTableView &view, std::function<int(int row)> entryOf, QObject *parent = nullptr);

    // The names of the entries, folded when a text first needs them; apply() finds the rows again.
    void setNames(const QStringList &names);
    // Hides the rows whose name the text does not find, shows the others.
    void apply();
    int shownRows() const { return m_shown; }

signals:
    void rowsChanged(int shown, int total);

private:
    FindBar &m_bar;
    QTableView &m_view;
    std::function<int(int)> m_entryOf;
    QStringList m_names;
    std::unique_ptr<NameIndex> m_index;
    std::vector<char> m_found;   // per entry, for the text of the last apply
    int m_shown = 0;
};

} // namespace kestrel
