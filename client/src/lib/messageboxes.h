#pragma once

// Error and information message boxes, modal; each returns once the user has closed it.

class QString;
class QWidget;

namespace Tools {

// Also writes the message, as given, to the debug log.
void showError(const QString &message, QWidget *parent);
void showInfo(const QString &message, QWidget *parent);

} // namespace Tools
