#include "tdlgpapersize.h"

#include "programpath.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TdlgPaperSize::TdlgPaperSize(CDBOper& db, std::string operRight, QString reportFolder, QWidget* parent)
    : QDialog(parent), store_(db), operRight_(std::move(operRight)), reportFolder_(std::move(reportFolder)) {
    CreateForm();
    connect(bsSkinBtnOK, &QPushButton::clicked, this, &TdlgPaperSize::bsSkinBtnOKClick);
    connect(bsSkinBtnExit, &QPushButton::clicked, this, &QDialog::reject);
    if (store_.Load()) {
        for (const ParamCode& type : store_.Types()) cbPageType->addItem(QString::fromStdString(type.name));
        cbPageType->setCurrentIndex(cbPageType->findText(QString::fromStdString(store_.CurrentName())));
    }
}

QString TdlgPaperSize::ReportFolder() {
    return QDir::cleanPath(QString::fromStdString(ProgramFolder()) + "/../report");
}

void TdlgPaperSize::CreateForm() {
    setObjectName("dlgPaperSize");
    setWindowTitle("打印设置");
    bsSkinStdLblPageType = new QLabel("纸张大小", this);
    bsSkinStdLblPageType->setObjectName("bsSkinStdLblPageType");
    cbPageType = new QComboBox(this);
    cbPageType->setObjectName("cbPageType");
    cbPageType->setMinimumWidth(160);
    cbPageType->installEventFilter(this);
    bsSkinStdLblPageType->setBuddy(cbPageType);
    bsSkinBtnOK = new QPushButton("确定", this);
    bsSkinBtnOK->setObjectName("bsSkinBtnOK");
    bsSkinBtnOK->setAutoDefault(false);
    bsSkinBtnExit = new QPushButton("取消", this);
    bsSkinBtnExit->setObjectName("bsSkinBtnExit");
    bsSkinBtnExit->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->addWidget(bsSkinStdLblPageType);
    row->addWidget(cbPageType, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bsSkinBtnOK);
    buttons->addWidget(bsSkinBtnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
}

void TdlgPaperSize::bsSkinBtnOKClick() {
    const std::string name = cbPageType->currentIndex() >= 0 ? cbPageType->currentText().toStdString() : "";
    if (store_.Choose(name, reportFolder_, operRight_) == CPaperTypeStore::Result::kStored) accept();
}

bool TdlgPaperSize::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cbPageType && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            bsSkinBtnOKClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
