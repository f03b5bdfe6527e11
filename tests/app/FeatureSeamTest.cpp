// The window's features on a context built without the window: the menu asks each registered
// feature in order, a feature registers once, and an export goes through the context's busy guard
// and protected saves.
#include "Features.h"
#include "exportview/ExportActions.h"
#include "scoutingview/FreeFilterDialog.h"
#include "scoutingview/ScoutingActions.h"
#include "search/GridModel.h"
#include "windowkit/ErrorBox.h"
#include "windowkit/WindowFeature.h"

#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace kestrel;

class FeatureSeamTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_errors.clear();
        setErrorBoxHook([this](QWidget *, const QString &message) { m_errors.append(message); });
        m_table = std::make_unique<PlayerTable>();
        m_table->create();
        for (qint64 uid : {1, 2, 3}) {
            RowValues row;
            row[field::UID] = uid;
            row[field::Name] = u"Player %1"_s.arg(uid);
            row[field::Club] = u"Club"_s;
            m_table->appendRow(row);
        }
        m_window = std::make_unique<QWidget>();
        m_grid = new QTableView(m_window.get());
        m_grid->setModel(new GridModel(*m_table, m_grid));
        m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_context = std::make_unique<FeatureContext>(*m_table, *m_grid, *m_window, FeatureContext::Hooks{});
        m_features = std::make_unique<WindowFeatures>(*m_context);
        registerWindowFeatures(*m_features);
    }

    void cleanup()
    {
        additions::setExportFileNameProvider({});
        setErrorBoxHook({});
        m_features.reset();
        m_context.reset();
        m_window.reset();
        m_table.reset();
    }

    // Scouting, the exports, progress, then similar players and the best eleven; the same every
    // time the menu opens. A second feature of a kind is refused: its shortcuts would clash.
    void menuAsksEachFeatureOnceInOrder()
    {
        const QStringList order{u"球员详情"_s, u"导出为 Excel (xlsx)…"_s, u"导出为 CSV…"_s,
                                u"与旧存档比较进度…"_s, u"相似球员…"_s, u"俱乐部一览…"_s};
        auto menuTexts = [this] {
            QMenu menu;
            m_features->fillMenu(menu);
            QStringList texts;
            for (const QAction *action : menu.actions())
                if (!action->isSeparator())
                    texts << action->text();
            return texts;
        };
        const QStringList texts = menuTexts();
        qsizetype previous = -1;
        for (const QString &text : order) {
            const qsizetype at = texts.indexOf(text);
            QVERIFY2(at > previous, qPrintable(text + u" in "_s + texts.join(u" | "_s)));
            previous = at;
        }
        QVERIFY_THROWS_EXCEPTION(std::logic_error, m_features->add(std::make_unique<scouting::ScoutingFeature>()));
        QCOMPARE(menuTexts(), texts);

        // Ctrl+F, installed once, opens the free filter on the bare window.
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(m_window->findChild<dialogs::FreeFilterDialog *>());
    }

    // The context's export writes the grid's records, never over the save chosen in the browser,
    // and gives the window back its input either way.
    void exportsGoThroughTheContext()
    {
        QTemporaryDir dir;
        const QString chosen = dir.filePath(u"chosen.sav"_s);
        FeatureContext::Hooks hooks;
        hooks.selectedSave = [chosen] { return chosen; };
        FeatureContext context(*m_table, *m_grid, *m_window, std::move(hooks));
        QFile save(chosen);
        QVERIFY(save.open(QIODevice::WriteOnly) && save.write("save") == 4);
        save.close();

        for (const QString &target : {dir.filePath(u"out.csv"_s), chosen}) {
            additions::setExportFileNameProvider([target](FeatureContext &, additions::ExportFormat) { return target; });
            additions::exportShown(context, additions::ExportFormat::Csv);
            QVERIFY(m_window->isEnabled());
        }
        QFile out(dir.filePath(u"out.csv"_s));
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll().count("\r\n"), 4);   // the title and three records
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(save.open(QIODevice::ReadOnly));
        QCOMPARE(save.readAll(), QByteArray("save"));
    }

private:
    std::unique_ptr<PlayerTable> m_table;
    std::unique_ptr<QWidget> m_window;
    QTableView *m_grid = nullptr;
    std::unique_ptr<FeatureContext> m_context;
    std::unique_ptr<WindowFeatures> m_features;
    QStringList m_errors;
};

QTEST_MAIN(FeatureSeamTest)
#include "FeatureSeamTest.moc"
