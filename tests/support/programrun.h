#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace TestSupport {

/// How a program run by `RunProgram` ended: its exit status (-1 when it did not end in time, -2
/// when it crashed) and what it wrote.
struct ProgramRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

/// Runs `program` while this process's event loop goes on (a scripted agent in the test keeps
/// answering), with `input` on its standard input and `environment` added to this process's own,
/// less VELMORA_COMMUNITY. Killed after 20 s.
ProgramRun RunProgram(const QString &program, const QStringList &arguments, const QByteArray &input = {},
                      const QList<std::pair<QString, QString>> &environment = {});

/// `promtool check metrics` on an exposition text: its complaints, or empty.
QString PromtoolProblems(const QByteArray &text);

} // namespace TestSupport
