/*
 * Runs the five-tab tariff editor, where store_ loads, checks and writes call types, callee
 * prefixes, formulas, rules and mobile segments. state_ tracks whether an add or modify is open
 * and which buttons apply. Each handler reads the current tab's fields, calls store_, refills that
 * tab's list from store_'s rows, then advances state_ and calls ShowButtons so buttons and the tab
 * bar follow state_. A failed outcome leaves state_ as it was and focuses the field store_ names.
 * On close a changed store either shows the restart reminder or, when a switch is set, offers to
 * switch at once.
 */
#include "tariffset/ui/tfrmtariffset.h"

#include "cashier/ui/keycheck.h"
#include "common/messages.h"
#include "tariffset/ui/tfrmmobile.h"
#include "tariffset/ui/tfrmtypelist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string S(const QString& text) {
    return text.toStdString();
}

// A text not in the combo gives index -1, which clears the selection.
void Select(QComboBox* combo, const QString& text) {
    combo->setCurrentIndex(combo->findText(text));
}

}  // namespace

// CreateForm must run first, because every later step uses its widgets. Prefixes and mobile
// segments are not loaded here; they appear only after a query. The results of the three loads are
// not checked.
TFrmTariffSet::TFrmTariffSet(CDBOper& db, std::string operRight, HelpHandler help, QWidget* parent)
    : QDialog(parent), db_(db), operRight_(operRight), help_(std::move(help)), store_(db, operRight) {
    CreateForm();
    // The help button works only when a help handler was given.
    btnHelp->setEnabled(static_cast<bool>(help_));
    store_.LoadCallTypes();
    FillCallTypes();
    store_.LoadFormulas();
    FillFormulas();
    store_.LoadRules();
    FillRules();
    // All five tabs start with their fields locked, except any mobile fields whose check boxes are
    // ticked.
    for (TariffTab tab : {TariffTab::kCallType, TariffTab::kCalledGrp, TariffTab::kFormula, TariffTab::kRule,
                          TariffTab::kMobile})
        LockFields(tab);
    ShowButtons();
}

void TFrmTariffSet::SetFollowsChain(bool follows) {
    store_.SetFollowsChain(follows);
    // The chain note is visible only while the shop follows its chain's tariff.
    lblChainTariff->setVisible(follows);
}

void TFrmTariffSet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Until the first show, tab changes made while the form is set up leave state_ alone.
    shown_ = true;
}

TariffTab TFrmTariffSet::Tab() const {
    // The page index is cast straight to TariffTab, so the page order must match that enum's
    // order.
    return static_cast<TariffTab>(pcTariff->currentIndex());
}

QTreeWidget* TFrmTariffSet::ListOf(TariffTab tab) const {
    switch (tab) {
        case TariffTab::kCallType:
            return lvCallType;
        case TariffTab::kCalledGrp:
            return lvCalledGrp;
        case TariffTab::kFormula:
            return lvFormula;
        case TariffTab::kRule:
            return lvRule;
        case TariffTab::kMobile:
            return lvMobile;
    }
    // Reached only for a value outside the five tabs; it falls back to the call type list.
    return lvCallType;
}

// The first widget of each list is the tab's key field. UnlockFields skips it for a modify,
// btnAddClick focuses it, and BeginModify focuses the second one, so the order matters.
std::vector<QWidget*> TFrmTariffSet::Fields(TariffTab tab) const {
    switch (tab) {
        case TariffTab::kCallType:
            return {edtCallTypeCode, edtCallType};
        case TariffTab::kCalledGrp:
            return {edtAreaCode, cbCallType, edtRate, edtAddress};
        case TariffTab::kFormula:
            return {edtFormulaID, edtStartDur, edtStartCount, edtStartTariff, edtDur,
                    edtCount,     edtTariff,   ckType,        ckType1};
        case TariffTab::kRule:
            return {cbCallTypeR, cbFormulaIDR};
        case TariffTab::kMobile:
            return {edtMobile, edtMobileAddr};
    }
    return {};
}

// ---- Lists -------------------------------------------------------------------------------------

