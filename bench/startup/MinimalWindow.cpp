// The yardstick for Morvane's start: the least a Qt Widgets program does to show a window of
// the same size. With the argument "hello" it also shows "Hello, world" (a hello-world program,
// which pays the font set-up that any window with text pays); with "label" one line of Japanese
// text instead. Built and run by bench/startup.sh.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.setFixedSize(403, 551);
    if (argc > 1) {
        const bool japanese = std::strcmp(argv[1], "label") == 0;
        auto* label = new QLabel(japanese ? QStringLiteral("アフィリエイトURL") : QStringLiteral("Hello, world"), &window);
        label->move(10, 10);
    }
    window.show();
    return app.exec();
}
