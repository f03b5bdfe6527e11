#pragma once

#include "ImageBox.h"
#include "playertable/PanelFilter.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>

namespace kestrel {

// The filter tab's controls under the names the window has always used, and what the panel
// does with them: read its settings for the apply, the exit check of the range edits, the
// marker cycle and the reset. The window (TForm1) derives from it, so `Edit1` or `PImage0` are
// members of the window itself.
struct FilterPanel
{
    QFrame *Rectangle2 = nullptr;   // top strip, 137 high
    QFrame *Rectangle3 = nullptr;   // pitch area
    QFrame *Rectangle4 = nullptr;   // bottom strip, 49 high
    QFrame *Rectangle5 = nullptr;   // centred box of the two bottom buttons
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr,
           *Label5 = nullptr, *Label6 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr,
              *Edit5 = nullptr, *Edit6 = nullptr, *Edit7 = nullptr, *Edit8 = nullptr,
              *Edit9 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr;
    ImageBox *Image111 = nullptr;
    ImageBox *PImage0 = nullptr, *PImage2 = nullptr, *PImage3 = nullptr, *PImage4 = nullptr,
             *PImage5 = nullptr, *PImage6 = nullptr, *PImage7 = nullptr, *PImage8 = nullptr,
             *PImage9 = nullptr, *PImage10 = nullptr, *PImage11 = nullptr, *PImage12 = nullptr,
             *PImage13 = nullptr, *PImage14 = nullptr, *PImageL = nullptr, *PImageR = nullptr;
    ImageBox *LFootImage = nullptr, *RFootImage = nullptr;
    ImageBox *WImage1 = nullptr, *WImage2 = nullptr, *WImage3 = nullptr, *WImage4 = nullptr,
             *WImage5 = nullptr, *WImage6 = nullptr;

    // Creates the controls on the filter tab's page with the form's places, texts and tags.
    void createFilterPanel(QWidget *page);

    // The sixteen markers in the order the filter expression lists their fields.
    std::array<ImageBox *, 16> markers() const;
    std::array<QLineEdit *, 6> rangeEdits() const;
    // The picture of a marker level: level 0 is WImage1's, ..., level 5 WImage6's.
    QString levelPicture(int level) const;

    // The panel as the apply reads it. A range edit that does not hold an integer gets the exit
    // check's treatment first, so the text shown is the value used.
    PanelSettings panelSettings();
    // Next marker level (0..5 cyclic) and its picture.
    void advanceMarker(ImageBox *marker);
    // Markers grey, range edits at their reset texts, name and club emptied; Edit9 keeps its text.
    void resetPanel();
};

// The exit check's integer conversion: an optionally signed run of decimal digits with optional
// surrounding white space, in the signed 32-bit range.
bool int32FromText(const QString &text, qint32 *value);

// A range edit that does not hold an integer gets its tag (reset value) written in decimal.
void exitCheck(QLineEdit *edit);

// The integer tag of a control (a range edit's reset value); 0 when none was set.
int tagOf(const QObject *control);
void setTag(QObject *control, int tag);

} // namespace kestrel
