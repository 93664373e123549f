/*
 * Checks that a community string becomes its UTF-8 bytes and that the mask made from those bytes
 * has one character per code point. Each data row feeds both checks, so the mask is built from the
 * expected bytes, not from the output of the first call.
 */
#include <QTest>

#include "snmp/community.h"

class TestCommunity : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bytesAndMask_data();
    void bytesAndMask();
};

void TestCommunity::bytesAndMask_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("masks");
    QTest::newRow("ascii") << QStringLiteral("public") << QByteArray("public") << 6;
    QTest::newRow("latin letter") << QStringLiteral("priv\u00e9") << QByteArray("priv\xc3\xa9") << 5;
    QTest::newRow("no-break space") << QStringLiteral("a\u00a0b")
                                    << QByteArray("a\xc2\xa0"
                                                  "b")
                                    << 3;
    QTest::newRow("cjk") << QStringLiteral("\u516c\u958b") << QByteArray("\xe5\x85\xac\xe9\x96\x8b") << 2;
    // The character after the k takes four UTF-8 bytes and two UTF-16 units but gets one mask
    // character, so the mask is two long.
    QTest::newRow("beyond the BMP") << QString::fromUtf8("k\xf0\x9f\x94\x91")
                                    << QByteArray("k\xf0\x9f\x94\x91") << 2;
    QTest::newRow("empty") << QString() << QByteArray() << 0;
}

void TestCommunity::bytesAndMask() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(int, masks);
    QCOMPARE(Snmp::communityBytes(text), bytes);
    QCOMPARE(Snmp::maskedCommunity(bytes, QLatin1Char('*')), QString(masks, QLatin1Char('*')));
}

QTEST_GUILESS_MAIN(TestCommunity)
#include "tst_community.moc"
