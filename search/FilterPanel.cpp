/*
 * Builds the filter tab's controls into the FilterPanel members and does the panel's work with
 * them. createFilterPanel must run first. It stacks three strips and places the range and text
 * edits. It puts sixteen level markers on the pitch picture and adds six hidden holders whose
 * pictures stand for marker levels 0 to 5. panelSettings collects the texts, the range values and
 * the marker levels, advanceMarker cycles a marker, and resetPanel restores the defaults. Range
 * edits carry an integer tag, kept as a dynamic property, which exitCheck and panelSettings fall
 * back on when the text is not an integer.
 */
#include "FilterPanel.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace kestrel {

namespace {

// Name of the dynamic Qt property that tagOf and setTag read and write.
const char *const kTagProperty = "tag";

QFrame *strip(QWidget *parent, const QString &name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameShape(QFrame::NoFrame);
    return frame;
}

QLabel *label(QWidget *parent, const QString &name, const QString &text, QRect place)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(place);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QLineEdit *edit(QWidget *parent, const QString &name, const QString &text, QRect place)
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(name);
    e->setGeometry(place);
    QPalette palette = e->palette();
    palette.setColor(QPalette::Text, QColor(0xDC, 0x14, 0x3C));   // crimson
    e->setPalette(palette);
    return e;
}

// The tag is the value the edit falls back to when its text is not an integer. Edit1 and Edit3
// start with the text 100 but tag 0, the value resetPanel writes.
QLineEdit *rangeEdit(QWidget *parent, const QString &name, const QString &text, int tag, QRect place)
{
    QLineEdit *e = edit(parent, name, text, place);
    e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);   // the numeric keypad where there is one
    setTag(e, tag);
    return e;
}

ImageBox *picture(QWidget *parent, const QString &name, const QString &resource, QRect place)
{
    auto *image = new ImageBox(resource, parent);
    image->setObjectName(name);
    image->setGeometry(place);
    return image;
}

const QString kLevelPictures[6] = {
    QStringLiteral(":/artwork/level0.svg"), QStringLiteral(":/artwork/level1.svg"),
    QStringLiteral(":/artwork/level2.svg"), QStringLiteral(":/artwork/level3.svg"),
    QStringLiteral(":/artwork/level4.svg"), QStringLiteral(":/artwork/level5.svg"),
};

} // namespace

