/*
 * Runs the ADSL page's refresh and set operations against a scripted SNMP agent on the loopback
 * address and checks labels, status line, beep and the requests sent. AdslRouter loads the agent
 * with a value for each read of a refresh; tests then replace the agent's handler to make it
 * silent or to refuse a value. The page operations are coroutines, and QCoro::waitFor keeps the
 * event loop turning until they finish. Decoding and tab changes are plain calls without an agent,
 * and one test uses a real snmpd if it is installed.
 */
#include <QTest>

#include <qcoro/qcorotask.h>

#include "pages/adslpage.h"
#include "snmp/codec/ber.h"
#include "snmp/udpclient.h"
#include "support/scriptedagent.h"
#include "support/snmpdpeer.h"

using namespace Pages;
using TestSupport::ScriptedAgent;

namespace {
const QString Loopback = QStringLiteral("127.0.0.1");
const QString RouterError = QStringLiteral(" Error: Check IP address and/or SNMP community name");
const QByteArray Vpi = QByteArrayLiteral("1.3.6.1.4.1.171.11.30.6.1.1.3.1");

// Builds the content of an unsigned 32-bit value as five bytes, lowest byte last. Byte 0 stays
// zero, because BER integers are signed and a set top bit would make the value negative:
// 4294967294 becomes 00 FF FF FF FE, and 17 becomes 00 00 00 00 11.
QByteArray unsignedContent(quint32 value) {
    QByteArray content(5, '\0');
    for (int i = 4; i >= 1; --i, value >>= 8)
        content[i] = static_cast<char>(value & 0xFF);
    return content;
}

/// A router with an ADSL line in showtime; PPP interface at row 3.
struct AdslRouter {
    // The agent must be declared before the client, whose initialiser asks it for its port;
    // members are built in the order of their declaration.
    ScriptedAgent agent;
    // The page's tests count requests: one send each. Sending again is the client's own concern.
    Snmp::UdpClient client{[this] {
        // The time-out is what an unanswered request costs a test, so it is kept to half a second.
        Snmp::UdpClientOptions options{agent.port(), std::chrono::milliseconds(500)};
        options.retries = 0;
        return options;
    }()};
    // The values are listed in the order in which the page reads them. Some texts carry quotation
    // marks, which the labels must not show.
    AdslRouter() {
        text("1.3.6.1.4.1.171.11.30.2.3.0", "\"8000\"");
        integer("1.3.6.1.4.1.171.11.30.2.26.0", 23);
        integer("1.3.6.1.4.1.171.11.30.2.30.0", 18);
        integer("1.3.6.1.4.1.171.11.30.2.28.0", 31);
        text("1.3.6.1.4.1.171.11.30.2.2.0", "832");
        integer("1.3.6.1.4.1.171.11.30.2.25.0", 12);
        integer("1.3.6.1.4.1.171.11.30.2.29.0", 12);
        integer("1.3.6.1.4.1.171.11.30.2.27.0", -2);
        text("1.3.6.1.4.1.171.11.30.6.1.1.7.1", "\"jo@isp\"");
        // Marks in the middle of a text have to go as well: this one is shown as secret.
        text("1.3.6.1.4.1.171.11.30.6.1.1.8.1", "se\"cr\"et");
        integer("1.3.6.1.4.1.171.11.30.6.1.1.3.1", 8);
        integer("1.3.6.1.4.1.171.11.30.6.1.1.4.1", 35);
        // Mode 3 and line status 2 are shown as G.DMT and Showtime.
        integer("1.3.6.1.4.1.171.11.30.2.1.0", 3);
        integer("1.3.6.1.4.1.171.11.30.2.5.0", 2);
        // The two packet counters lie in row 3 of the interface table, the row that refresh passes
        // by default. This one is above the signed 32-bit range, so reading it as signed would
        // show -2.
        agent.set("1.3.6.1.2.1.2.2.1.18.3", Snmp::Ber::Counter, unsignedContent(4294967294u));
        agent.set("1.3.6.1.2.1.2.2.1.12.3", Snmp::Ber::Counter, unsignedContent(17));
        text("1.3.6.1.4.1.171.11.30.4.1.1.2.2", "\"81.2.69.160\"");
    }
    void text(const QByteArray &oid, const QByteArray &value) {
        agent.set(oid, Snmp::Ber::OctetString, value);
    }
    void integer(const QByteArray &oid, qint64 value) {
        agent.set(oid, Snmp::Ber::Integer, Snmp::Ber::integerContent(value));
    }
    // Runs one full refresh and waits for its result. The ppp argument picks the interface row for
    // the packet counters; a row other than 3 has no values in this agent.
    PageResult refresh(Refresh::Caller caller = Refresh::Caller::PageControl, const QByteArray &ppp = "3") {
        return QCoro::waitFor(ADSLClick(client, "public", Loopback, ppp, caller));
    }
};
} // namespace

