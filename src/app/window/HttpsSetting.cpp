#include "app/window/HttpsSetting.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <stdexcept>

namespace morvane {
namespace {

const QString kKey = QStringLiteral("lookup/https");

// Far more than the one group and key this file holds.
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

}  // namespace

bool ReadFollowHttps() {
    const QString path = SettingFilePath();
    if (!IsOpenable(path)) return false;
    const QSettings settings(path, QSettings::IniFormat);
    // QVariant::toBool would take any other word for true; only the word we write counts.
    return settings.value(kKey).toString().trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

void StoreFollowHttps(bool follow) {
    const QString path = SettingFilePath();
    const auto fail = [&path] { throw std::runtime_error("設定を保存できません: " + path.toStdString()); };
    if (!IsOpenable(path)) fail();
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(kKey, follow ? QStringLiteral("true") : QStringLiteral("false"));
    settings.sync();
    if (settings.status() != QSettings::NoError) fail();
}

}  // namespace morvane
