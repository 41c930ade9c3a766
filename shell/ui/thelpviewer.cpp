/*
 * Shows the pages of a help bundle through one dialog made on first use. The bundle is a compiled
 * Qt resource file mounted under one fixed root. HtmlHelpShow looks the key up in the index, opens
 * the bundle in the shared viewer, then shows the topic's page or the default one. PageOf reads
 * the topic table out of the mounted bundle on each call, so it finds nothing until OpenBundle has
 * succeeded. The viewer remembers which file it mounted: opening that file again does nothing, and
 * opening another file replaces it.
 */
#include "shell/ui/thelpviewer.h"

#include "common/messages.h"
#include "common/programpath.h"
#include "common/trace.h"
#include "shell/helpindex.h"

#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QTextBrowser>
#include <QTextStream>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Both the topic table path and every page URL are built on this root, so one bundle at a time
// fills it.
constexpr const char* kRoot = "/k4200help";

// The first line with exactly two space-separated fields whose first field reads as topic wins.
// Lines with any other field count are skipped. A first field that is not a number reads as 0.
QString PageOf(int topic) {
    QFile table(QString(":%1/topics.txt").arg(kRoot));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
    QTextStream in(&table);
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split(' ', Qt::SkipEmptyParts);
        if (fields.size() == 2 && fields[0].toInt() == topic) return fields[1];
    }
    return QString();
}

}  // namespace

THelpViewer& THelpViewer::Instance() {
    // Lives until the program ends; the application deletes no top-level widget by itself.
    static THelpViewer* viewer = new THelpViewer;
    return *viewer;
}

THelpViewer::THelpViewer(QWidget* parent) : QDialog(parent) {
    setObjectName("THelpViewer");
    setWindowTitle("K4200 帮助");
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    auto* layout = new QVBoxLayout(this);
    tbHelp = new QTextBrowser(this);
    tbHelp->setObjectName("tbHelp");
    // Clicked links to outside pages are not handed on to the desktop's browser.
    tbHelp->setOpenExternalLinks(false);
    layout->addWidget(tbHelp);
    resize(760, 600);
}

bool THelpViewer::OpenBundle(const std::string& bundleFile) {
    // The search paths set when this file was opened still hold.
    if (bundle_ == bundleFile) return true;
    // The old bundle is unmounted before anything else, and bundle_ is cleared, so a failure below
    // leaves no bundle recorded and a later call mounts again.
    if (!bundle_.empty()) QResource::unregisterResource(QString::fromStdString(bundle_), kRoot);
    bundle_.clear();
    const QString file = QString::fromStdString(bundleFile);
    if (!QFileInfo(file).isFile() || !QResource::registerResource(file, kRoot)) return false;
    bundle_ = bundleFile;
    // Relative links inside a page resolve against the pages folder of the bundle.
    tbHelp->setSearchPaths({QString(":%1/pages").arg(kRoot)});
    return true;
}

bool THelpViewer::ShowTopic(int topic) {
    const QString page = PageOf(topic);
    if (page.isEmpty()) return false;
    // For example, topic 12 listed as "intro.htm" loads qrc:/k4200help/pages/intro.htm.
    tbHelp->setSource(QUrl(QString("qrc:%1/pages/%2").arg(kRoot, page)));
    // Restores a minimized window before raising it and giving it focus.
    showNormal();
    raise();
    activateWindow();
    return true;
}

void THelpViewer::ShowDefaultTopic() {
    // The result is ignored: without topic 1 the window stays as it was.
    ShowTopic(1);
}

// Only the file name of the shown page, e.g. "intro.htm"; empty before any topic was shown.
QString THelpViewer::CurrentPage() const {
    return tbHelp->source().fileName();
}

void HtmlHelpShow(const std::string& indexFile, const std::string& helpFile, const std::string& key) {
    const std::string folder = ProgramFolder() + "/";
    const HelpTarget target = LookUpHelp(folder + indexFile, ProgramBaseName(), key);
    if (target.kind == HelpTarget::Kind::kNothing) return;
    THelpViewer& viewer = THelpViewer::Instance();
    if (!viewer.OpenBundle(folder + helpFile)) {
        TraceAlways("cannot open the help file %s%s", folder.c_str(), helpFile.c_str());
        ShowError("无法打开帮助文件" + helpFile + "!");
        return;
    }
    // A topic missing from the table falls through to the default, as does every kind other than
    // kTopic.
    if (target.kind == HelpTarget::Kind::kTopic && viewer.ShowTopic(target.topic)) return;
    viewer.ShowDefaultTopic();
}
