/*
 * Implements the system-parameters dialog. The constructor builds the form and fills it from
 * CSysParams::Load, and a filter drops unwanted keys as the rate is typed. OK gathers every field
 * into one Values and hands it to CSysParams::Save. On a refused rate the dialog stays open;
 * otherwise it closes and calls the saved callback. All checking and storing happen in Save; the
 * dialog only reacts to its result.
 */
#include "shell/ui/tdlgconfig.h"

#include "common/messages.h"
#include "common/ui/filedialogs.h"
#include "shell/csysparams.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

TdlgConfig::TdlgConfig(std::function<void()> saved, QWidget* parent) : QDialog(parent), saved_(std::move(saved)) {
    setObjectName("dlgConfig");
    setWindowTitle("系统参数设置");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    edtBarName = new QLineEdit(this);
    edtBarName->setObjectName("edtBarName");
    edtBarName->setMinimumWidth(260);
    form->addRow("IP超市名称", edtBarName);
    auto* pathRow = new QHBoxLayout;
    edtBKPath = new QLineEdit(this);
    edtBKPath->setObjectName("edtBKPath");
    btnBKPath = new QToolButton(this);
    btnBKPath->setObjectName("btnBKPath");
    btnBKPath->setText("...");
    pathRow->addWidget(edtBKPath);
    pathRow->addWidget(btnBKPath);
    form->addRow("备份路径", pathRow);
    edtRate = new QLineEdit(this);
    edtRate->setObjectName("edtRate");
    // The filter is installed on the rate field so eventFilter sees each keystroke before the line
    // edit does.
    edtRate->installEventFilter(this);
    form->addRow("默认费率(元)", edtRate);
    cbAutoLock = new QCheckBox("收费完成自动锁定话机", this);
    cbAutoLock->setObjectName("cbAutoLock");
    layout->addWidget(cbAutoLock);
    RBSysDateTime = new QCheckBox("以本计算机时间为话单时间", this);
    RBSysDateTime->setObjectName("RBSysDateTime");
    layout->addWidget(RBSysDateTime);
    cbPrepaidGuard = new QCheckBox("预存款用完自动闭锁话机", this);
    cbPrepaidGuard->setObjectName("cbPrepaidGuard");
    layout->addWidget(cbPrepaidGuard);
    auto* warnRow = new QHBoxLayout;
    auto* warnLabel = new QLabel("用完前提醒分钟数(&W)", this);
    spnWarnMinutes = new QSpinBox(this);
    spnWarnMinutes->setObjectName("spnWarnMinutes");
    spnWarnMinutes->setRange(0, 60);
    // The buddy makes the W mnemonic move the focus to the spin box.
    warnLabel->setBuddy(spnWarnMinutes);
    warnRow->addSpacing(20);
    warnRow->addWidget(warnLabel);
    warnRow->addWidget(spnWarnMinutes);
    warnRow->addStretch();
    layout->addLayout(warnRow);
    // The spin box follows the check box while the dialog is open. toggled fires only on a change,
    // so the constructor also sets the starting state itself once the values are loaded.
    connect(cbPrepaidGuard, &QCheckBox::toggled, spnWarnMinutes, &QWidget::setEnabled);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bsSkinBtnOK = new QPushButton("确定", this);
    bsSkinBtnOK->setObjectName("bsSkinBtnOK");
    bsSkinBtnCancel = new QPushButton("取消", this);
    bsSkinBtnCancel->setObjectName("bsSkinBtnCancel");
    buttons->addWidget(bsSkinBtnOK);
    buttons->addWidget(bsSkinBtnCancel);
    layout->addLayout(buttons);
    connect(bsSkinBtnOK, &QPushButton::clicked, this, &TdlgConfig::btnOKClick);
    connect(bsSkinBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnBKPath, &QToolButton::clicked, this, [this] {
        const QString folder = filedialogs::ExistingFolder(this, "备份路径", edtBKPath->text());
        // A chosen folder always gets a trailing slash. Cancelling the folder dialog returns an
        // empty string and leaves the field as it was.
        if (!folder.isEmpty()) edtBKPath->setText(folder.endsWith('/') ? folder : folder + "/");
    });

    // The values are loaded only after every widget exists, since each field is filled from them.
    const CSysParams::Values values = CSysParams::Load();
    edtBarName->setText(Q(values.shopName));
    edtBKPath->setText(Q(values.backupPath));
    edtRate->setText(Q(values.rate));
    cbAutoLock->setChecked(values.autoLock);
    RBSysDateTime->setChecked(values.pcClock);
    cbPrepaidGuard->setChecked(values.prepaidGuard);
    spnWarnMinutes->setValue(values.warnMinutes);
    spnWarnMinutes->setEnabled(values.prepaidGuard);
}

bool TdlgConfig::eventFilter(QObject* watched, QEvent* event) {
    // The rate takes digits and one decimal point; a sign or a letter never reaches the field.
    if (watched == edtRate && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Only single printable characters are checked, so Backspace, arrows and shortcuts, whose
        // text is empty or a control character, still work. A rate such as "1.2.3" can still be
        // typed; Save refuses it.
        if (text.size() == 1 && text[0].isPrint() && !text[0].isDigit() && text[0] != '.') return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TdlgConfig::btnOKClick() {
    CSysParams::Values values;
    values.shopName = edtBarName->text().toStdString();
    values.backupPath = edtBKPath->text().toStdString();
    values.rate = edtRate->text().toStdString();
    values.autoLock = cbAutoLock->isChecked();
    values.pcClock = RBSysDateTime->isChecked();
    values.prepaidGuard = cbPrepaidGuard->isChecked();
    values.warnMinutes = spnWarnMinutes->value();
    // Every Result is handled; only the two rate cases return before the dialog closes.
    switch (CSysParams::Save(values)) {
        case CSysParams::Result::kEmptyRate:
            ShowInfo(CSysParams::kEmptyRateText);
            edtRate->setFocus();
            // Returning keeps the dialog open with everything as typed, so only the rate needs
            // correcting.
            return;
        case CSysParams::Result::kBadRate:
            ShowInfo(CSysParams::kBadRateText);
            edtRate->setFocus();
            // The whole rate is selected so the next keystroke replaces it.
            edtRate->selectAll();
            return;
        case CSysParams::Result::kWriteFailed:
            ShowError(CSysParams::kWriteFailedText);
            // After a write failure the error is shown, and the dialog then closes and runs the
            // callback as it does after a successful save.
            break;
        case CSysParams::Result::kSaved:
            break;
    }
    // The dialog is accepted before the callback, so it is already closed when saved_ runs. An
    // empty callback is skipped.
    accept();
    if (saved_) saved_();
}
