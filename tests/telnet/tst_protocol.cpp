/*
 * Feeds raw byte sequences to a Protocol and compares the two results of receive(), the text meant
 * for the reader and the reply meant for the peer, then checks what send() puts on the wire. The
 * cases are data tables: a _data method fills the rows and the method of the same name runs once
 * per row with a new Protocol, so option states never carry over between rows. Where remembered
 * state is the point, one Protocol gets several calls in a row, down to one byte per call.
 */
#include <QTest>

#include "telnet/protocol.h"

using namespace Telnet;

namespace {

// RFC 854 commands and the options of RFC 857, 858, 1091 and 1073.
constexpr char IAC = '\xff', DONT = '\xfe', DO = '\xfd', WONT = '\xfc', WILL = '\xfb', SB = '\xfa',
               SE = '\xf0';
constexpr char ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31, LINEMODE = 34;
// The byte after TTYPE in a subnegotiation. IS is 0, so a correct answer has a NUL in the middle
// of it.
constexpr char SEND = 1, IS = 0;

// The length is passed along because the list may hold a NUL: bytes({IAC, SB, TTYPE, IS}) must be
// four bytes, and a length found by searching for the terminator would stop at three.
QByteArray bytes(std::initializer_list<char> list) {
    return QByteArray(list.begin(), static_cast<qsizetype>(list.size()));
}

} // namespace

class TestProtocol : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void negotiation_data();
    void negotiation();
    void answeredOncePerChange_data();
    void answeredOncePerChange();
    void terminalTypeAnswer();
    void longSubnegotiationIsDropped();
    void textWithoutCommands_data();
    void textWithoutCommands();
    void commandSplitAcrossReads();
    void sendAddsNothing_data();
    void sendAddsNothing();
};

// DO asks this side to switch an option on and is answered WILL or WONT; WILL offers the peer's
// side and is answered DO or DONT. The direction counts as well as the option: TTYPE is accepted
// after DO but refused after WILL, and ECHO the other way round.
void TestProtocol::negotiation_data() {
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("DO TTYPE is accepted") << bytes({IAC, DO, TTYPE}) << bytes({IAC, WILL, TTYPE});
    QTest::newRow("WILL ECHO is accepted") << bytes({IAC, WILL, ECHO}) << bytes({IAC, DO, ECHO});
    QTest::newRow("WILL SGA is accepted") << bytes({IAC, WILL, SGA}) << bytes({IAC, DO, SGA});
    QTest::newRow("DO NAWS is refused") << bytes({IAC, DO, NAWS}) << bytes({IAC, WONT, NAWS});
    QTest::newRow("DO ECHO is refused") << bytes({IAC, DO, ECHO}) << bytes({IAC, WONT, ECHO});
    QTest::newRow("WILL LINEMODE is refused") << bytes({IAC, WILL, LINEMODE}) << bytes({IAC, DONT, LINEMODE});
    QTest::newRow("WILL TTYPE is refused") << bytes({IAC, WILL, TTYPE}) << bytes({IAC, DONT, TTYPE});
    QTest::newRow("unknown option 200 is refused") << bytes({IAC, DO, '\xc8'}) << bytes({IAC, WONT, '\xc8'});
    QTest::newRow("no negotiation, no answer") << QByteArray("Password: ") << QByteArray();
}

void TestProtocol::negotiation() {
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, reply);
    Protocol protocol;
    QCOMPARE(protocol.receive(in).reply, reply);
}

void TestProtocol::answeredOncePerChange_data() {
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("reply");
    const QByteArray doNaws = bytes({IAC, DO, NAWS});
    // Five requests, two answers: the refusal is remembered per option, so repeats stay silent.
    QTest::newRow("a refused option asked for again and again")
        << doNaws + doNaws + doNaws + bytes({IAC, WILL, LINEMODE, IAC, WILL, LINEMODE})
        << bytes({IAC, WONT, NAWS, IAC, DONT, LINEMODE});
    QTest::newRow("an accepted option asked for again")
        << bytes({IAC, DO, TTYPE, IAC, DO, TTYPE, IAC, WILL, ECHO, IAC, WILL, ECHO})
        << bytes({IAC, WILL, TTYPE, IAC, DO, ECHO});
    // Four commands but three answers, because the second DONT finds the option already off.
    QTest::newRow("switched on and off: each change answered")
        << bytes({IAC, DO, TTYPE, IAC, DONT, TTYPE, IAC, DONT, TTYPE, IAC, DO, TTYPE})
        << bytes({IAC, WILL, TTYPE, IAC, WONT, TTYPE, IAC, WILL, TTYPE});
    QTest::newRow("the router stops echoing") << bytes({IAC, WILL, ECHO, IAC, WONT, ECHO, IAC, WONT, ECHO})
                                              << bytes({IAC, DO, ECHO, IAC, DONT, ECHO});
    // Options start switched off, so these two commands change nothing.
    QTest::newRow("switching off what is off is not answered")
        << bytes({IAC, DONT, NAWS, IAC, WONT, ECHO}) << QByteArray();
    const QByteArray send = bytes({IAC, SB, TTYPE, SEND, IAC, SE});
    const QByteArray is = bytes({IAC, SB, TTYPE, IS}) + "dumb" + bytes({IAC, SE});
    // One answer per agreement: three requests bring one "dumb". The next row shows that switching
    // the option off and on again allows one more.
    QTest::newRow("the terminal type asked for again and again")
        << bytes({IAC, DO, TTYPE}) + send + send + send << bytes({IAC, WILL, TTYPE}) + is;
    QTest::newRow("the terminal type again after it was switched off and on")
        << bytes({IAC, DO, TTYPE}) + send + bytes({IAC, DONT, TTYPE, IAC, DO, TTYPE}) + send
        << bytes({IAC, WILL, TTYPE}) + is + bytes({IAC, WONT, TTYPE, IAC, WILL, TTYPE}) + is;
    QTest::newRow("the terminal type never agreed to") << send << QByteArray();
}

