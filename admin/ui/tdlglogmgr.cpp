/*
 * Dialog that lists the operation log for a chosen operator and period. The constructor fills the
 * operator box, "all" first, then the ids from CLogQuery::LoadOperators, and presets the period to
 * today. Query sends the dates as yyyy-MM-dd text and the chosen id, and refills the list only
 * when the query succeeds. The date edits take Enter through the event filter, which moves the
 * focus to the Query button.
 */
#include "admin/ui/tdlglogmgr.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// First entry of the operator box; index 0 stands for every operator and is sent as an empty id.
constexpr const char* kAll = "all";
// The form in which the dates are shown and sent to the query.
const QString kDateFormat = "yyyy-MM-dd";

}  // namespace

TdlgLogMgr::TdlgLogMgr(CDBOper& db, const std::string& curOperId, QWidget* parent)
    : QDialog(parent), query_(db) {
    CreateForm();
    cbOper->addItem(kAll);
    std::vector<std::string> ids;
    // If the ids cannot be loaded, the box keeps only "all".
    if (query_.LoadOperators(ids)) {
        for (const std::string& id : ids) cbOper->addItem(QString::fromStdString(id));
    }
    const int current = cbOper->findText(QString::fromStdString(curOperId));
    // findText gives -1 when the current operator is not listed, and index 0 is "all", so only a
    // real operator entry is taken; otherwise "all" is chosen.
    cbOper->setCurrentIndex(current > 0 ? current : 0);
    dtStart->setDate(QDate::currentDate());
    // Today to tomorrow, with the end day excluded, covers exactly today's entries.
    dtEnd->setDate(QDate::currentDate().addDays(1));
}

void TdlgLogMgr::CreateForm() {
    setObjectName("dlgLogMgr");
    setWindowTitle("日志管理");
    resize(720, 420);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    layout->addLayout(bar);
    cbOper = new QComboBox(this);
    cbOper->setObjectName("cbOper");
    cbOper->setMinimumWidth(110);
    auto date = [this](const char* name) {
        auto* edit = new QDateEdit(this);
        edit->setObjectName(name);
        edit->setDisplayFormat(kDateFormat);
        edit->setCalendarPopup(true);
        edit->setMinimumWidth(125);
        // Lets eventFilter catch Enter in each date edit.
        edit->installEventFilter(this);
        return edit;
    };
    dtStart = date("dtStart");
    dtEnd = date("dtEnd");
    const char* const labels[] = {"操作员", "开始时间", "结束时间"};
    QWidget* const fields[] = {cbOper, dtStart, dtEnd};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(labels[i], this);
        label->setBuddy(fields[i]);
        bar->addWidget(label);
        bar->addWidget(fields[i]);
    }
    bar->addStretch();
    btnQuery = new QPushButton("查询", this);
    btnQuery->setObjectName("btnQuery");
    // Keeps Enter from clicking the buttons directly; Enter only moves the focus to Query, and a
    // second Enter or a click runs it.
    btnQuery->setAutoDefault(false);
    btnExit = new QPushButton("退出", this);
    btnExit->setObjectName("btnExit");
    btnExit->setAutoDefault(false);
    bar->addWidget(btnQuery);
    bar->addWidget(btnExit);

    lvLog = new QTreeWidget(this);
    lvLog->setObjectName("lvLog");
    // No root decoration, so the tree reads as a flat table.
    lvLog->setRootIsDecorated(false);
    lvLog->setHeaderLabels({"操作员", "操作时间", "操作说明", "操作类型"});
    lvLog->header()->resizeSection(0, 90);
    lvLog->header()->resizeSection(1, 150);
    lvLog->header()->resizeSection(2, 320);
    layout->addWidget(lvLog, 1);

    connect(btnQuery, &QPushButton::clicked, this, &TdlgLogMgr::btnQueryClick);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::accept);
}

void TdlgLogMgr::btnQueryClick() {
    // Index 0 ("all") becomes an empty id, which the query treats as no operator filter.
    const std::string operatorId =
        cbOper->currentIndex() > 0 ? cbOper->currentText().toStdString() : std::string();
    std::vector<CLogQuery::Row> rows;
    if (!query_.Query(dtStart->date().toString(kDateFormat).toStdString(),
                      dtEnd->date().toString(kDateFormat).toStdString(), operatorId, rows)) {
        // The query has already shown its message; for a reversed period the focus goes to the end
        // date to be fixed. The old list stays on screen.
        if (dtStart->date() > dtEnd->date()) dtEnd->setFocus();
        return;
    }
    // The list is cleared only after a successful query, so a failure never leaves it half filled.
    lvLog->clear();
    for (const CLogQuery::Row& row : rows) {
        auto* item = new QTreeWidgetItem(lvLog);
        item->setText(0, QString::fromStdString(row.userId));
        item->setText(1, QString::fromStdString(row.dateTime));
        item->setText(2, QString::fromStdString(row.memo));
        item->setText(3, QString::fromStdString(row.typeName));
    }
}

bool TdlgLogMgr::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == dtStart || watched == dtEnd) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter moves to Query without running it; every other key and event goes to the base
        // class.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnQuery->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
