/*
 * Reads one router on request and gathers its answers into figures for the metrics. load() has to
 * come first, because it fills in the settings and the router address that the readings use;
 * recordHistory() can then add a sampler whose events feed the drop counters. A tick() looks for
 * the interfaces until they are known, then books traffic in the quota ledger, checks the PPP link
 * and reads the line's values. The results collect in m_figures, and snapshot() hands out copies
 * of it. The readings are coroutines, so they watch m_alive to notice that the object was
 * destroyed during a wait.
 */
#include "routerwatch.h"

#include "app/descriptors.h"
#include "common/dates.h"
#include "pages/adslpage.h"
#include "pages/profile.h"
#include "pages/systempage.h"
#include "snmp/client.h"
#include "snmp/community.h"
#include "snmp/mib.h"

namespace App {

namespace {

// A figure the router sends as a number, perhaps quoted ("8128").
std::optional<double> numberIn(QByteArray value) {
    value = value.trimmed();
    // The size check stops a lone quote, which both starts and ends the text, from passing as a
    // quoted value. The second trim covers spaces inside the quotes.
    if (value.startsWith('"') && value.endsWith('"') && value.size() >= 2)
        value = value.mid(1, value.size() - 2).trimmed();
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Empty or non-numeric text gives nullopt, so a missing figure is not mistaken for a measured
    // 0.
    return ok ? std::optional<double>(number) : std::nullopt;
}

QString profileName(Pages::RouterProfile profile) {
    switch (profile) {
    case Pages::RouterProfile::Maker:
        return QStringLiteral("maker");
    case Pages::RouterProfile::Standard:
        return QStringLiteral("standard");
    case Pages::RouterProfile::None:
        break;
    }
    return QStringLiteral("none");
}

// The firmware object's text as the System page shows it, without its quotes.
QString firmwareText(const Pages::PageResult &page) {
    // A page without this label counts as empty text. One pair of outer quotes is removed at most,
    // and spaces inside the quotes stay.
    QString text = page.text(QString::fromLatin1(Pages::SystemPage::FirmwareLabel.name)).value_or(QString());
    text = text.trimmed();
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

// The settings and the quota code have separate enums; a value other than DownloadUpload is
// treated as downloads alone.
Monitor::QuotaData quotaData(Settings::QuotaData data) {
    return data == Settings::QuotaData::DownloadUpload ? Monitor::QuotaData::DownloadUpload
                                                       : Monitor::QuotaData::DownloadOnly;
}

} // namespace

RouterWatch::RouterWatch(WatchTarget target, Snmp::Client &client, Monitor::Clock &clock,
                         Monitor::HttpFetcher &http, QObject *parent)
    : QObject(parent)
    , m_target(std::move(target))
    , m_client(client)
    , m_clock(clock)
    , m_quota(clock)
    , m_monitor(http, clock) {
    // Read from the member, because the target parameter has already been moved from.
    m_figures.router = m_target.name;
    connect(&m_monitor, &Monitor::ConnectionMonitor::lineAdded, this,
            [this](const QString &line) { Q_EMIT logLine(line); });
}

RouterWatch::~RouterWatch() = default;

QString RouterWatch::load() {
    const auto loaded = Settings::SettingsFile(m_target.settingsPath).load(m_clock.now().date());
    // Leaves before a member is changed, so a missing file does not disturb values already loaded.
    if (!loaded.fileFound)
        return QStringLiteral("no settings file %1").arg(m_target.settingsPath);
    m_settings = loaded.values;
    m_router = {&m_client, Snmp::communityBytes(m_settings.systemInfo.community),
                m_target.host.isEmpty() ? m_settings.systemInfo.ip : m_target.host};
    // Text that does not parse as an endpoint leaves the monitor's present probe host in place.
    if (const auto probe = Monitor::HttpEndpoint::fromText(m_settings.advanced.ProbeHost))
        m_monitor.setProbeHost(*probe);
    m_quota.setUnits(m_settings.quota.units);
    m_quota.setResetDay(m_settings.quota.resetDay);
    m_quota.setLastResetDate(m_settings.quota.lastResetDate);
    m_quota.setSaveInterval(m_settings.ledger.saveSeconds);
    const QString path = m_target.settingsPath;
    // The quota hands the date over as text. If it does not parse, today's date by m_clock is
    // written instead, so the settings file gets a real date either way.
    m_quota.setLastResetDateWriter([path, this](const QString &text) {
        const auto date = Dates::ParseShortDate(text);
        Settings::SettingsFile(path).writeLastResetDate(date.value_or(m_clock.now().date()));
    });
    m_quota.restoreLedger(m_settings.ledger, m_settings.quota.mbUsed, quotaData(m_settings.quota.data));
    // Taken after the ledger is restored, so a snapshot made before the first tick already shows
    // the usage carried over.
    m_figures.quotaUsedBytes = m_quota.model().UsedBytes(quotaData(m_settings.quota.data));
    bool ok = false;
    // A quota that is not a number, or is zero or negative, sets no allowance. With 50 gigabytes
    // and 1000000000 bytes to each, the allowance is 50000000000 bytes.
    const double gigabytes = m_settings.quota.gbQuota.toDouble(&ok);
    if (ok && gigabytes > 0)
        m_figures.quotaAllowanceBytes = gigabytes * m_settings.quota.units.BytesPerGigabyte;
    return {};
}

QString RouterWatch::recordHistory(const QString &databasePath) {
    // A second call reports success and ignores its path: the sampler already running goes on with
    // its own database.
    if (m_sampler)
        return {};
    QString path = databasePath.isEmpty() ? m_settings.history.database : databasePath;
    if (path.isEmpty())
        path = History::defaultDatabasePath();
    // The store stays local until it has opened. On failure m_history and m_sampler remain empty,
    // so historyStore() gives nullptr and a later call can try again.
    auto store = std::make_unique<History::Store>(path);
    if (!store->open())
        return store->error();
    store->compact(m_clock.now().toSecsSinceEpoch(), m_settings.history.retentionDays);
    m_history = std::move(store);
    // The sampler is given *m_history, so the store must be in place first. m_sampler is declared
    // after m_history and is therefore destroyed before it.
    m_sampler = std::make_unique<History::Sampler>(
        m_client,
        [this] {
            // Built anew on each call, so the sampler gets the interfaces once a tick has found
            // them. Until then the PPP index is empty.
            return History::SamplerTarget{m_router.community, m_router.host,
                                          m_interfacesFound ? m_interfaces.PppIndex : QByteArray(),
                                          m_interfaces.Profile};
        },
        m_clock, *m_history, std::chrono::seconds(std::max(1, m_settings.history.sampleSeconds)));
    m_sampler->setLocalFailureCheck(&localShortage);
    // The observer holds a plain pointer, which relies on m_sampler staying in place while the
    // quota can still report bookings. The check at the top of this function keeps a second
    // sampler from replacing it.
    m_quota.setLedgerObserver([sampler = m_sampler.get()](const Monitor::LedgerBooking &booking) {
        sampler->ledgerBooked(booking);
    });
    connect(m_sampler.get(), &History::Sampler::storeFailed, this,
            [this](const QString &error) { Q_EMIT logLine(QStringLiteral("history: ") + error); });
    // Starting from 0 lets a snapshot show these counters before the first event arrives.
    m_figures.adslLossesTotal = m_figures.pppLossesTotal = m_figures.routerRestartsTotal =
        m_figures.noAnswersTotal = 0;
    // Connected before start(), so that no event can be emitted while nobody is counting.
    connect(m_sampler.get(), &History::Sampler::eventsFound, this, &RouterWatch::countDrops);
    m_sampler->start();
    return {};
}

void RouterWatch::countDrops(const QList<History::Event> &events) {
    for (const History::Event &event : events) {
        Q_EMIT logLine(QStringLiteral("history: ") + History::kindText(event.kind));
        // A restart found while the router was silent is that drop's real kind, not another drop:
        // the silence was counted already, and a counter never goes back.
        if (event.amendsOpenDrop)
            continue;
        switch (event.kind) {
        case History::EventKind::AdslLoss:
            m_figures.adslLossesTotal = m_figures.adslLossesTotal.value_or(0) + 1;
            break;
        case History::EventKind::PppLoss:
            m_figures.pppLossesTotal = m_figures.pppLossesTotal.value_or(0) + 1;
            break;
        case History::EventKind::RouterRestart:
            m_figures.routerRestartsTotal = m_figures.routerRestartsTotal.value_or(0) + 1;
            break;
        case History::EventKind::NoAnswer:
            m_figures.noAnswersTotal = m_figures.noAnswersTotal.value_or(0) + 1;
            break;
        // These kinds appear in the log through the line above but are not drops, so no counter
        // moves.
        case History::EventKind::Recovery:
        case History::EventKind::FailedReading:
        case History::EventKind::LocalFailure:
            break;
        }
    }
}

QCoro::Task<> RouterWatch::tick() {
    // The event loop runs on while a tick waits for the router, so a second call can arrive
    // meanwhile. Two ticks side by side would mix their before and after values of the ledger.
    if (m_busy)
        co_return;
    m_busy = true;
    // This lives in the coroutine's own frame, so it can be tested after a wait even when the
    // object, and m_alive with it, is gone.
    const std::weak_ptr<const bool> alive = m_alive;
    QElapsedTimer took;
    took.start();
    m_figures.readingsTotal += 1;
    bool answered = false;
    if (!m_interfacesFound) {
        Pages::RouterInterfaces found;
        const auto page =
            co_await Pages::SystemPage::update(m_client, m_router.community, m_router.host, found);
        if (alive.expired())
            co_return;
        // A search that is answered but incomplete leaves m_interfacesFound false: the tick counts
        // as answered, the ledger and the link are skipped, and the next tick searches again.
        if (!page.decisiveReadFailed) {
            answered = true;
            m_interfaces = found;
            m_interfacesFound = found.allFound();
            // The line's figures come from the maker's objects or the ADSL line MIB, as in the window.
            m_interfaces.Profile = co_await Pages::ChooseProfile(m_client, m_router.community, m_router.host,
                                                                 m_settings.advanced.RouterProfile);
            if (alive.expired())
                co_return;
            // Set only by a tick that searches, so once all interfaces are found the identity
            // stays as it was read then.
            m_figures.identity =
                Metrics::RouterIdentity{profileName(m_interfaces.Profile), firmwareText(page)};
            for (const QString &message : page.messages)
                Q_EMIT logLine(message);
        }
    }
    if (m_interfacesFound) {
        const auto &model = m_quota.model();
        // Copied before the wait, because LedgerTick moves the counts that the model reference
        // shows. The difference afterwards is what this tick added.
        const double inBefore = model.In.Counted;
        const double outBefore = model.Out.Counted;
        const auto ledger =
            co_await m_quota.LedgerTick(m_router, m_interfaces.WanIndex, m_settings.quota.gbQuota);
        if (alive.expired())
            co_return;
        if (ledger.read) {
            answered = true;
            // A calculation starts Counted afresh; what it holds then is all new.
            const double inAdded =
                model.In.Counted >= inBefore ? model.In.Counted - inBefore : model.In.Counted;
            const double outAdded =
                model.Out.Counted >= outBefore ? model.Out.Counted - outBefore : model.Out.Counted;
            m_figures.wanReceiveBytesTotal = m_figures.wanReceiveBytesTotal.value_or(0) + inAdded;
            m_figures.wanTransmitBytesTotal = m_figures.wanTransmitBytesTotal.value_or(0) + outAdded;
            m_figures.quotaUsedBytes = model.UsedBytes(quotaData(m_settings.quota.data));
        }
        // Tested apart from ledger.read, so a save that is due still happens when the counters
        // could not be read this time.
        if (ledger.saveDue) {
            if (const QString problem = saveLedger(); !problem.isEmpty())
                Q_EMIT logLine(problem);
        }
    }
    // A router that did not answer the ledger is not asked more this tick: each question would wait
    // for its own time-out.
    if (m_interfacesFound && answered) {
        const auto link = co_await m_monitor.Connect_TimerTimer(m_router, m_interfaces.PppIndex,
                                                                m_settings.options.autoReconnect);
        if (alive.expired())
            co_return;
        // Other outcomes say nothing about the link and leave the last known state alone: Up, then
        // no verdict, then Down counts as one drop.
        if (link == Monitor::PollOutcome::Up || link == Monitor::PollOutcome::Down ||
            link == Monitor::PollOutcome::Other) {
            const bool up = link == Monitor::PollOutcome::Up;
            // The first known state has nothing before it, so a link that is down from the start
            // is not a drop.
            if (m_pppWasUp.value_or(false) && !up)
                m_figures.pppDropsTotal += 1;
            m_pppWasUp = up;
            m_figures.pppUp = up;
        }
        co_await readLine();
        if (alive.expired())
            co_return;
    }
    if (answered) {
        // Moved only by an answered tick, so the age that snapshot() works out keeps growing while
        // readings fail.
        m_lastAnswer = m_clock.now();
        m_localFailing = false;
    } else if (const QString shortage = localShortage(); !shortage.isEmpty()) {
        // The router was not asked: this process had nothing to ask with. Its silence is not counted.
        m_figures.localFailuresTotal += 1;
        // Logged once for a run of local failures. An answer, or a failure put down to the router,
        // clears m_localFailing, and the next shortage is logged again.
        if (!m_localFailing)
            Q_EMIT logLine(QStringLiteral("reading failed on this computer, not at the router: ") + shortage);
        m_localFailing = true;
    } else {
        m_figures.readFailuresTotal += 1;
        m_localFailing = false;
    }
    m_figures.lastReadingOk = answered;
    // Milliseconds become seconds, 1500 giving 1.5; the time includes the waits for the router.
    m_figures.lastReadingDurationSeconds = took.elapsed() / 1000.0;
    // Cleared before the sink and the signal, so that a receiver of either can start the next
    // tick.
    m_busy = false;
    if (m_sink)
        m_sink(snapshot(m_clock.now()));
    Q_EMIT tickFinished();
}

void RouterWatch::forgetLine() {
    // Emptied rather than kept, so that a snapshot does not present old line values as current
    // ones.
    m_figures.downstream = {};
    m_figures.upstream = {};
    m_figures.adslShowtime.reset();
}

QCoro::Task<> RouterWatch::readLine() {
    switch (m_interfaces.Profile) {
    case Pages::RouterProfile::None:
        // Neither the maker's objects nor the ADSL line MIB: the router has no line figures to give.
        forgetLine();
        co_return;
    case Pages::RouterProfile::Standard:
        co_await readStandardLine();
        co_return;
    case Pages::RouterProfile::Maker:
        co_await readMakerLine();
        co_return;
    }
}

QCoro::Task<> RouterWatch::readStandardLine() {
    const std::weak_ptr<const bool> alive = m_alive;
    // The ADSL page's reading, which finds the line's and the channel's rows and converts the MIB's
    // units (bit/s, tenths of a dB) to the page's; the figures are then taken from its texts.
    const auto page =
        co_await Pages::ADSLClick(m_client, m_router.community, m_router.host, m_interfaces.PppIndex,
                                  Refresh::Caller::Timer, Pages::RouterProfile::Standard);
    if (alive.expired())
        co_return;
    if (page.decisiveReadFailed) {
        forgetLine();
        co_return;
    }
    const History::Sample line = History::sampleFromAdslTexts(
        0, [&page](const char *name) { return page.text(QString::fromLatin1(name)); });
    // From kbit/s to bytes per second: 8128 * 1000 / 8 is 1016000. A rate the page does not give
    // stays empty instead of becoming 0.
    const auto rate = [](std::optional<double> kbps) {
        return kbps ? std::optional<double>(*kbps * 1000.0 / 8) : std::nullopt;
    };
    m_figures.downstream = {rate(line.downKbps), line.downSnr, line.downAttenuation, line.downPower};
    m_figures.upstream = {rate(line.upKbps), line.upSnr, line.upAttenuation, line.upPower};
    m_figures.adslShowtime = line.adslState ? std::optional<bool>(*line.adslState == 2) : std::nullopt;
}

QCoro::Task<> RouterWatch::readMakerLine() {
    const std::weak_ptr<const bool> alive = m_alive;
    // One entry for each object to read: field points to the member that receives the value,
    // downstream picks the direction, and scale converts the router's unit. Entries without a
    // scale keep the number as sent.
    struct Read {
        const char *oid;
        std::optional<double> Metrics::RouterSnapshot::*direct = nullptr;
        std::optional<double> Metrics::LineDirection::*field = nullptr;
        bool downstream = true;
        double scale = 1;
    };
    using L = Metrics::LineDirection;
    // Rates come in kbit/s; the metrics are in bytes per second.
    const Read reads[] = {
        {Snmp::Mib::adslDownstreamRate, nullptr, &L::rateBytesPerSecond, true, 1000.0 / 8},
        {Snmp::Mib::adslUpstreamRate, nullptr, &L::rateBytesPerSecond, false, 1000.0 / 8},
        {Snmp::Mib::adslDownstreamSnr, nullptr, &L::snrMarginDecibels, true},
        {Snmp::Mib::adslUpstreamSnr, nullptr, &L::snrMarginDecibels, false},
        {Snmp::Mib::adslDownstreamAttenuation, nullptr, &L::attenuationDecibels, true},
        {Snmp::Mib::adslUpstreamAttenuation, nullptr, &L::attenuationDecibels, false},
        {Snmp::Mib::adslDownstreamPower, nullptr, &L::outputPowerDbm, true},
        {Snmp::Mib::adslUpstreamPower, nullptr, &L::outputPowerDbm, false},
    };
    for (const Read &read : reads) {
        const auto value = co_await m_client.SnmpGet(QByteArray(read.oid), m_router.community, m_router.host);
        if (alive.expired())
            co_return;
        L &direction = read.downstream ? m_figures.downstream : m_figures.upstream;
        // One failed read clears both directions, including what earlier rounds stored, and the
        // remaining objects are not asked for. The figures therefore do not mix this reading with
        // an older one.
        if (!value.ok) {
            forgetLine();
            co_return;
        }
        // An answer that is not a number empties its own field only, and the loop goes on.
        const auto number = numberIn(value.value);
        direction.*read.field = number ? std::optional<double>(*number * read.scale) : std::nullopt;
    }
    const auto status =
        co_await m_client.SnmpGet(QByteArray(Snmp::Mib::adslLineStatus), m_router.community, m_router.host);
    if (alive.expired())
        co_return;
    // A failed status read empties this flag alone; the rates and levels read above stay.
    m_figures.adslShowtime =
        status.ok ? std::optional<bool>(Pages::DecodeAdslStatus(status.value) == QLatin1String("Showtime"))
                  : std::nullopt;
}

QString RouterWatch::saveLedger() {
    Settings::Ledger ledger = m_quota.ledgerState(quotaData(m_settings.quota.data));
    // Carried over from the loaded settings, because the ledger written here was built from the
    // quota's state.
    ledger.readingSeconds = m_settings.ledger.readingSeconds;
    const auto saved = Settings::SettingsFile(m_target.settingsPath)
                           .writeLedger(m_quota.MBUsedText(quotaData(m_settings.quota.data)), ledger);
    m_quota.markSaved();
    return saved.ok ? QString() : saved.error;
}

Metrics::RouterSnapshot RouterWatch::snapshot(const QDateTime &now) const {
    Metrics::RouterSnapshot figures = m_figures;
    // Before the first answer no age is set. If the clock was put back since, the negative span is
    // held at 0; otherwise 2500 ms gives 2.5.
    if (m_lastAnswer.isValid())
        figures.lastReadingAgeSeconds = std::max<qint64>(0, m_lastAnswer.msecsTo(now)) / 1000.0;
    return figures;
}

} // namespace App
