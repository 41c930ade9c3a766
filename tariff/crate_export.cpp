// Export of the tariff tables into the data files.
#include "tariff/crate.h"

#include "common/trace.h"
#include "store/cdatabase.h"
#include "store/queryparam.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool EncodeTariffRow(const char* const* row, unsigned char* out) {
    return EncodeTariffRecord(TariffRecordFromRow(row[0], row[1], row[2], row[3]), out);
}

bool EncodeFormulaRow(const char* const* row, unsigned char* out) {
    return EncodeFormulaRecord(FormulaRecordFromRow(row), out);
}

bool EncodeRuleRow(const char* const* row, unsigned char* out) {
    return EncodeRuleRecord(RuleRecordFromRow(row[0], row[1]), out);
}

// A data file being rewritten. The records go to a temporary file beside it, which replaces the
// old file only once every record is on disk: an export that fails half-way (a full disk, the
// program stopped) leaves the previous start's whole file, which a start without the database
// falls back on.
class DataFileWriter {
public:
    explicit DataFileWriter(const std::string& path) : path_(path), temp_(path + ".XXXXXX") {
        const int fd = mkstemp(temp_.data());
        if (fd < 0) return;
        fchmod(fd, 0644);
        file_ = fdopen(fd, "wb");
        if (file_ == nullptr) {
            close(fd);
            unlink(temp_.c_str());
        }
    }
    ~DataFileWriter() {
        if (file_ != nullptr) {
            std::fclose(file_);
            unlink(temp_.c_str());
        }
    }
    DataFileWriter(const DataFileWriter&) = delete;
    DataFileWriter& operator=(const DataFileWriter&) = delete;

    bool Opened() const { return file_ != nullptr; }
    bool Write(const unsigned char* record, std::size_t size) {
        return std::fwrite(record, 1, size, file_) == size;
    }
    // Puts the new file in place of the old one; false leaves the old one.
    bool Commit() {
        std::FILE* file = file_;
        file_ = nullptr;
        const bool written = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
        if (std::fclose(file) != 0 || !written || std::rename(temp_.c_str(), path_.c_str()) != 0) {
            unlink(temp_.c_str());
            return false;
        }
        return true;
    }

private:
    std::string path_;
    std::string temp_;
    std::FILE* file_ = nullptr;
};

}  // namespace

int CRate::Recreate_usrcgrp_data() {
    TraceMsg(0, "Begin CRate::Recreate_usrcgrp_data");
    return ExportTable("tbl_cgrp", m_szDataPath + "USR_CGRP.DAT", 4, tariff_layout::kSize, EncodeTariffRow);
}

int CRate::Recreate_formula_data() {
    TraceMsg(0, "Begin CRate::Recreate_formula_data");
    return ExportTable("tbl_formula", m_szDataPath + "FORMULA.DAT", 8, formula_layout::kSize,
                       EncodeFormulaRow);
}

int CRate::Recreate_rule_data() {
    TraceMsg(0, "Begin CRate::Recreate_rule_data");
    return ExportTable("tbl_rule", m_szDataPath + "RULE.DAT", 2, rule_layout::kSize, EncodeRuleRow);
}

int CRate::ExportTariffFiles(const std::string& tariffs, const std::string& formulas,
                             const std::string& rules, std::string& error) {
    return ExportTable("tbl_cgrp", tariffs, 4, tariff_layout::kSize, EncodeTariffRow, &error) == 1 &&
                   ExportTable("tbl_formula", formulas, 8, formula_layout::kSize, EncodeFormulaRow, &error) ==
                       1 &&
                   ExportTable("tbl_rule", rules, 2, rule_layout::kSize, EncodeRuleRow, &error) == 1
               ? 1
               : 0;
}

int CRate::ExportTable(const char* table, const std::string& path, std::size_t columns,
                       std::size_t recordSize, bool (*encode)(const char* const* row, unsigned char* out),
                       std::string* error) {
    // The reason of a failure, for a caller that must tell the owner why.
    auto failed = [error](const std::string& reason) {
        if (error != nullptr) *error = reason;
        return 0;
    };
    if (m_pdb == nullptr || m_pData_Param == nullptr) return failed("没有连接数据库");
    if (!m_pData_Param->SetTabName(table) || !m_pdb->SelectAll(*m_pData_Param)) {
        const std::string why = m_pdb->ErrorText();
        LogLevelMsg(2, "读表%s失败, 保留文件%s: %s", table, path.c_str(), why.c_str());
        return failed(std::string("读表") + table + "失败: " + why);
    }
    // Columns are taken by position; a table with fewer columns than the record needs gives
    // empty values for the missing ones.
    const std::size_t present = m_pdb->NumFields();
    std::vector<const char*> values(columns, nullptr);

    DataFileWriter file(path);
    if (!file.Opened()) {
        LogMsg("打开文件失败%s，退出", path.c_str());
        m_pdb->FreeResult();
        return failed("打开文件失败" + path + ": " + std::strerror(errno));
    }
    std::vector<unsigned char> record(recordSize);
    while (MYSQL_ROW row = m_pdb->FetchRow()) {
        for (std::size_t i = 0; i < columns; ++i) values[i] = i < present ? row[i] : nullptr;
        if (!encode(values.data(), record.data()) || !file.Write(record.data(), record.size())) {
            LogMsg("写文件失败%s", path.c_str());
            m_pdb->FreeResult();
            return failed("写文件失败" + path);
        }
    }
    m_pdb->FreeResult();
    if (!file.Commit()) {
        LogMsg("写文件失败%s", path.c_str());
        return failed("写文件失败" + path + ": " + std::strerror(errno));
    }
    return 1;
}
