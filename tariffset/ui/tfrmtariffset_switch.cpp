// 立即启用新资费: the running engine switches to the tables as saved, without a restart.
#include "tariffset/ui/tfrmtariffset.h"

#include "admin/writelogtotable.h"
#include "common/messages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>

namespace {

// Operation-log code of a tariff switch (tbl_param_code: 启用新资费).
constexpr char kSwitchLogCode[] = "CM010";

}  // namespace

void TFrmTariffSet::SetTariffSwitch(TariffSwitch run, std::string operId) {
    switch_ = std::move(run);
    operId_ = std::move(operId);
    btnApplyTariff->setVisible(static_cast<bool>(switch_));
    ShowButtons();
}

void TFrmTariffSet::btnApplyTariffClick() {
    if (!switch_ || switching_ || state_.Editing()) return;
    StartTariffSwitch(false);
}

void TFrmTariffSet::StartTariffSwitch(bool closeAfter) {
    switching_ = true;
    closeAfterSwitch_ = closeAfter;
    // The switch takes what is saved now; a change saved while it runs is reminded of again.
    changedBeforeSwitch_ = store_.Changed();
    store_.ClearChanged();
    btnApplyTariff->setText("正在启用新资费…");
    ShowButtons();
    QPointer<TFrmTariffSet> window(this);
    switch_([window](const TariffReloadResult& result) {
        // Told on the switch's thread; the window answers on its own.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [window, result] {
                if (window) window->TariffSwitched(result);
            },
            Qt::QueuedConnection);
    });
}

void TFrmTariffSet::TariffSwitched(const TariffReloadResult& result) {
    switching_ = false;
    btnApplyTariff->setText("立即启用新资费");
    ShowButtons();
    if (result.switched) {
        WriteLogToTable(db_, operId_, kSwitchLogCode,
                        "立即启用新资费成功: 被叫区号" + std::to_string(result.prefixes) + "条, 计费规则" +
                            std::to_string(result.rules) + "条");
        ShowInfo("新资费已启用(被叫区号" + std::to_string(result.prefixes) +
                 "条)。\n此后开始的通话按新资费计费, 正在进行的通话仍按原资费计费至结束。");
    } else {
        if (changedBeforeSwitch_) store_.MarkChanged();
        WriteLogToTable(db_, operId_, kSwitchLogCode, "立即启用新资费失败: " + result.reason);
        ShowError("新资费未能启用, 仍按原资费计费。\n原因: " + result.reason);
    }
    if (closeAfterSwitch_) {
        closeAfterSwitch_ = false;
        QDialog::reject();
    }
}
