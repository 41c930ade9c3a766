#include "tdlgservicefee.h"

#include "keycheck.h"
#include "paramdialogform.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

TdlgServiceFee::TdlgServiceFee(CDBOper& db, std::string operRight, QWidget* parent)
    : QDialog(parent), core_(db), operRight_(std::move(operRight)) {
    CreateForm();
    connect(bsSkinBtnOK, &QPushButton::clicked, this, &TdlgServiceFee::bsSkinBtnOKClick);
    connect(bsSkinBtnExit, &QPushButton::clicked, this, &QDialog::reject);
    Money fee;
    if (core_.LoadServiceFee(fee) >= 0) edtServiceCharge->setText(QString::fromStdString(fee.Text2()));
}

void TdlgServiceFee::CreateForm() {
    setObjectName("dlgServiceFee");
    setWindowTitle("手续费设置");
    const ParamDialogForm form =
        CreateParamDialogForm(*this, "bsSkinStdLblServerFee", "每次手续费(元)", "edtServiceCharge");
    bsSkinStdLblServerFee = form.label;
    edtServiceCharge = form.edit;
    bsSkinBtnOK = form.ok;
    bsSkinBtnExit = form.exit;
}

void TdlgServiceFee::bsSkinBtnOKClick() {
    Money saved;
    switch (core_.SaveServiceFee(edtServiceCharge->text().toStdString(), operRight_, &saved)) {
        case CChargeParams::SaveResult::kSaved:
            edtServiceCharge->setText(QString::fromStdString(saved.Text2()));
            accept();
            break;
        case CChargeParams::SaveResult::kRefused:
            edtServiceCharge->setFocus();
            edtServiceCharge->selectAll();
            break;
        case CChargeParams::SaveResult::kEmpty:
        case CChargeParams::SaveResult::kFailed:
            break;
    }
}

bool TdlgServiceFee::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtServiceCharge && event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
            bsSkinBtnOKClick();
            return true;
        }
        if (!KeyCheck(key, 1)) return true;
    }
    return QDialog::eventFilter(watched, event);
}
