// One maintenance pass: backup, check and repair, purge.
#include "maint/tdatabackupthread.h"

#include "common/cconfig.h"
#include "common/mysqloptionfile.h"
#include "common/settings.h"
#include "common/startuphelpers.h"
#include "common/trace.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string TimeText(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The same clock time that many days earlier, on the local calendar.
std::string DaysBefore(std::time_t now, int days) {
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_mday -= days;
    local.tm_isdst = -1;
    return TimeText(std::mktime(&local));
}

// mysqldump closes a dump that it wrote to the end with this comment line.
bool DumpComplete(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char tail[256] = {};
    std::size_t n = 0;
    if (std::fseek(f, -static_cast<long>(sizeof tail - 1), SEEK_END) != 0) std::fseek(f, 0, SEEK_SET);
    n = std::fread(tail, 1, sizeof tail - 1, f);
    std::fclose(f);
    return std::string(tail, n).find("-- Dump completed") != std::string::npos;
}

// Files and folders alike: a folder is synced so that a rename in it is on the disk too.
bool SyncFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

}  // namespace

qint64 TDataBackupThread::BackupDueInMs(const PassSettings& s, std::time_t now) {
    std::tm local{};
    const char* end = strptime(s.lastBackup.c_str(), "%Y-%m-%d %H:%M:%S", &local);
    if (end == nullptr || *end != '\0') return 0;
    local.tm_isdst = -1;
    const std::time_t last = std::mktime(&local);
    // A last backup in the future means the clock was set back: not to be trusted.
    if (last == static_cast<std::time_t>(-1) || last > now) return 0;
    return PassIntervalMs(s.days) - static_cast<qint64>(now - last) * 1000;
}

bool TDataBackupThread::ReadSettings(PassSettings* s) {
    CConfig config;
    if (settings::OpenFor(config, settings::Key::Db, false, false) != 1) {
        TraceAlways("读数据库备份注册表失败 %s", settings::KeyPath(settings::Key::Db));
        return false;
    }
    namespace v = settings::values;
    s->schema = param_.database;
    s->cycle = std::max(1, settings::Read(config, v::DBBackupCycle));
    s->days = settings::Read(config, v::DBBackupTimeLong);
    s->lastIndex = settings::Read(config, v::DBBackupPreFileIndex);
    s->keepDays = settings::Read(config, v::DBClearTimeLong);
    // The configuration tool writes a whole number of days of at least 1; anything else (a
    // hand-edited 0 would purge every paid ticket and the whole log) gives the default.
    if (s->keepDays < 1) {
        LogMsg("DBClearTimeLong=%d无效,须为不小于1的整数,按默认保留%d天清理", s->keepDays, v::DBClearTimeLong.def);
        s->keepDays = v::DBClearTimeLong.def;
    }
    s->lastBackup = settings::Read(config, v::DBBackupPreTime);
    s->loginOn = settings::Read(config, v::DBLoginOn);
    s->clearPreTime = settings::Read(config, v::DBClearPreTime);
    config.Close();
    s->folder = BackupFolder();
    return true;
}

void TDataBackupThread::Execute(const std::string& operId, std::time_t now) {
    TraceMsg(1, "Begin TDataBackupThread::Execute");
    std::lock_guard<std::mutex> work(work_);
    PassSettings s;
    if (ReadSettings(&s)) {
        days_ = s.days;
        // Every start of the program runs a pass; a backup then only when the last good one is
        // older than the interval, so restarts on a bad day do not rotate the good copies away.
        const qint64 dueInMs = firstPass_ ? BackupDueInMs(s, now) : 0;
        if (dueInMs <= 0) {
            Backup(s, operId, now);
        } else {
            LogMsg("上次备份于%s,未到备份间隔,本次启动不备份", s.lastBackup.c_str());
            firstWaitMs_ = dueInMs;
        }
        CheckAndRepair(s, operId);
        Purge(s, operId, now);
    }
    TraceMsg(1, "End   TDataBackupThread::Execute");
}

void TDataBackupThread::Backup(const PassSettings& s, const std::string& operId, std::time_t now) {
    // One level only: a folder whose parent is missing too is most likely a mistyped setting.
    if (mkdir(s.folder.c_str(), 0700) != 0 && errno != EEXIST) {
        TraceAlways("error :%s,%s\n", "mkdir", s.folder.c_str());
    }
    const int index = s.lastIndex >= 0 && s.lastIndex < s.cycle ? s.lastIndex + 1 : 1;
    const std::string target = s.folder + s.schema + std::to_string(index) + ".bak";
    const bool ok = Dump(s.schema, target);
    if (ok) {
        // The index names the newest good backup, so a failed one leaves the oldest to be
        // overwritten next time.
        CConfig config;
        if (settings::OpenFor(config, settings::Key::Db, true, true) == 1) {
            settings::Write(config, settings::values::DBBackupPreTime, TimeText(now));
            settings::Write(config, settings::values::DBBackupPreFileIndex, index);
        } else {
            TraceAlways("写注册表失败");
        }
    }
    Log("CM007", operId, ok ? "备份数据库成功!" : "备份数据库失败!");
}

