/*
 * Shows and edits the monthly data quota: the boxes and buttons feed a `Monitor::Quota` model, and
 * the model's display state is copied back into labels and a coloured bar. Clicks and two timers
 * start coroutines that await the model, test an `App::Guard` because the page may be gone by
 * then, and mostly hand the outcome to `apply`, which draws first and shows messages after. The
 * used-quota box is shared between the user and the ledger; `m_shownUsed` remembers the program's
 * last figure, so a differing text counts as typed by the user. `loadSettings` must run before
 * `loadLedger`, which reads the box the former fills, and `startLedger` comes after both, because
 * the reading interval is part of the ledger.
 */
#include "quotapage.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "app/collectorrole.h"
#include "common/dates.h"
#include "common/units.h"
#include "settings/settingsfile.h"
#include "tasks/detached.h"
#include "ui/dialogs.h"

namespace Ui {

namespace {

// The label comes back without a parent, so the caller must put it in a layout or call
// `setParent`. A name is needed only where the label is to be found by it.
QLabel *boldLabel(const QString &text, const char *name = nullptr) {
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    if (name)
        label->setObjectName(QLatin1String(name));
    return label;
}

// The scale marks are text: pure yellow vanishes on a light window, dark green on a dark one.
QColor markColour(Monitor::BarColour colour, const QColor &background) {
    // Lightness runs from 0 to 255, so 128 splits the range in half: a white window (255) gets the
    // dark shades, a window of grey 45 the light ones.
    const bool dark = background.lightness() < 128;
    switch (colour) {
    case Monitor::BarColour::Red:
        return dark ? QColor(255, 110, 110) : QColor(190, 0, 0);
    case Monitor::BarColour::Yellow:
        return dark ? QColor(255, 215, 0) : QColor(150, 100, 0);
    // Green leaves the switch for the shared return, which also covers a number outside the enum;
    // `colourMarks` casts its value from a plain int property.
    case Monitor::BarColour::Green:
        break;
    }
    return dark ? QColor(110, 215, 110) : QColor(0, 110, 0);
}

void colourMarks(QWidget *marks) {
    const QColor background = marks->palette().color(QPalette::Window);
    for (auto *label : marks->findChildren<QLabel *>()) {
        // Only the text colour is replaced in a copy of the label's palette. The event filter
        // watches the parent widget, not the labels, so setting their palettes here does not call
        // this function again.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText,
                         markColour(Monitor::BarColour(label->property("barColour").toInt()), background));
        label->setPalette(palette);
    }
}

// Fill colours for the bar's chunk. Unlike the scale marks these are not text, so they stay the
// same on light and dark windows.
QColor colourOf(Monitor::BarColour colour) {
    switch (colour) {
    case Monitor::BarColour::Red:
        return QColor(255, 0, 0);
    case Monitor::BarColour::Yellow:
        return QColor(255, 255, 0);
    case Monitor::BarColour::Green:
        break;
    }
    return QColor(0, 128, 0);
}

} // namespace

// `m_clock` is declared before `m_quota` in the class and so exists when the model is given it.
// `setClock` later changes what `m_clock` forwards to, without rebuilding the model.
QuotaPage::QuotaPage(PageHost &host, QWidget *parent)
    : PageWidget(parent)
    , m_host(host)
    , m_quota(m_clock) {
    // When the model asks for a display update, the request goes through the page's own
    // `QuotaClick`, which adds the router, the WAN index and the view.
    m_quota.setDisplayUpdate([this](Caller caller) { return QuotaClick(caller); });
    // The order matters: `buildDetails` places widgets that `createControls` makes, and `buildBar`
    // creates `QuotaRemaining_Label`, which the row below uses.
    createControls();
    QGroupBox *details = buildDetails();
    QLayout *bar = buildBar();
    auto *left = new QHBoxLayout;
    left->addWidget(boldLabel(QStringLiteral("Quota left: ")));
    left->addWidget(QuotaRemaining_Label);
    left->addStretch();
    auto *column = new QVBoxLayout;
    column->addWidget(details);
    column->addLayout(left);
    column->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(column, 1);
    layout->addLayout(bar);

    // The model's starting state is drawn before any handler is connected, so nothing set while
    // building the page reaches the model through a signal.
    showDisplay();
    wireHandlers();
}

