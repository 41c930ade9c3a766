// The maintenance pass against a real MariaDB with the real mysqldump and mysqlcheck.
#include "common/trace.h"
#include "maint/tdatabackupthread.h"
#include "maint/tests/maintdbtest.h"

#include <QSignalSpy>
#include <QTest>

#include <climits>
#include <dirent.h>

using testsupport::FileExists;
using testsupport::ReadFile;
using Strings = std::vector<std::string>;

namespace {

// Formats a time as local "YYYY-MM-DD HH:MM:SS", the form the store keeps last-backup and
// last-purge times in.
std::string TimeText(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The same clock time days earlier on the local calendar, shifted by seconds.
std::string DaysBefore(std::time_t now, int days, int seconds) {
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_mday -= days;
    local.tm_sec += seconds;
    local.tm_isdst = -1;
    return TimeText(std::mktime(&local));
}

// Sorted names with only "." and ".." skipped, so hidden or temporary files still show and lists
// compare exactly.
Strings FilesIn(const std::string& folder) {
    Strings names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

using BackupPass = MaintDbTest;

// With a cycle of 2, passes write files 1 and 2, then overwrite 1. The run mark is set, so the
// first pass also checks the tables.
TEST_F(BackupPass, BackupsRotateThroughTheCycleAndTheToolsGetNoPassword) {
    ASSERT_TRUE(settings::SetDBBackupCycle(2));
    ASSERT_TRUE(settings::SetDBLoginOn(true));
    TDataBackupThread thread([] { return std::string("ipdb"); });
    ASSERT_TRUE(thread.Connected());
    const std::time_t now = std::time(nullptr);

    ASSERT_TRUE(db_.Exec("insert into tbl_sys_user(user_id,passwd,user_autho) values('first','x','RT001')"));
    thread.Execute("ipdb", now);
    ASSERT_TRUE(FileExists(BackupFile(1)));
    EXPECT_NE(ReadFile(BackupFile(1)).find("'first'"), std::string::npos);
    EXPECT_NE(ReadFile(BackupFile(1)).find("-- Dump completed"), std::string::npos);
    EXPECT_EQ(settings::DBBackupPreFileIndex(), 1);
    // The stored last-backup time is the time handed to Execute, not the clock's time.
    EXPECT_EQ(settings::DBBackupPreTime(), TimeText(now));

    thread.Execute("ipdb", now + 1);
    EXPECT_TRUE(FileExists(BackupFile(2)));
    EXPECT_EQ(settings::DBBackupPreFileIndex(), 2);

    // The end of the cycle: the oldest file is overwritten.
    ASSERT_TRUE(db_.Exec("insert into tbl_sys_user(user_id,passwd,user_autho) values('third','x','RT001')"));
    // The third pass wraps the index from 2 back to 1, and file 1 now holds the newer row.
    thread.Execute("ipdb", now + 2);
    EXPECT_EQ(settings::DBBackupPreFileIndex(), 1);
    EXPECT_NE(ReadFile(BackupFile(1)).find("'third'"), std::string::npos);
    EXPECT_FALSE(FileExists(BackupFile(3)));
    EXPECT_EQ(FilesIn(Backup()), (Strings{db_.Name() + "1.bak", db_.Name() + "2.bak"}))
        << "no temporary file left";

    EXPECT_EQ(LogMemos("CM007"),
              Sorted({"备份数据库成功!", "备份数据库成功!", "备份数据库成功!", "检测修复数据库成功!"}))
        << "the check runs once, after the unclean end that DBLoginOn \"1\" stands for";
    // All four rows carry the operator passed to Execute.
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_sys_log where oper_type='CM007' and user_id='ipdb'"), "4");
    EXPECT_TRUE(settings::DBLoginOn());

    const std::string arguments = ReadFile(ToolLog());
    // The credentials reach the tools in an option file, never as arguments; the temporary folder
    // must be empty afterwards.
    EXPECT_NE(arguments.find("--defaults-extra-file="), std::string::npos);
    EXPECT_NE(arguments.find("--single-transaction"), std::string::npos);
    EXPECT_NE(arguments.find("--repair"), std::string::npos) << "mysqlcheck ran";
    EXPECT_EQ(arguments.find(kPassword), std::string::npos) << arguments;
    EXPECT_EQ(FilesIn(dir_ / "tmp"), Strings{}) << "the option files are removed";
}

TEST_F(BackupPass, AFailedDumpKeepsTheOlderBackupAndIsLoggedAsAFailure) {
    ASSERT_TRUE(settings::SetDBBackupCycle(1));
    ASSERT_TRUE(settings::SetDBLoginOn(false));
    TDataBackupThread thread([] { return std::string("ipdb"); });
    const std::time_t now = std::time(nullptr);
    thread.Execute("ipdb", now);
    ASSERT_TRUE(FileExists(BackupFile(1)));
    const std::string good = ReadFile(BackupFile(1));
    const std::string goodTime = settings::DBBackupPreTime();

    // Half a dump, then an error.
    WrapTool(
        "mysqldump",
        "printf -- '-- MariaDB dump\\nDROP TABLE IF EXISTS `tbl_ticket`;\\nINSERT INTO' > \"$out\"; exit 2");
    // The wrapped dump writes part of a file to the --result-file path and fails. The old backup
    // must stay byte for byte, its time unchanged, and no other file may remain.
    thread.Execute("ipdb", now + 60);
    EXPECT_EQ(ReadFile(BackupFile(1)), good) << "the older backup is byte for byte unchanged";
    EXPECT_EQ(settings::DBBackupPreTime(), goodTime);
    EXPECT_EQ(FilesIn(Backup()), Strings{db_.Name() + "1.bak"});

    // A dump that ends in order but is cut short.
    WrapTool("mysqldump", "printf -- '-- MariaDB dump\\nINSERT INTO' > \"$out\"; exit 0");
    // Exit 0 but no completion line: the pass still treats the dump as failed.
    thread.Execute("ipdb", now + 120);
    EXPECT_EQ(ReadFile(BackupFile(1)), good);

    // A backup folder whose parent is missing too is not made.
    ASSERT_TRUE(settings::SetDBBackupPath(dir_ / "missing/Backup/"));
    // The real dump is back, so only the missing folder can fail this pass.
    WrapTool("mysqldump", "");
    thread.Execute("ipdb", now + 180);
    EXPECT_FALSE(FileExists(dir_ / "missing"));

    EXPECT_EQ(LogMemos("CM007"),
              Sorted({"备份数据库成功!", "备份数据库失败!", "备份数据库失败!", "备份数据库失败!"}));
}

TEST_F(BackupPass, TheCheckCountsOnlyByTheToolsExitStatus) {
    // The real tool on InnoDB tables notes that they "don't support repair" and exits 0 (the
    // first test); a tool that ends in an error is a failure whatever it printed.
    WrapTool("mysqlcheck", "echo 'OK'; exit 2");
    // The run mark set means this pass runs the table check.
    ASSERT_TRUE(settings::SetDBLoginOn(true));
    TDataBackupThread thread([] { return std::string("ipdb"); });
    thread.Execute("ipdb", std::time(nullptr));
    EXPECT_EQ(LogMemos("CM007"), Sorted({"备份数据库成功!", "检测修复数据库失败!"}));
}

TEST_F(BackupPass, WithoutTheDatabaseKeyThePassDoesNothing) {
    // An empty store holds no database key, so no backup folder is made and no tool runs.
    setenv("K4200_REGISTRY", (dir_ / "empty-registry").c_str(), 1);
    TDataBackupThread thread([] { return std::string("ipdb"); });
    thread.Execute("ipdb", std::time(nullptr));
    EXPECT_FALSE(FileExists(Backup()));
    EXPECT_EQ(ReadFile(ToolLog()), "") << "no tool was run";
}

TEST_F(BackupPass, ThePurgeRemovesRowsBeforeTheCutOffOnceADayAndNeverAnOpenDeposit) {
    ASSERT_TRUE(settings::SetDBLoginOn(false));
    ASSERT_TRUE(settings::SetDBClearTimeLong(90));
    const std::time_t now = std::time(nullptr);
    // Two times one second either side of the 90-day cutoff; longAgo is far past it.
    const std::string before = DaysBefore(now, 90, -1);
    const std::string after = DaysBefore(now, 90, 1);
    const std::string longAgo = DaysBefore(now, 100, 0);
    ASSERT_TRUE(db_.Exec("insert into tbl_ticket_hist(eia_name,csn,end_time) values('old',1,'" + before +
                         "'),('new',2,'" + after +
                         "');"
                         "insert into tbl_pay_record(user_csn,phone_id,oper_date,oper_mode) values"
                         "('settled-old',1,'" +
                         before + "','CZ006'),('settled-new',1,'" + after +
                         "','CZ006'),"
                         "('refunded-old',2,'" +
                         before + "','CZ004'),('deposit-open',3,'" + longAgo +
                         "','CZ001'),"
                         "('refund-part-open',4,'" +
                         longAgo +
                         "','CZ005');"
                         "insert into tbl_dup_check(Ind_dup) values('" +
                         before + "0101123'),('" + after +
                         "0101456');"
                         "insert into tbl_sys_log(date_time,user_id,oper_type,memo) values('" +
                         before +
                         "','ipdb','CZ001','old'),"
                         "('" +
                         after + "','ipdb','CZ001','new');"));
    TDataBackupThread thread([] { return std::string("ipdb"); });
    thread.Execute("ipdb", now);

    EXPECT_EQ(db_.Scalar("select group_concat(eia_name) from tbl_ticket_hist"), "new");
    // Settled and refunded payments go by date, but the open deposit and part refund stay however
    // old they are.
    EXPECT_EQ(db_.Scalar("select group_concat(user_csn order by user_csn) from tbl_pay_record"),
              "deposit-open,refund-part-open,settled-new");
    // The key starts with the time text, so only the row whose prefix is after the cutoff stays.
    EXPECT_EQ(db_.Scalar("select group_concat(Ind_dup) from tbl_dup_check"), after + "0101456");
    EXPECT_EQ(db_.Scalar("select group_concat(memo) from tbl_sys_log where oper_type='CZ001'"), "new");
    EXPECT_EQ(LogMemos("CM009"), Strings{"清理数据库成功!"});
    EXPECT_EQ(settings::DBClearPreTime(), TimeText(now));

    // A second pass the same day deletes nothing; the next day's does.
    ASSERT_TRUE(
        db_.Exec("insert into tbl_ticket_hist(eia_name,csn,end_time) values('later',3,'" + before + "')"));
    // Five seconds later is the same day, so nothing is purged; a day later purges the new old row
    // and logs a second CM009.
    thread.Execute("ipdb", now + 5);
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_ticket_hist where eia_name='later'"), "1");
    EXPECT_EQ(LogMemos("CM009").size(), 1u);
    thread.Execute("ipdb", now + 86400);
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_ticket_hist where eia_name='later'"), "0");
    EXPECT_EQ(LogMemos("CM009").size(), 2u);
}

// A hand-edited store must not purge what the shop keeps: anything but a whole number of days of
// at least 1 is read as the default, and the daily log says so.
TEST_F(BackupPass, AKeepingTimeBelowOneDayPurgesByTheDefault) {
    // The daily log must exist for the warning to be written to it.
    AppTraceAndLog dailyLog;
    ASSERT_TRUE(settings::SetDBLoginOn(false));
    const std::time_t now = std::time(nullptr);
    for (int days : {0, -5}) {
        SCOPED_TRACE(days);
        ASSERT_TRUE(settings::SetDBClearTimeLong(days));
        // Clearing the last-purge time lets each round purge again on the same day.
        ASSERT_TRUE(settings::SetDBClearPreTime(""));
        ASSERT_TRUE(db_.Exec("delete from tbl_ticket_hist; delete from tbl_sys_log;"
                             "insert into tbl_ticket_hist(eia_name,csn,end_time) values('paid',1,'" +
                             DaysBefore(now, 1, 0) + "'),('old',2,'" + DaysBefore(now, 91, 0) +
                             "');"
                             "insert into tbl_sys_log(date_time,user_id,oper_type,memo) values('" +
                             DaysBefore(now, 2, 0) + "','ipdb','CZ001','kept')"));
        TDataBackupThread thread([] { return std::string("ipdb"); });
        thread.Execute("ipdb", now);
        // The default removes the 91-day-old row and keeps the 1-day-old one, so it keeps at least
        // two days and fewer than 91.
        EXPECT_EQ(db_.Scalar("select group_concat(eia_name) from tbl_ticket_hist"), "paid");
        EXPECT_EQ(db_.Scalar("select memo from tbl_sys_log where oper_type='CZ001'"), "kept");
        EXPECT_NE(ReadFile(TodaysLog()).find("DBClearTimeLong=" + std::to_string(days) + "无效"),
                  std::string::npos)
            << ReadFile(TodaysLog());
    }
}

TEST_F(BackupPass, APurgeThatFailsNamesTheTablesThatFailed) {
    ASSERT_TRUE(settings::SetDBLoginOn(false));
    // Two tables are dropped; the memo names exactly these two, each followed by a semicolon, in
    // the order the pass visits them.
    ASSERT_TRUE(db_.Exec("drop table tbl_dup_check; drop table tbl_pay_record"));
    TDataBackupThread thread([] { return std::string("ipdb"); });
    thread.Execute("ipdb", std::time(nullptr));
    EXPECT_EQ(LogMemos("CM009"), Strings{"清理tbl_pay_record失败;清理tbl_dup_check失败;"});
}

TEST(BackupSchedule, LongIntervalsAreCountedIn64Bits) {
    // Days times 86,400,000: 30 days make 2,592,000,000, already above INT_MAX (2,147,483,647).
    EXPECT_EQ(TDataBackupThread::PassIntervalMs(1), 86'400'000);
    EXPECT_EQ(TDataBackupThread::PassIntervalMs(30), 2'592'000'000LL);
    EXPECT_GT(TDataBackupThread::PassIntervalMs(999), static_cast<qint64>(INT_MAX));
}

TEST_F(BackupPass, TheScheduleRunsAPassSoonAfterTheStartAndTheNextOneDaysLater) {
    ASSERT_TRUE(settings::SetDBLoginOn(false));
    ASSERT_TRUE(settings::SetDBBackupTimeLong(30));
    int asked = 0;
    // The callable is asked for the operator once, when the scheduled pass starts, and its name
    // "li" goes into the log row.
    TDataBackupThread thread([&asked] {
        ++asked;
        return std::string("li");
    });
    QSignalSpy finished(&thread, &TDataBackupThread::PassFinished);
    thread.Start();
    // QSignalSpy::wait runs the event loop, which the global QCoreApplication provides.
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(FileExists(BackupFile(1)));
    EXPECT_EQ(db_.Scalar("select user_id from tbl_sys_log where oper_type='CM007'"), "li");
    // 30 days do not fit a timer's interval; the next pass is still 30 days away.
    EXPECT_GT(thread.NextPassInMs(), TDataBackupThread::PassIntervalMs(30) - 60000);
    thread.Stop();
    // After Stop no pass is scheduled, shown as -1.
    EXPECT_EQ(thread.NextPassInMs(), -1);
}

// Seven restarts on a bad day must not leave seven copies of it: a start backs up only when the
// last good backup is older than the interval, and the next pass comes when that one is due.
TEST_F(BackupPass, AStartBacksUpOnlyWhenTheLastBackupIsOlderThanTheInterval) {
    ASSERT_TRUE(settings::SetDBLoginOn(false));
    ASSERT_TRUE(settings::SetDBBackupTimeLong(1));
    const std::time_t now = std::time(nullptr);
    const struct {
        const char* name;
        std::string lastBackup;
        bool backedUp;
    } starts[] = {
        {"never backed up", "", true},
        {"a day and a second ago", DaysBefore(now, 1, -1), true},
        {"six hours ago", TimeText(now - 6 * 3600), false},
        {"unreadable", "yesterday", true},
        {"in the future: the clock was set back", TimeText(now + 3600), true},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.name);
        ASSERT_TRUE(settings::SetDBBackupPreTime(start.lastBackup));
        // Index 0 sends the next backup to file 1; removing file 1 first means its presence proves
        // this start made a backup.
        ASSERT_TRUE(settings::SetDBBackupPreFileIndex(0));
        std::remove(BackupFile(1).c_str());
        TDataBackupThread thread([] { return std::string("ipdb"); });
        QSignalSpy finished(&thread, &TDataBackupThread::PassFinished);
        thread.Start();
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_EQ(FileExists(BackupFile(1)), start.backedUp);
        if (!start.backedUp) {
            // A start without a backup must not touch the last-backup time.
            EXPECT_EQ(settings::DBBackupPreTime(), start.lastBackup) << "the good backup stays the newest";
            // The next pass comes when the last backup is a day old, not a day after the start.
            EXPECT_LT(thread.NextPassInMs(), 18 * 3600 * 1000LL + 60000);
            EXPECT_GT(thread.NextPassInMs(), 18 * 3600 * 1000LL - 60000);
        }
        thread.Stop();
    }
}

}  // namespace