void FilterPanel::createFilterPanel(QWidget *page)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Rectangle2 and Rectangle4 have fixed heights and Rectangle3 gets stretch factor 1, so only
    // the middle area grows with the page.
    Rectangle2 = strip(page, QStringLiteral("Rectangle2"));
    Rectangle2->setFixedHeight(137);
    Rectangle3 = strip(page, QStringLiteral("Rectangle3"));
    Rectangle4 = strip(page, QStringLiteral("Rectangle4"));
    Rectangle4->setFixedHeight(49);
    column->addWidget(Rectangle2);
    column->addWidget(Rectangle3, 1);
    column->addWidget(Rectangle4);

    // The top strip: range and keyword rows, then the export button.
    Label2 = label(Rectangle2, QStringLiteral("Label2"), QStringLiteral(" 潜 力 "), {8, 8, 65, 25});
    Edit1 = rangeEdit(Rectangle2, QStringLiteral("Edit1"), QStringLiteral("100"), 0, {56, 8, 41, 21});
    Edit2 = rangeEdit(Rectangle2, QStringLiteral("Edit2"), QStringLiteral("200"), 200, {104, 8, 41, 21});
    Label1 = label(Rectangle2, QStringLiteral("Label1"), QStringLiteral(" 能 力 "), {8, 40, 65, 25});
    Edit3 = rangeEdit(Rectangle2, QStringLiteral("Edit3"), QStringLiteral("100"), 0, {56, 40, 41, 21});
    Edit4 = rangeEdit(Rectangle2, QStringLiteral("Edit4"), QStringLiteral("200"), 200, {104, 40, 41, 21});
    Label3 = label(Rectangle2, QStringLiteral("Label3"), QStringLiteral(" 年 龄 "), {8, 72, 65, 25});
    Edit5 = rangeEdit(Rectangle2, QStringLiteral("Edit5"), QStringLiteral("14"), 14, {56, 72, 41, 21});
    Edit6 = rangeEdit(Rectangle2, QStringLiteral("Edit6"), QStringLiteral("50"), 50, {104, 72, 41, 21});
    Label5 = label(Rectangle2, QStringLiteral("Label5"), QStringLiteral("球队"), {160, 8, 65, 25});
    Edit8 = edit(Rectangle2, QStringLiteral("Edit8"), QString(), {200, 8, 129, 21});
    Label4 = label(Rectangle2, QStringLiteral("Label4"), QStringLiteral("名字"), {160, 40, 73, 25});
    Edit7 = edit(Rectangle2, QStringLiteral("Edit7"), QString(), {200, 40, 129, 21});
    Label6 = label(Rectangle2, QStringLiteral("Label6"), QStringLiteral("国藉"), {160, 72, 73, 25});
    Edit9 = edit(Rectangle2, QStringLiteral("Edit9"), QString(), {200, 72, 129, 21});
    Button3 = new QPushButton(QStringLiteral("导出到EXCL"), Rectangle2);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setGeometry(104, 112, 121, 25);
    // The labels lie under the edits that overlap them.
    for (QLabel *l : {Label1, Label2, Label3, Label4, Label5, Label6})
        l->lower();

    // Tab runs through the six range edits row by row, then Edit8, Edit9 and Edit7.
    QWidget::setTabOrder(Edit1, Edit2);
    QWidget::setTabOrder(Edit2, Edit3);
    QWidget::setTabOrder(Edit3, Edit4);
    QWidget::setTabOrder(Edit4, Edit5);
    QWidget::setTabOrder(Edit5, Edit6);
    QWidget::setTabOrder(Edit6, Edit8);
    QWidget::setTabOrder(Edit8, Edit9);
    QWidget::setTabOrder(Edit9, Edit7);

    // The pitch, centred in the middle area, with its sixteen markers.
    auto *centre = new QGridLayout(Rectangle3);
    centre->setContentsMargins(0, 0, 0, 0);
    Image111 = picture(Rectangle3, QStringLiteral("Image111"), QStringLiteral(":/artwork/pitch.svg"), {});
    Image111->setFixedSize(257, 289);
    centre->addWidget(Image111, 0, 0, Qt::AlignCenter);

    // Markers are children of Image111, so their coordinates lie inside the 257 by 289 pitch
    // picture and they move with it when the layout recentres it. Each starts at level 5 with that
    // level's picture, the same state resetPanel restores.
    auto marker = [this](const QString &name, int x, int y) {
        ImageBox *m = picture(Image111, name, kLevelPictures[5], {x, y, 17, 17});
        m->setTag(5);
        return m;
    };
    PImage0 = marker(QStringLiteral("PImage0"), 120, 255);
    PImage2 = marker(QStringLiteral("PImage2"), 40, 210);
    PImage3 = marker(QStringLiteral("PImage3"), 120, 210);
    PImage4 = marker(QStringLiteral("PImage4"), 200, 210);
    PImage13 = marker(QStringLiteral("PImage13"), 40, 165);
    PImage5 = marker(QStringLiteral("PImage5"), 120, 165);
    PImage14 = marker(QStringLiteral("PImage14"), 200, 165);
    PImage6 = marker(QStringLiteral("PImage6"), 40, 120);
    PImage7 = marker(QStringLiteral("PImage7"), 120, 120);
    PImage8 = marker(QStringLiteral("PImage8"), 200, 120);
    PImage9 = marker(QStringLiteral("PImage9"), 40, 75);
    PImage10 = marker(QStringLiteral("PImage10"), 120, 75);
    PImage11 = marker(QStringLiteral("PImage11"), 200, 75);
    PImage12 = marker(QStringLiteral("PImage12"), 120, 30);
    PImageL = marker(QStringLiteral("PImageL"), 180, 255);
    PImageR = marker(QStringLiteral("PImageR"), 220, 255);
    // The shoes lie over the foot markers' level pictures and take the clicks on that spot.
    LFootImage = picture(PImageL, QStringLiteral("LFootImage"), QStringLiteral(":/artwork/shoe-left.svg"), {0, 0, 17, 17});
    RFootImage = picture(PImageR, QStringLiteral("RFootImage"), QStringLiteral(":/artwork/shoe-right.svg"), {0, 0, 17, 17});

    // The level pictures: hidden holders that the markers show.
    ImageBox **holders[6] = {&WImage1, &WImage2, &WImage3, &WImage4, &WImage5, &WImage6};
    for (int level = 0; level < 6; ++level) {
        *holders[level] = picture(page, QStringLiteral("WImage%1").arg(level + 1), kLevelPictures[level], {0, 0, 18, 18});
        (*holders[level])->hide();
    }

    // The bottom strip: reset and apply in a centred box.
    auto *bottom = new QGridLayout(Rectangle4);
    bottom->setContentsMargins(0, 0, 0, 0);
    Rectangle5 = strip(Rectangle4, QStringLiteral("Rectangle5"));
    Rectangle5->setFixedSize(205, 41);
    bottom->addWidget(Rectangle5, 0, 0, Qt::AlignCenter);
    Button2 = new QPushButton(QStringLiteral("重置"), Rectangle5);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(16, 7, 72, 28);
    Button1 = new QPushButton(QStringLiteral(" 确 定 "), Rectangle5);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(110, 7, 75, 28);
}