void QuotaPage::createControls() {
    auto edit = [](const char *name, const char *text) {
        auto *box = new QLineEdit(QLatin1String(text));
        box->setObjectName(QLatin1String(name));
        return box;
    };
    auto button = [](const char *name, const char *text) {
        auto *b = new QPushButton(QLatin1String(text));
        b->setObjectName(QLatin1String(name));
        // Inside a dialog, push buttons are auto-default, and Enter in an edit box could then
        // press one of them. Turning this off leaves Enter to the box.
        b->setAutoDefault(false);
        return b;
    };
    // The starting units are binary: 1024 * 1024 * 1024 bytes here and 1024 * 1024 for the
    // megabyte. `loadSettings` replaces both texts.
    Gbytes_Edit = edit("Gbytes_Edit", "1073741824");
    ReDefGB_But = button("ReDefGB_But", "Redefine");
    MBytes_Edit = edit("MBytes_Edit", "1048576");
    ReDefMB_But = button("ReDefMB_But", "Redefine");
    ResetDay_Edit = new QSpinBox;
    ResetDay_Edit->setObjectName(QStringLiteral("ResetDay_Edit"));
    ResetDay_Edit->setRange(0, 31);
    ResetDay_Edit->setValue(0);
    // Only the arrows change the day.
    ResetDay_Edit->findChild<QLineEdit *>()->setReadOnly(true);
    LastResetDate_Label = new QLabel(QStringLiteral("------"));
    LastResetDate_Label->setObjectName(QStringLiteral("LastResetDate_Label"));
    GBQuota_Edit = edit("GBQuota_Edit", "0");
    MBUsed_Edit = edit("MBUsed_Edit", "0");
    Down_RBut = new QRadioButton(QStringLiteral("Quota includes downloaded data ONLY"));
    Down_RBut->setObjectName(QStringLiteral("Down_RBut"));
    // Radio buttons exclude each other among siblings. Both end up in the details group box, so
    // checking one clears the other, and `dataChoice` needs to look at `DownUp_RBut` alone.
    Down_RBut->setChecked(true);
    DownUp_RBut = new QRadioButton(QStringLiteral("Quota includes downloaded AND uploaded data"));
    DownUp_RBut->setObjectName(QStringLiteral("DownUp_RBut"));
    CalcQuota_But = button("CalcQuota_But", "Calculate");
    LedgerLog_But = button("LedgerLog_But", "Counting log...");
    LedgerLog_But->setToolTip(QStringLiteral("Each reading of the router's WAN counters and what it added"));
    // Created stopped. `loadLedger` replaces the one-minute interval with the stored one, and
    // `startLedger` sets it going.
    Ledger_Timer = new QTimer(this);
    Ledger_Timer->setObjectName(QStringLiteral("Ledger_Timer"));
    Ledger_Timer->setInterval(60 * 1000);
}

QGroupBox *QuotaPage::buildDetails() {
    auto *note = new QLabel(QStringLiteral("Only calculate this ONCE unless you re-adjust your used quota!"));
    note->setObjectName(QStringLiteral("ButtonNote_Label"));
    note->setWordWrap(true);
    auto *details = new QGroupBox(QStringLiteral(" Data quota details "));
    auto *grid = new QGridLayout(details);
    int row = 0;
    // Adds one row of caption, box, unit and optional button in columns 0 to 3, then moves `row`
    // on. It captures `row` by reference, so rows added by hand between calls must advance the
    // same counter.
    auto line = [&](const char *before, QWidget *box, const char *after, QWidget *extra = nullptr) {
        grid->addWidget(new QLabel(QLatin1String(before)), row, 0);
        grid->addWidget(box, row, 1);
        grid->addWidget(new QLabel(QLatin1String(after)), row, 2);
        if (extra)
            grid->addWidget(extra, row, 3);
        ++row;
    };
    line("ISP defines one gigabyte as", Gbytes_Edit, "bytes", ReDefGB_But);
    line("ISP defines one megabyte as", MBytes_Edit, "bytes", ReDefMB_But);
    line("Reset quota on day  ", ResetDay_Edit, "of each month");
    grid->addWidget(boldLabel(QStringLiteral("Last reset")), row, 0);
    // Only the second call of the pair advances `row`, which keeps caption and date together:
    // after three `line` calls both land in row 3, and the full quota follows in row 4.
    grid->addWidget(LastResetDate_Label, row++, 1, 1, 3);
    line("Your full quota in gigabytes:", GBQuota_Edit, "Gigabytes");
    line("Current used quota in megabytes:", MBUsed_Edit, "Megabytes");
    grid->addWidget(Down_RBut, row++, 0, 1, 4);
    grid->addWidget(DownUp_RBut, row++, 0, 1, 4);
    grid->addWidget(note, row, 0, 1, 3);
    grid->addWidget(CalcQuota_But, row++, 3);
    grid->addWidget(LedgerLog_But, row++, 3);

    return details;
}

