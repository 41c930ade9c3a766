/*
 * Dialog that adds a run of phones to one box. When the program shows it, it fills the fields from
 * the plan that CPortBatch proposes. On OK it passes the four typed texts back to CPortBatch, and
 * on success it closes and opens the phone dialog over the same parent. Enter walks the fields in
 * order and submits from the last one, while every other key first passes KeyCheck. The database,
 * monitor and rights code are kept only to hand them to the phone dialog; the checking and writing
 * happen in core_.
 */
#include "setup/ui/tfrmaddporttoeia.h"

#include "cashier/ui/keycheck.h"
#include "setup/ui/setupform.h"
#include "setup/ui/tdlgportmgr.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmAddPortToEIA::TFrmAddPortToEIA(CDBOper& db, ISiteMonitor& monitor, std::string eiaName, int portCount,
                                   std::string operRight, QWidget* parent)
    : QDialog(parent),
      db_(db),
      monitor_(monitor),
      operRight_(operRight),
      core_(db, monitor, std::move(eiaName), portCount, operRight) {
    CreateForm();
}

void TFrmAddPortToEIA::CreateForm() {
    setObjectName("FrmAddPortToEIA");
    setWindowTitle("批增话机");
    // Every field gets this dialog as its event filter, so the Enter chain and the key check work
    // on all four. The lengths cap the count at 2 characters, the phone id at 9, the port at 2 and
    // the number at 30.
    auto edit = [this](const char* name, int length) {
        auto* field = new QLineEdit(this);
        field->setObjectName(name);
        field->setMaxLength(length);
        field->installEventFilter(this);
        return field;
    };
    edtPortNum = edit("edtPortNum", 2);
    edtPhoneID = edit("edtPhoneID", 9);
    edtPortNo = edit("edtPortNo", 2);
    edtPhoneNum = edit("edtPhoneNum", 30);
    bsSkinBtnOK = setupform::Button(this, "bsSkinBtnOK", "确定");
    bsSkinBtnExit = setupform::Button(this, "bsSkinBtnExit", "取消");

    auto* grid = new QGridLayout;
    setupform::AddRow(grid, this, "lblPortNum", "增加的话机数", edtPortNum);
    setupform::AddRow(grid, this, "lblPhoneID", "起始话机编号", edtPhoneID);
    setupform::AddRow(grid, this, "lblPortNo", "起始端口位置", edtPortNo);
    setupform::AddRow(grid, this, "lblPhoneNum", "起始电话号码", edtPhoneNum);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bsSkinBtnOK);
    buttons->addWidget(bsSkinBtnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(340, 200);

    connect(bsSkinBtnOK, &QPushButton::clicked, this, &TFrmAddPortToEIA::bsSkinBtnOKClick);
    connect(bsSkinBtnExit, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmAddPortToEIA::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example a restore after minimising, and
    // must not overwrite what was typed. Only a show the program asks for refills the fields.
    if (!event->spontaneous()) FormShow();
}

void TFrmAddPortToEIA::FormShow() {
    CPortBatch::Plan plan;
    // When Prepare refuses, the fields keep whatever they held. The phone number is never filled
    // in; a plan only gives the count, the first phone id and the first port, for example 16, 3
    // and 0 for a new 16-port box whose site has phones 1 and 2.
    if (!core_.Prepare(plan)) return;
    edtPortNum->setText(QString::number(plan.count));
    edtPhoneID->setText(QString::number(plan.firstPhoneId));
    edtPortNo->setText(QString::number(plan.firstPort));
    edtPortNum->setFocus();
    edtPortNum->selectAll();
}

void TFrmAddPortToEIA::bsSkinBtnOKClick() {
    const CPortBatch::Outcome outcome =
        core_.AddPortToEIA({edtPortNum->text().toStdString(), edtPhoneID->text().toStdString(),
                            edtPortNo->text().toStdString(), edtPhoneNum->text().toStdString()});
    // On refusal the outcome names the field to correct. That field gets the focus with its text
    // selected, so new typing replaces it; kNone leaves the focus where it was.
    if (!outcome.done) {
        QLineEdit* field = nullptr;
        switch (outcome.focus) {
            case CPortBatch::Field::kCount:
                field = edtPortNum;
                break;
            case CPortBatch::Field::kPhoneId:
                field = edtPhoneID;
                break;
            case CPortBatch::Field::kPortNo:
                field = edtPortNo;
                break;
            case CPortBatch::Field::kPhoneNum:
                field = edtPhoneNum;
                break;
            case CPortBatch::Field::kNone:
                break;
        }
        if (field != nullptr) {
            field->setFocus();
            field->selectAll();
        }
        return;
    }
    // The phones just added are shown in the phone dialog, over whatever opened this one.
    auto* phones = new TdlgPortMgr(db_, monitor_, operRight_, parentWidget());
    phones->setAttribute(Qt::WA_DeleteOnClose);
    accept();
    phones->open();
}

bool TFrmAddPortToEIA::eventFilter(QObject* watched, QEvent* event) {
    // Anything other than a key press goes to the base filter untouched.
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        // count -> first phone id -> port -> phone number -> OK
        if (watched == edtPortNum) edtPhoneID->setFocus();
        if (watched == edtPhoneID) edtPortNo->setFocus();
        if (watched == edtPortNo) edtPhoneNum->setFocus();
        // Enter in the last field submits exactly as OK does. Enter is always consumed here, so
        // the dialog's own default-button handling never sees it.
        if (watched == edtPhoneNum) bsSkinBtnOKClick();
        return true;
    }
    // A key that KeyCheck refuses with argument 0 is swallowed before the field sees it. This is
    // how typing "3x" into the count leaves "3".
    if (!KeyCheck(key, 0)) return true;
    return QDialog::eventFilter(watched, event);
}