bool TDataBackupThread::Dump(const std::string& schema, const std::string& target) {
    CMySqlOptionFile::Values values;
    if (!CMySqlOptionFile::FromSettings(&values)) TraceAlways("解密口令错误");
    CMySqlOptionFile options;
    if (!options.Create(values)) {
        TraceAlways("error :%s,%s\n", "mysqldump", "cannot write the client option file");
        return false;
    }
    // The dump goes to a file of its own beside the target and replaces the target only once it
    // is complete, so a failed dump never costs the backup it would have overwritten.
    std::string temp = target + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        TraceAlways("error :%s,%s\n", "mysqldump", temp.c_str());
        return false;
    }
    close(fd);
    int status = -1;
    // One consistent snapshot of the InnoDB tables, without table locks that would hold up the
    // ticket store while the dump runs.
    const bool ran = RunAndWait(MySqlTool("mysqldump"),
                                {options.Argument(), "--single-transaction", "--skip-lock-tables", "--quick",
                                 "--add-locks", "--add-drop-table", "--allow-keywords",
                                 "--default-character-set=utf8mb4", "--result-file=" + temp, schema},
                                &status) == 1;
    bool ok = ran && status == 0 && DumpComplete(temp) && SyncFile(temp);
    if (ran && !ok) TraceAlways("mysqldump exited with %d; %s is kept as it was", status, target.c_str());
    ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    SyncFile(target.substr(0, target.find_last_of('/') + 1));
    return true;
}

void TDataBackupThread::CheckAndRepair(const PassSettings& s, const std::string& operId) {
    const bool unclean = firstPass_ && s.loginOn == "1";
    firstPass_ = false;
    settings::SetDBLoginOn(true);
    if (!unclean) return;
    CMySqlOptionFile::Values values;
    if (!CMySqlOptionFile::FromSettings(&values)) TraceAlways("解密口令错误");
    CMySqlOptionFile options;
    int status = -1;
    bool ok = options.Create(values);
    if (!ok) TraceAlways("error :%s,%s\n", "mysqlcheck", "cannot write the client option file");
    // The exit status decides: InnoDB's notes that it "doesn't support repair" are no failure.
    // The notes go to the daily log; on the terminal they would read like a crash report.
    ok = ok &&
         RunAndLog(MySqlTool("mysqlcheck"), {options.Argument(), "--fast", "--repair", s.schema}, &status) ==
             1 &&
         status == 0;
    Log("CM007", operId, ok ? "检测修复数据库成功!" : "检测修复数据库失败!");
}

void TDataBackupThread::Purge(const PassSettings& s, const std::string& operId, std::time_t now) {
    const std::string today = TimeText(now).substr(0, 10);
    if (!s.clearPreTime.empty() && today <= s.clearPreTime.substr(0, 10)) return;
    const std::string cutOff = DaysBefore(now, s.keepDays);
    struct Purge {
        const char* table;
        std::string condition;
        const char* failure;
    };
    // Pay records are purged only once closed (refunded in full or settled): an open deposit
    // is the customer's money, however long it has not been touched.
    const Purge purges[] = {
        {"tbl_ticket_hist", "end_time < '" + cutOff + "'", "清理tbl_ticket_hist失败;"},
        {"tbl_pay_record", "oper_date < '" + cutOff + "' and oper_mode in ('CZ004','CZ006')",
         "清理tbl_pay_record失败;"},
        {"tbl_dup_check", "Ind_dup < '" + cutOff + "'", "清理tbl_dup_check失败;"},
        {"tbl_sys_log", "date_time < '" + cutOff + "'", "清理tbl_sys_log失败;"},
    };
    std::string failures;
    for (const Purge& p : purges) {
        QueryParam pPara(param_.database);
        const bool ok = pPara.Ready() && pPara.SetTabName(p.table) && pPara.SetWhereDef(p.condition) &&
                        db_.DeleteWhere(pPara) == 1;
        if (!ok) failures += p.failure;
    }
    settings::SetDBClearPreTime(TimeText(now));
    Log("CM009", operId, failures.empty() ? "清理数据库成功!" : failures);
}
