/*
 * Tracks the tariff editor's edit mode and the buttons it leaves enabled. Each event method sets
 * mode_ and recomputes buttons_ from Browsing, RowChosen or EditingButtons. While adding or
 * modifying, tab changes only move the batch button's label, and row clicks and queries are
 * ignored. The mobile tab is browse-only: it never offers add, modify or delete, and its batch
 * button depends on the last query's row count.
 */
#include "tariffset/ctariffeditstate.h"

CTariffEditState::CTariffEditState() {
    buttons_.add = true;
    buttons_.qry = true;
}

TariffButtons CTariffEditState::Browsing() const {
    TariffButtons b;
    // On the mobile tab the batch button stays off here; Queried turns it on only when segments
    // were found.
    b.add = tab_ != TariffTab::kMobile;
    b.mmod = tab_ == TariffTab::kCalledGrp;
    b.qry = true;
    b.mmodImports = tab_ == TariffTab::kMobile;
    return b;
}

TariffButtons CTariffEditState::RowChosen() const {
    TariffButtons b = Browsing();
    // Modify and delete are offered for any chosen row except on the mobile tab.
    b.modify = b.del = tab_ != TariffTab::kMobile;
    return b;
}

TariffButtons CTariffEditState::EditingButtons() {
    TariffButtons b;
    b.save = b.cancel = true;
    return b;
}

void CTariffEditState::TabChanged(TariffTab tab) {
    tab_ = tab;
    const bool imports = tab == TariffTab::kMobile;
    // Editing keeps save and cancel as they are; only the label follows the new tab.
    if (Editing()) {
        buttons_.mmodImports = imports;
        return;
    }
    buttons_ = Browsing();
}

void CTariffEditState::Add() {
    mode_ = Mode::kAdding;
    buttons_ = EditingButtons();
    buttons_.mmodImports = tab_ == TariffTab::kMobile;
}

void CTariffEditState::Modify() {
    mode_ = Mode::kModifying;
    buttons_ = EditingButtons();
    buttons_.mmodImports = tab_ == TariffTab::kMobile;
}

void CTariffEditState::Saved() {
    mode_ = Mode::kNone;
    buttons_ = RowChosen();
}

void CTariffEditState::Cancelled(bool rowSelected) {
    const bool wasModifying = mode_ == Mode::kModifying;
    mode_ = Mode::kNone;
    // Cancelling an add always returns to browsing, even with a row selected; only a cancelled
    // modify ends on the selected row.
    buttons_ = wasModifying && rowSelected ? RowChosen() : Browsing();
}

void CTariffEditState::Deleted() {
    // kDeleted does not count as Editing, so later clicks and queries proceed as when browsing.
    mode_ = Mode::kDeleted;
    buttons_ = Browsing();
}

void CTariffEditState::RowClicked(bool keyFilled) {
    // A click whose key did not reach the key field leaves the buttons unchanged, as does any
    // click on the mobile tab.
    if (Editing() || !keyFilled || tab_ == TariffTab::kMobile) return;
    buttons_ = RowChosen();
}

void CTariffEditState::Queried(int rows) {
    if (Editing()) return;
    buttons_ = Browsing();
    // Import needs segments to import.
    if (tab_ == TariffTab::kMobile) buttons_.mmod = rows > 0;
}
