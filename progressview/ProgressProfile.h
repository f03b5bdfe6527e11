#pragma once

#include "playertable/PlayerTable.h"

#include <QDialog>

namespace kestrel {

// 球员详情 of one progress-table row: every player field with its value now, its earlier value
// and the change, rises in green and falls in red.
class ProgressProfile : public QDialog
{
    Q_OBJECT

public:
    ProgressProfile(const PlayerTable &table, int row, QWidget *parent = nullptr);
};

} // namespace kestrel
