#include "app/HttpsSetting.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <stdexcept>

namespace morvane {
namespace {

const QString kKey = QStringLiteral("lookup/https");

// Named in full: Qt's own INI naming would end in ".ini".
QSettings UserSettings() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QSettings(folder + QStringLiteral("/morvane/morvane.conf"), QSettings::IniFormat);
}

}  // namespace

bool ReadFollowHttps() {
    const QSettings settings = UserSettings();
    // QVariant::toBool would take any other word for true; only the word we write counts.
    return settings.value(kKey).toString().trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

void StoreFollowHttps(bool follow) {
    QSettings settings = UserSettings();
    settings.setValue(kKey, follow ? QStringLiteral("true") : QStringLiteral("false"));
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        throw std::runtime_error("設定を保存できません: " + settings.fileName().toStdString());
    }
}

}  // namespace morvane
