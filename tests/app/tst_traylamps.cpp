/*
 * Tests the tray lamps on three levels: the functions that turn a quota percentage and a link
 * status into colours and picture names, the TrayLamps object that remembers the loaded pair
 * between ticks, and the SVG files behind those names. The ticks read the status over SNMP from a
 * scripted agent on loopback, so a test sets a status, runs a tick and looks at what was reloaded.
 * The picture test renders each file and samples one pixel per lamp.
 */
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "app/traylamps.h"
#include "snmp/codec/ber.h"
#include "snmp/udpclient.h"
#include "support/scriptedagent.h"

using namespace App;
using TestSupport::ScriptedAgent;

namespace {
const QString Loopback = QStringLiteral("127.0.0.1");

// The agent is declared before the client because members are initialised in that order and the
// client needs the agent's port.
struct WanLink {
    ScriptedAgent agent;
    Snmp::UdpClient client{Snmp::UdpClientOptions{agent.port(), std::chrono::milliseconds(500)}};
    // The OID is ifOperStatus of interface 4, where 1 is up, 2 down and 3 testing. Its last number
    // has to match the default `wan` of tick(), or the ticks would read a value that was never
    // set.
    void status(int value) {
        agent.set("1.3.6.1.2.1.2.2.1.8.4", Snmp::Ber::Integer, Snmp::Ber::integerContent(value));
    }
    // waitFor() runs the event loop until the coroutine ends, so the tests can treat a tick as an
    // ordinary call.
    TrayTick tick(TrayLamps &lamps, int bar, const QByteArray &wan = "4", bool active = true) {
        return QCoro::waitFor(lamps.Tray_TimerTimer(client, "public", Loopback, wan, bar, active));
    }
};

// With the variable unset this becomes "/resources", and the existence check in
// picturesShowTheirLamps() fails with that path.
QString resourceDir() {
    return qEnvironmentVariable("VELMORA_SOURCE_DIR") + QStringLiteral("/resources");
}
} // namespace

class TestTrayLamps : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void quotaLamp_data();
    void quotaLamp();
    void pairForStatus_data();
    void pairForStatus();
    void ticksLoadOnlyChanges();
    void programIconUntilFirstPair();
    void noReadOutsideTheTray();
    void tip();
    void picturesShowTheirLamps_data();
    void picturesShowTheirLamps();
};

// The rows sit on both sides of each limit: 64 is still green, 65 to 84 are yellow, and red starts
// at 85.
void TestTrayLamps::quotaLamp_data() {
    QTest::addColumn<int>("bar");
    QTest::addColumn<LampColour>("colour");
    QTest::newRow("0") << 0 << LampColour::Green;
    QTest::newRow("64") << 64 << LampColour::Green;
    QTest::newRow("65") << 65 << LampColour::Yellow;
    QTest::newRow("70") << 70 << LampColour::Yellow;
    QTest::newRow("84") << 84 << LampColour::Yellow;
    QTest::newRow("85") << 85 << LampColour::Red;
    QTest::newRow("100") << 100 << LampColour::Red;
}

void TestTrayLamps::quotaLamp() {
    QFETCH(int, bar);
    QFETCH(LampColour, colour);
    QCOMPARE(QuotaLampColour(bar), colour);
}

void TestTrayLamps::pairForStatus_data() {
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<LampColour>("quota");
    QTest::addColumn<QString>("pictures"); // "first second state", empty for none
    // While the link is up, the two pictures differ only in the middle lamp, lit in one and N in
    // the other, and the last lamp takes the quota colour.
    QTest::newRow("up, green") << true << QByteArray("1") << LampColour::Green << "G-G-G G-N-G G-G-G";
    QTest::newRow("up, yellow") << true << QByteArray("1") << LampColour::Yellow << "G-G-Y G-N-Y G-G-Y";
    QTest::newRow("up, red") << true << QByteArray("1") << LampColour::Red << "G-G-R G-N-R G-G-R";
    // The quota colour is red here, yet no picture shows it as such: with the link down the pair
    // depends on the status alone.
    QTest::newRow("down") << true << QByteArray("2") << LampColour::Red << "G-G-G R-R-R R-R-R";
    QTest::newRow("testing") << true << QByteArray("3") << LampColour::Green << "G-G-G Y-Y-Y Y-Y-Y";
    QTest::newRow("no answer") << false << QByteArray() << LampColour::Yellow << "R-R-R N-N-N N-N-N";
    // An answer without a usable value is not the same as no answer: it gives no pair at all,
    // where a failed read gives R-R-R and N-N-N.
    QTest::newRow("empty value") << true << QByteArray() << LampColour::Green << "";
    QTest::newRow("dormant") << true << QByteArray("5") << LampColour::Green << "";
}

