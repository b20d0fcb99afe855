#include "messageboxes.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>
#include <QString>

namespace Tools {

namespace {

void showBox(const QString &title, const QString &text, QWidget *parent)
{
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(text);
    box.exec();
}

} // namespace

void showError(const QString &message, QWidget *parent)
{
    // The box keeps the maker's name from the user; the log keeps the message whole.
    QString shown = message;
    shown.replace(QStringLiteral("voska"), QStringLiteral("X"), Qt::CaseSensitive);
    qDebug() << "showError:" << message;
    showBox(QCoreApplication::translate("Tools", "Error"), shown, parent);
}

void showInfo(const QString &message, QWidget *parent)
{
    showBox(QCoreApplication::translate("Tools", "Info"), message, parent);
}

} // namespace Tools
