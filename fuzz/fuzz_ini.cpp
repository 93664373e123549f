// Feeds arbitrary settings files to the INI reader: it must read anything, give the same bytes back,
// and survive edits of what it read.
#include <cstddef>
#include <cstdint>

#include "settings/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    Settings::IniDocument document = Settings::ParseIni(bytes);
    if (Settings::SerializeIni(document) != bytes)
        __builtin_trap();
    for (const QString &section : document.sectionNames()) {
        for (const QString &key : document.keyNames(section))
            document.value(section, key);
    }
    document.setValue(QStringLiteral("Options"), QStringLiteral("Link logging"), QStringLiteral("1"));
    document.setValue(QStringLiteral("New section"), QStringLiteral("Key"), QStringLiteral("value"));
    const Settings::IniDocument again = Settings::ParseIni(Settings::SerializeIni(document));
    if (again.value(QStringLiteral("Options"), QStringLiteral("Link logging")) != QStringLiteral("1"))
        __builtin_trap();
    return 0;
}
