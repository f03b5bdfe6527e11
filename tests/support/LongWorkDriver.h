#pragma once
// Long work driven by a test: a clock only the test moves, the progress dialog at once unless
// told, and 取消 (or Esc) pressed at a chosen step, or at a record of an export's writing phase
// ("写入 NAME"). Put in force with LongWorkTimingScope:
//
//     LongWorkDriver driver;
//     driver.cancelAt = 2;
//     const LongWorkTimingScope scope(driver.timing());

#include "windowkit/LongWork.h"

#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QtTest>

namespace kestrel::support {

struct LongWorkDriver
{
    // One phase or step of the work, as the dialog's hook saw it.
    struct Event
    {
        QString phase;
        qint64 done;
    };

    qint64 now = 0;
    int cancelAt = -1;     // the event (counted from 0) at which 取消 is pressed; -1: never
    qint64 cancelAtRecord = -1;   // the record of the writing phase at which 取消 is pressed
    bool escape = false;   // Esc instead of a click on 取消
    QList<Event> events;

    LongWorkTiming timing(qint64 showAfter = 0)
    {
        LongWorkTiming t;
        t.clock = [this] { return now; };
        t.showAfter = showAfter;
        t.refreshEvery = 100;
        t.stepped = [this](const QString &phase, qint64 done, qint64) {
            if (int(events.size()) == cancelAt || (writing(phase) && done == cancelAtRecord))
                cancel();
            events.append({phase, done});
        };
        return t;
    }

    static bool writing(const QString &phase) { return phase.startsWith(QStringLiteral("写入")); }

    // The last record the writing phase reached (-1: it never began).
    qint64 lastRecordWritten() const
    {
        for (auto e = events.crbegin(); e != events.crend(); ++e)
            if (writing(e->phase))
                return e->done;
        return -1;
    }

    void cancel() const
    {
        QWidget *dialog = longWorkDialog();
        QVERIFY(dialog);
        if (escape) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            auto *button = dialog->findChild<QPushButton *>(QStringLiteral("LongWorkCancel"));
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
};

} // namespace kestrel::support
