/*
 * Builds a modal dialog that shows and changes the trace switches held by the trace module: the
 * application trace with its level, offered as 0 to 3, and the memory trace. The constructor reads
 * the current values through GetTraceEnabled, GetTraceLevel and GetMemoryTrace. A click on either
 * check box or a choice in the level box only enables Apply. Nothing reaches the trace module
 * until ApplyClick writes all three values back. OK applies a pending change before accepting, and
 * Cancel discards it.
 */
#include "shell/ui/tfrm_settrace.h"

#include "common/cqx_debug.h"
#include "common/trace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

Tfrm_setTrace::Tfrm_setTrace(QWidget* parent) : QDialog(parent) {
    setObjectName("frm_setTrace");
    setWindowTitle("跟踪");
    auto* layout = new QVBoxLayout(this);
    auto* appRow = new QHBoxLayout;
    App_CBox = new QCheckBox("应用程序跟踪", this);
    App_CBox->setObjectName("App_CBox");
    App_CB = new QComboBox(this);
    App_CB->setObjectName("App_CB");
    App_CB->addItems({"0", "1", "2", "3"});
    appRow->addWidget(App_CBox);
    appRow->addStretch();
    appRow->addWidget(new QLabel("级别", this));
    appRow->addWidget(App_CB);
    layout->addLayout(appRow);
    Mem_CBox = new QCheckBox("内存跟踪", this);
    Mem_CBox->setObjectName("Mem_CBox");
    layout->addWidget(Mem_CBox);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OK = new QPushButton("确定", this);
    OK->setObjectName("OK");
    Cancle = new QPushButton("取消", this);
    Cancle->setObjectName("Cancle");
    Apply = new QPushButton("应用", this);
    Apply->setObjectName("Apply");
    buttons->addWidget(OK);
    buttons->addWidget(Cancle);
    buttons->addWidget(Apply);
    layout->addLayout(buttons);

    const bool enabled = GetTraceEnabled() != 0;
    App_CBox->setChecked(enabled);
    App_CB->setEnabled(enabled);
    // The stored level is used directly as the entry index, so level 2 shows "2".
    if (enabled) App_CB->setCurrentIndex(GetTraceLevel());
    Mem_CBox->setChecked(GetMemoryTrace() != 0);
    Apply->setEnabled(false);

    connect(App_CBox, &QCheckBox::clicked, this, [this](bool checked) {
        Apply->setEnabled(true);
        App_CB->setEnabled(checked);
        // Checking the box again reloads the stored level, which drops any choice made before it
        // was unchecked.
        if (checked) App_CB->setCurrentIndex(GetTraceLevel());
    });
    connect(App_CB, &QComboBox::activated, this, [this] { Apply->setEnabled(true); });
    connect(Mem_CBox, &QCheckBox::clicked, this, [this] { Apply->setEnabled(true); });
    connect(Apply, &QPushButton::clicked, this, &Tfrm_setTrace::ApplyClick);
    connect(OK, &QPushButton::clicked, this, [this] {
        // Apply is enabled only while a change is pending, so OK writes only in that case.
        if (Apply->isEnabled()) ApplyClick();
        accept();
    });
    connect(Cancle, &QPushButton::clicked, this, &QDialog::reject);
}

void Tfrm_setTrace::ApplyClick() {
    SetTraceEnabled(App_CBox->isChecked() ? 1 : 0);
    // While the application trace is unchecked, the stored level is left as it was, so the next
    // enable shows it again.
    if (App_CBox->isChecked()) SetTraceLevel(App_CB->currentIndex());
    SetMemoryTrace(Mem_CBox->isChecked() ? 1 : 0);
    Apply->setEnabled(false);
}
