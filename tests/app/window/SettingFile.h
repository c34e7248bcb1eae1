/*
 * Plants and reads back the window's setting file as raw bytes, so a test can fix what the next
 * window finds and check what a choice stored.
 */
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace morvane::test {

// tests/app/window/Main.cpp points XDG_CONFIG_HOME at a folder of the test run's own.
inline QString ConfigFolder() { return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/morvane"); }
inline QString SettingFile() { return ConfigFolder() + QStringLiteral("/morvane.conf"); }

inline void WriteSettingFile(const QByteArray& content) {
    QDir().mkpath(ConfigFolder());
    QFile file(SettingFile());
    // A failed ASSERT returns from this helper only; the calling test runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

inline QByteArray ReadSettingFile() {
    QFile file(SettingFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace morvane::test