void TestProtocol::answeredOncePerChange() {
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, reply);
    // The same whether it comes in one read or byte by byte.
    Protocol whole;
    QCOMPARE(whole.receive(in).reply, reply);
    Protocol split;
    QByteArray replies;
    // The view covers one loop variable and is good for this call only. A command of three bytes
    // is spread over three calls, so the parser's position has to survive between them.
    for (char c : in)
        replies += split.receive(QByteArrayView(&c, 1)).reply;
    QCOMPARE(replies, reply);
}

void TestProtocol::longSubnegotiationIsDropped() {
    Protocol protocol;
    // The subnegotiation holds 1048576 bytes of filler after SEND. The text behind its IAC SE must
    // still come out, which shows that the parser finds the end of what it drops.
    QByteArray in = bytes({IAC, DO, TTYPE, IAC, SB, TTYPE, SEND});
    in += QByteArray(1 << 20, 'x');
    in += bytes({IAC, SE}) + "Password: ";
    const Received received = protocol.receive(in);
    QCOMPARE(received.text, QByteArray("Password: "));
    // A request for the type is SEND alone; this one is not answered.
    QCOMPARE(received.reply, bytes({IAC, WILL, TTYPE}));
}

void TestProtocol::terminalTypeAnswer() {
    Protocol protocol;
    QCOMPARE(protocol.receive(bytes({IAC, DO, TTYPE})).reply, bytes({IAC, WILL, TTYPE}));
    // The request and the prompt arrive in one read; the reply and the text must be separated
    // without losing either.
    const Received asked = protocol.receive(bytes({IAC, SB, TTYPE, SEND, IAC, SE}) + "Password: ");
    QCOMPARE(asked.reply, bytes({IAC, SB, TTYPE, IS}) + "dumb" + bytes({IAC, SE}));
    QCOMPARE(asked.text, QByteArray("Password: "));
}

void TestProtocol::textWithoutCommands_data() {
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("plain") << QByteArray("logged on\r\n") << QByteArray("logged on\r\n");
    QTest::newRow("negotiation inside text")
        << QByteArray("ab") + bytes({IAC, WILL, ECHO}) + "cd" << QByteArray("abcd");
    // Each byte loses 0x80: e4 becomes 64 'd', cd becomes 4d 'M', d4 becomes 54 'T' and 8d becomes
    // 0d, the carriage return.
    QTest::newRow("top bit cleared") << QByteArray("\xe4\xcd\xd4\x8d") << QByteArray("dMT\r");
    // Two IACs stand for one data byte ff, which then becomes 7f like other text.
    QTest::newRow("escaped IAC is data, top bit cleared")
        << bytes({'x', IAC, IAC, 'y'}) << QByteArray("x\x7fy");
    QTest::newRow("NUL kept") << QByteArray("a\0b", 3) << QByteArray("a\0b", 3);
    QTest::newRow("only commands") << bytes({IAC, DO, TTYPE, IAC, WILL, ECHO}) << QByteArray();
}

void TestProtocol::textWithoutCommands() {
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, text);
    Protocol protocol;
    QCOMPARE(protocol.receive(in).text, text);
}

void TestProtocol::commandSplitAcrossReads() {
    Protocol protocol;
    // The lone IAC at the end of the read is neither text nor a command yet, so it must be held
    // back until the next call.
    const Received first = protocol.receive(QByteArray("ab") + IAC);
    QCOMPARE(first.text, QByteArray("ab"));
    QVERIFY(first.reply.isEmpty());
    const Received second = protocol.receive(bytes({DO, TTYPE}) + "cd");
    QCOMPARE(second.text, QByteArray("cd"));
    QCOMPARE(second.reply, bytes({IAC, WILL, TTYPE}));
}

void TestProtocol::sendAddsNothing_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("command with CR") << QByteArray("itex mode\r") << QByteArray("itex mode\r");
    QTest::newRow("no line end") << QByteArray("home") << QByteArray("home");
    // A single ff in the text would be read by the peer as the start of a command; doubled, it is
    // data. The carriage return is passed on without a line feed or NUL added.
    QTest::newRow("IAC doubled") << QByteArray("p\xffw\r") << QByteArray("p\xff\xffw\r");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestProtocol::sendAddsNothing() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, wire);
    Protocol protocol;
    QCOMPARE(protocol.send(text), wire);
}

QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