QLayout *QuotaPage::buildBar() {
    In_ProgressBar = new QProgressBar;
    In_ProgressBar->setObjectName(QStringLiteral("In_ProgressBar"));
    In_ProgressBar->setOrientation(Qt::Vertical);
    In_ProgressBar->setRange(0, 100);
    In_ProgressBar->setValue(0);
    In_ProgressBar->setTextVisible(false);
    In_ProgressBar->setMinimumHeight(220);
    // The scale marks sit at their heights beside the bar.
    auto *marks = new QWidget;
    // The marks are placed by hand, not by a layout, so this widget has no size hint of its own.
    // Without a minimum width the row could squeeze it to nothing.
    marks->setMinimumWidth(50);
    const struct {
        const char *name;
        const char *text;
        int percent;
        Monitor::BarColour colour;
    } scale[] = {{"Bar95_Label", "-- 95", 95, Monitor::BarColour::Red},
                 {"Bar85_Label", "-- 85", 85, Monitor::BarColour::Red},
                 {"Bar75_Label", "-- 75", 75, Monitor::BarColour::Yellow},
                 {"Bar65_Label", "-- 65", 65, Monitor::BarColour::Yellow},
                 {"Bar50_Label", "-- 50", 50, Monitor::BarColour::Green},
                 {"Bar25_Label", "-- 25", 25, Monitor::BarColour::Green}};
    // Each label carries its colour and height as properties, which `colourMarks` and
    // `eventFilter` read back. A new mark therefore needs only another row in the table.
    for (const auto &mark : scale) {
        QLabel *label = boldLabel(QLatin1String(mark.text), mark.name);
        // The parent must be set before `colourMarks` runs, since that finds the labels as
        // children. It also owns them, as no layout does.
        label->setParent(marks);
        label->setProperty("barColour", int(mark.colour));
        label->setProperty("percent", mark.percent);
    }
    // The first colouring is done by hand, because a palette event arrives only when the palette
    // changes later.
    colourMarks(marks);
    marks->installEventFilter(this);
    PercentUsed_Label = boldLabel(QStringLiteral("------"), "PercentUsed_Label");
    QuotaRemaining_Label = boldLabel(QStringLiteral("----"), "QuotaRemaining_Label");

    auto *barRow = new QHBoxLayout;
    barRow->addWidget(In_ProgressBar);
    barRow->addWidget(marks);
    auto *barColumn = new QVBoxLayout;
    barColumn->addLayout(barRow);
    barColumn->addWidget(PercentUsed_Label, 0, Qt::AlignHCenter);
    barColumn->addStretch();

    return barColumn;
}

// A slot cannot await, so the coroutines are handed to `StartDetached` together with a failure
// handler. With `this` as context object the connections end with the page, which matters for
// `Quota_Timer`, as that belongs to the host's options.
void QuotaPage::wireHandlers() {
    connect(CalcQuota_But, &QPushButton::clicked, this,
            [this] { Tasks::StartDetached(CalcQuota_ButClick(), ShowFailure(this, m_host.dialogs())); });
    connect(LedgerLog_But, &QPushButton::clicked, this, [this] { showLedgerLog(); });
    connect(Ledger_Timer, &QTimer::timeout, this,
            [this] { Tasks::StartDetached(LedgerReading(), ShowFailure(this, m_host.dialogs())); });
    connect(ReDefGB_But, &QPushButton::clicked, this,
            [this] { Tasks::StartDetached(ReDefGB_ButClick(), ShowFailure(this, m_host.dialogs())); });
    connect(ReDefMB_But, &QPushButton::clicked, this,
            [this] { Tasks::StartDetached(ReDefMB_ButClick(), ShowFailure(this, m_host.dialogs())); });
    // The reset day goes to the model with each step of the arrows, without waiting for
    // "Calculate".
    connect(ResetDay_Edit, &QSpinBox::valueChanged, this, [this](int day) { m_quota.setResetDay(day); });
    connect(&m_host.options().Quota_Timer, &QTimer::timeout, this,
            [this] { Tasks::StartDetached(Quota_TimerTimer(), ShowFailure(this, m_host.dialogs())); });
    m_quota.setLastResetDateWriter([this](const QString &text) { writeLastResetDate(text); });
    // Readings get the system clock of their own, so swapping the other clock with `setClock`
    // moves the reset day but not the timing of readings.
    m_quota.setReadingClock(m_readingClock);
}