std::array<ImageBox *, 16> FilterPanel::markers() const
{
    // PImage13 and PImage14 come after PImage12 here, not where they were created. panelSettings
    // fills s.levels in this order.
    return {PImage0, PImage2, PImage3, PImage4, PImage5, PImage6, PImage7, PImage8,
            PImage9, PImage10, PImage11, PImage12, PImage13, PImage14, PImageL, PImageR};
}

std::array<QLineEdit *, 6> FilterPanel::rangeEdits() const
{
    return {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6};
}

QString FilterPanel::levelPicture(int level) const
{
    const ImageBox *holders[6] = {WImage1, WImage2, WImage3, WImage4, WImage5, WImage6};
    // Any level outside 0..5 falls back to WImage6's picture, the same as level 5.
    return level >= 0 && level < 6 ? holders[level]->picture() : WImage6->picture();
}

PanelSettings FilterPanel::panelSettings()
{
    // Uses the edit's integer when its text parses. Otherwise exitCheck writes the tag back into
    // the edit and the tag is used. For example, Edit4 holding "abc" is rewritten to 200 and caMax
    // becomes 200.
    auto value = [](QLineEdit *e) {
        qint32 v = 0;
        if (!int32FromText(e->text(), &v)) {
            exitCheck(e);
            v = tagOf(e);
        }
        return v;
    };
    PanelSettings s;
    s.nation = Edit9->text();
    s.name = Edit7->text();
    s.club = Edit8->text();
    // Edit1 and Edit2 give the pa range, Edit3 and Edit4 the ca range, Edit5 and Edit6 the age
    // range.
    s.caMax = value(Edit4);
    s.caMin = value(Edit3);
    s.paMax = value(Edit2);
    s.paMin = value(Edit1);
    s.ageMin = value(Edit5);
    s.ageMax = value(Edit6);
    const auto all = markers();
    for (size_t i = 0; i < all.size(); ++i)
        s.levels[i] = all[i]->tag();
    return s;
}

void FilterPanel::advanceMarker(ImageBox *marker)
{
    // Levels run 0 to 5 and wrap. A marker at 5 goes to 0 and shows WImage1's picture, and one at
    // 2 goes to 3.
    const int level = (marker->tag() + 1) % 6;
    marker->setTag(level);
    marker->setPicture(levelPicture(level));
}

void FilterPanel::resetPanel()
{
    for (ImageBox *m : markers()) {
        m->setTag(5);
        // WImage6 holds the level 5 picture, so the markers look as they did when created.
        m->setPicture(WImage6->picture());
    }
    // Each reset text equals that edit's tag, so the exit check's fallback agrees with the reset.
    Edit1->setText(QStringLiteral("0"));
    Edit2->setText(QStringLiteral("200"));
    Edit3->setText(QStringLiteral("0"));
    Edit4->setText(QStringLiteral("200"));
    Edit5->setText(QStringLiteral("14"));
    Edit6->setText(QStringLiteral("50"));
    Edit7->clear();
    Edit8->clear();
}

bool int32FromText(const QString &text, qint32 *value)
{
    bool ok = false;
    // toInt with base 10 fails on empty text, on non-digits such as "4.2" and on values outside
    // int's range, leaving ok false. Trimming first lets " 42 " give 42. *value is written only on
    // success, and value may be null.
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok && value)
        *value = v;
    return ok;
}

void exitCheck(QLineEdit *edit)
{
    // A text that parses stays as typed; for example, " 42 " keeps its spaces. Only a failing text
    // is replaced by the tag.
    if (!int32FromText(edit->text(), nullptr))
        edit->setText(QString::number(tagOf(edit)));
}

int tagOf(const QObject *control)
{
    // A property never set gives an invalid QVariant, which toInt turns into 0.
    return control->property(kTagProperty).toInt();
}

void setTag(QObject *control, int tag)
{
    control->setProperty(kTagProperty, tag);
}

} // namespace kestrel
