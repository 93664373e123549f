/*
 * Turns the router's telnet output into pane lines and into the prompts and answers a script waits
 * for. One free function scans a text for known fragments and reports what to show, keeping no
 * state. The watcher is a byte-by-byte state machine: an await call selects what to look for, then
 * reads are fed until one reports a prompt, which puts it back to waiting for nothing until the
 * next await call. Partial lines and the waiting state survive between reads, so output may arrive
 * cut at any byte.
 */
#include "watcher.h"

#include <algorithm>

namespace Telnet {

namespace {

// Folds ASCII letters only; other bytes pass unchanged, whatever the locale.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isModeOperation(const QString &operation) {
    return operation == Operation::SetAdslMode || operation == Operation::GetAdslMode;
}

} // namespace

Pane PaneFor(const QString &operation) {
    return isModeOperation(operation) ? Pane::ModeLog : Pane::Status;
}

// An empty fragment is found in any text except an empty one, where the search result equals the
// end.
bool ContainsNoCase(QByteArrayView text, QByteArrayView fragment) {
    const auto same = [](char a, char b) { return lower(a) == lower(b); };
    return std::search(text.begin(), text.end(), fragment.begin(), fragment.end(), same) != text.end();
}

// A fragment must lie whole within `text`, since nothing is remembered between calls. The checks
// are independent apart from the mode chain, so one text can add several lines, in the order of
// the checks.
WatchResult IdTelnetClientDataAvailable(QByteArrayView text, const QString &operation, AdslMode checked) {
    WatchResult result;
    const Pane own = PaneFor(operation);
    const auto add = [&](Pane pane, const char *line, bool beepFirst = false) {
        result.lines.append(PaneLine{pane, QString::fromLatin1(line), beepFirst});
    };

    if (ContainsNoCase(text, "logged on"))
        add(own, "Logon succeeded");
    if (ContainsNoCase(text, "logon failed")) {
        add(own, "Incorrect password ... logon failed!", true);
        result.logonFailed = true;
    }
    if (ContainsNoCase(text, "Saving configuration..")) {
        if (operation == Operation::SetAdslMode) {
            // `AdslMode::None` also falls through to the Auto wording.
            add(Pane::ModeLog, checked == AdslMode::Ansi   ? "Setting default mode to ANSI"
                               : checked == AdslMode::Gdmt ? "Setting default mode to G.DMT"
                                                           : "Setting default mode to Auto");
            add(Pane::ModeLog, "Saving configuration ...");
        } else if (operation == Operation::SetPassword) {
            add(Pane::Status, "Password changed");
            add(Pane::Status, "Saving configuration ...");
        } else {
            add(Pane::Status, "Saving configuration ...");
        }
    }
    if (ContainsNoCase(text, "Configuration saved.")) {
        if (operation == Operation::SetAdslMode)
            add(Pane::ModeLog, "Configuration saved");
        else if (operation == Operation::SetPassword)
            add(Pane::Status, "Configuration saved");
    }
    // One chain: the first mode text found wins, G.DMT before Auto before ANSI.
    if (ContainsNoCase(text, "dmt\r")) {
        // The "\r" ties the match to the end of a line: "G.DMT\r" matches, "dmt mode\r" does not.
        // Callers must therefore leave the line ending in `text`.
        add(Pane::ModeLog, "Default mode set to G.DMT");
        result.check = AdslMode::Gdmt;
    } else if (ContainsNoCase(text, "auto\r")) {
        add(Pane::ModeLog, "Default mode set to Auto");
        result.check = AdslMode::Auto;
    } else if (ContainsNoCase(text, "ansi\r")) {
        add(Pane::ModeLog, "Default mode set to ANSI");
        result.check = AdslMode::Ansi;
    }
    if (ContainsNoCase(text, "putting"))
        add(Pane::Status, "File transfer started ...");
    if (ContainsNoCase(text, "completed successfully"))
        add(Pane::Status, "File transfer completed");
    if (ContainsNoCase(text, "unable to open"))
        add(Pane::Status, "File not found ... transfer aborted!", true);
    if (ContainsNoCase(text, "usage"))
        add(Pane::Status, "Usage error ... transfer aborted!", true);
    return result;
}

