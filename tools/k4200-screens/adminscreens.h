#pragma once

#include <QString>

class CDBOper;
class QWidget;

// The login, handover, lock, password, operator and log windows as a super user sees them, with
// operators and log rows of today added to the database; false when one could not be written.
bool SaveAdminWindows(CDBOper& db, QWidget& parent, const QString& folder);
