// How the window copes with one very long line: fills e1, e2 and e3 with CHARS characters each,
// then times ●　生成開始 (generate, with the memo laid out and painted), ｺﾋﾟｰ (copy) and one key
// typed at the end of e3 and of Memo1 (with a repaint), RUNS times each, for ASCII text and for
// Japanese text (three bytes a character). Prints medians and the number of lines Memo1 wraps
// the line into. Run by bench/long_line.sh; never a test.
// Usage: window_long_line [CHARS] [RUNS]   (defaults 100000 and 9)
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/window/DeferredWebView.h"
#include "app/window/MorvaneMain.h"

namespace {

QString Long(const QString& pattern, int length) {
    QString text;
    while (text.size() < length) text += pattern;
    text.truncate(length);
    return text;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

template <typename Step>
double Milliseconds(Step step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One key typed into `widget` at the end of its text, and the window repainted.
double TypeOneKey(TfrmMorvaneMain& window, QWidget* widget) {
    widget->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    return Milliseconds([&] {
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
        window.repaint();
    });
}

void Measure(TfrmMorvaneMain& window, const QString& pattern, int chars, int runs) {
    for (const char* name : {"e1", "e2", "e3"}) window.findChild<QLineEdit*>(name)->setText(Long(pattern, chars));
    auto* memo = window.findChild<QPlainTextEdit*>("Memo1");
    auto* make = window.findChild<QPushButton*>("bMake");
    auto* copy = window.findChild<QPushButton*>("bClipbord");
    auto* e3 = window.findChild<QLineEdit*>("e3");
    e3->end(false);
    std::vector<double> generate, copied, keyInField, keyInMemo;
    for (int i = 0; i < runs; ++i) keyInField.push_back(TypeOneKey(window, e3));
    e3->setText(Long(pattern, chars));
    for (int i = 0; i < runs; ++i) {
        generate.push_back(Milliseconds([&] {
            make->click();
            window.repaint();  // lays the line out and paints the memo now
        }));
        copied.push_back(Milliseconds([&] { copy->click(); }));
    }
    const QByteArray line = QGuiApplication::clipboard()->text().toUtf8();
    memo->moveCursor(QTextCursor::End);
    for (int i = 0; i < runs; ++i) keyInMemo.push_back(TypeOneKey(window, memo));
    std::printf(
        "%-9s line of %lld bytes: generate+paint median %.1f ms (min %.1f, max %.1f), copy median %.1f ms; "
        "Memo1 wraps it into %d lines; a key typed in e3 %.1f ms, in Memo1 %.1f ms (medians)\n",
        pattern.at(0).unicode() < 0x80 ? "ASCII" : "Japanese", static_cast<long long>(line.size()), Median(generate),
        *std::min_element(generate.begin(), generate.end()), *std::max_element(generate.begin(), generate.end()),
        Median(copied), memo->document()->firstBlock().layout()->lineCount(), Median(keyInField), Median(keyInMemo));
}

}  // namespace

int main(int argc, char** argv) {
    const int chars = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
    QApplication app(argc, argv);
    TDeferredWebView::SetEngineAllowed(false);
    TfrmMorvaneMain window;
    window.show();
    QApplication::processEvents();
    Measure(window, QStringLiteral("http://a.example/?q=1&r=2 "), chars, runs);
    Measure(window, QStringLiteral("日本語のリンク文章、ステータス。"), chars, runs);
    return 0;
}
