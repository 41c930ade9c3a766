#pragma once

#include <QDialog>

#include <string>

class QTextBrowser;

// The program's help window: the pages of the help bundle (K4200Help.chm, a compiled resource
// file with the pages and the table "topics.txt" of topic numbers and pages). One window for the
// whole program; opening a topic brings it to the front.
class THelpViewer : public QDialog {
    Q_OBJECT
public:
    // The one help window, made on first use.
    static THelpViewer& Instance();

    // Opens the bundle file (once per file); false when it cannot be read.
    bool OpenBundle(const std::string& bundleFile);
    // Shows the page of a topic number; false when the bundle has no such topic.
    bool ShowTopic(int topic);
    void ShowDefaultTopic();
    QString CurrentPage() const;

private:
    explicit THelpViewer(QWidget* parent = nullptr);

    std::string bundle_;
    QTextBrowser* tbHelp = nullptr;
};

// Context help: the help file in the program folder opened at the topic that the index file (in
// the program folder) gives for key, in the section named after the program. An empty or
// missing entry opens the default topic, a topic that does not exist too; an entry that is no
// topic number opens nothing. A help file that cannot be read is reported.
void HtmlHelpShow(const std::string& indexFile, const std::string& helpFile, const std::string& key);
