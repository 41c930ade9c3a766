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
    // After a failed Commit: the connection went before the server's answer came, so the
    // server may have committed all of it. Only the rows themselves can tell, read on the new
    // connection the next statement opens.
    bool AnswerLost() const { return answerLost_; }
    // Rolls back now (the destructor then does nothing).
    void Rollback();

private:
    CDbConnection& connection_;
    bool started_ = false;
    bool open_ = false;
    bool answerLost_ = false;
};
