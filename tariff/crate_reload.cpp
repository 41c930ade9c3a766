// Switching the engine to freshly exported tables while calls are being rated.
#include "tariff/crate.h"

#include "common/forcefolder.h"
#include "common/trace.h"
#include "store/cdatabase.h"
#include "store/database_param.h"

#include <chrono>
#include <cstdio>

namespace {

// A data file made for the switch: exported beside the one in use and loaded from there; it
// replaces that file only when all three loaded, so a failed switch leaves the files the tables
// in use came from (and a start without the database keeps finding a matching set).
struct StagedFile {
    std::string next;
    std::string path;
};

void RemoveStaged(const StagedFile (&files)[3]) {
    for (const StagedFile& file : files) std::remove(file.next.c_str());
}

}  // namespace

bool CRate::ReloadConnection(std::string& reason) {
    if (m_pdb != nullptr) return true;  // a lost connection is opened again by the statement
    auto db = std::make_unique<CDatabase>();
    if (db->Connect(*m_pDbParam) != 1) {
        reason = "连接数据库失败: " + db->ErrorText();
        return false;
    }
    m_pdb = std::move(db);
    MemTraceNote("new m_pdb", m_pdb.get());
    return true;
}

TariffReloadResult CRate::Reload() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point begun = Clock::now();
    std::lock_guard<std::mutex> reloading(m_reloadLock);
    TraceMsg(1, "Begin CRate::Reload");
    TariffReloadResult result;
    auto seconds = [begun] { return std::chrono::duration<double>(Clock::now() - begun).count(); };
    auto fail = [&](const std::string& reason) {
        const Tables kept = m_pTables.load();
        result.switched = false;
        result.reason = reason;
        result.prefixes = kept->TariffCount();
        result.rules = kept->RuleCount();
        result.seconds = seconds();
        LogMsg("新资费未启用, 仍用原资费: %s", reason.c_str());
        TraceAlways("新资费未启用, 仍用原资费: %s", reason.c_str());
        return result;
    };

    std::string reason;
    if (!ReloadConnection(reason)) return fail(reason);
    ForceFolder(m_szDataPath.c_str());
    const StagedFile files[3] = {{m_szDataPath + "USR_CGRP.DAT.new", m_szDataPath + "USR_CGRP.DAT"},
                                 {m_szDataPath + "FORMULA.DAT.new", m_szDataPath + "FORMULA.DAT"},
                                 {m_szDataPath + "RULE.DAT.new", m_szDataPath + "RULE.DAT"}};
    if (ExportTariffFiles(files[0].next, files[1].next, files[2].next, reason) != 1) {
        RemoveStaged(files);
        return fail(reason);
    }

    auto fresh = std::make_shared<CTariffTables>();
    if (fresh->CreateTariffTableIndex(files[0].next, *m_pfilelink, &reason) != 1 ||
        fresh->LoadFormulaTable(files[1].next, *m_pfilelink) != 1 ||
        fresh->CreateRuleTableIndex(files[2].next, *m_pfilelink, &reason) != 1) {
        RemoveStaged(files);
        return fail(reason);
    }
    for (const StagedFile& file : files) {
        if (std::rename(file.next.c_str(), file.path.c_str()) != 0) {
            RemoveStaged(files);
            return fail("无法替换费率文件" + file.path);
        }
    }

    result.prefixes = fresh->TariffCount();
    result.rules = fresh->RuleCount();
    // The switch itself: one store. Ratings that began before it finish with the old set they
    // hold; the old set is kept for the calls that started with it and freed here later.
    Tables old = m_pTables.exchange(std::move(fresh));
    {
        std::lock_guard<std::mutex> guard(m_retiredLock);
        m_retired.push_back(std::move(old));
    }
    result.switched = true;
    result.seconds = seconds();
    LogMsg("新资费已启用: 被叫区号%zu条, 计费规则%zu条, 用时%.3f秒", result.prefixes, result.rules,
           result.seconds);
    TraceMsg(1, "End   CRate::Reload");
    CollectRetired();
    return result;
}

void CRate::CollectRetired() {
    std::vector<Tables> unused;
    {
        std::lock_guard<std::mutex> guard(m_retiredLock);
        // Only this list holds such a set: no call can take it up again, so it may go.
        for (auto it = m_retired.begin(); it != m_retired.end();) {
            if (it->use_count() == 1) {
                unused.push_back(std::move(*it));
                it = m_retired.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Freed here, outside the lock and on the caller's (never a rating) thread.
    unused.clear();
}

std::size_t CRate::RetiredCount() const {
    std::lock_guard<std::mutex> guard(m_retiredLock);
    return m_retired.size();
}