// Tests that count requests build a fresh AdslRouter, so their counts start at zero.
class TestAdslPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsInOrder();
    void decodes_data();
    void decodes();
    void callerDecidesTabAndHelp();
    void missingPppRowShowsEmptyAndGoesOn();
    void firstReadFailsReadsNothingElse();
    void laterReadFailsKeepsThatControl();
    void setVpiReadsBack();
    void setFailureMasksCommunity();
    void setWithoutReadBackKeepsTyping();
    void setOfANonNumberSendsNothing_data();
    void setOfANonNumberSendsNothing();
    void setVpiOnSnmpd();
    void tabChanges_data();
    void tabChanges();
};

void TestAdslPage::readsInOrder() {
    AdslRouter r;
    const auto result = r.refresh();
    QCOMPARE(result.status, QStringLiteral(" Ready"));
    QVERIFY(!result.decisiveReadFailed);
    QVERIFY(!result.beep);
    // The order matters as much as the texts, since labels are compared as a list in the order in
    // which the page filled them.
    const QByteArrayList expected{"DownSpeed_Label=8000 Kbps",
                                  "DnAtten_Label=23 dB",
                                  "DnOutPwr_Label=18 dBm",
                                  "DnSnr_Label=31 dB",
                                  "UpSpeed_Label=832 Kbps",
                                  "UpAtten_Label=12 dB",
                                  "UpOutPwr_Label=12 dBm",
                                  "UpSnr_Label=-2 dB",
                                  "User_Label=jo@isp",
                                  "Pwd_Label=secret",
                                  "VPI_Edit=8",
                                  "VCI_Edit=35",
                                  "Mode_Label=G.DMT",
                                  "Status_Label=Showtime",
                                  "TxPkts_Label=4294967294",
                                  "RxPkts_Label=17",
                                  "WanIpAddr_Edit=81.2.69.160"};
    // Each label is flattened to name=text. A label without a text becomes <unchanged>, which
    // keeps it apart from one that was set to an empty text.
    QByteArrayList got;
    for (const auto &label : result.labels)
        got.append(
            (label.name + QLatin1Char('=') + label.text.value_or(QStringLiteral("<unchanged>"))).toUtf8());
    QCOMPARE(got, expected);
    // One request for each of the 17 labels: none is skipped, repeated or bundled with another.
    QCOMPARE(r.agent.requests().size(), 17);
    QCOMPARE(r.agent.requests().first().bindings.first().nameText(),
             QByteArray("1.3.6.1.4.1.171.11.30.2.3.0"));
    // These texts come from the page's field table and do not depend on the refresh above.
    QCOMPARE(QLatin1String(AdslFields::fieldNamed(u"VPI_Edit")->initial), QStringLiteral("----"));
    QCOMPARE(QLatin1String(AdslFields::fieldNamed(u"Mode_Label")->initial), QStringLiteral("------"));
    QCOMPARE(QLatin1String(AdslFields::fieldNamed(u"WanIpAddr_Edit")->caption),
             QStringLiteral("WAN  IP  address"));
}

