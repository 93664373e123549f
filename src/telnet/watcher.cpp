#include "watcher.h"

#include <algorithm>

namespace Telnet {

namespace {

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

bool ContainsNoCase(QByteArrayView text, QByteArrayView fragment) {
    const auto same = [](char a, char b) { return lower(a) == lower(b); };
    return std::search(text.begin(), text.end(), fragment.begin(), fragment.end(), same) != text.end();
}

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
        result.done = true;
        result.logonFailed = true;
    }
    if (ContainsNoCase(text, "Saving configuration..")) {
        if (operation == Operation::SetAdslMode) {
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
        result.done = true;
        result.configurationSaved = true;
    }
    // One chain: the first mode text found wins, G.DMT before Auto before ANSI.
    if (ContainsNoCase(text, "dmt\r")) {
        add(Pane::ModeLog, "Default mode set to G.DMT");
        result.done = true;
        result.check = AdslMode::Gdmt;
    } else if (ContainsNoCase(text, "auto\r")) {
        add(Pane::ModeLog, "Default mode set to Auto");
        result.done = true;
        result.check = AdslMode::Auto;
    } else if (ContainsNoCase(text, "ansi\r")) {
        add(Pane::ModeLog, "Default mode set to ANSI");
        result.done = true;
        result.check = AdslMode::Ansi;
    }
    if (ContainsNoCase(text, "putting"))
        add(Pane::Status, "File transfer started ...");
    if (ContainsNoCase(text, "completed successfully")) {
        add(Pane::Status, "File transfer completed");
        result.done = true;
    }
    if (ContainsNoCase(text, "unable to open")) {
        add(Pane::Status, "File not found ... transfer aborted!", true);
        result.done = true;
    }
    if (ContainsNoCase(text, "usage")) {
        add(Pane::Status, "Usage error ... transfer aborted!", true);
        result.done = true;
    }
    return result;
}

} // namespace Telnet
