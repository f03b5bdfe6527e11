/*
 * Lets the user type a free filter expression, checks it on every change with
 * scouting::checkFilter, and counts the rows that pass it together with the panel's filter through
 * a FilterCounter built once for the dialog. Valid text enables Apply and shows the count at once.
 * Invalid text disables Apply, and the marked error appears only when a TypingPause fires or when
 * Enter is pressed. Field names are offered in a QCompleter filled by completeField, and choosing
 * an example puts its expression into the edit. Clear empties the text and accepts.
 */
#include "FreeFilterDialog.h"

#include "BandColors.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kestrel::dialogs {

FreeFilterDialog::FreeFilterDialog(const PlayerTable &table, const QString &panelExpression, const QString &current,
                                   QWidget *parent)
    : QDialog(parent), m_counter(table, panelExpression)
{
    setWindowTitle(QStringLiteral("高级筛选"));
    setSizeGripEnabled(true);
    auto *whole = new QVBoxLayout(this);

    // front() needs exampleFilters() to hold at least one entry.
    auto *intro = new QLabel(QStringLiteral("任意字段的筛选条件，与「筛选」页的条件同时生效。例如:  ")
                                 + scouting::exampleFilters().front().expression,
                             this);
    intro->setWordWrap(true);
    whole->addWidget(intro);

    m_edit = new QLineEdit(current, this);
    m_edit->setObjectName(QStringLiteral("expression"));
    m_edit->setPlaceholderText(
        QStringLiteral("字段 比较 值, 用 and / or / not 连接; 文本用 '…', like '%…%', Name matches 'wl'"));
    m_edit->setFont(dialogFont(15));
    whole->addWidget(m_edit);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("error"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextFormat(Qt::RichText);
    whole->addWidget(m_errorLabel);

    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("count"));
    m_countLabel->setFont(dialogFont(14, true));
    whole->addWidget(m_countLabel);
    auto *exampleRow = new QHBoxLayout;
    exampleRow->addWidget(new QLabel(QStringLiteral("示例:"), this));
    m_examples = new QComboBox(this);
    m_examples->setObjectName(QStringLiteral("examples"));
    // Index 0 is a prompt with no data, and the activated handler skips it.
    m_examples->addItem(QStringLiteral("选择一个示例…"));
    for (const scouting::ExampleFilter &e : scouting::exampleFilters())
        m_examples->addItem(e.title, e.expression);
    exampleRow->addWidget(m_examples, 1);
    whole->addLayout(exampleRow);
    whole->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    applyButton = new QPushButton(QStringLiteral("应用"), this);
    clearButton = new QPushButton(QStringLiteral("清除"), this);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    applyButton->setDefault(true);
    buttons->addWidget(applyButton);
    buttons->addWidget(clearButton);
    buttons->addWidget(cancel);
    whole->addLayout(buttons);

    QStringList fields;
    for (const FieldDef &f : playerFields())
        fields << f.name;
    m_completions = new QStringListModel(this);
    m_completer = new QCompleter(m_completions, this);
    m_completer->setWidget(m_edit);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);

    m_pause = new TypingPause(this);
    // A pause in typing shows the error that update held back.
    connect(m_pause, &TypingPause::paused, this, &FreeFilterDialog::showError);
    // textChanged also fires on setText from examples and completions, so every change is
    // rechecked; textEdited fires only on typing, so completion is offered only then.
    connect(m_edit, &QLineEdit::textChanged, this, &FreeFilterDialog::update);
    connect(m_edit, &QLineEdit::textEdited, this, &FreeFilterDialog::complete);
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this,
            &FreeFilterDialog::insertCompletion);
    connect(m_examples, &QComboBox::activated, this, [this](int index) {
        if (index > 0)
            m_edit->setText(m_examples->itemData(index).toString());
        m_edit->setFocus();
    });
    connect(applyButton, &QPushButton::clicked, this, &FreeFilterDialog::accept);
    connect(clearButton, &QPushButton::clicked, this, [this] {
        m_edit->clear();
        // Calls the base accept, which skips this class's check, so Clear closes the dialog
        // whatever m_check holds.
        QDialog::accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(620, 260);
    update();
    showError();   // a text given at the start is not being typed
}

void FreeFilterDialog::update()
{
    const QString text = m_edit->text();
    m_check = scouting::checkFilter(text);
    // Text that does not parse is never counted; -1 marks it.
    m_count = m_check.ok ? m_counter.count(text) : -1;
    if (m_check.ok) {
        // A valid text cancels any pending error, so an error from a moment ago never appears over
        // a good count.
        m_pause->cancel();
        m_errorLabel->clear();
        m_countLabel->setText(QStringLiteral("符合条件的球员: %1  (筛选页条件下共 %2)")
                                  .arg(m_count)
                                  .arg(m_counter.panelCount()));
        m_countLabel->setStyleSheet(QString());
        applyButton->setEnabled(true);
        return;
    }
    // Not applicable; said only once typing pauses (a half-typed name is no error yet).
    applyButton->setEnabled(false);
    m_errorLabel->clear();
    m_countLabel->clear();
    m_countLabel->setStyleSheet(QString());
    // Every change restarts the pause, so the error waits until typing stops.
    m_pause->restart();
}

void FreeFilterDialog::showError()
{
    // The pause is cancelled first, so that once accept has shown the error, a pending pause does
    // not show it again.
    m_pause->cancel();
    if (m_check.ok)
        return;
    const QString text = m_edit->text();
    // The text with the faulty place marked, then what the parser expected there.
    const int at = std::clamp(m_check.position - 1, 0, int(text.size()));
    // Each piece is HTML-escaped separately because the label shows rich text and only the marking
    // span may carry tags.
    const QString marked = text.left(at).toHtmlEscaped()
                           + QStringLiteral("<span style='background:#F4A7A0; color:#8B0000;'><b>%1</b></span>")
                                 .arg(at < text.size() ? text.mid(at, 1).toHtmlEscaped() : QStringLiteral("▲"))
                           + text.mid(at + 1).toHtmlEscaped();
    m_errorLabel->setText(QStringLiteral("<span style='font-family:monospace'>%1</span><br>"
                                         "<span style='color:#B00000'>%2</span><br>"
                                         "<span style='color:#777'>%3</span>")
                              .arg(marked, scouting::filterFaultText(m_check.fault).toHtmlEscaped(),
                                   m_check.message.toHtmlEscaped()));
    m_countLabel->setText(QStringLiteral("表达式有误，不会应用"));
    m_countLabel->setStyleSheet(QStringLiteral("color: #B00000;"));
    applyButton->setEnabled(false);
}

void FreeFilterDialog::complete()
{
    const scouting::Completion c = scouting::completeField(m_edit->text(), m_edit->cursorPosition());
    if (c.fields.isEmpty()) {
        m_completer->popup()->hide();
        return;
    }
    m_completionStart = c.start;
    // The cursor is saved as the end of the span to replace; insertCompletion uses the start and
    // end from the last call here.
    m_completionEnd = m_edit->cursorPosition();
    m_completions->setStringList(c.fields);
    // The model already holds only the matching names, so an empty prefix shows all of them.
    m_completer->setCompletionPrefix(QString());
    // The popup starts under the word: the width of the text before it plus 4, pulled back so the
    // 180-pixel popup stays inside the edit's width.
    const int x = m_edit->fontMetrics().horizontalAdvance(m_edit->text().left(c.start)) + 4;
    const QRect r(std::min(x, m_edit->width() - 180), 0, 180, m_edit->height());
    m_completer->complete(r);
    // The first name is picked, so that Enter takes it.
    m_completer->popup()->setCurrentIndex(m_completer->completionModel()->index(0, 0));
}

void FreeFilterDialog::insertCompletion(const QString &field)
{
    QString text = m_edit->text();
    // The typed prefix from start to end is replaced by the full name and a space; typing "Ag" at
    // 0..2 and choosing Age gives "Age ", with the cursor at 4.
    text.replace(m_completionStart, m_completionEnd - m_completionStart, field + u' ');
    m_edit->setText(text);
    m_edit->setCursorPosition(m_completionStart + int(field.size()) + 1);
}

void FreeFilterDialog::accept()
{
    // Apply or Enter with an invalid expression keeps the dialog open.
    if (!m_check.ok) {
        showError();   // Enter ends the typing: the error is said at once
        return;
    }
    QDialog::accept();
}

} // namespace kestrel::dialogs