// Both decoders get the same value. Modes are known from 0 to 3 but states only from 0 to 2, so 3
// is G.DMT for one and unknown to the other.
void TestAdslPage::decodes_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("status");
    QTest::newRow("0") << QByteArray("0") << "Link down"
                       << "Idle";
    QTest::newRow("1") << QByteArray("1") << "ANSI"
                       << "Initialising";
    QTest::newRow("2") << QByteArray("2") << "G.LITE"
                       << "Showtime";
    QTest::newRow("3") << QByteArray("3") << "G.DMT"
                       << "? [ 3 ]";
    QTest::newRow("4") << QByteArray("4") << "? [ 4 ]"
                       << "? [ 4 ]";
    // An empty value still gets its brackets, with the two spaces that would surround it.
    QTest::newRow("empty") << QByteArray() << "? [  ]"
                           << "? [  ]";
    // Values are matched as text: 03 equals 3 as a number and is nevertheless unknown.
    QTest::newRow("not exact") << QByteArray("03") << "? [ 03 ]"
                               << "? [ 03 ]";
}

void TestAdslPage::decodes() {
    QFETCH(QByteArray, value);
    QFETCH(QString, mode);
    QFETCH(QString, status);
    QCOMPARE(DecodeAdslMode(value), mode);
    QCOMPARE(DecodeAdslStatus(value), status);
}

void TestAdslPage::callerDecidesTabAndHelp() {
    AdslRouter r;
    const auto byPage = r.refresh(Refresh::Caller::PageControl);
    QCOMPARE(byPage.innerTab, std::optional<int>(0));
    QCOMPARE(byPage.helpContext, std::optional<int>(130));
    const auto byButton = r.refresh(Refresh::Caller::UpdateButton);
    // The button is pressed while some tab is open, so its refresh must leave the tab and the help
    // topic alone.
    QVERIFY(!byButton.innerTab);
    QVERIFY(!byButton.helpContext);
}

void TestAdslPage::missingPppRowShowsEmptyAndGoesOn() {
    AdslRouter r;
    const auto result = r.refresh(Refresh::Caller::UpdateButton, "0");
    // The agent answers but has no row 0, which gives an empty text. That differs from an
    // unanswered read, which gives no text and leaves the label alone.
    QCOMPARE(result.text(u"TxPkts_Label"), std::optional<QString>(QString()));
    QCOMPARE(result.text(u"RxPkts_Label"), std::optional<QString>(QString()));
    // The WAN address is read from a fixed identifier, so a missing PPP row does not affect it.
    QCOMPARE(result.text(u"WanIpAddr_Edit"), std::optional<QString>(QStringLiteral("81.2.69.160")));
    QCOMPARE(result.status, QStringLiteral(" Ready"));
}

void TestAdslPage::firstReadFailsReadsNothingElse() {
    AdslRouter r;
    // Returning no value makes the agent stay silent, so the request runs into the client's
    // time-out.
    r.agent.setHandler([](const Snmp::Message &, int) { return std::nullopt; });
    const auto result = r.refresh();
    QVERIFY(result.decisiveReadFailed);
    QCOMPARE(result.status, RouterError);
    QVERIFY(result.beep);
    // The first read decides whether the router can be reached. Going on after its failure would
    // mean waiting for 17 time-outs of 500 ms, more than eight seconds.
    QCOMPARE(r.agent.requests().size(), 1);
    // The labels are still listed, but without a text, so the controls keep what they show.
    for (const auto &label : result.labels)
        QVERIFY2(!label.text, qPrintable(label.name));
}

