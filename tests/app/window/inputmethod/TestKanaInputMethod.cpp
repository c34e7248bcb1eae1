// A small kana input method for the window tests, loaded as the platform's input method
// (QT_IM_MODULE=morvanetestkana). It answers as IBus does, a moment later rather than at once:
// while the property "composing" is set on it and the focus object takes input methods, a press
// of a letter a-z without modifiers extends the composition (shown as preedit, romaji turned into
// hiragana), Return or Enter commits a composition; every other key, and every release, is handed
// back to the window as the platform's key. Off, it takes nothing, as an input method that is
// switched to direct input.
#include <qpa/qplatforminputcontext.h>
#include <qpa/qplatforminputcontextplugin_p.h>
#include <qpa/qwindowsysteminterface.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>
#include <utility>

namespace {

struct Key {
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
    quint32 scanCode, virtualKey, nativeModifiers;
    QString text;
    ulong timestamp;
};

QString Kana(const QString& romaji) {
    static const std::pair<const char*, const char*> kTable[] = {
        {"ni", "に"}, {"ho", "ほ"}, {"su", "す"}, {"me", "め"}, {"go", "ご"}, {"a", "あ"},
        {"i", "い"},  {"u", "う"},  {"e", "え"},  {"o", "お"},  {"n", "ん"},
    };
    QString kana;
    for (qsizetype at = 0; at < romaji.size();) {
        bool matched = false;
        for (const auto& [latin, hiragana] : kTable) {
            const QString l = QString::fromLatin1(latin);
            if (romaji.mid(at, l.size()) != l) continue;
            kana += QString::fromUtf8(hiragana);
            at += l.size();
            matched = true;
            break;
        }
        if (!matched) kana += romaji.at(at++);
    }
    return kana;
}

class TestKanaInputContext final : public QPlatformInputContext {
public:
    bool isValid() const override { return true; }

    bool filterEvent(const QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        if (!property("composing").toBool() || !inputMethodAccepted()) return false;
        const auto* e = static_cast<const QKeyEvent*>(event);
        const Key key{e->type(),
                      e->key(),
                      e->modifiers(),
                      e->nativeScanCode(),
                      e->nativeVirtualKey(),
                      e->nativeModifiers(),
                      e->text(),
                      static_cast<ulong>(e->timestamp())};
        QPointer<QWindow> window = QGuiApplication::focusWindow();
        QMetaObject::invokeMethod(
            this, [this, key, window] { Answer(key, window); }, Qt::QueuedConnection);
        return true;
    }

    void commit() override {
        if (m_romaji.isEmpty()) return;
        QInputMethodEvent event;
        event.setCommitString(Kana(m_romaji));
        m_romaji.clear();
        Send(event);
    }

    void reset() override { m_romaji.clear(); }

private:
    void Answer(const Key& key, QWindow* window) {
        const bool press = key.type == QEvent::KeyPress;
        if (press && key.modifiers == Qt::NoModifier && key.key >= Qt::Key_A && key.key <= Qt::Key_Z) {
            m_romaji += QChar(u'a' + (key.key - Qt::Key_A));
            QInputMethodEvent event(Kana(m_romaji), {});
            Send(event);
            return;
        }
        if (press && (key.key == Qt::Key_Return || key.key == Qt::Key_Enter) && !m_romaji.isEmpty()) {
            commit();
            return;
        }
        if (window == nullptr) return;
        QWindowSystemInterface::handleExtendedKeyEvent(window, key.timestamp, key.type, key.key, key.modifiers,
                                                       key.scanCode, key.virtualKey, key.nativeModifiers, key.text);
    }

    static void Send(QInputMethodEvent& event) {
        if (QObject* focus = QGuiApplication::focusObject()) QCoreApplication::sendEvent(focus, &event);
    }

    QString m_romaji;
};

}  // namespace

class TestKanaInputMethodPlugin final : public QPlatformInputContextPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QPlatformInputContextFactoryInterface_iid FILE "TestKanaInputMethod.json")

public:
    QPlatformInputContext* create(const QString& key, const QStringList&) override {
        return key == u"morvanetestkana" ? new TestKanaInputContext : nullptr;
    }
};

#include "TestKanaInputMethod.moc"