void TFrmTariffSet::FillCallTypes() {
    // Both call type combos are refilled and left unselected, so any choice made in them is lost.
    lvCallType->clear();
    cbCallType->clear();
    cbCallTypeR->clear();
    for (const ParamCode& type : store_.CallTypes()) {
        new QTreeWidgetItem(lvCallType, {Q(type.code), Q(type.name)});
        cbCallType->addItem(Q(type.name));
        cbCallTypeR->addItem(Q(type.name));
    }
    cbCallType->setCurrentIndex(-1);
    cbCallTypeR->setCurrentIndex(-1);
}

void TFrmTariffSet::FillCalledGrp() {
    lvCalledGrp->clear();
    // Shows store_'s rows from its last prefix query or save; it does not read the database.
    for (const CalledGrpRow& row : store_.Prefixes())
        new QTreeWidgetItem(lvCalledGrp, {Q(row.user_no), Q(row.param_name), Q(row.rate), Q(row.address)});
}

void TFrmTariffSet::FillFormulas() {
    lvFormula->clear();
    cbFormulaIDR->clear();
    for (const FormulaRow& row : store_.Formulas()) {
        new QTreeWidgetItem(
            lvFormula, {Q(row.formulaid), Q(row.startdur), Q(row.startcount), Q(row.starttariff), Q(row.dur),
                        Q(row.count), Q(row.tariff), row.local ? "市话计费" : "流量计费"});
        // The rule tab's formula combo lists the same formula ids as the list, in the same order.
        cbFormulaIDR->addItem(Q(row.formulaid));
    }
    cbFormulaIDR->setCurrentIndex(-1);
}

void TFrmTariffSet::FillRules() {
    lvRule->clear();
    for (const RuleRow& row : store_.Rules())
        new QTreeWidgetItem(lvRule, {Q(row.param_name), Q(row.formulaid)});
}

void TFrmTariffSet::FillMobiles() {
    lvMobile->clear();
    for (const MobileRow& row : store_.Mobiles())
        new QTreeWidgetItem(lvMobile, {Q(row.mobilehlr), Q(row.city)});
}

// ---- Fields and buttons ------------------------------------------------------------------------

void TFrmTariffSet::LockFields(TariffTab tab) {
    for (QWidget* field : Fields(tab)) field->setEnabled(false);
    // Unticking the four query boxes means a prefix query that follows uses none of these fields.
    if (tab == TariffTab::kCalledGrp) {
        for (QCheckBox* box : {lblAreaCode, lblBCallType, lblRate, lblAddress}) box->setChecked(false);
    }
    // On the mobile tab the fields are query filters, so each one stays usable while its box is
    // ticked.
    if (tab == TariffTab::kMobile) {
        // The mobile fields follow their check boxes.
        edtMobile->setEnabled(lblMobile->isChecked());
        edtMobileAddr->setEnabled(lblMobileAddr->isChecked());
    }
}

void TFrmTariffSet::UnlockFields(TariffTab tab, bool withKey) {
    const std::vector<QWidget*> fields = Fields(tab);
    // Without the key the loop starts at index 1. For call types, for example, a modify enables
    // only the name.
    for (std::size_t i = withKey ? 0 : 1; i < fields.size(); ++i) fields[i]->setEnabled(true);
}

void TFrmTariffSet::ClearFields(TariffTab tab) {
    for (QWidget* field : Fields(tab)) {
        if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->clear();
        if (auto* combo = qobject_cast<QComboBox*>(field)) combo->setCurrentIndex(-1);
    }
    // A cleared formula goes back to the ckType choice, which is the 市话计费 kind.
    if (tab == TariffTab::kFormula) ckType->setChecked(true);
}

