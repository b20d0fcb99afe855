// The references for the start-up figure, built with the same compiler and options as the client:
//   barewindow          an empty main window (never loads a font)
//   barewindow --label  a main window holding one label, the baseline the client is held to
// The label makes the toolkit load and shape a font, which any window with text has to do.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <cstring>

int main(int argc, char **argv)
{
    const bool withLabel = argc > 1 && std::strcmp(argv[1], "--label") == 0;
    QApplication app(argc, argv);
    QMainWindow window;
    if (withLabel)
        window.setCentralWidget(new QLabel(QStringLiteral("Disconnected"), &window));
    window.show();
    return app.exec();
}
