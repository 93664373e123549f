#pragma once

#include <QList>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;

namespace Ui {

/// The program's help: HTML topics shipped in the resources, a Contents list and a keyword Index.
class HelpWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HelpWindow)

public:
    explicit HelpWindow(QWidget *parent = nullptr);

    /// Shows the topic of a help-context number (the Contents' first topic when none has it).
    void showContext(int context);
    /// Opens on the Contents tab.
    void showContents();
    /// Opens on the Index tab.
    void showIndex();
    /// The topic on using the help window itself.
    void showHelpOnHelp();

    /// Whether a topic exists for the context number.
    bool hasTopic(int context) const;
    /// The title of the topic on view.
    QString currentTitle() const;

private:
    struct Topic {
        int context;
        QString title;
        QString file;
        QStringList keywords;
    };
    // The constructor's parts.
    /// Reads the topics from the resources' index.
    void loadTopics();
    /// The Contents and the Index from the topics.
    void fillLists();
    void buildLayout();
    void wireHandlers();

    void showTopic(qsizetype index);
    void present();
    /// Sizes the window to fit the available screen area and places it over the main window.
    void fitToScreen();

    QList<Topic> m_topics;
    QTabWidget *m_tabs;
    QListWidget *m_contents;
    QLineEdit *m_indexFilter;
    QListWidget *m_index;
    QTextBrowser *m_browser;
    qsizetype m_current = -1;
};

} // namespace Ui
