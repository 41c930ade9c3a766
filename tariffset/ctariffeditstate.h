#pragma once

// The tabs of the tariff editor, in their order.
enum class TariffTab { kCallType, kCalledGrp, kFormula, kRule, kMobile };

// Which of the editor's buttons can be pressed.
struct TariffButtons {
    bool add = false;
    bool modify = false;
    bool del = false;
    bool save = false;
    bool cancel = false;
    bool mmod = false;  // "批改", on the mobile tab "导入"
    bool qry = false;
    bool exit = true;
    bool mmodImports = false;  // the batch button reads "导入"

    bool operator==(const TariffButtons&) const = default;
};

// The tariff editor's edit mode and the buttons each step of the owner leaves enabled.
class CTariffEditState {
public:
    enum class Mode { kNone, kAdding, kModifying, kDeleted };

    // The window as created: the call type tab, nothing chosen.
    CTariffEditState();

    void TabChanged(TariffTab tab);
    void Add();
    void Modify();
    // A save went through; a refused save changes nothing.
    void Saved();
    // rowSelected: a row of the list is selected, so modifying ends on it.
    void Cancelled(bool rowSelected);
    void Deleted();
    // A row was clicked; keyFilled: the row's key reached the key field. Ignored while editing.
    void RowClicked(bool keyFilled);
    // A query filled the tab's list with rows rows.
    void Queried(int rows);

    TariffTab Tab() const { return tab_; }
    Mode EditMode() const { return mode_; }
    bool Editing() const { return mode_ == Mode::kAdding || mode_ == Mode::kModifying; }
    const TariffButtons& Buttons() const { return buttons_; }

private:
    // No row chosen: add (not on the mobile tab), the batch button on the prefix tab, query.
    TariffButtons Browsing() const;
    // A row chosen: add, modify, delete, query, and the batch button on the prefix tab.
    TariffButtons RowChosen() const;
    static TariffButtons EditingButtons();

    TariffTab tab_ = TariffTab::kCallType;
    Mode mode_ = Mode::kNone;
    TariffButtons buttons_;
};
