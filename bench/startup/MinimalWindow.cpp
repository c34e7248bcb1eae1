// The yardstick for Morvane's start: the least a Qt Widgets program does to show a window of
// the same size; with the argument "label" it also shows one line of Japanese text, so that it
// pays for the font set-up that any window with text pays. Built and run by bench/startup.sh.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.setFixedSize(403, 551);
    if (argc > 1 && std::strcmp(argv[1], "label") == 0) {
        auto* label = new QLabel(QStringLiteral("アフィリエイトURL"), &window);
        label->move(10, 10);
    }
    window.show();
    return app.exec();
}