bool TFrmTariffSet::CopyRow(TariffTab tab) {
    QTreeWidgetItem* item = ListOf(tab)->currentItem();
    // With no row selected nothing is copied, and callers leave state_ unchanged.
    if (item == nullptr) return false;
    switch (tab) {
        case TariffTab::kCallType:
            edtCallTypeCode->setText(item->text(0));
            edtCallType->setText(item->text(1));
            break;
        case TariffTab::kCalledGrp:
            edtAreaCode->setText(item->text(0));
            Select(cbCallType, item->text(1));
            edtRate->setText(item->text(2));
            edtAddress->setText(item->text(3));
            break;
        case TariffTab::kFormula: {
            QLineEdit* edits[] = {edtFormulaID, edtStartDur, edtStartCount, edtStartTariff,
                                  edtDur,       edtCount,    edtTariff};
            // Columns 0 to 6 hold the seven numeric fields in the order FillFormulas wrote them.
            for (int i = 0; i < 7; ++i) edits[i]->setText(item->text(i));
            (item->text(7) == "市话计费" ? ckType : ckType1)->setChecked(true);
            break;
        }
        case TariffTab::kRule:
            Select(cbCallTypeR, item->text(0));
            Select(cbFormulaIDR, item->text(1));
            break;
        case TariffTab::kMobile:
            edtMobile->setText(item->text(0));
            edtMobileAddr->setText(item->text(1));
            break;
    }
    return true;
}

void TFrmTariffSet::ShowButtons() {
    const TariffButtons& b = state_.Buttons();
    btnAdd->setEnabled(b.add);
    btnModify->setEnabled(b.modify);
    btnDelete->setEnabled(b.del);
    btnSave->setEnabled(b.save);
    btnCancel->setEnabled(b.cancel);
    btnMMod->setEnabled(b.mmod);
    // The same button imports on the mobile tab and does a batch change on the prefix tab.
    btnMMod->setText(b.mmodImports ? "导入" : "批改");
    btnQry->setEnabled(b.qry);
    btnExit->setEnabled(b.exit);
    // Only what is saved is switched to: not while an add or modify is open, nor twice at once.
    btnApplyTariff->setEnabled(static_cast<bool>(switch_) && !switching_ && !state_.Editing());
    // An add or modify is finished on its own tab.
    pcTariff->tabBar()->setEnabled(!state_.Editing());
}

void TFrmTariffSet::Focus(TariffField field) {
    QWidget* widget = nullptr;
    switch (field) {
        case TariffField::kCallTypeCode:
            widget = edtCallTypeCode;
            break;
        case TariffField::kCallTypeName:
            widget = edtCallType;
            break;
        case TariffField::kAreaCode:
            widget = edtAreaCode;
            break;
        case TariffField::kCallType:
            widget = cbCallType;
            break;
        case TariffField::kRate:
            widget = edtRate;
            break;
        case TariffField::kAddress:
            widget = edtAddress;
            break;
        case TariffField::kFormulaID:
            widget = edtFormulaID;
            break;
        case TariffField::kStartDur:
            widget = edtStartDur;
            break;
        case TariffField::kStartCount:
            widget = edtStartCount;
            break;
        case TariffField::kStartTariff:
            widget = edtStartTariff;
            break;
        case TariffField::kDur:
            widget = edtDur;
            break;
        case TariffField::kCount:
            widget = edtCount;
            break;
        case TariffField::kTariff:
            widget = edtTariff;
            break;
        case TariffField::kCallTypeR:
            widget = cbCallTypeR;
            break;
        case TariffField::kFormulaIDR:
            widget = cbFormulaIDR;
            break;
        case TariffField::kMobile:
            widget = edtMobile;
            break;
        case TariffField::kMobileAddr:
            widget = edtMobileAddr;
            break;
        case TariffField::kNone:
            break;
    }
    // kNone, or a field that is disabled, leaves the focus where it is.
    if (widget != nullptr && widget->isEnabled()) widget->setFocus();
}

void TFrmTariffSet::CheckBoxToggled(QCheckBox* box, QWidget* field) {
    // While an add or modify is open, ticking a query box must not lock or unlock the fields being
    // edited.
    if (state_.Editing()) return;
    field->setEnabled(box->isChecked());
}

// ---- Handlers ----------------------------------------------------------------------------------

void TFrmTariffSet::pcTariffChange() {
    // Tab changes made before the first show, such as those during setup, are ignored.
    if (!shown_) return;
    state_.TabChanged(Tab());
    // With an edit open the tab bar is disabled, so this mostly locks the new tab's fields when
    // changing tabs.
    if (!state_.Editing()) LockFields(Tab());
    ShowButtons();
}

