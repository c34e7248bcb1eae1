#include "app/window/WindowSettings.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <stdexcept>

namespace morvane {
namespace {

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

// A file that failed to parse leaves QSettings reporting a format error even after it has
// written the file, so then only reading the value back tells whether it was stored.
bool ReadsBack(const QString& path, const QString& key, const QString& value) {
    const QSettings settings(path, QSettings::IniFormat);
    return settings.status() == QSettings::NoError && settings.value(key).toString() == value;
}

void StoreValue(const QString& key, const QString& value) {
    const QString path = SettingFilePath();
    const auto fail = [&path] { throw std::runtime_error("設定を保存できません: " + path.toStdString()); };
    if (!IsOpenable(path)) fail();
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    if (settings.status() == QSettings::AccessError) fail();
    if (settings.status() == QSettings::FormatError && !ReadsBack(path, key, value)) fail();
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

void StoreFollowHttps(bool follow) { StoreValue(kHttpsKey, BoolWord(follow)); }

void StoreFollowMetaRefresh(bool follow) { StoreValue(kMetaRefreshKey, BoolWord(follow)); }

void StoreLinkForm(LinkForm form) {
    StoreValue(kFormKey, form == LinkForm::Today ? QStringLiteral("today") : QStringLiteral("classic"));
}

}  // namespace morvane