// Matches parts of words too, so "fail" covers "failed" and "failure".
bool LooksLikeRefusal(QByteArrayView line) {
    static constexpr QByteArrayView Refusals[] = {"error",   "fail",      "denied",  "not allowed",
                                                  "unknown", "usage",     "unable",  "invalid",
                                                  "no such", "not found", "refused", "cannot"};
    for (const QByteArrayView refusal : Refusals) {
        if (ContainsNoCase(line, refusal))
            return true;
    }
    return false;
}

void Watcher::awaitPasswordPrompt() {
    m_waiting = Waiting::PasswordPrompt;
    m_line.clear();
    m_afterCr = false;
}

void Watcher::awaitLoginAnswer() {
    m_waiting = Waiting::LoginAnswer;
    m_line.clear();
}

// `m_line` is kept on purpose: it may already hold the "-->" on which the echo will appear.
// `command` must come without its "\r", because collected lines never contain one.
void Watcher::awaitAnswer(QByteArrayView command) {
    m_waiting = Waiting::Echo;
    m_command = command.toByteArray();
    while (m_command.endsWith(' '))
        m_command.chop(1);
}

Watcher::Reading Watcher::read(QByteArrayView text) {
    Reading reading;
    for (const char c : text) {
        // CR LF and CR NUL end one line (RFC 854), as does a lone CR or LF.
        if (m_afterCr && (c == '\n' || c == '\0')) {
            m_afterCr = false;
            continue;
        }
        m_afterCr = c == '\r';
        if (c == '\r' || c == '\n') {
            endLine(reading);
            continue;
        }
        // Drops the oldest half, which bounds memory yet keeps the tail that the password and echo
        // checks compare.
        if (m_line.size() >= MaxLine)
            m_line.remove(0, MaxLine / 2);
        m_line.append(c);

        // A prompt is what the router prints before it waits: it ends the line it stands on.
        const bool answering = m_waiting == Waiting::LoginAnswer || m_waiting == Waiting::Answer;
        // "password:" has 9 characters, so the size check must come before `last(9)`. A repeated
        // password prompt after the login is reported as well.
        if ((m_waiting == Waiting::PasswordPrompt || m_waiting == Waiting::LoginAnswer) && c == ':' &&
            m_line.size() >= 9 && ContainsNoCase(QByteArrayView(m_line).last(9), "password:")) {
            m_waiting = Waiting::Nothing;
            m_line.clear();
            reading.prompt = Prompt::Password;
        } else if (answering && m_line == "-->") {
            // The line must be exactly "-->", so the same characters after other text are no
            // prompt. While the echo is awaited this test is off, which keeps the old prompt from
            // ending the new command's answer.
            m_waiting = Waiting::Nothing;
            reading.prompt = Prompt::Command;
        }
    }
    return reading;
}

void Watcher::endLine(Reading &reading) {
    switch (m_waiting) {
    case Waiting::LoginAnswer:
    case Waiting::Answer:
        reading.lines.append(m_line);
        break;
    case Waiting::Echo:
        // The router echoes the command as it is typed, after the prompt it stands on.
        while (m_line.endsWith(' '))
            m_line.chop(1);
        // With "home" awaited, the line "-->home" matches by its ending. Lines before the echo are
        // dropped as leftovers of earlier output. The empty check matters because every line ends
        // with an empty command.
        if (!m_command.isEmpty() && m_line.endsWith(m_command)) {
            m_waiting = Waiting::Answer;
        }
        break;
    case Waiting::Nothing:
    case Waiting::PasswordPrompt:
        break;
    }
    m_line.clear();
}

} // namespace Telnet
