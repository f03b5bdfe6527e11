#pragma once

#include <QTabWidget>
#include <vector>

namespace kestrel {

// The window's tab control: tab buttons of fixed sizes (74 × 28 for the first two, 49 × 28 for
// the others), whatever their texts measure.
class TabControl : public QTabWidget
{
    Q_OBJECT

public:
    explicit TabControl(QWidget *parent = nullptr);
    void setTabButtonWidths(std::vector<int> widths);
};

} // namespace kestrel
