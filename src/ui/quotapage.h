#pragma once

#include <QPointer>
#include <memory>

#include "monitor/clock.h"
#include "monitor/quota.h"
#include "ui/pagehost.h"

class QDialog;
class QGroupBox;
class QLayout;
class QLabel;
class QTimer;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace Ui {

/// A clock that asks another one, so tests can swap the time under a page that already exists.
class ForwardingClock final : public Monitor::Clock {
public:
    QDateTime now() const override { return m_clock ? m_clock->now() : m_system.now(); }
    std::optional<std::int64_t> steadyMs() const override {
        return m_clock ? m_clock->steadyMs() : m_system.steadyMs();
    }
    /// nullptr: the computer's clock.
    void setClock(Monitor::Clock *clock) { m_clock = clock; }

private:
    Monitor::Clock *m_clock = nullptr;
    Monitor::SystemClock m_system;
};

/// The Quota page: the ISP units, the full and used quota, the reset day, the bar and the quota left.
class QuotaPage final : public PageWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuotaPage)

public:
    explicit QuotaPage(PageHost &host, QWidget *parent = nullptr);
    ~QuotaPage() override;

    /// `QuotaClick` with the dispatcher's caller.
    QCoro::Task<> update(Caller caller) override { return QuotaClick(caller); }

    /// "Calculate": a new baseline from the WAN counters and the two boxes.
    QCoro::Task<> CalcQuota_ButClick();
    /// The display update.
    QCoro::Task<> QuotaClick(Caller caller);
    /// One tick of `Quota_Timer`: the monthly reset when due, then the display update.
    QCoro::Task<> Quota_TimerTimer();
    QCoro::Task<> ReDefGB_ButClick();
    QCoro::Task<> ReDefMB_ButClick();

    /// The Quota section of the settings into the boxes and the model.
    void loadSettings(const Settings::Quota &quota);
    /// The stored ledger (after loadSettings): its readings, exact amount and intervals.
    void loadLedger(const Settings::Ledger &ledger);
    /// The boxes and the used quota into the Quota section, as the close flow saves them.
    void storeSettings(Settings::Quota &quota) const;
    /// The ledger into its own section, as the close flow saves it.
    void storeLedger(Settings::Ledger &ledger) const;
    /// A reading of the ledger's own (its timer, start-up and close): books the WAN counters whatever
    /// page is shown, and saves the ledger when counted traffic has waited long enough.
    QCoro::Task<> LedgerReading();
    /// Starts the ledger's steady readings (once the router's interfaces are known).
    void startLedger();
    /// Where "Last reset date" is written at once when a new period begins.
    void setSettingsPath(const QString &path) { m_settingsPath = path; }
    /// The used quota in per cent of the full quota; nothing while no full quota is known.
    std::optional<double> usedPercent() const;
    /// Names the quota period now: the date it began (ISO 8601), empty when the quota never resets.
    QString periodName() const;

    /// Whether `GBQuota_Edit` holds a full quota above 0 (the start-up calculation needs one).
    bool fullQuotaSet() const;
    /// The bar's position (0 to 100), which the tray's quota lamp shows.
    int barPosition() const;
    /// The bar's colour as drawn.
    Monitor::BarColour barColour() const { return m_quota.display().barColour(); }
    /// The text of `QuotaRemaining_Label`, which the tray's tip shows.
    QString remainingText() const;
    Monitor::Quota &quota() { return m_quota; }
    Monitor::QuotaData dataChoice() const;
    /// The clock that decides the reset day (the computer's unless set).
    void setClock(Monitor::Clock *clock) { m_clock.setClock(clock); }

    QLineEdit *Gbytes_Edit;
    QPushButton *ReDefGB_But;
    QLineEdit *MBytes_Edit;
    QPushButton *ReDefMB_But;
    QSpinBox *ResetDay_Edit;
    QLabel *LastResetDate_Label;
    QLineEdit *GBQuota_Edit;
    QLineEdit *MBUsed_Edit;
    QRadioButton *Down_RBut;
    QRadioButton *DownUp_RBut;
    QPushButton *CalcQuota_But;
    QProgressBar *In_ProgressBar;
    QLabel *PercentUsed_Label;
    QLabel *QuotaRemaining_Label;
    QPushButton *LedgerLog_But;
    QTimer *Ledger_Timer;

Q_SIGNALS:
    /// The ledger booked a reading of the counters.
    void ledgerRead();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Monitor::Router router() const;
    Monitor::QuotaView view() const;
    QCoro::Task<> apply(Monitor::QuotaResult result);
    void createControls();
    QGroupBox *buildDetails();
    QLayout *buildBar();
    void wireHandlers();
    void showDisplay();
    void writeLastResetDate(const QString &text);
    /// The used box follows the ledger while it still shows what the ledger put there.
    void followUsedBox();
    void saveLedger();
    /// Takes the ledger a collector keeps in the settings file, instead of counting the same traffic.
    void adoptStoredLedger();
    void showLedgerLog();

    PageHost &m_host;
    ForwardingClock m_clock;
    Monitor::SystemClock m_readingClock;
    Monitor::Quota m_quota;
    QString m_settingsPath;
    QString m_shownUsed; ///< what the used box was last given by the program
    bool m_saveFailed = false;
    QPointer<QDialog> m_logDialog;
};

} // namespace Ui
