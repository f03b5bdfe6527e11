#pragma once

#include "PitchView.h"
#include "playertable/PlayerTable.h"
#include "scouting/Profile.h"

#include <QDialog>
#include <QImage>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace kestrel::dialogs {

// "球员详情": one player at a glance. Steps through the table's records in their current order
// (filter and sort as the grid shows them) with the arrow keys or the buttons. Keeps nothing
// after it closes. An optional earlier-values source shows "earlier → now (±change)".
class ProfileDialog : public QDialog
{
    Q_OBJECT

public:
    ProfileDialog(const PlayerTable &table, QWidget *parent = nullptr);

    void setEarlierValues(scouting::EarlierValues earlier);
    // Shows record `record` (0-based, in the table's record order); out of range does nothing.
    void showRecord(int record);
    int record() const { return m_record; }
    const scouting::Profile &profile() const { return m_profile; }

    void showNext();
    void showPrevious();
    QString profileText() const;   // what "复制" puts on the clipboard
    // The profile without its buttons, drawn at `scale` times its size; 0: twice the screen's
    // resolution.
    QImage renderPicture(qreal scale = 0) const;
    bool savePicture(const QString &path);
    // The save the player comes from, shown under the facts line (hidden when empty).
    void setSaveName(const QString &name);
    QWidget *content() const { return m_content; }
    // A button of the window's features for the shown player, before "复制" (see ProfileExtension).
    QPushButton *addButton(const QString &text);

    QPushButton *previousButton = nullptr, *nextButton = nullptr, *copyButton = nullptr,
                *pictureButton = nullptr;

signals:
    // The record shown changed (the window makes it the table's current record).
    void recordShown(int record);

private:
    void build();
    void fill();

    const PlayerTable &m_table;
    scouting::EarlierValues m_earlier;
    scouting::Profile m_profile;
    int m_record = -1;

    QWidget *m_content = nullptr;
    QLabel *m_saveName = nullptr;
    QLabel *m_name = nullptr, *m_facts = nullptr, *m_feet = nullptr, *m_step = nullptr;
    QProgressBar *m_ca = nullptr, *m_pa = nullptr;
    QLabel *m_caText = nullptr, *m_paText = nullptr;
    QWidget *m_groups = nullptr;
    QGridLayout *m_groupGrid = nullptr;
    PitchView *m_pitch = nullptr;
    QLabel *m_best = nullptr;
    QHBoxLayout *m_buttonRow = nullptr;
};

// What a feature adds to every profile opened over a window: a child of the window (or of any
// widget above the dialog), asked once, when a profile is made, to add its buttons (addButton).
class ProfileExtension : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual void extend(ProfileDialog &dialog) = 0;
};

} // namespace kestrel::dialogs
