/*
 * Checks how a router's profile is detected or taken from a setting, and how the ADSL page reads
 * and formats its values under that profile. The peers are simulated routers or a real snmpd,
 * started inside the test that needs them. A RouterProfile is passed to ADSLClick, whose labels
 * are then compared by name with expected texts. The decoders behind some of those labels are also
 * tested by themselves with raw values.
 */
#include <QTest>

#include <qcoro/qcorotask.h>

#include "pages/adslpage.h"
#include "pages/profile.h"
#include "snmp/udpclient.h"
#include "support/routersimpeer.h"
#include "support/snmpdpeer.h"

using namespace Pages;

namespace {

const QString Loopback = QStringLiteral("127.0.0.1");

// Processes events until the task is done. The call and its arguments form one expression, so
// temporaries handed to the coroutine live until it has finished.
template <typename T> T run(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

// The client is returned straight from its constructor call, so it is built in the caller's
// variable and needs no move.
Snmp::UdpClient clientFor(quint16 port, Snmp::Version version) {
    Snmp::UdpClientOptions options{port, std::chrono::milliseconds(2000)};
    options.version = version;
    return Snmp::UdpClient(options);
}

using Texts = QList<QPair<QString, QString>>;

// Labels that expected does not list are not checked. An expected QString() matches any empty
// text, but the label must still have a value.
void compareLabels(const PageResult &result, const Texts &expected) {
    for (const auto &[name, text] : expected) {
        const auto actual = result.text(name);
        // Has to come before the comparison, as it returns when there is no text to dereference.
        QVERIFY2(actual.has_value(), qPrintable(name));
        QVERIFY2(*actual == text, qPrintable(name + QStringLiteral(": \"") + *actual + QStringLiteral("\"")));
    }
}

} // namespace

class TestProfiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void detection_data();
    void detection();
    void settingOverridesDetection();
    void standardAdslFromSimulator_data();
    void standardAdslFromSimulator();
    void standardAdslFromSnmpd();
    void makerProfileIsUnchanged();
    void decodes_data();
    void decodes();
};

// Three agents times two protocol versions make six rows. For the simulators the agent text is
// also the value of the --data argument.
void TestProfiles::detection_data() {
    QTest::addColumn<QString>("agent");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("profile");
    for (const int version : {int(Snmp::Version::V1), int(Snmp::Version::V2c)}) {
        // Relies on Version::V1 being 0, the number that stands for version 1 in SNMP messages.
        const char *v = version == 0 ? "v1" : "v2c";
        QTest::addRow("maker simulator, %s", v) << "maker" << version << int(RouterProfile::Maker);
        QTest::addRow("standard simulator, %s", v) << "standard" << version << int(RouterProfile::Standard);
        // This agent answers but knows neither set of objects, which gives None. No answer at all
        // gives Maker instead, as settingOverridesDetection shows.
        QTest::addRow("snmpd without either, %s", v) << "snmpd" << version << int(RouterProfile::None);
    }
}

void TestProfiles::detection() {
    QFETCH(QString, agent);
    QFETCH(int, version);
    QFETCH(int, profile);
    // Both owners are declared outside the branches, so the started peer lives until the queries
    // below are done.
    std::unique_ptr<TestSupport::RouterSimPeer> sim;
    std::unique_ptr<TestSupport::SnmpdPeer> snmpd;
    quint16 port = 0;
    if (agent == QLatin1String("snmpd")) {
        if (!TestSupport::SnmpdPeer::available())
            QSKIP("snmpd is not installed");
        snmpd = std::make_unique<TestSupport::SnmpdPeer>();
        QVERIFY2(snmpd->start(), qPrintable(snmpd->error()));
        port = snmpd->port();
    } else {
        sim = std::make_unique<TestSupport::RouterSimPeer>(QStringList{QStringLiteral("--data"), agent});
        QVERIFY2(sim->start(), qPrintable(sim->error()));
        port = sim->snmpPort();
    }
    auto client = clientFor(port, Snmp::Version(version));
    QCOMPARE(int(run(DetectProfile(client, "public", Loopback))), profile);
    // The setting auto has to lead to the same profile as calling DetectProfile directly.
    QCOMPARE(int(run(ChooseProfile(client, "public", Loopback, QStringLiteral("auto")))), profile);
}

void TestProfiles::settingOverridesDetection() {
    // A fixed profile asks nothing: there is no agent on this port at all.
    Snmp::UdpClient client({1, std::chrono::milliseconds(200)});
    QCOMPARE(run(ChooseProfile(client, "public", Loopback, QStringLiteral("standard"))),
             RouterProfile::Standard);
    QCOMPARE(run(ChooseProfile(client, "public", Loopback, QStringLiteral("maker"))), RouterProfile::Maker);
    QCOMPARE(ProfileSetting(u"auto"), std::nullopt);
    // An unknown word gives the same empty result as auto, so a misspelt setting is not taken for
    // a fixed profile.
    QCOMPARE(ProfileSetting(u"something else"), std::nullopt);
    // No answer at all keeps the profile the program always assumed.
    QCOMPARE(run(DetectProfile(client, "public", Loopback)), RouterProfile::Maker);
}