void TestAdslPage::laterReadFailsKeepsThatControl() {
    AdslRouter r;
    r.agent.setHandler([&r](const Snmp::Message &request, int) -> std::optional<QByteArray> {
        if (request.bindings.first().nameText() == "1.3.6.1.4.1.171.11.30.2.1.0")
            return std::nullopt; // the mode read goes unanswered
        return r.agent.standardAnswer(request);
    });
    const auto result = r.refresh();
    // Only the decisive first read may end the refresh or raise an error. Here one label goes
    // without a text while the reads after it continue.
    QVERIFY(!result.text(u"Mode_Label"));
    QCOMPARE(result.text(u"Status_Label"), std::optional<QString>(QStringLiteral("Showtime")));
    QCOMPARE(result.status, QStringLiteral(" Ready"));
    QVERIFY(!result.beep);
}

void TestAdslPage::setVpiReadsBack() {
    AdslRouter r;
    // The router takes VPI values up to 255 and keeps its value otherwise, yet answers without error.
    r.agent.setHandler([&r](const Snmp::Message &request, int) -> std::optional<QByteArray> {
        if (request.pduType == Snmp::Ber::SetRequest) {
            const auto &binding = request.bindings.first();
            const auto value = Snmp::Ber::decodeInt32(binding.content);
            // A refused value is simply not stored. The limit applies to any identifier, which is
            // why the VCI below stays within it too.
            if (value >= 0 && value <= 255)
                r.agent.set(binding.nameText(), Snmp::Ber::Integer, binding.content);
            // The answer repeats the requested value even when it was refused, so the page can
            // learn the real one only by reading it again.
            return ScriptedAgent::response(request, binding.name, binding.tag, binding.content);
        }
        return r.agent.standardAnswer(request);
    });
    // Zero is a valid VPI and differs from the initial 8, so it must be neither treated as missing
    // nor confused with the old value.
    auto result = QCoro::waitFor(SetVPI_ButClick(r.client, "private", Loopback, QStringLiteral("0")));
    QCOMPARE(result.editText, std::optional<QString>(QStringLiteral("0")));
    QCOMPARE(result.status, std::optional<QString>(QStringLiteral(" Ready")));
    QCOMPARE(r.agent.requests().at(0).pduType, std::uint8_t(Snmp::Ber::SetRequest));
    // The number has to travel as an INTEGER, not as the text that was typed.
    QCOMPARE(r.agent.requests().at(0).bindings.first().tag, std::uint8_t(Snmp::Ber::Integer));

    result = QCoro::waitFor(SetVPI_ButClick(r.client, "private", Loopback, QStringLiteral("300")));
    QCOMPARE(result.editText, std::optional<QString>(QStringLiteral("0"))); // refused: the router's value
    result = QCoro::waitFor(SetVCI_ButClick(r.client, "private", Loopback, QStringLiteral("100")));
    QCOMPARE(result.editText, std::optional<QString>(QStringLiteral("100")));
    // The last request is the read after the set, and it has to ask for the VCI, ending in 4.1,
    // not for the VPI, ending in 3.1.
    QCOMPARE(r.agent.requests().last().bindings.first().nameText(),
             QByteArray("1.3.6.1.4.1.171.11.30.6.1.1.4.1"));
}

void TestAdslPage::setFailureMasksCommunity() {
    AdslRouter r;
    r.agent.setHandler([](const Snmp::Message &, int) { return std::nullopt; });
    const auto result =
        QCoro::waitFor(SetVPI_ButClick(r.client, "s3cret", Loopback, QStringLiteral("8"), QLatin1Char('*')));
    // An unanswered set puts the failure into the edit field itself. The status shows one mask
    // character for each of the six in s3cret, never the community.
    QCOMPARE(result.editText, std::optional<QString>(QStringLiteral("Set failed")));
    QCOMPARE(result.status,
             std::optional<QString>(QStringLiteral(" Error: Is \"******\" community writable?")));
    QVERIFY(result.beep);
    // One mask per character, as the System page counts them.
    const auto accented = QCoro::waitFor(
        SetVPI_ButClick(r.client, "priv\xc3\xa9", Loopback, QStringLiteral("8"), QLatin1Char('*')));
    // The community takes six bytes, as its last letter needs two in UTF-8. Counting bytes would
    // give six marks instead of five.
    QCOMPARE(accented.status,
             std::optional<QString>(QStringLiteral(" Error: Is \"*****\" community writable?")));
}