void TFrmTariffSet::btnAddClick() {
    const TariffTab tab = Tab();
    // Mobile segments cannot be added here; they come only from queries and the import.
    if (tab == TariffTab::kMobile) return;
    state_.Add();
    UnlockFields(tab, true);
    ShowButtons();
    Fields(tab).front()->setFocus();
}

void TFrmTariffSet::BeginModify(int prefixMode) {
    const TariffTab tab = Tab();
    // Kept for btnSaveClick, which passes it to ModifyPrefix to choose how the batch change
    // selects rows.
    prefixMode_ = prefixMode;
    state_.Modify();
    // Locking first also unticks the prefix query boxes. The lines below then enable only what
    // this mode may change: kByCallType, for example, leaves the prefix and the address disabled.
    LockFields(tab);
    if (tab == TariffTab::kCalledGrp) {
        // What each batch change may alter: by prefix everything, by call type or rate the call
        // type and the rate, by address also the address.
        edtAreaCode->setEnabled(prefixMode == CTariffStore::kByPrefix);
        cbCallType->setEnabled(true);
        edtRate->setEnabled(true);
        edtAddress->setEnabled(prefixMode == CTariffStore::kByPrefix ||
                               prefixMode == CTariffStore::kByAddress);
        ShowButtons();
        (prefixMode == CTariffStore::kByPrefix ? static_cast<QWidget*>(edtAreaCode) : edtRate)->setFocus();
        return;
    }
    UnlockFields(tab, false);
    ShowButtons();
    if (Fields(tab).size() > 1) Fields(tab)[1]->setFocus();
}

void TFrmTariffSet::btnModifyClick() {
    if (Tab() == TariffTab::kMobile) return;
    // Starting from kByPrefix enables every prefix field; the lines below then lock the key again.
    BeginModify(CTariffStore::kByPrefix);
    // 修改 changes the row chosen, so its key stays.
    if (Tab() == TariffTab::kCalledGrp) {
        edtAreaCode->setEnabled(false);
        edtRate->setFocus();
    }
}

// Returns whether the save went through, which btnExitClick relies on to stay open when it fails.
// Lists are refilled even on failure.
bool TFrmTariffSet::btnSaveClick() {
    const TariffTab tab = Tab();
    const bool adding = state_.EditMode() == CTariffEditState::Mode::kAdding;
    TariffOutcome outcome;
    switch (tab) {
        case TariffTab::kCallType:
            outcome = adding ? store_.AddCallType(S(edtCallTypeCode->text()), S(edtCallType->text()))
                             : store_.ModifyCallType(S(edtCallTypeCode->text()), S(edtCallType->text()));
            FillCallTypes();
            // Rules show call type names, so a saved call type is refilled there too.
            FillRules();
            break;
        case TariffTab::kCalledGrp: {
            const std::string prefix = S(edtAreaCode->text()), type = S(cbCallType->currentText()),
                              rate = S(edtRate->text()), address = S(edtAddress->text());
            outcome = adding ? store_.AddPrefix(prefix, type, rate, address)
                             : store_.ModifyPrefix(prefixMode_, prefix, type, rate, address);
            FillCalledGrp();
            break;
        }
        case TariffTab::kFormula: {
            const CTariffStore::FormulaInput input{S(edtFormulaID->text()),  S(edtStartDur->text()),
                                                   S(edtStartCount->text()), S(edtStartTariff->text()),
                                                   S(edtDur->text()),        S(edtCount->text()),
                                                   S(edtTariff->text()),     ckType->isChecked()};
            outcome = adding ? store_.AddFormula(input) : store_.ModifyFormula(input);
            FillFormulas();
            break;
        }
        case TariffTab::kRule:
            outcome = adding
                          ? store_.AddRule(S(cbCallTypeR->currentText()), S(cbFormulaIDR->currentText()))
                          : store_.ModifyRule(S(cbCallTypeR->currentText()), S(cbFormulaIDR->currentText()));
            FillRules();
            break;
        case TariffTab::kMobile:
            return false;
    }
    // On failure the edit stays open, with its fields as they were, for the user to correct.
    if (!outcome.done) {
        Focus(outcome.focus);
        return false;
    }
    state_.Saved();
    if (tab == TariffTab::kCallType) {
        LockFields(tab);
    } else {
        // After a save every field, key included, stays enabled so that the next entry can be
        // typed.
        UnlockFields(tab, true);
        if (tab == TariffTab::kCalledGrp) {
            // Ticking all four boxes makes a following prefix query filter by the values just
            // saved.
            for (QCheckBox* box : {lblAreaCode, lblBCallType, lblRate, lblAddress}) box->setChecked(true);
        }
    }
    ShowButtons();
    return true;
}

