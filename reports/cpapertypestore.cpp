/*
 * Keeps the paper types read from the parameter code table and the current choice stored under
 * PS001, whose value is the chosen type's code. Load must run before Choose, which finds the
 * chosen name's code among the loaded types. Choose then copies the plain files of that type's
 * folder into the report folder and updates or inserts PS001. CurrentName and CurrentFolder follow
 * PS001 to the type's row for its name or its folder.
 */
#include "reports/cpapertypestore.h"

#include "common/messages.h"
#include "common/trace.h"
#include "store/cdboper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr const char* kCashierRight = "RT002";

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Copies in 64 KiB blocks. A read error (a negative count) or a short write cancels the save, so
// any former target is kept; a read of 0 is the end, and commit gives the result.
bool CopyOne(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) return false;
    // The report in use is replaced only by a whole copy.
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly)) return false;
    char buffer[65536];
    for (;;) {
        const qint64 n = source.read(buffer, sizeof buffer);
        if (n < 0) {
            target.cancelWriting();
            return false;
        }
        if (n == 0) break;
        if (target.write(buffer, n) != n) {
            target.cancelWriting();
            return false;
        }
    }
    return target.commit();
}

}  // namespace

bool CPaperTypeStore::Load() {
    types_.clear();
    if (db_.Query(
            "select Param_Code,Param_Name,Param_Value from tbl_param_code where param_code like 'PT%'") !=
        1) {
        ShowError("初始化纸张大小下拉框失败!");
        return false;
    }
    const int count = db_.NumRows();
    // Rows past the first kMaxTypes are ignored: of 20 PT rows, only the first 16 are kept.
    for (int n = 1; n <= count && types_.size() < kMaxTypes; ++n) {
        types_.push_back({db_.FieldValue("Param_Code", n), db_.FieldValue("Param_Name", n),
                          db_.FieldValue("Param_Value", n)});
    }
    return true;
}

// Two steps: PS001's value is a type code, and that code's own row gives the name. A failed query,
// no PS001 row or an unknown code gives empty text.
std::string CPaperTypeStore::CurrentName() {
    std::vector<std::vector<std::string>> rows;
    if (db_.QueryBound("select param_value from tbl_param_code where param_code='PS001'", {}, rows) != 1 ||
        rows.empty()) {
        return {};
    }
    std::vector<std::vector<std::string>> names;
    if (db_.QueryBound("select param_name from tbl_param_code where param_code=?", {rows[0][0]}, names) !=
            1 ||
        names.empty()) {
        return {};
    }
    return names[0][0];
}

std::string CPaperTypeStore::CurrentFolder() {
    std::vector<std::vector<std::string>> rows;
    // The same two-step lookup as CurrentName, done as one self join: s is the PS001 row, c is the
    // type row its value names, and the folder is c's value trimmed of blanks and tabs.
    if (db_.QueryBound("select c.param_value from tbl_param_code s join tbl_param_code c "
                       "on c.param_code=s.param_value where s.param_code='PS001'",
                       {}, rows) != 1 ||
        rows.empty()) {
        return {};
    }
    return Trimmed(rows[0][0]);
}

// Only one plain name passes: "A4" does, while "../A4", "a/b", "a\b", "." and a name holding a NUL
// character fail, so the copy source stays a direct subfolder of the report folder.
bool CPaperTypeStore::IsFolderName(const QString& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\\') &&
           !name.contains(QChar(0));
}

bool CPaperTypeStore::CopyFiles(const QString& source, const QString& target, std::vector<QString>& failed) {
    const QDir folder(source);
    if (!folder.exists() || !folder.isReadable()) return false;
    // Plain files only: links and folders are no report files.
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (!CopyOne(entry.filePath(), QDir(target).filePath(entry.fileName())))
            failed.push_back(entry.fileName());
    }
    return true;
}

CPaperTypeStore::Result CPaperTypeStore::Choose(const std::string& name, const QString& reportFolder,
                                                const std::string& operRight) {
    TraceMsg(1, "Begin CPaperTypeStore::Choose");
    // Both this code and each loaded type's code are trimmed, so codes stored with padding still
    // match.
    const std::string code = Trimmed(CDBOper::ParamCodeByName(name, types_));
    if (code.empty()) {
        ShowInfo("请先选择纸张大小!");
        return Result::kRefused;
    }
    // The type check comes first, so with nothing chosen even a cashier is told to choose a type.
    if (operRight == kCashierRight) {
        ShowInfo("当前操作员没有修改纸张设置的权限!");
        return Result::kRefused;
    }
    // Only the first type whose code matches is copied. A bad folder or failed copies are
    // reported, but the choice is still stored below.
    for (const ParamCode& type : types_) {
        if (Trimmed(type.code) != code) continue;
        const QString folder = QString::fromStdString(type.value).trimmed();
        std::vector<QString> failed;
        // The source is the type's folder inside reportFolder and the target is reportFolder
        // itself, so its files replace the same-named files in use.
        if (!IsFolderName(folder) || !CopyFiles(QDir(reportFolder).filePath(folder), reportFolder, failed)) {
            ShowError("系统文件出错,请重新安装系统!");
        } else if (!failed.empty()) {
            QStringList names;
            for (const QString& file : failed) names << file;
            ShowError(("复制报表文件失败: " + names.join(", ")).toStdString());
        }
        break;
    }
    std::vector<std::vector<std::string>> rows;
    // PS001 is looked up first so the choice is updated when the row exists and inserted
    // otherwise; the code is escaped before it goes into the statement text.
    if (db_.QueryBound("select param_value from tbl_param_code where param_code='PS001'", {}, rows) != 1) {
        ShowError("更新当前纸张设置失败!");
        return Result::kFailed;
    }
    if (!rows.empty()) {
        if (db_.Execute("update tbl_param_code set param_value='" + db_.Escape(code) +
                        "' where param_code='PS001'") != 1) {
            ShowError("更新当前纸张设置失败!");
            return Result::kFailed;
        }
    } else if (db_.Execute("insert tbl_param_code(param_code,param_name,param_value) "
                           "values('PS001','当前纸张设置','" +
                           db_.Escape(code) + "')") != 1) {
        ShowError("插入当前纸张设置失败!");
        return Result::kFailed;
    }
    TraceMsg(1, "End   CPaperTypeStore::Choose");
    return Result::kStored;
}
