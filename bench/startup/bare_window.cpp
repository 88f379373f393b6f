// The peer of the start-up benchmark: a bare Qt Widgets window of the main window's size, with
// nothing in it, shown as soon as the application exists.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(469, 371);
    window.show();
    return application.exec();
}
