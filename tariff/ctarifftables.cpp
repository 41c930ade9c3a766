// One set of tariff tables: the loads from the data files and the lookups.
#include "tariff/ctarifftables.h"

#include "common/trace.h"

#include <cstdarg>
#include <cstdio>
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

// A load that cannot go on: the level-2 log line, and the same words for whoever asked why.
__attribute__((format(printf, 2, 3))) int LoadFailed(std::string* error, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    LogLevelMsg(2, "%s", text);
    if (error != nullptr) *error = text;
    return 0;
}

// True when the tree can hold every character of the prefix. The tree ends a key at the first
// character outside its alphabet, so "05a9" would be stored as "05" and price every 05 number.
bool WholeKey(const char* prefix) {
    if (*prefix == '\0') return false;
    for (const char* c = prefix; *c != '\0'; ++c) {
        if (IndexTree::Slot(static_cast<unsigned char>(*c)) == 0) return false;
    }
    return true;
}

}  // namespace

CTariffTables::CTariffTables()
    : m_pTariffTableIndex(new IndexTree(kMaxKeyLength)), m_pRuleTableIndex(new IndexTree(kMaxKeyLength)) {
    ClearFormulas();
}

CTariffTables::~CTariffTables() = default;

void CTariffTables::ClearTariffs() {
    m_pTariffTableIndex.reset(new IndexTree(kMaxKeyLength));
    m_pTariffTable.reset();
}

void CTariffTables::ClearRules() {
    m_pRuleTableIndex.reset(new IndexTree(kMaxKeyLength));
    m_pRuleTable.reset();
}

void CTariffTables::ClearFormulas() {
    for (_FORMULA_DATA& slot : m_Formula) {
        slot = _FORMULA_DATA{};
        slot.formulaid = kFormulaSlots;  // empty
    }
}

int CTariffTables::CreateTariffTableIndex(const std::string& path, filelink& files, std::string* error) {
    TraceMsg(0, "Begin CRate::CreateTariffTableIndex");
    ClearTariffs();
    if (m_pTariffTableIndex == nullptr)
        return LoadFailed(error, "内存不够, 无法创建群外被叫分组及费率表索引");

    ListedFile file(files, path);
    if (file.get() == nullptr) {
        LogMsg("打开文件失败%s", path.c_str());
        return 1;
    }
    const long long size = filelink::FileSize(file.get());
    const std::size_t count = size > 0 ? static_cast<std::size_t>(size) / tariff_layout::kSize : 0;
    if (count == 0) return 1;

    if (!m_pTariffTable.Allocate(count))
        return LoadFailed(error, "内存不够, 无法读群外被叫分组及费率表文件USR_CGRP.DAT");

    unsigned char bytes[tariff_layout::kSize];
    for (std::size_t i = 0; i < count; ++i) {
        if (!filelink::ReadRecord(file.get(), bytes, sizeof(bytes)))
            return LoadFailed(error, "磁盘读错误, 无法读群外被叫分组及费率表文件USR_CGRP.DAT");
        m_pTariffTable[i] = DecodeTariffRecord(bytes);
        const char* prefix = m_pTariffTable[i].user_no;
        // One bad row is left out and named in the log; the prefixes after it still price their calls.
        if (!WholeKey(prefix)) {
            LogLevelMsg(2, "字冠%s错误, 无法创建群外被叫分组及费率表索引", prefix);
            continue;
        }
        switch (m_pTariffTableIndex->AddKey(prefix, static_cast<std::uint32_t>(i))) {
            case IndexTree::kInserted:
                break;
            case IndexTree::kDuplicate:
                // The first record of a prefix wins; the load goes on.
                LogLevelMsg(2, "字冠%s重复, 无法创建群外被叫分组及费率表索引", prefix);
                break;
            case IndexTree::kNoMemory:
                return LoadFailed(error, "内存不够, 无法创建群外被叫分组及费率表索引");
            default:
                LogLevelMsg(2, "字冠%s错误, 无法创建群外被叫分组及费率表索引", prefix);
                break;
        }
    }
    TraceMsg(0, "End   Cpolicy::CreateTariffTableIndex");
    return 1;
}