QuotaPage::~QuotaPage() = default;

bool QuotaPage::eventFilter(QObject *watched, QEvent *event) {
    // A new theme: colours that read on its background.
    if (event->type() == QEvent::PaletteChange)
        colourMarks(static_cast<QWidget *>(watched));
    // Place the scale marks at their heights beside the bar.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        // The cast holds because the filter is installed on the marks widget alone. Installing it
        // on another object would need a check of `watched` first.
        auto *marks = static_cast<QWidget *>(watched);
        const int height = In_ProgressBar->height();
        for (auto *label : marks->findChildren<QLabel *>()) {
            const int percent = label->property("percent").toInt();
            // No layout sizes these labels, so each must take its text's size before its height is
            // used for centring.
            label->adjustSize();
            // y grows downwards, so the mark's height is taken from the bottom and half the label
            // is subtracted to centre it. With a bar of 220 and a label of 16, mark 95 gives 220 -
            // 209 - 8 = 3 and mark 25 gives 220 - 55 - 8 = 157. Multiplying before dividing
            // matters: `percent / 100` alone would be 0 in integers.
            label->move(0, height - height * percent / 100 - label->height() / 2);
        }
    }
    return PageWidget::eventFilter(watched, event);
}

Monitor::Router QuotaPage::router() const {
    // Put together anew for each request, so a changed host or community takes effect with the
    // next one. The client is only pointed to and stays the host's.
    return Monitor::Router{&m_host.client(), m_host.community(), m_host.host()};
}

Monitor::QuotaData QuotaPage::dataChoice() const {
    return DownUp_RBut->isChecked() ? Monitor::QuotaData::DownloadUpload : Monitor::QuotaData::DownloadOnly;
}

Monitor::QuotaView QuotaPage::view() const {
    return Monitor::QuotaView{m_host.isActivePage(this), m_host.options().Quota_Timer.isActive(),
                              dataChoice()};
}

std::optional<double> QuotaPage::usedPercent() const {
    const auto &model = m_quota.model();
    if (!(model.QuotaBytes > 0))
        return std::nullopt;
    // Not limited to 100: use of one and a half times the quota gives 150, while the bar's own
    // range ends at 100.
    return model.UsedBytes(dataChoice()) / model.QuotaBytes * 100;
}

QString QuotaPage::periodName() const {
    // Derived from today's date and the reset day, not from the "Last reset" label, so the name
    // moves on with the calendar even before the model has handled the reset.
    const auto begun = Monitor::Quota::LatestResetDate(m_clock.now().date(), m_quota.resetDay());
    return begun ? begun->toString(Qt::ISODate) : QString();
}

bool QuotaPage::fullQuotaSet() const {
    // The text is read with the default locale. A text that gives no number counts as no quota,
    // just like 0 or a negative figure.
    const auto gigabytes = Units::ParseNumber(GBQuota_Edit->text(), QLocale());
    return gigabytes && *gigabytes > 0;
}

int QuotaPage::barPosition() const {
    // Taken from the widget, so it is the position last drawn by `showDisplay`, even if the model
    // has moved on since.
    return In_ProgressBar->value();
}

QString QuotaPage::remainingText() const {
    return QuotaRemaining_Label->text();
}

