/*
 * Each binder connects a's change signal to b's setter and back, then copies a's state into b
 * while b's signals are blocked. It then emits b's change signals by hand. Blocking folds the
 * several emissions that the setup calls could cause into that single announcement. The combo
 * binder can first append a's items to b through a local helper.
 */
#include "widgetbinders.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListView>
#include <QSpinBox>

namespace Tools {

// Both directions stop after one hop: every setter used here announces only a real change.

void bindSpinBoxes(QSpinBox *a, QSpinBox *b)
{
    QObject::connect(a, SIGNAL(valueChanged(int)), b, SLOT(setValue(int)));
    QObject::connect(b, SIGNAL(valueChanged(int)), a, SLOT(setValue(int)));

    b->blockSignals(true);
    // Range before value, or b's old range would clamp the copy: with b at 0..99 and a at 150 in
    // 0..200, setting the value first would leave b at 99.
    b->setRange(a->minimum(), a->maximum());
    b->setValue(a->value());
    b->blockSignals(false);

    // Emitted even when the value did not change, so b's listeners run once in every case.
    emit b->valueChanged(b->value());
    emit b->editingFinished();
}

void bindDoubleSpinBoxes(QDoubleSpinBox *a, QDoubleSpinBox *b)
{
    QObject::connect(a, SIGNAL(valueChanged(double)), b, SLOT(setValue(double)));
    QObject::connect(b, SIGNAL(valueChanged(double)), a, SLOT(setValue(double)));

    b->blockSignals(true);
    b->setRange(a->minimum(), a->maximum());
    // Decimals before the value, which the box rounds to them.
    b->setDecimals(a->decimals());
    b->setValue(a->value());
    b->blockSignals(false);

    emit b->valueChanged(b->value());
    emit b->editingFinished();
}

void bindCheckBoxes(QCheckBox *a, QCheckBox *b)
{
    // Lambdas bridge stateChanged's int to setCheckState's enum; the cast keeps a partially
    // checked state.
    const auto checkBoxBFollowsA = [b](int state) { b->setCheckState(Qt::CheckState(state)); };
    const auto checkBoxAFollowsB = [a](int state) { a->setCheckState(Qt::CheckState(state)); };
    QObject::connect(a, &QCheckBox::stateChanged, b, checkBoxBFollowsA);
    QObject::connect(b, &QCheckBox::stateChanged, a, checkBoxAFollowsB);

    b->blockSignals(true);
    b->setCheckState(a->checkState());
    b->blockSignals(false);

    emit b->stateChanged(b->checkState());
}

void bindCheckBoxToButton(QCheckBox *a, QAbstractButton *b)
{
    // A partially checked box counts as checked for the button.
    const auto buttonFollowsCheckBox = [b](int state) { b->setChecked(state != Qt::Unchecked); };
    const auto checkBoxFollowsButton = [a](bool checked) { a->setChecked(checked); };
    QObject::connect(a, &QCheckBox::stateChanged, b, buttonFollowsCheckBox);
    // clicked rather than toggled: setChecked on b emits no clicked, so b following a never feeds
    // back into a.
    QObject::connect(b, &QAbstractButton::clicked, a, checkBoxFollowsButton);

    b->blockSignals(true);
    b->setChecked(a->checkState() != Qt::Unchecked);
    b->blockSignals(false);

    emit b->clicked(b->isChecked());
}

namespace {

// Appends a's items after b's own; each copy takes the hidden state of the row it copies.
void appendComboItems(const QComboBox *a, QComboBox *b)
{
    const auto *aView = qobject_cast<const QListView *>(a->view());
    auto *bView = qobject_cast<QListView *>(b->view());
    // Copies land after b's existing rows, so a's row i becomes b's row firstCopy + i; with two
    // items already in b, a's row 0 lands at row 2.
    const int firstCopy = b->count();
    for (int i = 0; i < a->count(); ++i) {
        b->addItem(a->itemText(i), a->itemData(i, Qt::UserRole));
        // Hidden state is copied only when both popups are list views; otherwise every copy stays
        // visible.
        if (aView && bView)
            bView->setRowHidden(firstCopy + i, aView->isRowHidden(i));
    }
}

} // namespace

void bindComboBoxes(QComboBox *a, QComboBox *b, bool copyItems)
{
    QObject::connect(a, SIGNAL(currentIndexChanged(int)), b, SLOT(setCurrentIndex(int)));
    QObject::connect(b, SIGNAL(currentIndexChanged(int)), a, SLOT(setCurrentIndex(int)));

    b->blockSignals(true);
    if (copyItems)
        appendComboItems(a, b);
    b->setCurrentIndex(a->currentIndex());
    b->blockSignals(false);

    emit b->currentIndexChanged(b->currentIndex());
    // Both signals are emitted so that listeners on either the index or the text catch up.
    emit b->currentTextChanged(b->currentText());
}

void bindLineEdits(QLineEdit *a, QLineEdit *b)
{
    QObject::connect(a, &QLineEdit::textChanged, b, &QLineEdit::setText);
    QObject::connect(b, &QLineEdit::textChanged, a, &QLineEdit::setText);

    b->blockSignals(true);
    b->setText(a->text());
    b->blockSignals(false);

    // editingFinished too, so listeners that act only on finished edits pick up the copied text.
    emit b->textChanged(b->text());
    emit b->editingFinished();
}

} // namespace Tools
