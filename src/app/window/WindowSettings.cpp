#include "app/window/WindowSettings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/window/IniLine.h"

namespace morvane {
namespace {

const QString kLookup = QStringLiteral("lookup");
const QString kLink = QStringLiteral("link");
const QString kHttpsKey = QStringLiteral("lookup/https");
const QString kMetaRefreshKey = QStringLiteral("lookup/meta_refresh");
const QString kFormKey = QStringLiteral("link/form");

// Far more than the few keys this file holds.
constexpr qint64 kMaxFileSize = 64 * 1024;

// Named in full: Qt's own INI naming would end in ".ini".
QString SettingFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/morvane/morvane.conf");
}

// QSettings reads the whole file, also before writing it: a FIFO would hang the window and a
// device or a huge file would fill memory, so only a small regular file (or none) is opened.
bool IsOpenable(const QString& path) {
    const QFileInfo info(path);
    return !info.exists() || (info.isFile() && info.size() <= kMaxFileSize);
}

// QVariant::toBool would take any other word for true; only the words we write count.
bool Is(const QSettings& settings, const QString& key, QLatin1String word) {
    return settings.value(key).toString().trimmed().compare(word, Qt::CaseInsensitive) == 0;
}

QString BoolWord(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

// The file's bytes, or none when there is no file yet; nullopt when it cannot be read.
std::optional<QByteArray> ReadFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) return QByteArray();
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.read(kMaxFileSize + 1);
    if (bytes.size() > kMaxFileSize) return std::nullopt;
    return bytes;
}

// The one key is written in place and the file's other lines (the user's comments among them)
// stay as they are, which QSettings would not keep; the new file replaces the old one whole
// (written beside it, then renamed), so a failure leaves the old one.
void StoreValue(const QString& group, const QString& key, const QString& value) {
    const QString path = SettingFilePath();
    const auto fail = [&path] { throw std::runtime_error("設定を保存できません: " + path.toStdString()); };
    if (!IsOpenable(path)) fail();
    const std::optional<QByteArray> old = ReadFile(path);
    if (!old) fail();
    const std::string text = SetIniValue(std::string_view(old->constData(), static_cast<std::size_t>(old->size())),
                                         group.toStdString(), key.toStdString(), value.toStdString());
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) fail();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) fail();
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) fail();
    if (!file.commit()) fail();
}

}  // namespace

StoredChoices ReadStoredChoices() {
    const QString path = SettingFilePath();
    if (!IsOpenable(path)) return {};
    const QSettings settings(path, QSettings::IniFormat);
    StoredChoices choices;
    choices.followHttps = Is(settings, kHttpsKey, QLatin1String("true"));
    choices.followMetaRefresh = Is(settings, kMetaRefreshKey, QLatin1String("true"));
    choices.form = Is(settings, kFormKey, QLatin1String("today")) ? LinkForm::Today : LinkForm::Classic;
    return choices;
}

void StoreFollowHttps(bool follow) { StoreValue(kLookup, QStringLiteral("https"), BoolWord(follow)); }

void StoreFollowMetaRefresh(bool follow) { StoreValue(kLookup, QStringLiteral("meta_refresh"), BoolWord(follow)); }

void StoreLinkForm(LinkForm form) {
    StoreValue(kLink, QStringLiteral("form"),
               form == LinkForm::Today ? QStringLiteral("today") : QStringLiteral("classic"));
}

}  // namespace morvane