void TestTrayLamps::pairForStatus() {
    QFETCH(bool, ok);
    QFETCH(QByteArray, status);
    QFETCH(LampColour, quota);
    QFETCH(QString, pictures);
    const auto pair = LampPairFor(ok, status, quota);
    // Without a pair the result is a null QString, which compares equal to the "" in the data
    // rows.
    QCOMPARE(pair ? pair->first + QLatin1Char(' ') + pair->second + QLatin1Char(' ') + pair->state
                  : QString(),
             pictures);
}

void TestTrayLamps::ticksLoadOnlyChanges() {
    WanLink link;
    link.status(1);
    TrayLamps lamps;
    QCOMPARE(lamps.TrayLampState(), QStringLiteral("------"));
    // Entering the tray asks for a first tick after 500, and each tick then returns the regular
    // interval, 5000. The state becomes five dashes, which no pair has, so the first usable result
    // counts as a change.
    QCOMPARE(lamps.EnterTray(), 500);
    QCOMPARE(lamps.TrayLampState(), QStringLiteral("-----"));

    auto tick = link.tick(lamps, 70);
    QCOMPARE(tick.interval, 5000);
    QCOMPARE(tick.quota, LampColour::Yellow);
    QVERIFY(tick.reload);
    QCOMPARE(tick.reload->first, QStringLiteral("G-G-Y"));
    QCOMPARE(lamps.TrayLampState(), QStringLiteral("G-G-Y"));

    // 72 is in the same yellow band as 70 and the link is still up, so the state stays G-G-Y.
    tick = link.tick(lamps, 72); // same result: nothing reloaded
    QVERIFY(!tick.reload);

    // 85 crosses into red, so the quota alone causes a reload although the status did not change.
    tick = link.tick(lamps, 85);
    QVERIFY(tick.reload);
    QCOMPARE(lamps.TrayLampState(), QStringLiteral("G-G-R"));

    link.status(2);
    QCOMPARE(link.tick(lamps, 85).reload->second, QStringLiteral("R-R-R"));
    link.status(3);
    QCOMPARE(link.tick(lamps, 85).reload->second, QStringLiteral("Y-Y-Y"));

    // An empty result makes the agent stay silent, so the read ends in the client's timeout. The
    // first such tick loads the "no answer" pair; the second finds the same state and reloads
    // nothing.
    link.agent.setHandler([](const Snmp::Message &, int) { return std::nullopt; });
    QCOMPARE(link.tick(lamps, 85).reload->state, QStringLiteral("N-N-N"));
    QVERIFY(!link.tick(lamps, 85).reload);
    // An empty handler brings back the answers given through set().
    link.agent.setHandler({});
    link.status(1);
    QCOMPARE(link.tick(lamps, 10).reload->state, QStringLiteral("G-G-G"));

    // Entering the tray again starts without a pair, so the first tick loads one.
    lamps.EnterTray();
    QVERIFY(link.tick(lamps, 10).reload);
}

void TestTrayLamps::programIconUntilFirstPair() {
    WanLink link;
    TrayLamps lamps;
    lamps.EnterTray();
    QCOMPARE(lamps.picture(0), ProgramIconPath());
    // WanIndex "0": an empty value loads no pair; the program's icon stays.
    QVERIFY(!link.tick(lamps, 0, "0").reload);
    QCOMPARE(lamps.picture(1), ProgramIconPath());
    // Down gives the pair G-G-G and R-R-R. picture() alternates by the parity of its argument: 0
    // and 2 show the first picture, 1 the second.
    link.status(2);
    link.tick(lamps, 0);
    QCOMPARE(lamps.picture(0), LampPicturePath(QStringLiteral("G-G-G")));
    QCOMPARE(lamps.picture(1), QStringLiteral(":/lamps/R-R-R.svg"));
    QCOMPARE(lamps.picture(2), LampPicturePath(QStringLiteral("G-G-G")));
    // A value that gives no pair keeps the pair loaded.
    QVERIFY(!link.tick(lamps, 0, "0").reload);
    QCOMPARE(lamps.picture(1), QStringLiteral(":/lamps/R-R-R.svg"));
}