void TFrmTariffSet::btnCancelClick() {
    const TariffTab tab = Tab();
    const bool adding = state_.EditMode() == CTariffEditState::Mode::kAdding;
    // Read before anything changes, because state_ needs to know whether a row can be returned to.
    const bool rowSelected = ListOf(tab)->currentItem() != nullptr;
    if (adding) {
        ClearFields(tab);
    } else {
        // A cancelled modify copies the selected row back; with no row selected the fields keep
        // their edits.
        CopyRow(tab);
    }
    state_.Cancelled(rowSelected);
    LockFields(tab);
    ShowButtons();
}

void TFrmTariffSet::btnDeleteClick() {
    const TariffTab tab = Tab();
    TariffOutcome outcome;
    switch (tab) {
        case TariffTab::kCallType:
            outcome = store_.DeleteCallType(S(edtCallTypeCode->text()));
            FillCallTypes();
            break;
        case TariffTab::kCalledGrp:
            // Each delete is keyed by what the fields show, usually filled by clicking a row; a
            // rule is deleted by its call type name.
            outcome = store_.DeletePrefix(S(edtAreaCode->text()));
            FillCalledGrp();
            break;
        case TariffTab::kFormula:
            outcome = store_.DeleteFormula(S(edtFormulaID->text()));
            FillFormulas();
            break;
        case TariffTab::kRule:
            outcome = store_.DeleteRule(S(cbCallTypeR->currentText()));
            FillRules();
            break;
        case TariffTab::kMobile:
            return;
    }
    if (!outcome.done) {
        Focus(outcome.focus);
        return;
    }
    // Only a successful delete moves state_ on and locks the tab.
    state_.Deleted();
    LockFields(tab);
    ShowButtons();
}

void TFrmTariffSet::btnMModClick() {
    if (Tab() == TariffTab::kMobile) {
        // The import writes callee prefixes, which a shop of a chain takes from its head office.
        if (store_.FollowsChain() && !store_.MayChange()) return;
        // The import gets store_'s filter from the last mobile query, so it works on the rows that
        // query found.
        TFrmMobile import(db_, store_.LastMobileFilter(), operRight_, this);
        import.exec();
        // The new prefixes price calls only after a restart, as any other change.
        if (import.Imported()) store_.MarkChanged();
        return;
    }
    if (Tab() != TariffTab::kCalledGrp) return;
    // The choice dialog is modal, and BeginModify uses whatever mode it returns.
    TFrmTypeList choice(this);
    choice.exec();
    BeginModify(choice.Choice());
}