// Copies the model's finished display into the widgets and calculates nothing. The used-quota box
// is left out on purpose of `followUsedBox`, which first checks whose figure it holds.
void QuotaPage::showDisplay() {
    const auto &display = m_quota.display();
    In_ProgressBar->setValue(display.In_ProgressBar);
    const QColor colour = colourOf(display.barColour());
    // The chunk is coloured by style sheet, as native styles may ignore a palette colour for it.
    // `name()` yields the `#rrggbb` form, so green becomes `#008000`.
    In_ProgressBar->setStyleSheet(
        QStringLiteral("QProgressBar::chunk { background-color: %1; }").arg(colour.name()));
    PercentUsed_Label->setText(display.PercentUsed_Label);
    QuotaRemaining_Label->setText(display.QuotaRemaining_Label);
    LastResetDate_Label->setText(display.LastResetDate_Label);
}

// The result is taken by value because this coroutine can wait on message boxes, during which a
// caller's object might be gone.
QCoro::Task<> QuotaPage::apply(Monitor::QuotaResult result) {
    if (!result.ran)
        co_return;
    if (result.helpContext)
        m_host.stampHelpContext(*result.helpContext);
    // Drawn before any message box opens, so the page behind the box already shows the new
    // figures.
    showDisplay();
    followUsedBox();
    const App::Guard alive(this);
    // The box comes first; the status text follows it.
    if (result.warning)
        co_await m_host.dialogs().information(*result.warning);
    if (result.message && alive)
        co_await m_host.dialogs().information(*result.message);
    if (!alive)
        co_return;
    if (!result.status.isEmpty())
        m_host.setStatusText(result.status);
    if (result.beep)
        m_host.beep();
}

QCoro::Task<> QuotaPage::CalcQuota_ButClick() {
    const App::Guard alive(this);
    App::Busy busy(m_host, this, 0, false);
    // The text is kept from before the wait, because the user can go on typing while the router is
    // asked. Only if the box still holds this text afterwards is it counted as the program's.
    const QString used = MBUsed_Edit->text();
    const auto result = co_await m_quota.CalcQuota_ButClick(router(), m_host.routerInterfaces().WanIndex,
                                                            GBQuota_Edit->text(), used);
    if (!alive)
        co_return;
    // The box's figure is now the ledger's: it follows the count from here.
    if (result.ran && !result.message && !result.beep && MBUsed_Edit->text() == used)
        m_shownUsed = used;
    // Must follow the assignment to `m_shownUsed`, since `apply` calls `followUsedBox`. With 500
    // typed and accepted, the record is 500 and the box follows the count; if 600 was typed during
    // the wait, the texts differ and 600 stays.
    co_await apply(result);
}

QCoro::Task<> QuotaPage::QuotaClick(Caller caller) {
    // The busy text without the hourglass: this also runs on timers while the window is hidden.
    m_host.setStatusText(App::BusyText);
    m_host.focusPageControl();
    const App::Guard alive(this);
    const auto result =
        co_await m_quota.QuotaClick(router(), m_host.routerInterfaces().WanIndex, caller, view());
    if (!alive)
        co_return;
    co_await apply(result);
}

QCoro::Task<> QuotaPage::Quota_TimerTimer() {
    const App::Guard alive(this);
    const auto tick = co_await m_quota.Quota_TimerTimer(router(), m_host.routerInterfaces().WanIndex,
                                                        GBQuota_Edit->text(), view());
    if (!alive)
        co_return;
    // Box and record change together, and before `apply`, so that `followUsedBox` recognises the
    // new figure as the program's own.
    if (tick.MBUsed_Edit) {
        MBUsed_Edit->setText(*tick.MBUsed_Edit);
        m_shownUsed = *tick.MBUsed_Edit;
    }
    if (tick.calculation)
        co_await apply(*tick.calculation);
    if (!alive)
        co_return;
    // The display result comes after the calculation's, so where both carry a status text, this
    // one remains.
    co_await apply(tick.display);
}

QCoro::Task<> QuotaPage::ReDefGB_ButClick() {
    if (const auto message = m_quota.ReDefGB_ButClick(Gbytes_Edit->text()))
        co_await m_host.dialogs().information(*message);
}

QCoro::Task<> QuotaPage::ReDefMB_ButClick() {
    if (const auto message = m_quota.ReDefMB_ButClick(MBytes_Edit->text()))
        co_await m_host.dialogs().information(*message);
}

