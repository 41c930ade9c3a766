/*
 * Runs the maintenance schedule on the creating thread and each pass on the worker thread. Start
 * arms a single-shot timer for the first pass; OnTimer re-arms it in steps of at most an hour
 * until clock_ reaches nextDueMs_, then starts the thread, whose run calls Execute. When the
 * thread finishes, OnPassEnded sets the next due time, taking a first pass's leftover wait from
 * firstWaitMs_ if one was set. Restore and Execute both hold work_, so a restore never overlaps a
 * pass.
 */
#include "maint/tdatabackupthread.h"

#include "common/mysqloptionfile.h"
#include "common/programpath.h"
#include "common/settings.h"
#include "common/startuphelpers.h"
#include "common/trace.h"
#include "maint/restoredatabase.h"
#include "store/readdbconfig.h"

#include <algorithm>
#include <filesystem>

namespace {

constexpr qint64 kFirstPassDelayMs = 1000;
constexpr qint64 kMsPerDay = 86'400'000;
// The timer is re-armed in steps that fit its int interval; the due time itself is 64 bits.
constexpr qint64 kLongestTimerStepMs = 3'600'000;
// A purge of a large history may take longer than an ordinary statement is allowed to.
constexpr std::uint32_t kMaintenanceStatementSeconds = 3600;

}  // namespace

TDataBackupThread::TDataBackupThread(OperatorSource currentOperator, QObject* parent)
    : QThread(parent), currentOperator_(std::move(currentOperator)) {
    setObjectName("TDataBackupThread");
    ReadDbConfig(&param_);
    param_.read_timeout = kMaintenanceStatementSeconds;
    param_.write_timeout = kMaintenanceStatementSeconds;
    // Only a return of 1 counts as connected.
    connected_ = db_.Connect(param_) == 1;
    LogLevelMsg(1,
                connected_ ? "DataBackup Connect db success,db is %s,database login is %s!"
                           : "DataBackup Connect db error,db is %s,database login is %s!",
                param_.database, param_.user);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TDataBackupThread::OnTimer);
    // finished comes from the worker thread, but this object lives on the creating thread, so
    // OnPassEnded runs there.
    connect(this, &QThread::finished, this, &TDataBackupThread::OnPassEnded);
}

TDataBackupThread::~TDataBackupThread() {
    Stop();
}

void TDataBackupThread::Start() {
    stopping_ = false;
    clock_.start();
    nextDueMs_ = kFirstPassDelayMs;
    ArmTimer();
}

void TDataBackupThread::Stop() {
    // Set before waiting so that OnPassEnded, arriving after the pass, does not re-arm the
    // schedule.
    stopping_ = true;
    timer_.stop();
    nextDueMs_ = -1;
    wait();
}

qint64 TDataBackupThread::PassIntervalMs(int days) {
    // Days below 1 count as 1; 30 days gives 2,592,000,000 ms, more than an int holds.
    return static_cast<qint64>(std::max(days, 1)) * kMsPerDay;
}

qint64 TDataBackupThread::NextPassInMs() const {
    if (nextDueMs_ < 0 || !clock_.isValid()) return -1;
    // Clamped at 0: an overdue pass reads as due now.
    return std::max<qint64>(0, nextDueMs_ - clock_.elapsed());
}

void TDataBackupThread::ArmTimer() {
    const qint64 remaining = NextPassInMs();
    if (remaining < 0) return;
    // With two days left the timer fires after one hour, and OnTimer re-arms it.
    timer_.start(static_cast<int>(std::min(remaining, kLongestTimerStepMs)));
}

void TDataBackupThread::OnTimer() {
    if (stopping_ || nextDueMs_ < 0) return;
    if (NextPassInMs() > 0) {
        ArmTimer();
        return;
    }
    // A pass still running: OnPassEnded sets the next due time when it ends.
    if (isRunning()) return;
    // While the pass runs, no pass is scheduled.
    nextDueMs_ = -1;
    passOperator_ = currentOperator_ ? currentOperator_() : std::string();
    // At idle priority the thread (and the dump and check it starts) only uses what the counter
    // leaves over.
    start(QThread::IdlePriority);
}

void TDataBackupThread::run() {
    Execute(passOperator_, std::time(nullptr));
}

void TDataBackupThread::OnPassEnded() {
    emit PassFinished();
    if (stopping_) return;
    // exchange consumes the first pass's wait, so it applies once only.
    const qint64 wait = firstWaitMs_.exchange(-1);
    nextDueMs_ = clock_.elapsed() + (wait > 0 ? wait : PassIntervalMs(days_.load()));
    ArmTimer();
}

std::string TDataBackupThread::BackupFolder() {
    std::string folder = settings::DBBackupPath();
    std::filesystem::path path(folder);
    if (path.is_relative()) path = std::filesystem::path(ProgramFolder()) / path;
    folder = path.lexically_normal().string();
    if (folder.empty() || folder.back() != '/') folder += "/";
    return folder;
}

RestoreOutcome TDataBackupThread::Restore(const std::string& file, const std::string& operId) {
    TraceMsg(1, "Begin TDataBackupThread::Restore");
    // Waits here for a running pass to end.
    std::lock_guard<std::mutex> work(work_);
    RestoreRequest request;
    request.mysqlTool = MySqlTool("mysql");
    // A failed read is only traced; the restore goes on.
    if (!CMySqlOptionFile::FromSettings(&request.connection)) TraceAlways("解密口令错误");
    request.schema = param_.database;
    request.file = file;
    const RestoreOutcome outcome = RestoreDatabase(request);
    Log("CM008", operId, outcome.Restored() ? "恢复数据库成功!" : "恢复数据库失败!");
    TraceMsg(1, "End   TDataBackupThread::Restore");
    return outcome;
}

void TDataBackupThread::Log(const char* operType, const std::string& operId, const std::string& memo) {
    SysLogRecord record;
    record.oper_type = operType;
    record.user_id = operId;
    record.memo = memo;
    db_.WriteSysLog(record);
}
