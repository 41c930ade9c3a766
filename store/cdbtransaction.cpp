/*
 * Ties one transaction to a scope. The constructor begins a transaction unless the connection is
 * already in one. Commit or Rollback then closes it exactly once, and the destructor rolls back
 * whatever is still open.
 */
#include "store/cdbtransaction.h"

#include "store/cdatabase.h"
#include "store/cdbconnection.h"
#include "store/cdboper.h"

CDbTransaction::CDbTransaction(CDbConnection& connection) : connection_(connection) {
    // A transaction inside another one would commit the outer one early.
    if (connection_.InTransaction()) return;
    started_ = open_ = connection_.Begin();
}

CDbTransaction::CDbTransaction(CDatabase& database) : CDbTransaction(database.Connection()) {}

CDbTransaction::CDbTransaction(CDBOper& database) : CDbTransaction(database.Connection()) {}

CDbTransaction::~CDbTransaction() {
    Rollback();
}

bool CDbTransaction::Commit() {
    if (!open_) return false;
    // Cleared before committing, so that a failed Commit is not rolled back a second time by the
    // destructor.
    open_ = false;
    if (connection_.Commit()) return true;
    answerLost_ = CDbConnection::IsConnectionError(connection_.ErrorNumber());
    return false;
}

void CDbTransaction::Rollback() {
    if (!open_) return;
    open_ = false;
    connection_.Rollback();
}
