// Reading the data files back into the in-memory tables and trees.
#include "crate.h"

#include "trace.h"

#include <cstring>

namespace {

constexpr int kFileList = 0;

// Closes a file opened through the filelink whatever way the load ends.
class ListedFile {
public:
    ListedFile(filelink& link, const std::string& path)
        : link_(link), file_(link.Open(path.c_str(), kFileList)) {}
    ~ListedFile() {
        if (file_ != nullptr) link_.Close(file_);
    }
    ListedFile(const ListedFile&) = delete;
    ListedFile& operator=(const ListedFile&) = delete;
    std::FILE* get() const { return file_; }

private:
    filelink& link_;
    std::FILE* file_;
};

}  // namespace

int CRate::CreateTariffTableIndex() {
    TraceMsg(0, "Begin CRate::CreateTariffTableIndex");
    const std::string path = m_szDataPath + "USR_CGRP.DAT";
    m_pTariffTableIndex.reset(new IndexTree(kMaxKeyLength));
    m_pTariffTable.reset();
    if (m_pTariffTableIndex == nullptr) {
        LogLevelMsg(2, "内存不够, 无法创建群外被叫分组及费率表索引");
        return 0;
    }

    ListedFile file(*m_pfilelink, path);
    if (file.get() == nullptr) {
        LogMsg("打开文件失败%s", path.c_str());
        return 1;
    }
    const long long size = filelink::FileSize(file.get());
    const std::size_t count = size > 0 ? static_cast<std::size_t>(size) / tariff_layout::kSize : 0;
    if (count == 0) return 1;

    if (!m_pTariffTable.Allocate(count)) {
        LogLevelMsg(2, "内存不够, 无法读群外被叫分组及费率表文件USR_CGRP.DAT");
        return 0;
    }

    unsigned char bytes[tariff_layout::kSize];
    for (std::size_t i = 0; i < count; ++i) {
        if (!filelink::ReadRecord(file.get(), bytes, sizeof(bytes))) {
            LogLevelMsg(2, "磁盘读错误, 无法读群外被叫分组及费率表文件USR_CGRP.DAT");
            return 0;
        }
        m_pTariffTable[i] = DecodeTariffRecord(bytes);
        const char* prefix = m_pTariffTable[i].user_no;
        switch (m_pTariffTableIndex->AddKey(prefix, static_cast<std::uint32_t>(i))) {
            case IndexTree::kInserted:
                break;
            case IndexTree::kDuplicate:
                // The first record of a prefix wins; the load goes on.
                LogLevelMsg(2, "字冠%s重复, 无法创建群外被叫分组及费率表索引", prefix);
                break;
            case IndexTree::kNoMemory:
                LogLevelMsg(2, "内存不够, 无法创建群外被叫分组及费率表索引");
                return 0;
            default:
                LogLevelMsg(2, "字冠%s错误, 无法创建群外被叫分组及费率表索引", prefix);
                return 0;
        }
    }
    TraceMsg(0, "End   Cpolicy::CreateTariffTableIndex");
    return 1;
}

int CRate::CreateRuleTableIndex() {
    TraceMsg(0, "Begin Rate::CreateRuleTableIndex");
    const std::string path = m_szDataPath + "RULE.DAT";
    m_pRuleTableIndex.reset(new IndexTree(kMaxKeyLength));
    m_pRuleTable.reset();
    if (m_pRuleTableIndex == nullptr) {
        LogLevelMsg(2, "内存不够, 无法读计费规则表文件RULE.DAT");
        return 0;
    }

    ListedFile file(*m_pfilelink, path);
    if (file.get() == nullptr) {
        LogMsg("打开文件失败%s", path.c_str());
        return 1;
    }
    const long long size = filelink::FileSize(file.get());
    const std::size_t count = size > 0 ? static_cast<std::size_t>(size) / rule_layout::kSize : 0;
    if (count == 0) return 1;

    if (!m_pRuleTable.Allocate(count)) {
        LogLevelMsg(2, "内存不够, 无法读计费规则表文件RULE.DAT");
        return 0;
    }

    unsigned char bytes[rule_layout::kSize];
    for (std::size_t i = 0; i < count; ++i) {
        if (!filelink::ReadRecord(file.get(), bytes, sizeof(bytes))) {
            LogLevelMsg(2, "磁盘读错误,无法读计费规则表文件RULE.DAT");
            return 0;
        }
        m_pRuleTable[i] = DecodeRuleRecord(bytes);
        const std::string key = RuleKey(m_pRuleTable[i].group_no);
        switch (m_pRuleTableIndex->AddKey(key.c_str(), static_cast<std::uint32_t>(i))) {
            case IndexTree::kInserted:
                break;
            case IndexTree::kDuplicate:
                // Unlike a prefix, a second rule for a group ends the load; the rules before it stay.
                LogLevelMsg(2, "规则%s重复,无法读计费规则表文件RULE.DAT", key.c_str());
                return 0;
            case IndexTree::kNoMemory:
                LogLevelMsg(2, "内存不够, 无法读计费规则表文件RULE.DAT");
                return 0;
            default:
                LogLevelMsg(2, "规则%s错误, 无法读计费规则表文件RULE.DAT", key.c_str());
                return 0;
        }
    }
    return 1;
}

int CRate::LoadFormulaTable() {
    TraceMsg(0, "Begin CRate::LoadFormulaTable");
    for (_FORMULA_DATA& slot : m_Formula) {
        slot = _FORMULA_DATA{};
        slot.formulaid = kFormulaSlots;  // empty
    }
    const std::string path = m_szDataPath + "FORMULA.DAT";
    ListedFile file(*m_pfilelink, path);
    if (file.get() == nullptr) {
        LogMsg("打开文件失败%s，退出", path.c_str());
        return 1;
    }
    unsigned char bytes[formula_layout::kSize];
    while (filelink::ReadRecord(file.get(), bytes, sizeof(bytes))) {
        const _FORMULA_DATA record = DecodeFormulaRecord(bytes);
        const auto id = static_cast<std::uint16_t>(record.formulaid);
        if (id < kFormulaSlots) m_Formula[id] = record;  // a later row of the same id replaces it
    }
    return 1;
}
