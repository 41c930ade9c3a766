#include "tdlgdiscount.h"

#include "keycheck.h"
#include "paramdialogform.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

TdlgDiscount::TdlgDiscount(CDBOper& db, std::string operRight, QWidget* parent)
    : QDialog(parent), core_(db), operRight_(std::move(operRight)) {
    CreateForm();
    connect(bsSkinBtnOK, &QPushButton::clicked, this, &TdlgDiscount::bsSkinBtnOKClick);
    connect(bsSkinBtnExit, &QPushButton::clicked, this, &QDialog::reject);
    int percent = CChargeParams::kDefaultDiscount;
    if (core_.LoadDiscount(percent) >= 0) edtDiscount->setText(QString::number(percent));
}

void TdlgDiscount::CreateForm() {
    setObjectName("dlgDiscount");
    setWindowTitle("优惠设置");
    const ParamDialogForm form =
        CreateParamDialogForm(*this, "bsSkinStdLblDisctRate", "优惠折扣(%)", "edtDiscount");
    bsSkinStdLblDisctRate = form.label;
    edtDiscount = form.edit;
    bsSkinBtnOK = form.ok;
    bsSkinBtnExit = form.exit;
}

void TdlgDiscount::bsSkinBtnOKClick() {
    int saved = 0;
    switch (core_.SaveDiscount(edtDiscount->text().toStdString(), operRight_, &saved)) {
        case CChargeParams::SaveResult::kSaved:
            edtDiscount->setText(QString::number(saved));
            accept();
            break;
        case CChargeParams::SaveResult::kRefused:
            edtDiscount->setFocus();
            edtDiscount->selectAll();
            break;
        case CChargeParams::SaveResult::kEmpty:
        case CChargeParams::SaveResult::kFailed:
            break;
    }
}

bool TdlgDiscount::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtDiscount && event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
            bsSkinBtnOKClick();
            return true;
        }
        if (!KeyCheck(key, 0)) return true;
    }
    return QDialog::eventFilter(watched, event);
}
