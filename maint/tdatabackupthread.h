#pragma once

#include "maint/restoredatabase.h"
#include "store/cdatabase.h"
#include "store/database_param.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

// The database maintenance thread: on its own connection and at idle priority it backs the schema
// up into a rotating set of files, checks and repairs the tables after a run that did not end in
// order, and purges old rows once a day. Each step writes an operation-log row (CM007, CM009). The
// restore (CM008) runs through the same object so that it never overlaps a pass.
//
// Schedule: Start() runs the first pass about a second later and then one pass every
// DBBackupTimeLong days while the program runs. The first pass backs up only when the last good
// backup (DBBackupPreTime) is older than that interval, and then the next pass comes when it is
// due. Only the first pass of a run checks and repairs:
// the "1" that later passes find in DBLoginOn is the one the first pass wrote.
//
// The object lives on the thread that creates it (the GUI thread); its timer runs there.
class TDataBackupThread : public QThread {
    Q_OBJECT
public:
    // Who is logged in, asked on the creating thread when a pass starts; its id stamps the log
    // rows.
    using OperatorSource = std::function<std::string()>;

    // Reads the connection values from the settings store and opens the thread's connection,
    // noting the outcome in the daily log.
    explicit TDataBackupThread(OperatorSource currentOperator, QObject* parent = nullptr);
    ~TDataBackupThread() override;

    bool Connected() const { return connected_; }

    // Starts the schedule.
    void Start();
    // Stops the schedule and waits for a running pass to end.
    void Stop();

    // One pass on the calling thread, at the given time.
    void Execute(const std::string& operId, std::time_t now);

    // Restores the database from a backup file (all of it or nothing) and writes CM008. Blocks
    // until the client ends and waits for a running pass first.
    RestoreOutcome Restore(const std::string& file, const std::string& operId);

    // The backup folder: DBBackupPath, relative to the program folder unless absolute, ending
    // in "/".
    static std::string BackupFolder();
    // The time between two passes; in 64 bits, as 25 days and more do not fit a timer's int.
    static qint64 PassIntervalMs(int days);
    // Milliseconds until the next pass is due (negative: none scheduled).
    qint64 NextPassInMs() const;

signals:
    // A pass of the schedule has ended (queued to the creating thread).
    void PassFinished();

protected:
    void run() override;

private:
    struct PassSettings {
        std::string schema;
        std::string folder;
        int cycle = 7;
        int days = 1;
        int lastIndex = 0;
        int keepDays = 90;
        std::string loginOn;
        std::string clearPreTime;
        std::string lastBackup;  // the time of the last good backup, as written
    };

    // Milliseconds until a backup is due after the last good one (0 or less: due now).
    static qint64 BackupDueInMs(const PassSettings& s, std::time_t now);

    bool ReadSettings(PassSettings* s);
    void Backup(const PassSettings& s, const std::string& operId, std::time_t now);
    bool Dump(const std::string& schema, const std::string& target);
    void CheckAndRepair(const PassSettings& s, const std::string& operId);
    void Purge(const PassSettings& s, const std::string& operId, std::time_t now);
    void Log(const char* operType, const std::string& operId, const std::string& memo);
    void ArmTimer();
    void OnTimer();
    void OnPassEnded();

    OperatorSource currentOperator_;
    database_param param_{};
    CDatabase db_;  // the thread's own connection; CDatabase locks itself
    bool connected_ = false;

    std::mutex work_;           // one pass or one restore at a time
    bool firstPass_ = true;     // guarded by work_
    std::string passOperator_;  // set on the creating thread before the thread starts

    // Schedule, creating thread only.
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 nextDueMs_ = -1;
    std::atomic<int> days_{1};
    // Set by a start pass that found the last backup recent: the wait until the next pass.
    std::atomic<qint64> firstWaitMs_{-1};
    bool stopping_ = false;
};
