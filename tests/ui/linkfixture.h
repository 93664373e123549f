#pragma once

// Shared by the window tests: answers every box at once, a clock the test
// moves, and the window started against the router simulator on loopback.

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include <qcoro/qcorotask.h>

#include "monitor/clock.h"
#include "snmp/udpclient.h"
#include "support/routersimpeer.h"
#include "ui/mainwindow.h"

namespace LinkFixture {

class ScriptedDialogs final : public App::Dialogs {
public:
    QStringList shown;
    QList<bool> answers; ///< answers to questions in order; Yes when run out
    QString savePath;
    std::function<void()> onQuestion; ///< runs when a question is asked, before it is answered

    QCoro::Task<> information(QString text) override {
        shown << QStringLiteral("info:") + text;
        co_return;
    }
    QCoro::Task<> error(QString text) override {
        shown << QStringLiteral("error:") + text;
        co_return;
    }
    QCoro::Task<bool> question(QString text) override {
        shown << QStringLiteral("question:") + text;
        if (onQuestion)
            onQuestion();
        co_return answers.isEmpty() ? true : answers.takeFirst();
    }
    QCoro::Task<QString> saveFileName(QString defaultName, QStringList, QString) override {
        shown << QStringLiteral("save:") + defaultName;
        QString path = savePath; // a member named in co_return would be moved from
        co_return path;
    }
};

class FakeClock final : public Monitor::Clock {
public:
    QDateTime when = QDateTime(QDate(2024, 5, 15), QTime(10, 0));
    QDateTime now() const override { return when; }
};

template <typename T> T *child(QObject &parent, const char *name) {
    auto *found = parent.findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

inline QString fileText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

/// A settings file that points the window at the simulator on 127.0.0.1 and every web address at
/// loopback; `extra` adds sections, `options` keys of the Options section.
inline bool writeSettings(const QString &path, const QByteArray &extra = {}, const QByteArray &options = {}) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("[System Info Settings]\r\nIP=127.0.0.1\r\nCommunity=qorvent\r\n"
               "[Options]\r\nTelnet on startup=Disabled\r\n" +
               options);
    if (!extra.contains("[Advanced]"))
        file.write("[Advanced]\r\nUpdateHost=127.0.0.1:9\r\nProbeHost=127.0.0.1:9\r\n");
    file.write(extra);
    return true;
}

/// Sends control lines to the simulator; false (with a warning) on the first that fails.
inline bool control(TestSupport::RouterSimPeer &sim, std::initializer_list<QByteArray> lines) {
    for (const QByteArray &line : lines) {
        const QByteArray answer = sim.control(line);
        if (!answer.startsWith("ok")) {
            qWarning("%s: %s", line.constData(), answer.constData());
            return false;
        }
    }
    return true;
}

} // namespace LinkFixture
