/*
 * Turns a typed export name and the save dialog's filter index into a file name and a text or
 * workbook form, refusing an empty name or a missing folder before anything is written.
 */
#include "reports/coutputrule.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace {

bool EndsWith(const QString& name, const char* suffix) {
    return name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

}  // namespace

std::optional<COutputRule::Choice> COutputRule::Decide(const std::string& typed, int filterIndex,
                                                       std::string* message, bool* error) {
    QString name = QString::fromStdString(typed).trimmed();
    if (name.isEmpty()) {
        *message = "文件名不能为空！";
        *error = false;
        return std::nullopt;
    }
    const QFileInfo info(name);
    // A relative name is resolved against the current folder. A name ending in a separator has no
    // file name and is refused.
    if (!info.absoluteDir().exists() || info.fileName().isEmpty()) {
        *message = "选择的路径不存在!";
        *error = true;
        return std::nullopt;
    }
    Choice choice;
    // Extensions match regardless of case, so "Report.XLS" becomes "Report.XLSx".
    if (EndsWith(name, ".txt")) {
        choice.kind = Kind::kText;
    } else if (EndsWith(name, ".xlsx")) {
        choice.kind = Kind::kWorkbook;
    } else if (EndsWith(name, ".xls")) {
        choice.kind = Kind::kWorkbook;
        name += 'x';
    } else if (filterIndex == kWorkbookFilter) {
        choice.kind = Kind::kWorkbook;
        name += ".xlsx";
    } else {
        choice.kind = Kind::kText;
        name += ".txt";
    }
    choice.fileName = name.toStdString();
    return choice;
}