// The set is answered but the read after it is not. The value may well have been stored, so the
// page reports no failure and leaves the typed text in place.
void TestAdslPage::setWithoutReadBackKeepsTyping() {
    AdslRouter r;
    r.agent.setHandler([&r](const Snmp::Message &request, int) -> std::optional<QByteArray> {
        if (request.pduType == Snmp::Ber::SetRequest)
            return r.agent.standardAnswer(request);
        return std::nullopt;
    });
    const auto result = QCoro::waitFor(SetVPI_ButClick(r.client, "private", Loopback, QStringLiteral("9")));
    QVERIFY(!result.editText);
    QVERIFY(!result.status);
    QVERIFY(!result.beep);
}

void TestAdslPage::setOfANonNumberSendsNothing_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("letters") << QStringLiteral("eight");
    QTest::newRow("empty") << QString();
    QTest::newRow("decimal") << QStringLiteral("8.5");
    // This is 2 to the power of 32; cut down to 32 bits it would turn into 0.
    QTest::newRow("beyond 32 bits") << QStringLiteral("4294967296");
}

void TestAdslPage::setOfANonNumberSendsNothing() {
    // Sent as it stands, such a text would set the VPI to 0 and cut the line off.
    QFETCH(QString, text);
    AdslRouter r;
    const auto result = QCoro::waitFor(SetVCI_ButClick(r.client, "private", Loopback, text));
    // The text is checked before anything is sent, so the agent must not have seen even a read.
    QVERIFY(r.agent.requests().isEmpty());
    QVERIFY(!result.editText);
    QVERIFY(result.status && result.status->contains(QStringLiteral("is not a whole number")));
    QVERIFY(result.beep);
}

void TestAdslPage::setVpiOnSnmpd() {
    if (!TestSupport::SnmpdPeer::available())
        QSKIP("snmpd is not installed");
    // The override gives the daemon a writable integer at the VPI identifier, starting at 8, so
    // the 0 read later can only come from the set.
    TestSupport::SnmpdPeer snmpd({QStringLiteral("override -rw .1.3.6.1.4.1.171.11.30.6.1.1.3.1 integer 8")});
    QVERIFY2(snmpd.start(), qPrintable(snmpd.error()));
    // A separate process may answer more slowly than the scripted agent, so the time-out is longer
    // and the client's default retries stay on.
    Snmp::UdpClient client({snmpd.port(), std::chrono::milliseconds(2000)});
    const auto result = QCoro::waitFor(SetVPI_ButClick(client, "private", Loopback, QStringLiteral("0")));
    QCOMPARE(result.editText, std::optional<QString>(QStringLiteral("0")));
    // A separate read, under the other community, confirms that the daemon really holds the value
    // and does not rely on what the page reported.
    const auto read = QCoro::waitFor(client.SnmpGet(Vpi, "public", Loopback));
    QCOMPARE(read.value, QByteArray("0"));
}

// Help topics run in step with the tabs, from 130 to 132. Updating makes sense only on the first
// tab, and only the connection log is scrolled.
void TestAdslPage::tabChanges_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("help");
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("scroll");
    QTest::newRow("Connection Info") << 0 << 130 << true << false;
    QTest::newRow("Connection Log") << 1 << 131 << false << true;
    QTest::newRow("Default Connection Mode Log") << 2 << 132 << false << false;
}

void TestAdslPage::tabChanges() {
    QFETCH(int, tab);
    QFETCH(int, help);
    QFETCH(bool, update);
    QFETCH(bool, scroll);
    const auto change = ADSL_PageControlChange(tab);
    QCOMPARE(change.helpContext, help);
    QCOMPARE(change.updateEnabled, update);
    QCOMPARE(change.scrollLinkLog, scroll);
}

QTEST_GUILESS_MAIN(TestAdslPage)
#include "tst_adslpage.moc"
