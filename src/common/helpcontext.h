#pragma once

/// The help-context numbers: each topic of the help file (resources/help/index.txt) is found by one.
/// Pages, sheets, menus and controls carry the number of the topic that F1 and the Help button open.
namespace HelpContext {

inline constexpr int UsingHelp = 1;
inline constexpr int FileMenu = 10;
inline constexpr int OptionsMenu = 20;
inline constexpr int HelpMenu = 30;
inline constexpr int RouterInfo = 100;
inline constexpr int System = 110;
inline constexpr int Quota = 120;
inline constexpr int Adsl = 130;
inline constexpr int AdslConnectionLog = 131;
inline constexpr int AdslModeLog = 132;
inline constexpr int History = 135;
inline constexpr int Interfaces = 140;
inline constexpr int IpStatistics = 150; ///< the IP page's sheets follow: 151 to 153
inline constexpr int IpAddressTable = 151;
inline constexpr int IpRouteTable = 152;
inline constexpr int IpNetToMediaTable = 153;
inline constexpr int Icmp = 160;
inline constexpr int TcpStatistics = 170;
inline constexpr int TcpConnectionTable = 171;
inline constexpr int Udp = 180;
inline constexpr int Snmp = 190;
inline constexpr int Misc = 200;
inline constexpr int Debug = 210;

} // namespace HelpContext
