#pragma once

#include "keep/Shortlist.h"
#include "windowkit/WindowFeature.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <memory>

// "关注名单": the shortlisted players as the loaded save holds them, with their values when marked
// and the change since (CA, PA, club); a player the save lacks is greyed. Remove, profile, add to
// the comparison, export the table; import and export the list to share it.
namespace kestrel::keepview {

class KeepFeature;

class ShortlistWindow : public QDialog
{
    Q_OBJECT

public:
    // The columns of the list.
    enum Column { Name, Club, CA, PA, CAChange, PAChange, Club0, CA0, PA0, Marked, UID, ColumnCount };

    ShortlistWindow(KeepFeature &feature, FeatureContext &context, QWidget *parent = nullptr);

    // Reads the list and the loaded save again (after a load, a mark, an import).
    void refresh();
    QTableWidget *list() const { return m_list; }
    const std::vector<keep::ShortlistRow> &rows() const { return m_rows; }
    // The rows of the list selected (or the current one), in list order.
    std::vector<int> selectedRows() const;

    // What the buttons do, on the selected rows (tests call them directly).
    int removeSelected();
    QWidget *openProfile(int listRow);
    int addSelectedToComparison();
    // The table (UID, Name, Club, CA, PA, Marked, Club0, CA0, PA0, dCA, dPA, Found) through the
    // door, the format by the extension (else CSV); a failure is reported.
    bool exportTo(const QString &path);
    // The list itself as a shortlist file, to share.
    bool exportListTo(const QString &path);

    QPushButton *removeButton = nullptr, *profileButton = nullptr, *compareButton = nullptr,
                *exportButton = nullptr, *importButton = nullptr, *exportListButton = nullptr;
    QLabel *summary = nullptr;

private:
    void fill();

    KeepFeature &m_feature;
    FeatureContext &m_context;
    QTableWidget *m_list = nullptr;
    std::vector<keep::ShortlistRow> m_rows;
    std::unique_ptr<PlayerTable> m_found;   // the found players' rows, for the profile
    std::vector<int> m_foundRecord;         // list row -> record of m_found, -1 when absent
};

} // namespace kestrel::keepview