int CTariffTables::CreateRuleTableIndex(const std::string& path, filelink& files, std::string* error) {
    TraceMsg(0, "Begin Rate::CreateRuleTableIndex");
    ClearRules();
    if (m_pRuleTableIndex == nullptr) return LoadFailed(error, "内存不够, 无法读计费规则表文件RULE.DAT");

    ListedFile file(files, path);
    if (file.get() == nullptr) {
        LogMsg("打开文件失败%s", path.c_str());
        return 1;
    }
    const long long size = filelink::FileSize(file.get());
    const std::size_t count = size > 0 ? static_cast<std::size_t>(size) / rule_layout::kSize : 0;
    if (count == 0) return 1;

    if (!m_pRuleTable.Allocate(count)) return LoadFailed(error, "内存不够, 无法读计费规则表文件RULE.DAT");

    unsigned char bytes[rule_layout::kSize];
    for (std::size_t i = 0; i < count; ++i) {
        if (!filelink::ReadRecord(file.get(), bytes, sizeof(bytes)))
            return LoadFailed(error, "磁盘读错误,无法读计费规则表文件RULE.DAT");
        m_pRuleTable[i] = DecodeRuleRecord(bytes);
        const std::string key = RuleKey(m_pRuleTable[i].group_no);
        switch (m_pRuleTableIndex->AddKey(key.c_str(), static_cast<std::uint32_t>(i))) {
            case IndexTree::kInserted:
                break;
            case IndexTree::kDuplicate:
                // The first rule of a group wins. A second one is left out, not the end of the
                // load: the rules after it would otherwise be lost and their groups priced per minute.
                LogLevelMsg(2, "规则%s重复,无法读计费规则表文件RULE.DAT", key.c_str());
                break;
            case IndexTree::kNoMemory:
                return LoadFailed(error, "内存不够, 无法读计费规则表文件RULE.DAT");
            default:
                LogLevelMsg(2, "规则%s错误, 无法读计费规则表文件RULE.DAT", key.c_str());
                break;
        }
    }
    return 1;
}

int CTariffTables::LoadFormulaTable(const std::string& path, filelink& files) {
    TraceMsg(0, "Begin CRate::LoadFormulaTable");
    ClearFormulas();
    ListedFile file(files, path);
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

void CTariffTables::FormatGroup(char* out, unsigned value) {
    char digits[6];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n < 3) digits[n++] = '0';
    while (n > 0) *out++ = digits[--n];
    *out = '\0';
}

std::string CTariffTables::RuleKey(std::int16_t group) {
    char key[8];
    FormatGroup(key, static_cast<std::uint16_t>(group));
    return key;
}

int CTariffTables::ScanTariffTableIndex(const char* key, TariffWorkRecords& work) const {
    TraceMsg(0, "Begin CRate::ScanCalledModeTableIndex");
    int found = 0;
    if (m_pTariffTableIndex != nullptr && m_pTariffTable) {
        const std::uint32_t record = m_pTariffTableIndex->LongestPrefix(key);
        if (record < m_pTariffTable.size()) {
            work.m_ptariff_data = m_pTariffTable[record];
            found = 1;
        }
    }
    TraceMsg(0, "End   CRate::ScanTariffTableIndex");
    return found;
}

int CTariffTables::ScanRuleTableIndex(std::int16_t group, TariffWorkRecords& work) const {
    if (m_pRuleTableIndex == nullptr || !m_pRuleTable) return 0;
    char key[8];
    FormatGroup(key, static_cast<std::uint16_t>(group));
    const std::uint32_t record = m_pRuleTableIndex->LongestPrefix(key);
    // The tree answers the longest stored key that begins the group's key: group 65535 would find
    // the rule of group 655. A rule applies to its own group only.
    if (record >= m_pRuleTable.size() ||
        static_cast<std::uint16_t>(m_pRuleTable[record].group_no) != static_cast<std::uint16_t>(group))
        return 0;
    work.m_pRule_data = m_pRuleTable[record];
    return 1;
}

int CTariffTables::ScanFormulaTable(int formulaId, TariffWorkRecords& work) const {
    TraceMsg(0, "CRate::ScanFormulaTable");
    // An id beyond the table, or a slot no formula row filled, finds nothing: such a call is then
    // priced per minute at its prefix rate instead of by an all-zero formula.
    if (formulaId < 0 || formulaId >= kFormulaSlots || m_Formula[formulaId].formulaid != formulaId) return 0;
    work.m_pFormula_data = m_Formula[formulaId];
    return 1;
}

std::size_t CTariffTables::TableBytes() const {
    std::size_t bytes = m_pTariffTable.size() * sizeof(_TARIFF_DATA) +
                        m_pRuleTable.size() * sizeof(_RULE_DATA) + sizeof(m_Formula);
    if (m_pTariffTableIndex != nullptr) bytes += m_pTariffTableIndex->StoreBytes() + sizeof(IndexTree);
    if (m_pRuleTableIndex != nullptr) bytes += m_pRuleTableIndex->StoreBytes() + sizeof(IndexTree);
    return bytes;
}