// The version is the only column, because the same texts are expected under both protocol
// versions.
void TestProfiles::standardAdslFromSimulator_data() {
    QTest::addColumn<int>("version");
    QTest::newRow("v1") << int(Snmp::Version::V1);
    QTest::newRow("v2c") << int(Snmp::Version::V2c);
}

void TestProfiles::standardAdslFromSimulator() {
    QFETCH(int, version);
    TestSupport::RouterSimPeer sim({QStringLiteral("--data"), QStringLiteral("standard")});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    auto client = clientFor(sim.snmpPort(), Snmp::Version(version));
    // The PPP channel's row of the standard data is 6, as in the maker's.
    const auto result = run(
        ADSLClick(client, "public", Loopback, "6", Refresh::Caller::UpdateButton, RouterProfile::Standard));
    QVERIFY(!result.decisiveReadFailed);
    QCOMPARE(result.status, readyText());
    // The data holds bit/s and tenths of dB and dBm; the page shows the maker's units.
    compareLabels(result, {{QStringLiteral("DownSpeed_Label"), QStringLiteral("8128 Kbps")},
                           {QStringLiteral("DnAtten_Label"), QStringLiteral("32.5 dB")},
                           {QStringLiteral("DnOutPwr_Label"), QStringLiteral("19 dBm")},
                           {QStringLiteral("DnSnr_Label"), QStringLiteral("11.5 dB")},
                           {QStringLiteral("UpSpeed_Label"), QStringLiteral("832 Kbps")},
                           {QStringLiteral("UpAtten_Label"), QStringLiteral("18 dB")},
                           {QStringLiteral("UpOutPwr_Label"), QStringLiteral("12 dBm")},
                           {QStringLiteral("UpSnr_Label"), QStringLiteral("14 dB")},
                           {QStringLiteral("User_Label"), QString()},
                           {QStringLiteral("Pwd_Label"), QString()},
                           {QStringLiteral("VPI_Edit"), QString()},
                           {QStringLiteral("VCI_Edit"), QString()},
                           {QStringLiteral("Mode_Label"), QStringLiteral("DMT")},
                           {QStringLiteral("Status_Label"), QStringLiteral("Showtime")},
                           {QStringLiteral("WanIpAddr_Edit"), QString()}});
    // The count itself is not fixed here, only that it is a number: toULongLong clears the flag
    // for an empty text or one with other characters.
    bool number = false;
    result.text(u"TxPkts_Label")->toULongLong(&number);
    QVERIFY(number);
}

// The ADSL figures come from the overrides, so each can be traced to its line below. ADSLClick is
// given index 1 although the rows are 7 and 8, so the page has to find the line and its channel
// without that argument.
void TestProfiles::standardAdslFromSnmpd() {
    if (!TestSupport::SnmpdPeer::available())
        QSKIP("snmpd is not installed");
    // The line at ifIndex 7, its channel at 8; no status bits, so the status shows empty.
    TestSupport::SnmpdPeer snmpd(QStringList{
        QStringLiteral("override .1.3.6.1.2.1.10.94.1.1.1.1.1.7 integer 2"),
        QStringLiteral("override .1.3.6.1.2.1.10.94.1.1.2.1.4.7 integer 62"),
        QStringLiteral("override .1.3.6.1.2.1.10.94.1.1.2.1.5.7 unsigned 210"),
        QStringLiteral("override .1.3.6.1.2.1.10.94.1.1.2.1.7.7 integer -5"),
        QStringLiteral("override .1.3.6.1.2.1.10.94.1.1.3.1.4.7 integer 95"),
        QStringLiteral("override .1.3.6.1.2.1.10.94.1.1.3.1.5.7 unsigned 410"),
        QStringLiteral("override .1.3.6.1.2.1.10.94.1.1.3.1.7.7 integer 124"),
        QStringLiteral("override .1.3.6.1.2.1.10.94.1.1.4.1.2.8 unsigned 16000000"),
        QStringLiteral("override .1.3.6.1.2.1.10.94.1.1.5.1.2.8 unsigned 1023600"),
    });
    QVERIFY2(snmpd.start(), qPrintable(snmpd.error()));
    auto client = clientFor(snmpd.port(), Snmp::Version::V2c);
    // The nine overrides are enough for Standard; the same daemon without them gives None in
    // detection().
    QCOMPARE(run(DetectProfile(client, "public", Loopback)), RouterProfile::Standard);
    const auto result = run(
        ADSLClick(client, "public", Loopback, "1", Refresh::Caller::UpdateButton, RouterProfile::Standard));
    QVERIFY(!result.decisiveReadFailed);
    compareLabels(result, {{QStringLiteral("DownSpeed_Label"), QStringLiteral("16000 Kbps")},
                           {QStringLiteral("DnAtten_Label"), QStringLiteral("41 dB")},
                           {QStringLiteral("DnOutPwr_Label"), QStringLiteral("-0.5 dBm")},
                           {QStringLiteral("DnSnr_Label"), QStringLiteral("9.5 dB")},
                           {QStringLiteral("UpSpeed_Label"), QStringLiteral("1024 Kbps")},
                           {QStringLiteral("UpAtten_Label"), QStringLiteral("21 dB")},
                           {QStringLiteral("UpOutPwr_Label"), QStringLiteral("12.4 dBm")},
                           {QStringLiteral("UpSnr_Label"), QStringLiteral("6.2 dB")},
                           {QStringLiteral("Mode_Label"), QStringLiteral("DMT")},
                           {QStringLiteral("Status_Label"), QString()},
                           {QStringLiteral("User_Label"), QString()}});
}