void QuotaPage::loadSettings(const Settings::Quota &quota) {
    (quota.data == Settings::QuotaData::DownloadUpload ? DownUp_RBut : Down_RBut)->setChecked(true);
    Gbytes_Edit->setText(quota.gbytesText);
    MBytes_Edit->setText(quota.mbytesText);
    m_quota.setUnits(quota.units);
    GBQuota_Edit->setText(quota.gbQuota);
    MBUsed_Edit->setText(quota.mbUsed);
    ResetDay_Edit->setValue(quota.resetDay);
    // `setValue` emits `valueChanged` only when the value differs, so a stored day equal to the
    // box's would not reach the model without this direct call.
    m_quota.setResetDay(quota.resetDay);
    m_quota.setLastResetDate(quota.lastResetDate);
    showDisplay();
}

void QuotaPage::storeSettings(Settings::Quota &quota) const {
    quota.data =
        DownUp_RBut->isChecked() ? Settings::QuotaData::DownloadUpload : Settings::QuotaData::DownloadOnly;
    // Units come from the model, not from the two boxes: a figure typed without pressing
    // "Redefine" is not stored.
    quota.units = m_quota.units();
    quota.gbQuota = GBQuota_Edit->text();
    quota.resetDay = ResetDay_Edit->value();
    // Without a reading in this run the box keeps the figure it was given, so a run in which the router
    // never answered stores what it loaded.
    quota.mbUsed = m_quota.model().In.known ? m_quota.MBUsedText(dataChoice()) : MBUsed_Edit->text();
}

void QuotaPage::loadLedger(const Settings::Ledger &ledger) {
    // The used figure is read from the box, which is why `loadSettings` has to come first.
    // Recording the same text as `m_shownUsed` next lets the box follow the ledger from the start.
    m_quota.restoreLedger(ledger, MBUsed_Edit->text(), dataChoice());
    m_shownUsed = MBUsed_Edit->text();
    Ledger_Timer->setInterval(ledger.readingSeconds * 1000);
    MBUsed_Edit->setToolTip(
        QStringLiteral("The used quota as counted so far; the router's WAN counters are read "
                       "every %1 s whatever page is shown")
            .arg(ledger.readingSeconds));
}

void QuotaPage::storeLedger(Settings::Ledger &ledger) const {
    const int readingSeconds = Ledger_Timer->interval() / 1000;
    // This assignment replaces the whole struct, so the reading interval, which the timer holds in
    // milliseconds, is put back afterwards in seconds.
    ledger = m_quota.ledgerState(dataChoice());
    ledger.readingSeconds = readingSeconds;
}

void QuotaPage::startLedger() {
    // The first reading comes one full interval after this call, not at once; calling it again
    // starts the interval over.
    Ledger_Timer->start();
}

void QuotaPage::followUsedBox() {
    // The user's own figure is left alone until "Calculate" takes it.
    if (!m_quota.model().In.known || MBUsed_Edit->text() != m_shownUsed)
        return;
    // Record and box must stay equal, or the next call would take the program's figure for the
    // user's and stop following. With 120 in both and 125 counted, both become 125; had the user
    // typed 300, the check above would have returned.
    m_shownUsed = m_quota.MBUsedText(dataChoice());
    MBUsed_Edit->setText(m_shownUsed);
    m_quota.setShownMBUsed(m_shownUsed, dataChoice());
}

QCoro::Task<> QuotaPage::LedgerReading() {
    const App::Guard alive(this);
    // While `velmora-cli watch` holds the collector role for this settings file it does the counting;
    // the window follows what it saves.
    if (App::CollectorHoldsLedger(m_settingsPath)) {
        // On this path the window neither asks the router nor saves, and `ledgerRead` is not
        // emitted.
        adoptStoredLedger();
        co_return;
    }
    const auto tick =
        co_await m_quota.LedgerTick(router(), m_host.routerInterfaces().WanIndex, GBQuota_Edit->text());
    if (!alive || !tick.ran)
        co_return;
    if (tick.MBUsed_Edit) {
        MBUsed_Edit->setText(*tick.MBUsed_Edit);
        m_shownUsed = *tick.MBUsed_Edit;
    }
    if (tick.calculation)
        co_await apply(*tick.calculation);
    if (!alive)
        co_return;
    // Needed even after `apply`: most of its work depends on a calculation being present and
    // having run, while a plain reading also changes the figures.
    showDisplay();
    followUsedBox();
    if (tick.saveDue)
        saveLedger();
    if (tick.read)
        Q_EMIT ledgerRead();
    // A hidden log is skipped, as `showLedgerLog` fills in the text whenever it opens.
    if (m_logDialog && m_logDialog->isVisible())
        m_logDialog->findChild<QPlainTextEdit *>()->setPlainText(m_quota.ledgerLogText());
}

