#pragma once

#include "lineup/Lineup.h"
#include "similarview/ResultExport.h"

#include <QDialog>
#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;

namespace kestrel::views {

// "阵型:" and the formation picker (every named formation, accessible name "阵型") added to `bar`.
QComboBox *addFormationPicker(QWidget *parent, QHBoxLayout *bar);

// The eleven on a pitch: each slot's player with his rating for it and his score.
class LineupPitch : public QWidget
{
    Q_OBJECT

public:
    explicit LineupPitch(QWidget *parent = nullptr);
    void setLineup(const PlayerTable *table, const lineup::Lineup *lineup);
    QSize sizeHint() const override { return {520, 600}; }
    // Where slot `slot` of the formation is drawn (its centre), in widget coordinates.
    QPointF placeOf(int slot) const;
    // "Name\nrating · score" of each filled slot, in slot order (what is drawn; tests read it).
    QStringList slotTexts() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const PlayerTable *m_table = nullptr;
    const lineup::Lineup *m_lineup = nullptr;
};

// "球队最佳阵容" / "国家队最佳阵容": the best eleven of a pool (a club's or a nation's players) on
// a pitch, with a formation picker, the total, the bench and each slot's next-best player; PNG
// of the pitch and CSV/xlsx of the eleven and the bench. Reads the main table while open.
class LineupDialog : public QDialog
{
    Q_OBJECT

public:
    LineupDialog(const PlayerTable &table, std::vector<int> pool, const QString &title, QWidget *parent = nullptr);
    ~LineupDialog() override;

    QComboBox *formationBox = nullptr;
    QLabel *totalText = nullptr;
    LineupPitch *pitch = nullptr;
    QTableWidget *benchGrid = nullptr, *depthGrid = nullptr;
    QPushButton *pictureButton = nullptr, *exportButton = nullptr;

    void setFormation(int index);   // index into lineup::formations()
    const lineup::Lineup &lineup() const { return m_lineup; }
    // The eleven and the bench as a table (the player fields, Slot, Rating, Score).
    std::unique_ptr<PlayerTable> resultTable() const;
    // The eleven and the bench (.xlsx by suffix, CSV otherwise) as long work on this dialog; 取消
    // writes nothing and says so over the dialog. Throws ExportError.
    WorkEnd exportTo(const QString &path);
    void savePicture(const QString &path);  // the pitch, PNG; throws ExportError

private:
    void refresh();

    const PlayerTable &m_table;
    std::vector<int> m_pool;
    QString m_title;
    lineup::Lineup m_lineup;
};

} // namespace kestrel::views
