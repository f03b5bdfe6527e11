#pragma once

#include "playertable/PlayerTable.h"
#include "scouting/FreeFilter.h"
#include "windowkit/TypingPause.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>

namespace kestrel::dialogs {

// "高级筛选": one line in the table's filter language over any field, ANDed with the filter
// panel. Field names complete as you type; the count of players passing both follows every
// keystroke without touching the table; a syntax error is shown at its position with what was
// expected once the line has been still for a moment (TypingPause), and the dialog cannot be
// accepted while there is one. Enter applies.
class FreeFilterDialog : public QDialog
{
    Q_OBJECT

public:
    FreeFilterDialog(const PlayerTable &table, const QString &panelExpression, const QString &current,
                     QWidget *parent = nullptr);

    QString expression() const { return m_edit->text(); }
    int count() const { return m_count; }   // -1 while the text has an error
    const scouting::FilterCheck &check() const { return m_check; }

    QLineEdit *edit() const { return m_edit; }
    QLabel *countLabel() const { return m_countLabel; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QComboBox *examples() const { return m_examples; }
    TypingPause *typingPause() const { return m_pause; }
    QPushButton *applyButton = nullptr, *clearButton = nullptr;

    void accept() override;   // refused while the expression has an error

private:
    void update();
    void showError();
    void complete();
    void insertCompletion(const QString &field);

    scouting::FilterCounter m_counter;
    scouting::FilterCheck m_check;
    int m_count = 0;
    QLineEdit *m_edit = nullptr;
    QLabel *m_countLabel = nullptr, *m_errorLabel = nullptr;
    QComboBox *m_examples = nullptr;
    QCompleter *m_completer = nullptr;
    TypingPause *m_pause = nullptr;
    QStringListModel *m_completions = nullptr;
    int m_completionStart = 0, m_completionEnd = 0;
};

} // namespace kestrel::dialogs
