/*
 * Shows help topics from the program's resources in a browser, beside a list of titles and a
 * sorted keyword list. The constructor reads the topics first, fills both lists from them and then
 * opens the first topic. A topic is known by its position in the topic list: both lists store that
 * position in their items, and clicks and context numbers are turned into it before the page is
 * loaded. The public show functions choose a tab or topic and then bring the window to the front.
 */
#include "helpwindow.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <algorithm>

namespace Ui {

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_tabs(new QTabWidget)
    , m_contents(new QListWidget)
    , m_indexFilter(new QLineEdit)
    , m_index(new QListWidget)
    , m_browser(new QTextBrowser) {
    setObjectName(QStringLiteral("HelpWindow"));
    // Ending with the program's name, the title gets no second one from the platform.
    setWindowTitle(QStringLiteral("Help \u2014 Velmora Utility"));
    m_contents->setObjectName(QStringLiteral("HelpContents"));
    m_index->setObjectName(QStringLiteral("HelpIndex"));
    m_indexFilter->setObjectName(QStringLiteral("HelpIndexFilter"));
    m_indexFilter->setPlaceholderText(QStringLiteral("Type the first letters of a keyword"));
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    m_browser->setSearchPaths({QStringLiteral(":/help")});

    loadTopics();
    fillLists();
    buildLayout();
    wireHandlers();
    showTopic(0);
}

// One topic per line, as number|title|file|keywords, the keywords parted by semicolons:
// "5|Tabs|tabs.html|page;switch" gives context 5 with two keywords. Blank lines, lines starting
// with # and lines of fewer than four fields are skipped.
void HelpWindow::loadTopics() {
    QFile index(QStringLiteral(":/help/index.txt"));
    if (index.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!index.atEnd()) {
            const QString line = QString::fromUtf8(index.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList parts = line.split(QLatin1Char('|'));
            if (parts.size() < 4)
                continue;
            m_topics.append(Topic{parts[0].toInt(), parts[1], parts[2], parts[3].split(QLatin1Char(';'))});
        }
    }
}

void HelpWindow::fillLists() {
    QList<std::pair<QString, qsizetype>> keywords;
    for (qsizetype i = 0; i < m_topics.size(); ++i) {
        auto *item = new QListWidgetItem(m_topics[i].title, m_contents);
        item->setData(Qt::UserRole, i);
        // The title counts as a keyword too, so a topic can be found in the Index by its own name.
        keywords.append({m_topics[i].title, i});
        for (const auto &keyword : m_topics[i].keywords)
            keywords.append({keyword, i});
    }
    std::sort(keywords.begin(), keywords.end(), [](const auto &a, const auto &b) {
        return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
    });
    for (const auto &[keyword, topic] : keywords) {
        auto *item = new QListWidgetItem(keyword, m_index);
        // Sorting has parted the row from the topic's position, so the position travels with the
        // item.
        item->setData(Qt::UserRole, topic);
    }
}

void HelpWindow::buildLayout() {
    auto *indexPage = new QWidget;
    auto *indexLayout = new QVBoxLayout(indexPage);
    indexLayout->addWidget(m_indexFilter);
    indexLayout->addWidget(m_index);
    m_tabs->addTab(m_contents, QStringLiteral("Contents"));
    m_tabs->addTab(indexPage, QStringLiteral("Index"));

    auto *splitter = new QSplitter;
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(1, 2);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(splitter);
    resize(760, 480);
}

void HelpWindow::wireHandlers() {
    connect(m_contents, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { showTopic(item->data(Qt::UserRole).toLongLong()); });
    connect(m_index, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { showTopic(item->data(Qt::UserRole).toLongLong()); });
    // Typing selects the first keyword with that beginning but does not open its topic; that takes
    // a click. Without a match the selection stays as it was.
    connect(m_indexFilter, &QLineEdit::textChanged, this, [this](const QString &text) {
        for (int i = 0; i < m_index->count(); ++i) {
            if (m_index->item(i)->text().startsWith(text, Qt::CaseInsensitive)) {
                m_index->setCurrentRow(i);
                m_index->scrollToItem(m_index->item(i), QAbstractItemView::PositionAtTop);
                return;
            }
        }
    });
}

void HelpWindow::showTopic(qsizetype index) {
    // With no topics loaded even position 0 ends here, and m_current keeps its -1.
    if (index < 0 || index >= m_topics.size())
        return;
    m_current = index;
    m_browser->setSource(QUrl(QStringLiteral("qrc:/help/") + m_topics[index].file));
    // The Contents rows stand in topic order, so the position is the row. Selecting it in code
    // does not raise itemClicked, so this does not call itself.
    m_contents->setCurrentRow(static_cast<int>(index));
}

void HelpWindow::present() {
    // A window already on view keeps the place and size the user gave it.
    if (!isVisible())
        fitToScreen();
    show();
    raise();
    activateWindow();
}

void HelpWindow::fitToScreen() {
    const QWidget *owner = parentWidget();
    const QScreen *shown = owner ? owner->screen() : screen();
    if (!shown)
        return;
    const QRect area = shown->availableGeometry();
    // The window manager's frame is known only once the window was shown: allow for a usual one.
    const QSize frame = frameGeometry().size() != size() ? frameGeometry().size() - size() : QSize(16, 40);
    const QSize room = area.size() - frame;
    resize(size().boundedTo(room));
    QRect placed(QPoint(), size() + frame);
    // Centred over the owner if that is visible, otherwise on the screen.
    placed.moveCenter(owner && owner->isVisible() ? owner->frameGeometry().center() : area.center());
    // Kept whole on the screen: move() places the frame's corner.
    placed.moveLeft(
        std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() - placed.width() + 1)));
    // The +1 makes up for QRect's bottom() being top + height - 1. The inner max keeps the upper
    // bound from falling below the lower one, which std::clamp does not allow.
    placed.moveTop(
        std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() - placed.height() + 1)));
    move(placed.topLeft());
}

bool HelpWindow::hasTopic(int context) const {
    return std::any_of(m_topics.begin(), m_topics.end(),
                       [context](const Topic &t) { return t.context == context; });
}

QString HelpWindow::currentTitle() const {
    return m_current >= 0 ? m_topics[m_current].title : QString();
}

// The first topic with the number wins; without one, position 0 is shown.
void HelpWindow::showContext(int context) {
    qsizetype found = 0;
    for (qsizetype i = 0; i < m_topics.size(); ++i) {
        if (m_topics[i].context == context) {
            found = i;
            break;
        }
    }
    showTopic(found);
    present();
}

void HelpWindow::showContents() {
    m_tabs->setCurrentIndex(0);
    present();
}

void HelpWindow::showIndex() {
    m_tabs->setCurrentIndex(1);
    // The focus takes effect once present() has activated the window.
    m_indexFilter->setFocus();
    present();
}

void HelpWindow::showHelpOnHelp() {
    showContext(1);
}

} // namespace Ui
