#pragma once

class CDbConnection;
class CDatabase;
class CDBOper;

// Statements that must stand or fall together: begun at construction, rolled back at
// destruction unless Commit succeeded.
//
//   CDbTransaction transaction(db);
//   if (!transaction.Started() || !db.Execute(a) || !db.Execute(b) || !transaction.Commit()) ...
//
// While it is open a lost connection is not reopened behind the caller's back: the server has
// already undone the transaction, so the next statement fails and the caller sees it.
class CDbTransaction {
public:
    explicit CDbTransaction(CDbConnection& connection);
    explicit CDbTransaction(CDatabase& database);
    explicit CDbTransaction(CDBOper& database);
    ~CDbTransaction();

    CDbTransaction(const CDbTransaction&) = delete;
    CDbTransaction& operator=(const CDbTransaction&) = delete;

    // Whether the transaction could be begun.
    bool Started() const { return started_; }
    // true when the server committed; afterwards the destructor does nothing.
    bool Commit();
    // Rolls back now (the destructor then does nothing).
    void Rollback();

private:
    CDbConnection& connection_;
    bool started_ = false;
    bool open_ = false;
};