void TestTrayLamps::noReadOutsideTheTray() {
    WanLink link;
    link.status(1);
    TrayLamps lamps;
    // The last argument marks the tray as inactive. The quota colour is still worked out, 90
    // giving red, but the agent must not receive a single request.
    const auto tick = link.tick(lamps, 90, "4", false);
    QCOMPARE(tick.quota, LampColour::Red);
    QVERIFY(!tick.reload);
    QCOMPARE(link.agent.requests().size(), 0);
}

void TestTrayLamps::tip() {
    QCOMPARE(TrayTipText(QStringLiteral("----")), QStringLiteral("Velmora Utility\nQuota left ----"));
    QCOMPARE(TrayTipText(QStringLiteral("5.0000 Gb (50%)")),
             QStringLiteral("Velmora Utility\nQuota left 5.0000 Gb (50%)"));
}

void TestTrayLamps::picturesShowTheirLamps_data() {
    QTest::addColumn<QString>("name");
    for (const char *name : LampPictureNames)
        QTest::newRow(name) << QString::fromLatin1(name);
    // For this row the name is not a file but the lamps expected in the program's icon: three
    // green ones.
    QTest::newRow("program icon") << QStringLiteral("G-G-G");
}

void TestTrayLamps::picturesShowTheirLamps() {
    QFETCH(QString, name);
    // The row tag decides, because the name G-G-G alone could also mean the lamp picture.
    const bool programIcon = QByteArray(QTest::currentDataTag()) == "program icon";
    const QString file = programIcon
                             ? resourceDir() + QStringLiteral("/velmora.svg")
                             : resourceDir() + QStringLiteral("/lamps/") + name + QStringLiteral(".svg");
    QVERIFY2(QFile::exists(file), qPrintable(file));
    QSvgRenderer renderer(file);
    QVERIFY(renderer.isValid());
    // At exactly 32 by 32 the drawing maps one to one onto the image, so the sample positions
    // below are also SVG coordinates.
    QCOMPARE(renderer.defaultSize(), QSize(32, 32));
    QImage image(32, 32, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so without the fill, places the SVG leaves open would
    // hold random colours.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // Ends the painting before the pixels are read back.
    painter.end();
    const auto letters = name.split(QLatin1Char('-'));
    const int xs[] = {8, 16, 24};
    for (int i = 0; i < 3; ++i) {
        // Just below the lamp's centre, clear of its highlight.
        const QColor c = image.pixelColor(xs[i], 17);
        const QChar expected = letters[i].front();
        // Stays '?' when the colour fits none of the ranges, which matches no lamp letter and so
        // fails the check.
        QChar seen = QLatin1Char('?');
        // The ranges do not overlap: green needs red below 80, yellow and red need it above 180,
        // and those two are told apart by green above 180 or below 60. A pixel of (255, 220, 0) is
        // therefore Y, and (220, 30, 30) is R.
        if (c.green() > 150 && c.red() < 80)
            seen = QLatin1Char('G');
        else if (c.red() > 200 && c.green() > 180 && c.blue() < 100)
            seen = QLatin1Char('Y');
        else if (c.red() > 180 && c.green() < 60)
            seen = QLatin1Char('R');
        else if (c.red() < 70 && c.green() < 70 && c.blue() < 70)
            seen = QLatin1Char('N');
        QVERIFY2(seen == expected,
                 qPrintable(QStringLiteral("lamp %1 of %2 is %3").arg(i + 1).arg(file, c.name())));
    }
}

QTEST_GUILESS_MAIN(TestTrayLamps)
#include "tst_traylamps.moc"