// Leaving out the profile has to mean the same as passing Maker, so the update runs both ways on
// one simulator and the labels are compared.
void TestProfiles::makerProfileIsUnchanged() {
    TestSupport::RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    auto client = clientFor(sim.snmpPort(), Snmp::Version::V1);
    const auto byDefault = run(ADSLClick(client, "public", Loopback, "6", Refresh::Caller::UpdateButton));
    const auto maker =
        run(ADSLClick(client, "public", Loopback, "6", Refresh::Caller::UpdateButton, RouterProfile::Maker));
    // The maker's data gives 11 dB and G.DMT where the standard data gives 11.5 dB and DMT, so
    // reading the wrong profile would show here.
    compareLabels(byDefault, {{QStringLiteral("DnSnr_Label"), QStringLiteral("11 dB")},
                              {QStringLiteral("DownSpeed_Label"), QStringLiteral("8128 Kbps")},
                              {QStringLiteral("Mode_Label"), QStringLiteral("G.DMT")}});
    for (const auto &label : byDefault.labels) {
        // Packet counters can move between the two updates, so they are left out of the
        // comparison.
        if (!label.name.endsWith(QLatin1String("Pkts_Label")))
            QCOMPARE(maker.text(label.name), label.text);
    }
}

// what selects the decoder in decodes(). The coding and tenths rows hold decimal text, while the
// status rows hold raw bits.
void TestProfiles::decodes_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("coding dmt") << "coding" << QByteArray("2") << "DMT";
    QTest::newRow("coding other") << "coding" << QByteArray("1") << "Other";
    // A code without a name is shown by its number, after a question mark, and not dropped.
    QTest::newRow("coding unknown") << "coding" << QByteArray("9") << "? [ 9 ]";
    // Bits are counted from the top of the byte, as in SNMP's BITS type: 0x80 is bit 0, 0x40 bit 1
    // and 0x20 bit 2.
    QTest::newRow("status noDefect") << "status" << QByteArray("\x80", 1) << "Showtime";
    QTest::newRow("status lossOfSignal") << "status" << QByteArray("\x20", 1) << "Idle";
    QTest::newRow("status lossOfFraming") << "status" << QByteArray("\x40", 1) << "Initialising";
    // The explicit length is needed, since a literal holding just a zero byte would otherwise make
    // an empty array. With no bit set the byte itself is shown in hex.
    QTest::newRow("status no bits") << "status" << QByteArray("\x00", 1) << "? [ 00 ]";
    // A zero fraction is dropped, so 140 gives 14 and not 14.0, while 115 keeps its half as 11.5.
    // The sign is kept too: -31 gives -3.1.
    QTest::newRow("tenths whole") << "tenths" << QByteArray("140") << "14";
    QTest::newRow("tenths fraction") << "tenths" << QByteArray("115") << "11.5";
    QTest::newRow("tenths negative") << "tenths" << QByteArray("-31") << "-3.1";
    // Text that is not a number must leave nothing to show. decodes() turns a missing value into
    // an empty text, so this row accepts either.
    QTest::newRow("tenths not a number") << "tenths" << QByteArray("x") << "";
}

void TestProfiles::decodes() {
    QFETCH(QString, what);
    QFETCH(QByteArray, value);
    QFETCH(QString, text);
    // Whatever is neither coding nor status goes to TenthsText, so a new kind of row needs a
    // branch of its own here.
    if (what == QLatin1String("coding"))
        QCOMPARE(DecodeAdslCoding(value), text);
    else if (what == QLatin1String("status"))
        QCOMPARE(DecodeAdslLineBits(value), text);
    else
        QCOMPARE(TenthsText(value).value_or(QString()), text);
}

QTEST_GUILESS_MAIN(TestProfiles)
#include "tst_profiles.moc"
