#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>

namespace Tftp {

/// Packet types (RFC 1350, 5; OACK from RFC 2347).
enum class Opcode : std::uint16_t { Rrq = 1, Wrq = 2, Data = 3, Ack = 4, Error = 5, Oack = 6 };

/// Error codes (RFC 1350, appendix).
enum class ErrorCode : std::uint16_t {
    NotDefined = 0,
    FileNotFound = 1,
    AccessViolation = 2,
    DiskFull = 3,
    IllegalOperation = 4,
    UnknownTransferId = 5,
    FileExists = 6,
    NoSuchUser = 7,
};

/// Bytes of data in every DATA packet but the last (RFC 1350, 2).
inline constexpr qsizetype BlockSize = 512;
/// The longest file name a request may carry here.
inline constexpr qsizetype MaxFileNameLength = 128;

/// One decoded packet; which fields hold something depends on the opcode.
struct Packet {
    Opcode opcode = Opcode::Error;
    QByteArray fileName;                              ///< RRQ, WRQ
    QByteArray mode;                                  ///< RRQ, WRQ, as sent
    QList<std::pair<QByteArray, QByteArray>> options; ///< RRQ, WRQ, OACK: name and value as sent (RFC 2347)
    std::uint16_t block = 0;                          ///< DATA, ACK
    QByteArray data;                                  ///< DATA
    std::uint16_t errorCode = 0;                      ///< ERROR
    QByteArray errorMessage;                          ///< ERROR
};

/// Decodes one datagram; nothing when it is not a well-formed packet (short, unknown opcode, a
/// string without its terminating zero, an option without a value, DATA longer than a block, an
/// ACK of the wrong length). Never reads outside `datagram`.
std::optional<Packet> decodePacket(QByteArrayView datagram);

/// A read or write request with optional RFC 2347 options.
QByteArray encodeRequest(Opcode opcode, QByteArrayView fileName, QByteArrayView mode,
                         const QList<std::pair<QByteArray, QByteArray>> &options = {});
/// A DATA packet; `data` holds at most BlockSize bytes (the rest is cut).
QByteArray encodeData(std::uint16_t block, QByteArrayView data);
/// An ACK packet.
QByteArray encodeAck(std::uint16_t block);
/// An ERROR packet with its message.
QByteArray encodeError(ErrorCode code, QByteArrayView message);

/// Transfer modes this server takes.
enum class Mode { Octet, Netascii };
/// The mode named in a request, compared without ASCII case; nothing for any other ("mail").
std::optional<Mode> parseMode(QByteArrayView mode);

/// Whether a requested name is a plain file name: not empty, at most MaxFileNameLength bytes, no
/// "/", "\\" or ":", no leading ".", no control characters (so also no "..").
bool isPlainFileName(QByteArrayView name);

/// Turns netascii (RFC 764) into local text: CR LF becomes LF, CR NUL becomes CR. A CR at the
/// end of one block waits for the first byte of the next.
class NetasciiDecoder {
public:
    /// The local bytes of the next piece of received data.
    QByteArray decode(QByteArrayView bytes);
    /// What is left at the end of the file (a lone CR).
    QByteArray finish();

private:
    bool m_pendingCr = false;
};

/// The name under which the router's event log is kept: "event" + yymmdd + "_" + hhmm + ".log"
/// from the local time `when`.
QString EventLogFileName(const QDateTime &when);

} // namespace Tftp
