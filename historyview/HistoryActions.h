#pragma once

#include "windowkit/WindowFeature.h"

#include <QString>

class QWidget;

// "生涯历程…": the career of the current player over the saves of the shown save's folder, from the
// grid's context menu and from his profile (a button every profile over the window gets).
namespace kestrel::historyview {

class HistoryWindow;

// The folder whose saves make the career: the shown save's; empty when no save is shown or it
// was read from standard input.
QString careerFolder(const FeatureContext &context);

// The career window of player `uid` over `paths` (empty: careerFolder()), loaded as long work on
// `busy` (null: the main window). Null when there is nothing to load, or the load failed (told in
// the error box) or was cancelled: nothing opens then.
HistoryWindow *openHistory(FeatureContext &context, qint64 uid, QStringList paths = {}, QWidget *busy = nullptr);
// The same for grid record `record` (-1: the current one).
HistoryWindow *openHistoryOfRecord(FeatureContext &context, int record = -1);

class HistoryFeature : public WindowFeature
{
public:
    void install(FeatureContext &context) override;
    void addMenuActions(FeatureContext &context, QMenu &menu) override;
};

} // namespace kestrel::historyview