void QuotaPage::adoptStoredLedger() {
    // The whole file is loaded, but only the ledger and the used figure are taken from it, so
    // edits in the other boxes are kept.
    const auto loaded = Settings::SettingsFile(m_settingsPath).load(m_clock.now().date());
    m_quota.restoreLedger(loaded.values.ledger, loaded.values.quota.mbUsed, dataChoice());
    // The stored figure is put in directly, without the comparison `followUsedBox` makes.
    MBUsed_Edit->setText(loaded.values.quota.mbUsed);
    m_shownUsed = loaded.values.quota.mbUsed;
    // What was just taken over is already in the file, so it must not count as traffic waiting to
    // be saved.
    m_quota.markSaved();
    showDisplay();
}

void QuotaPage::saveLedger() {
    if (m_settingsPath.isEmpty())
        return;
    Settings::Ledger ledger;
    storeLedger(ledger);
    // The used figure comes from the model rather than the box, so it matches the ledger written
    // beside it; the two are restored together later.
    const auto saved =
        Settings::SettingsFile(m_settingsPath).writeLedger(m_quota.MBUsedText(dataChoice()), ledger);
    if (saved.ok) {
        m_quota.markSaved();
        // A successful write arms the message again, so a failure after it is reported once more.
        m_saveFailed = false;
        return;
    }
    // Once a run is enough: the close flow reports an unwritable file again.
    if (!m_saveFailed)
        Tasks::StartDetached(m_host.dialogs().error(saved.error), ShowFailure(this, m_host.dialogs()));
    m_saveFailed = true;
    // Marked after a failed write too. The counted figures stay in the model, and `storeLedger`
    // still hands them to the close flow.
    m_quota.markSaved();
}

void QuotaPage::showLedgerLog() {
    // Built at the first request and then kept: closing only hides it, so its size and place last
    // as long as the page.
    if (!m_logDialog) {
        m_logDialog = new QDialog(this);
        m_logDialog->setObjectName(QStringLiteral("LedgerLog_Dialog"));
        m_logDialog->setWindowTitle(QStringLiteral("Quota counting log"));
        auto *text = new QPlainTextEdit(m_logDialog);
        text->setReadOnly(true);
        text->setLineWrapMode(QPlainTextEdit::NoWrap);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, m_logDialog);
        // The Close button has the reject role, so its click arrives as `rejected`.
        connect(buttons, &QDialogButtonBox::rejected, m_logDialog, &QDialog::close);
        auto *layout = new QVBoxLayout(m_logDialog);
        layout->addWidget(
            new QLabel(QStringLiteral("Each reading of the router's WAN counters and what it added to the "
                                      "used quota. Traffic between the last reading and a restart of "
                                      "the router cannot be counted.")));
        // The explanatory label has no variable and is reached as the layout's first item, so it
        // must remain the first widget added.
        layout->itemAt(0)->widget()->setProperty("wordWrap", true);
        layout->addWidget(text);
        layout->addWidget(buttons);
        m_logDialog->resize(640, 360);
    }
    m_logDialog->findChild<QPlainTextEdit *>()->setPlainText(m_quota.ledgerLogText());
    // Shown without blocking, so readings go on and `LedgerReading` refreshes the text while it is
    // open.
    m_logDialog->show();
    m_logDialog->raise();
}

void QuotaPage::writeLastResetDate(const QString &text) {
    // The settings in memory are updated even without a file path. `storeSettings` does not write
    // this date, so it has to be set here.
    m_host.settings().quota.lastResetDate = text;
    if (m_settingsPath.isEmpty())
        return;
    // If the text does not parse as a short date, today's date by the page's clock is written
    // instead.
    const auto date = Dates::ParseShortDate(text);
    const auto saved =
        Settings::SettingsFile(m_settingsPath).writeLastResetDate(date.value_or(m_clock.now().date()));
    if (!saved.ok)
        Tasks::StartDetached(m_host.dialogs().error(saved.error), ShowFailure(this, m_host.dialogs()));
}

} // namespace Ui
