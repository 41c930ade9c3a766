/*
 * Drives one CTariffEditState through a scripted run of row clicks, tab changes, edits, saves,
 * deletions and queries. After each step it checks which toolbar buttons are enabled and which
 * edit mode holds. The steps share the same state object and run in order, so each expectation
 * depends on every step before it.
 */
#include "tariffset/ctariffeditstate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The enabled buttons in the design's order, by caption; "导入" stands for the batch button
// when it reads so.
std::string Enabled(const TariffButtons& b) {
    std::string text;
    // Appends a caption only for an enabled button, space-separated in the fixed order below, so
    // the expected strings compare exactly.
    auto add = [&](bool on, const char* caption) {
        if (on) text += std::string(text.empty() ? "" : " ") + caption;
    };
    add(b.add, "增加");
    add(b.modify, "修改");
    add(b.del, "删除");
    add(b.save, "保存");
    add(b.cancel, "取消");
    // The same mmod button is written 导入 when mmodImports is set and 批改 otherwise.
    add(b.mmod, b.mmodImports ? "导入" : "批改");
    add(b.qry, "查询");
    add(b.exit, "关闭");
    return text;
}

}  // namespace

TEST(TariffEditState, EachStepLeavesTheDesignedButtons) {
    CTariffEditState state;
    // A fresh state offers only add, query and close.
    EXPECT_EQ(Enabled(state.Buttons()), "增加 查询 关闭");

    const struct {
        const char* step;
        void (*run)(CTariffEditState&);
        const char* buttons;
        CTariffEditState::Mode mode;
    } steps[] = {
        {"click a call type", [](CTariffEditState& s) { s.RowClicked(true); }, "增加 修改 删除 查询 关闭",
         CTariffEditState::Mode::kNone},
        {"modify", [](CTariffEditState& s) { s.Modify(); }, "保存 取消 关闭",
         CTariffEditState::Mode::kModifying},
        {"a click while modifying", [](CTariffEditState& s) { s.RowClicked(true); }, "保存 取消 关闭",
         CTariffEditState::Mode::kModifying},
        {"cancel on a row", [](CTariffEditState& s) { s.Cancelled(true); }, "增加 修改 删除 查询 关闭",
         CTariffEditState::Mode::kNone},
        {"to the prefix tab", [](CTariffEditState& s) { s.TabChanged(TariffTab::kCalledGrp); },
         "增加 批改 查询 关闭", CTariffEditState::Mode::kNone},
        {"add", [](CTariffEditState& s) { s.Add(); }, "保存 取消 关闭", CTariffEditState::Mode::kAdding},
        {"saved", [](CTariffEditState& s) { s.Saved(); }, "增加 修改 删除 批改 查询 关闭",
         CTariffEditState::Mode::kNone},
        {"deleted", [](CTariffEditState& s) { s.Deleted(); }, "增加 批改 查询 关闭",
         CTariffEditState::Mode::kDeleted},
        {"add again", [](CTariffEditState& s) { s.Add(); }, "保存 取消 关闭",
         CTariffEditState::Mode::kAdding},
        {"cancel an add", [](CTariffEditState& s) { s.Cancelled(true); }, "增加 批改 查询 关闭",
         CTariffEditState::Mode::kNone},
        {"to the mobile tab", [](CTariffEditState& s) { s.TabChanged(TariffTab::kMobile); }, "查询 关闭",
         CTariffEditState::Mode::kNone},
        {"a query with rows", [](CTariffEditState& s) { s.Queried(3); }, "导入 查询 关闭",
         CTariffEditState::Mode::kNone},
        {"a query without", [](CTariffEditState& s) { s.Queried(0); }, "查询 关闭",
         CTariffEditState::Mode::kNone},
        {"to the formula tab", [](CTariffEditState& s) { s.TabChanged(TariffTab::kFormula); },
         "增加 查询 关闭", CTariffEditState::Mode::kNone},
        {"modify, then cancel with no row", [](CTariffEditState& s) { s.Modify(), s.Cancelled(false); },
         "增加 查询 关闭", CTariffEditState::Mode::kNone},
    };
    // E.g. after "deleted" the mode is kDeleted with modify and delete off, and on the mobile tab
    // the import button appears only while the last query returned rows.
    for (const auto& step : steps) {
        step.run(state);
        EXPECT_EQ(Enabled(state.Buttons()), step.buttons) << step.step;
        EXPECT_EQ(state.EditMode(), step.mode) << step.step;
    }
}
