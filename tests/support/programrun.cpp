/*
 * Runs external programs for tests and gathers how they ended and what they wrote. The general
 * runner waits on a signal spy, which keeps this thread's event loop turning, while the promtool
 * check blocks in QProcess's own waits. Both write the whole input and then close the channel, so
 * the child sees the end of it.
 */
#include "programrun.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>

namespace TestSupport {

ProgramRun RunProgram(const QString &program, const QStringList &arguments, const QByteArray &input,
                      const QList<std::pair<QString, QString>> &environment) {
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VELMORA_COMMUNITY"));
    // Goes in after the removal above, so a test can still set VELMORA_COMMUNITY itself; an
    // inherited variable of the same name is replaced.
    for (const auto &[name, value] : environment)
        env.insert(name, value);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    ProgramRun run;
    // A program that cannot be started emits no `finished`, so it too waits out the 20 s and comes
    // back as -1 with empty output.
    if (!finished.wait(20000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // QProcess gives no valid exit code after a crash, hence the separate value.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QString PromtoolProblems(const QByteArray &text) {
    QProcess promtool;
    // Merged, so that one `readAll` gets standard output and standard error together.
    promtool.setProcessChannelMode(QProcess::MergedChannels);
    promtool.start(QStringLiteral("promtool"), {QStringLiteral("check"), QStringLiteral("metrics")});
    if (!promtool.waitForStarted(10000))
        return QStringLiteral("promtool did not start");
    promtool.write(text);
    promtool.closeWriteChannel();
    if (!promtool.waitForFinished(20000))
        return QStringLiteral("promtool did not finish");
    const QByteArray said = promtool.readAll();
    return promtool.exitCode() == 0 && said.trimmed().isEmpty() ? QString() : QString::fromUtf8(said);
}

} // namespace TestSupport