void TFrmTariffSet::btnQryClick() {
    const TariffTab tab = Tab();
    int rows = 0;
    switch (tab) {
        case TariffTab::kCallType:
            store_.LoadCallTypes();
            FillCallTypes();
            rows = lvCallType->topLevelItemCount();
            break;
        case TariffTab::kCalledGrp: {
            PrefixQuery query;
            // Only the ticked boxes filter, each by the current text of its field.
            query.byPrefix = lblAreaCode->isChecked();
            query.byCallType = lblBCallType->isChecked();
            query.byRate = lblRate->isChecked();
            query.byAddress = lblAddress->isChecked();
            query.prefix = S(edtAreaCode->text());
            query.callType = S(cbCallType->currentText());
            query.rate = S(edtRate->text());
            query.address = S(edtAddress->text());
            const TariffOutcome outcome = store_.QueryPrefixes(query);
            // A refused query, such as one with a bad value in a ticked field, keeps the old list
            // and state_.
            if (!outcome.done) {
                Focus(outcome.focus);
                return;
            }
            FillCalledGrp();
            rows = lvCalledGrp->topLevelItemCount();
            break;
        }
        case TariffTab::kFormula:
            store_.LoadFormulas();
            FillFormulas();
            rows = lvFormula->topLevelItemCount();
            break;
        case TariffTab::kRule:
            store_.LoadRules();
            FillRules();
            rows = lvRule->topLevelItemCount();
            break;
        case TariffTab::kMobile: {
            const TariffOutcome outcome =
                store_.QueryMobile({lblMobile->isChecked(), lblMobileAddr->isChecked(), S(edtMobile->text()),
                                    S(edtMobileAddr->text())});
            if (!outcome.done) {
                Focus(outcome.focus);
                return;
            }
            FillMobiles();
            rows = lvMobile->topLevelItemCount();
            break;
        }
    }
    // The row count lets state_ decide, for example, whether the import is enabled after a mobile
    // query.
    state_.Queried(rows);
    ShowButtons();
}

void TFrmTariffSet::btnExitClick() {
    if (state_.Editing()) {
        const bool adding = state_.EditMode() == CTariffEditState::Mode::kAdding;
        const int answer = ShowYesNoCancel(adding ? "是否保存增加的结果?" : "是否保存修改的结果?");
        // Cancel keeps the window open; Yes saves first and stays open if the save fails; No drops
        // the open edit.
        if (answer == kAnswerCancel) return;
        if (answer == kAnswerYes && !btnSaveClick()) return;
    }
    // The window may not close while a switch thread is still running.
    if (switching_) {
        ShowInfo("正在启用新资费, 请稍候");
        return;
    }
    if (store_.Changed()) {
        if (!switch_) {
            ShowInfo("启用新资费请重启K4200");
        } else if (ShowConfirm("启用新资费请重启K4200\n\n也可以不重启, 现在立即启用新资费。是否立即启用?")) {
            // The window is not rejected here: StartTariffSwitch receives true and the dialog
            // stays up while the switch runs.
            StartTariffSwitch(true);
            return;
        }
    }
    // Calls the base reject directly, because this class's own reject would run this handler
    // again.
    QDialog::reject();
}

void TFrmTariffSet::reject() {
    // Escape and the window's close button reach reject, so they take the same prompts as the
    // close button.
    btnExitClick();
}

void TFrmTariffSet::btnHelpClick() {
    // Does nothing when no help handler was given.
    if (help_) help_("TFrmTariffSet");
}

void TFrmTariffSet::lvCallTypeClick() {
    // Clicks are ignored during an add or modify, so the open fields are not overwritten.
    if (state_.Editing() || !CopyRow(TariffTab::kCallType)) return;
    // A row with a blank code after trimming counts as no row for the buttons.
    state_.RowClicked(!edtCallTypeCode->text().trimmed().isEmpty());
    ShowButtons();
}

void TFrmTariffSet::lvCalledGrpClick() {
    if (state_.Editing() || !CopyRow(TariffTab::kCalledGrp)) return;
    state_.RowClicked(!edtAreaCode->text().trimmed().isEmpty());
    ShowButtons();
}

void TFrmTariffSet::lvFormulaClick() {
    if (state_.Editing() || !CopyRow(TariffTab::kFormula)) return;
    state_.RowClicked(!edtFormulaID->text().trimmed().isEmpty());
    ShowButtons();
}

void TFrmTariffSet::lvRuleClick() {
    if (state_.Editing() || !CopyRow(TariffTab::kRule)) return;
    state_.RowClicked(!cbCallTypeR->currentText().isEmpty());
    ShowButtons();
}

void TFrmTariffSet::lvMobileClick() {
    // Mobile rows only fill the filter fields; state_ and the buttons do not change.
    CopyRow(TariffTab::kMobile);
}

bool TFrmTariffSet::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // Each pair links an edit to a KeyCheck mode, and a key press that KeyCheck refuses for
        // the watched edit is swallowed.
        for (const auto& [edit, mode] : keyModes_) {
            if (edit == watched && !KeyCheck(static_cast<const QKeyEvent&>(*event), mode)) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
