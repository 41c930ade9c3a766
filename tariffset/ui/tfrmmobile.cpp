/*
 * Shows the import dialog for the editor's last mobile query. The call types that its
 * CMobileImport core loads fill the combo, and each program-driven show resets the rate to 0.3 and
 * preselects the third type. OK passes the rate text and the type name to the core's Import.
 * Success sets the imported flag and accepts the dialog, while a failure moves focus to the field
 * the core names. A key filter on the rate edit swallows key presses that KeyCheck refuses in mode
 * 1.
 */
#include "tariffset/ui/tfrmmobile.h"

#include "cashier/ui/keycheck.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TFrmMobile::TFrmMobile(CDBOper& db, const MobileFilter& filter, std::string operRight, QWidget* parent)
    : QDialog(parent), core_(db, filter, std::move(operRight)) {
    setObjectName("FrmMobile");
    setWindowTitle("手机号段导入被叫区号");
    // Removes the context help button from the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    cbCallType = new QComboBox(this);
    cbCallType->setObjectName("cbCallType");
    edtRate = new QLineEdit(this);
    edtRate->setObjectName("edtRate");
    edtRate->setMaxLength(16);
    edtRate->installEventFilter(this);
    lblCallType = new QLabel("通话类型", this);
    lblCallType->setObjectName("lblCallType");
    lblCallType->setBuddy(cbCallType);
    lblTariff = new QLabel("费率(元)", this);
    lblTariff->setObjectName("lblTariff");
    lblTariff->setBuddy(edtRate);
    btnOK = new QPushButton("确定", this);
    btnOK->setObjectName("btnOK");
    // With auto-default off on both buttons, Return in the rate edit presses neither of them.
    btnOK->setAutoDefault(false);
    btnExit = new QPushButton("关闭", this);
    btnExit->setObjectName("btnExit");
    btnExit->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(lblCallType, 0, 0);
    grid->addWidget(cbCallType, 0, 1);
    grid->addWidget(lblTariff, 1, 0);
    grid->addWidget(edtRate, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(320, 130);

    // If loading fails the combo stays empty, and the import receives an empty type name.
    if (core_.LoadCallTypes()) {
        for (const ParamCode& type : core_.CallTypes())
            cbCallType->addItem(QString::fromStdString(type.name));
    }
    connect(btnOK, &QPushButton::clicked, this, &TFrmMobile::btnOKClick);
    connect(btnExit, &QPushButton::clicked, this, &TFrmMobile::btnExitClick);
}

void TFrmMobile::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore, and do not reset what the
    // user entered.
    if (!event->spontaneous()) FormShow();
}

void TFrmMobile::FormShow() {
    edtRate->setText("0.3");
    // With fewer than three types nothing is preselected; otherwise index 2 is.
    cbCallType->setCurrentIndex(cbCallType->count() > 2 ? 2 : -1);
    edtRate->setFocus();
}

void TFrmMobile::btnOKClick() {
    const CMobileImport::Outcome outcome =
        core_.Import(edtRate->text().toStdString(), cbCallType->currentText().toStdString());
    if (outcome.imported) {
        imported_ = true;
        accept();
        return;
    }
    // A failed import leaves the dialog open, and Imported stays false unless an earlier attempt
    // succeeded.
    if (outcome.focus == CMobileImport::Field::kRate) edtRate->setFocus();
    if (outcome.focus == CMobileImport::Field::kCallType) cbCallType->setFocus();
}

void TFrmMobile::btnExitClick() {
    reject();
}

bool TFrmMobile::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtRate && event->type() == QEvent::KeyPress &&
        !KeyCheck(static_cast<const QKeyEvent&>(*event), 1))
        return true;
    return QDialog::eventFilter(watched, event);
}
