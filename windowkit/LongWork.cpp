#include "LongWork.h"

#include "BrowsePath.h"
#include "Notice.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

namespace kestrel {

namespace {

LongWorkTiming &timing()
{
    static LongWorkTiming current;
    return current;
}

qint64 systemMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The progress dialog: the phase, its percentage and 取消. A top-level window of its own, modal
// to the whole application, so that while the work lets events through only it takes input; Esc
// and closing it ask to stop as 取消 does, and it stays until the work has stopped.
class ProgressDialog final : public QDialog
{
public:
    ProgressDialog(QWidget &window, const QString &title) : QDialog(&window)
    {
        setObjectName(QStringLiteral("LongWorkDialog"));
        setWindowTitle(title);
        setWindowModality(Qt::ApplicationModal);
        setWindowFlag(Qt::WindowContextHelpButtonHint, false);
        auto *layout = new QVBoxLayout(this);
        m_phase = new QLabel(this);
        m_phase->setObjectName(QStringLiteral("LongWorkPhase"));
        m_phase->setMinimumWidth(280);
        m_phase->setWordWrap(true);
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(QStringLiteral("LongWorkBar"));
        m_bar->setRange(0, 100);
        m_bar->setValue(0);
        m_cancel = new QPushButton(QStringLiteral("取消"), this);
        m_cancel->setObjectName(QStringLiteral("LongWorkCancel"));
        m_cancel->setAutoDefault(false);
        connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(m_cancel);
        layout->addWidget(m_phase);
        layout->addWidget(m_bar);
        layout->addLayout(buttons);
    }

    bool cancelled() const { return m_cancelled; }

    void present(const QString &phase, qint64 done, qint64 total)
    {
        if (!m_cancelled)
            m_phase->setText(phase);
        if (total > 0) {
            m_bar->setRange(0, 100);
            m_bar->setValue(int(std::clamp<qint64>(done * 100 / total, 0, 100)));
        } else {
            m_bar->setRange(0, 0);   // not counted: the bar only shows that work goes on
        }
    }

    void reject() override
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        m_cancel->setEnabled(false);
        m_phase->setText(QStringLiteral("正在取消…"));
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        reject();
        event->ignore();
    }

private:
    QLabel *m_phase = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_cancelled = false;
};

// The steps of the running work: the dialog once the work is old enough, and between steps the
// events (only paint and the like before the dialog shows, everything once it shows: the dialog
// is modal and the window disabled, so only 取消 and Esc reach anything).
class DialogSteps final : public WorkSteps
{
public:
    DialogSteps(QWidget &window, const QString &title)
        : m_window(window), m_title(title), m_timing(timing()),
          m_clock(m_timing.clock ? m_timing.clock : std::function<qint64()>(&systemMilliseconds)),
          m_start(m_clock()), m_lastRefresh(m_start)
    {
    }
    ~DialogSteps() override { delete m_dialog.data(); }
    DialogSteps(const DialogSteps &) = delete;
    DialogSteps &operator=(const DialogSteps &) = delete;

    void phase(const QString &text, qint64 total) override
    {
        m_phase = text;
        m_total = total;
        m_done = 0;
        tick(true);
    }
    void step(qint64 done) override
    {
        m_done = done;
        tick(false);
    }
    bool cancelled() const override { return m_dialog && m_dialog->cancelled(); }

    QWidget *dialog() const { return m_dialog; }

private:
    void tick(bool newPhase)
    {
        const qint64 now = m_clock();
        if (!m_dialog && now - m_start >= m_timing.showAfter) {
            m_dialog = new ProgressDialog(m_window, m_title);
            m_dialog->setEnabled(true);   // a window of its own: the disabled window leaves it usable
            m_dialog->present(m_phase, m_done, m_total);
            m_dialog->show();
            m_dialog->raise();
            m_dialog->activateWindow();
            newPhase = true;
        }
        if (newPhase || now - m_lastRefresh >= m_timing.refreshEvery) {
            m_lastRefresh = now;
            if (m_dialog)
                m_dialog->present(m_phase, m_done, m_total);
            QCoreApplication::processEvents(m_dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        }
        if (m_timing.stepped)
            m_timing.stepped(m_phase, m_done, m_total);
    }

    QWidget &m_window;
    QString m_title;
    LongWorkTiming m_timing;
    std::function<qint64()> m_clock;
    qint64 m_start;
    qint64 m_lastRefresh;
    QString m_phase;
    qint64 m_total = 0;
    qint64 m_done = 0;
    QPointer<ProgressDialog> m_dialog;
};

DialogSteps *g_running = nullptr;

} // namespace

LongWorkTimingScope::LongWorkTimingScope(LongWorkTiming timing) : m_previous(kestrel::timing())
{
    kestrel::timing() = std::move(timing);
}

LongWorkTimingScope::~LongWorkTimingScope()
{
    kestrel::timing() = std::move(m_previous);
}

QWidget *longWorkDialog()
{
    return g_running ? g_running->dialog() : nullptr;
}

bool longWorkRunning()
{
    return g_running != nullptr;
}

WorkEnd runLongWork(QWidget &window, const QString &title, const std::function<void(WorkSteps &)> &work)
{
    if (g_running) {   // started between two steps of other work: part of it
        work(*g_running);
        return WorkEnd::Done;
    }
    // The window takes no input meanwhile; whatever it was before, it is again after.
    struct Running
    {
        QWidget &window;
        bool wasEnabled;
        DialogSteps steps;
        Running(QWidget &w, const QString &title) : window(w), wasEnabled(w.isEnabled()), steps(w, title)
        {
            window.setEnabled(false);
            g_running = &steps;
        }
        ~Running()
        {
            g_running = nullptr;
            window.setEnabled(wasEnabled);
        }
    } running(window, title);
    try {
        work(running.steps);
    } catch (const WorkCancelled &) {
        return WorkEnd::Cancelled;
    }
    return WorkEnd::Done;
}

WorkEnd writeTableAsLongWork(QWidget &window, TableFormat format, PlayerTable &table, ExportOptions options,
                             const QString &target, const ProtectedFiles &protectedFiles)
{
    return runLongWork(window, QStringLiteral("导出"), [&](WorkSteps &steps) {
        steps.phase(QStringLiteral("写入 %1").arg(namePart(target)), table.recordCount());
        qint64 done = 0;
        const std::function<void()> first = std::move(options.afterRecord);
        options.afterRecord = [&] {
            if (first)
                first();
            steps.stepOrStop(++done);
        };
        writeTable(format, table, options, target, protectedFiles);
    });
}

void showCancelled(QWidget &over, const QString &what)
{
    additions::showWindowNotice(over, QStringLiteral("已取消：%1").arg(what));
}

void showExportCancelled(QWidget &over, const QString &target)
{
    showCancelled(over, QStringLiteral("没有导出 %1").arg(target));
}

} // namespace kestrel
