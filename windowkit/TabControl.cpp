/*
 * Swaps the tab widget's bar for one whose tabs all have height kTabButtonHeight and whose widths
 * come from the list given to setTabButtonWidths. An index past that list falls back to Qt's own
 * width.
 */
#include "TabControl.h"

#include <QTabBar>

namespace kestrel {

namespace {

constexpr int kTabButtonHeight = 28;

class FixedSizeTabBar : public QTabBar
{
public:
    using QTabBar::QTabBar;
    std::vector<int> widths;

protected:
    QSize tabSizeHint(int index) const override
    {
        const int width = index >= 0 && size_t(index) < widths.size() ? widths[size_t(index)]
                                                                       : QTabBar::tabSizeHint(index).width();
        return QSize(width, kTabButtonHeight);
    }
    // The minimum equals the hint, so Qt cannot shrink tabs below their set widths.
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
};

} // namespace

TabControl::TabControl(QWidget *parent) : QTabWidget(parent)
{
    auto *bar = new FixedSizeTabBar(this);
    bar->setExpanding(false);
    bar->setElideMode(Qt::ElideNone);
    setTabBar(bar);
}

void TabControl::setTabButtonWidths(std::vector<int> widths)
{
    static_cast<FixedSizeTabBar *>(tabBar())->widths = std::move(widths);
    // Without this the layout would keep the old tab sizes until something else asks again.
    tabBar()->updateGeometry();
}

} // namespace kestrel
