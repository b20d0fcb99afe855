// The reference for the start-up figure: a toolkit application showing an empty main window,
// built with the same compiler and options as the client.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.show();
    return app.exec();
}
