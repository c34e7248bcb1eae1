#pragma once

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>

namespace morvane::test {

// What a modal box showed, captured and closed with its OK button as soon as it opens.
struct SeenBox {
    bool shown = false;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    QString e2WhileOpen;
    QString informative;
    Qt::TextFormat informativeFormat = Qt::AutoText;
    QWidget* parent = nullptr;
    int width = 0;
    QStringList informativeLines;  // as the label wraps them at its width
};

// How the box's informative line is drawn: its label is the one that shows exactly that text.
inline Qt::TextFormat InformativeFormat(const QMessageBox& box) {
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        if (!box.informativeText().isEmpty() && label->text() == box.informativeText()) return label->textFormat();
    }
    return Qt::AutoText;
}

// The rows of the box's informative line as its label wraps them: the label's font and width, at
// word boundaries (which for Japanese fall between any two characters).
inline QStringList InformativeLines(const QMessageBox& box) {
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        if (box.informativeText().isEmpty() || label->text() != box.informativeText()) continue;
        const QString text = label->text();
        QTextLayout layout(text, label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label->contentsRect().width());
            lines.append(text.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        return lines;
    }
    return {};
}

// Polls for the next message box while the handler under test blocks in its exec(), records it
// and closes it. The poll is a member, so it ends with the test's scope even when no box came.
class BoxCloser {
public:
    explicit BoxCloser(QLineEdit* e2) {
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this, e2] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            seen = {true,
                    box->windowTitle(),
                    box->text(),
                    box->icon(),
                    static_cast<int>(box->buttons().size()),
                    e2->text(),
                    box->informativeText(),
                    InformativeFormat(*box),
                    box->parentWidget(),
                    box->width(),
                    InformativeLines(*box)};
            m_poll.stop();
            box->button(QMessageBox::Ok)->click();
        });
        m_poll.start(10);
    }
    Q_DISABLE_COPY_MOVE(BoxCloser)

    SeenBox seen;

private:
    QTimer m_poll;
};

}  // namespace morvane::test
