/*
 * Makes a random replication password, creates or resets the shop's replication account outside
 * the binary log, and writes a consistent dump of the shop's schema through RunClientProgram.
 */
#include "chain/shopside.h"

#include "chain/clientprogram.h"

#include <fstream>

namespace chain {

std::string NewReplicationPassword() {
    static const char kSymbols[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::string password;
    while (random && password.size() < 24) {
        unsigned char byte = static_cast<unsigned char>(random.get());
        // Bytes past the last whole multiple would favour the first symbols.
        if (byte >= 228) continue;
        password += kSymbols[byte % 57];
    }
    // A read that fails before 24 symbols yields "" rather than a shorter password.
    return password.size() == 24 ? password : std::string();
}

bool CreateReplicationAccount(CSqlSession& shop, const std::string& password, std::string* error) {
    std::string account = std::string("'") + kReplicationUser + "'@'%'";
    std::string secret = shop.Quote(password);
    // IF NOT EXISTS leaves an existing account alone, so the ALTER sets the password either way
    // and REVOKE strips anything granted earlier; the chain stops at the first failing statement.
    bool ok = shop.Exec("SET SESSION sql_log_bin = 0") &&
              shop.Exec("CREATE USER IF NOT EXISTS " + account + " IDENTIFIED BY " + secret) &&
              shop.Exec("ALTER USER " + account + " IDENTIFIED BY " + secret) &&
              shop.Exec("REVOKE ALL PRIVILEGES, GRANT OPTION FROM " + account) &&
              shop.Exec("GRANT REPLICATION SLAVE ON *.* TO " + account);
    // The error is taken before logging is switched back on, which happens whether or not the
    // steps succeeded and whose own result is not checked.
    if (!ok) *error = shop.Error();
    shop.Exec("SET SESSION sql_log_bin = 1");
    return ok;
}

bool DumpForChain(const database_param& shop, const std::string& file, std::string* error) {
    // "--" ends the options so the schema name is never read as one.
    return RunClientProgram("mariadb-dump", shop,
                            {"--single-transaction", "--gtid", "--master-data=2", "--skip-add-locks",
                             "--routines", "--triggers", "--", shop.database},
                            "", file, error);
}

}  // namespace chain
