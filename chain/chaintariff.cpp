/*
 * Publishes the head office's tariff tables as numbered versions in a shared tariff schema, and
 * lets each shop receive them over a named replication channel and copy the newest version into
 * its own tables. At the office, PublishTariff copies the office's own tables in under the next
 * version number, with the row counts and the binary log position taken just before the copy, then
 * deletes older versions as logged statements. At a shop, FollowChain recreates the tariff schema
 * empty, points the channel at that recorded position with a filter on kTariffSchema, and writes
 * the same filter into an option file. ApplyChainTariff later moves the newest received version
 * into the shop's tables and records it in tbl_chain_tariff. TariffChannel reads this setup back
 * and LeaveChain undoes it.
 */
#include "chain/chaintariff.h"

#include "chain/shopside.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace chain {

namespace {

// A table of the tariff as published: its columns in the shop's table, their definitions in the
// published copy (keyed by version first), and which rows of the shop's table it stands for.
struct TariffTable {
    // Table name, the same in the shop's schema and in the published schema.
    const char* name;
    // Comma-separated column list used both when copying into the published schema (after version)
    // and when copying back into a shop's table; definition must declare each of these columns.
    const char* columns;
    // Column and key definitions placed after the leading version column; each key given starts
    // with version, so several versions of the same row can sit side by side.
    const char* definition;
    // The same condition limits both the publishing copy and the shop's delete before applying, so
    // a shop keeps its rows outside it.
    const char* rows;  // condition on the shop's table; "" for all of it
};

// Call types live among the other codes: only theirs belong to the tariff.
constexpr TariffTable kTables[] = {
    {"tbl_param_code", "param_code,param_name,param_value",
     "param_code VARCHAR(20) NOT NULL, param_name VARCHAR(100) NOT NULL DEFAULT '', "
     "param_value VARCHAR(255) NOT NULL DEFAULT '', PRIMARY KEY (version, param_code)",
     "param_code LIKE 'TH%'"},
    {"tbl_cgrp", "user_no,group_no,rate,address",
     "user_no VARCHAR(30) NOT NULL, group_no VARCHAR(10) NOT NULL DEFAULT '', rate DOUBLE NOT NULL DEFAULT "
     "0, "
     "address VARCHAR(40) NOT NULL DEFAULT '', PRIMARY KEY (version, user_no)",
     ""},
    {"tbl_formula", "formulaid,startdur,startcount,starttariff,dur,count,tariff,type",
     "formulaid INT NOT NULL, startdur INT NOT NULL DEFAULT 0, startcount INT NOT NULL DEFAULT 0, "
     "starttariff DOUBLE NOT NULL DEFAULT 0, dur INT NOT NULL DEFAULT 0, count INT NOT NULL DEFAULT 0, "
     "tariff DOUBLE NOT NULL DEFAULT 0, type INT NOT NULL DEFAULT 0, PRIMARY KEY (version, formulaid)",
     ""},
    {"tbl_rule", "group_no,formulaid",
     "group_no VARCHAR(10) NOT NULL, formulaid INT NOT NULL DEFAULT 0, PRIMARY KEY (version, group_no)", ""},
    {"tbl_mobile", "mobilehlr,city",
     "mobilehlr VARCHAR(20) NOT NULL DEFAULT '', city VARCHAR(50) NOT NULL DEFAULT '', KEY idx_version "
     "(version)",
     ""},
};

// One row per published version: its time, the office's log position from just before its rows
// were written (start_pos), and per-table row counts in kTables order, which PublishTariff relies
// on when it fills the columns.
constexpr const char* kVersionTable =
    "CREATE TABLE IF NOT EXISTS k4200_tariff.tbl_version (version INT NOT NULL, "
    "published VARCHAR(19) NOT NULL DEFAULT '', start_pos VARCHAR(1024) NOT NULL DEFAULT '', "
    "call_types INT NOT NULL DEFAULT 0, prefixes INT NOT NULL DEFAULT 0, formulas INT NOT NULL DEFAULT 0, "
    "rules INT NOT NULL DEFAULT 0, mobiles INT NOT NULL DEFAULT 0, PRIMARY KEY (version)) "
    "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci";

// The shop's record of the version in its tariff tables. It lives in the shop's own schema, so the
// head office's copy of the shop shows which version each shop prices by.
constexpr const char* kAppliedTable =
    "CREATE TABLE IF NOT EXISTS tbl_chain_tariff (version INT NOT NULL, "
    "published VARCHAR(19) NOT NULL DEFAULT '', applied VARCHAR(19) NOT NULL DEFAULT '', "
    "PRIMARY KEY (version)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci";

// Checked where a missing tariff schema or table means nothing was published or received yet,
// rather than a failure.
constexpr unsigned kNoSuchTable = 1146;
constexpr unsigned kNoSuchSchema = 1049;

// Quotes an identifier by wrapping it in backticks and doubling any backtick inside, e.g. a`b
// becomes `a``b`.
std::string Backticked(const std::string& name) {
    std::string out = "`";
    for (char c : name) out += c == '`' ? std::string("``") : std::string(1, c);
    return out + "`";
}

// Copies the session's last error out and returns false, so callers can fail in one return.
bool Failed(CSqlSession& session, std::string* error) {
    *error = session.Error();
    return false;
}

// Runs statements that concern this server only, kept out of its binary log.
bool Unlogged(CSqlSession& session, const std::vector<std::string>& statements, std::string* error) {
    // Binary logging is off for this session only, so replicas never receive these statements.
    bool ok = session.Exec("SET SESSION sql_log_bin = 0");
    // Stops at the first failing statement; the rest are skipped.
    for (const std::string& sql : statements) ok = ok && session.Exec(sql);
    if (!ok) *error = session.Error();
    // Logging is turned back on even after a failure, because the same session may go on to run
    // statements that must be logged.
    session.Exec("SET SESSION sql_log_bin = 1");
    return ok;
}

// Creates the tariff schema, its version table and one table per kTables entry with a leading
// version column; IF NOT EXISTS leaves existing tables and rows as they are.
std::vector<std::string> TariffSchemaStatements() {
    std::vector<std::string> out{
        "CREATE DATABASE IF NOT EXISTS k4200_tariff CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci",
        kVersionTable};
    for (const TariffTable& t : kTables) {
        out.push_back(std::string("CREATE TABLE IF NOT EXISTS k4200_tariff.") + t.name +
                      " (version INT NOT NULL, " + t.definition +
                      ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci");
    }
    return out;
}

// Puts a known connection or replication error number into words and keeps the server's message in
// brackets; any other number returns the message unchanged.
std::string PlainChannelError(unsigned number, const std::string& message) {
    std::string words;
    switch (number) {
        case 1045:
            words = "the head office refused the replication password";
            break;
        case 2002:
        case 2003:
        case 2005:
        case 2013:
            words = "the head office's database server cannot be reached";
            break;
        case 1236:
            words = "the head office's binary log no longer holds this shop's position";
            break;
        default:
            return message;
    }
    // With an empty message only the words remain, e.g. 1045 with "" gives the password sentence
    // alone.
    return message.empty() ? words : words + " [" + message + "]";
}

// atoll gives 0 for empty or non-numeric text instead of failing.
long long Count(const std::string& text) {
    return std::atoll(text.c_str());
}

// Writes a .tmp file, syncs it and renames it over path, so a reader sees the old file or the
// whole new one; with following false the file holds only the header.
bool WriteShopOptionFile(const std::string& path, bool following, std::string* error) {
    std::string text =
        "# Written by k4200-chain: the shop's channel from its head office and its filter.\n[mysqld]\n";
    if (following) text += std::string(kTariffChannel) + ".replicate_wild_do_table=" + kTariffSchema + ".%\n";
    std::string temp = path + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // A short write counts as a failure.
    bool ok =
        fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) *error = "the chain's option file " + path + " could not be written";
    return ok;
}

// Looks for the tariff channel by connection name among all replication channels; exists stays
// false when there are none.
bool ChannelExists(CSqlSession& shop, bool* exists, std::string* error) {
    std::vector<CSqlSession::Row> rows;
    if (!shop.Query("SHOW ALL SLAVES STATUS", &rows)) return Failed(shop, error);
    *exists = false;
    for (CSqlSession::Row& row : rows) *exists = *exists || row["Connection_name"] == kTariffChannel;
    return true;
}

// The channel name as a quoted string, the form the STOP, RESET, START and CHANGE MASTER
// statements here use.
std::string Channel(CSqlSession& session) {
    return session.Quote(kTariffChannel);
}

// Where a new channel begins: before the newest version, or at the end of the head office's log
// when nothing was published yet.
bool StartPosition(CSqlSession& office, std::string* position, std::string* error) {
    std::vector<CSqlSession::Row> rows;
    // log_bin reads "1" only when binary logging is on; gtid_binlog_pos is the current end of the
    // log, the start used when no version exists.
    if (!office.Query("SELECT @@log_bin AS on_, @@gtid_binlog_pos AS p", &rows)) return Failed(office, error);
    if (rows.at(0)["on_"] != "1") {
        *error =
            "the head office's database keeps no binary log yet (it keeps one once it has published "
            "the chain's tariff and restarted its database)";
        return false;
    }
    *position = rows.at(0)["p"];
    // When a version exists, the channel starts at the position recorded just before that
    // version's rows were written, so it receives the newest version whole.
    if (office.Query("SELECT start_pos FROM k4200_tariff.tbl_version ORDER BY version DESC LIMIT 1", &rows)) {
        if (!rows.empty()) *position = rows.at(0)["start_pos"];
        return true;
    }
    // A missing schema or table means nothing was published yet; the end of the log stands as the
    // start.
    if (office.ErrorNumber() == kNoSuchTable || office.ErrorNumber() == kNoSuchSchema) return true;
    return Failed(office, error);
}

}  // namespace

// Creates the tariff schema on the office and grants the replication user read access to it, both
// unlogged so shops never receive the grant or the empty tables.
bool GrantTariffReading(CSqlSession& office, std::string* error) {
    std::vector<std::string> statements = TariffSchemaStatements();
    statements.push_back(std::string("GRANT SELECT ON k4200_tariff.* TO '") + kReplicationUser + "'@'%'");
    return Unlogged(office, statements, error);
}

bool PublishTariff(CSqlSession& office, const std::string& ownSchema, PublishedTariff* published,
                   std::string* error) {
    std::vector<CSqlSession::Row> rows;
    if (!office.Query("SELECT @@log_bin AS on_", &rows)) return Failed(office, error);
    if (rows.at(0)["on_"] != "1") {
        *error =
            "the head office's database keeps no binary log for the shops yet: restart it (k4200-db stop, "
            "then k4200-db start) and publish again";
        return false;
    }
    // The statements that remove old versions are logged by the session's schema.
    if (!Unlogged(office, TariffSchemaStatements(), error) || !office.Exec("USE k4200_tariff") ||
        !office.Query("SELECT @@gtid_binlog_pos AS p", &rows)) {
        if (error->empty()) *error = office.Error();
        return false;
    }
    // Read before the transaction starts, so the recorded position precedes every row of the new
    // version and a shop beginning there replays all of them.
    const std::string start = rows.at(0)["p"];
    const std::string own = Backticked(ownSchema);
    auto rollback = [&] {
        *error = office.Error();
        office.Exec("ROLLBACK");
        return false;
    };
    if (!office.Exec("START TRANSACTION") ||
        !office.Query("SELECT COALESCE(MAX(version), 0) + 1 AS v FROM tbl_version FOR UPDATE", &rows)) {
        return rollback();
    }
    const std::string version = rows.at(0)["v"];
    std::vector<long long> counts;
    for (const TariffTable& t : kTables) {
        // *t.rows tests for an empty condition; only tbl_param_code gets a WHERE, keeping its TH
        // codes.
        std::string where = *t.rows ? std::string(" WHERE ") + t.rows : std::string();
        // The new version number goes in as the first column, ahead of the table's own columns.
        if (!office.Exec(std::string("INSERT INTO ") + t.name + " (version," + t.columns + ") SELECT " +
                         version + "," + t.columns + " FROM " + own + "." + t.name + where) ||
            !office.Query(std::string("SELECT COUNT(*) AS n FROM ") + t.name + " WHERE version = " + version,
                          &rows)) {
            return rollback();
        }
        // Counted after the insert, so the stored counts match what this version actually holds.
        counts.push_back(Count(rows.at(0)["n"]));
    }
    // The published time is formatted to 19 characters to fit its column; the counts follow in
    // kTables order, matching the column list below.
    std::string values = version + ", DATE_FORMAT(NOW(), '%Y-%m-%d %H:%i:%s'), " + office.Quote(start);
    for (long long n : counts) values += ", " + std::to_string(n);
    if (!office.Exec(
            "INSERT INTO tbl_version (version, published, start_pos, call_types, prefixes, formulas, "
            "rules, mobiles) VALUES (" +
            values + ")") ||
        !office.Exec("COMMIT")) {
        return rollback();
    }
    // Older versions go as statements: a shop that began after them holds none of their rows,
    // and a statement deletes what there is. The version row first, so that a shop moving a
    // version in holds it (and so the rows) until it has done.
    std::vector<std::string> removals{"DELETE FROM tbl_version WHERE version < " + version};
    for (const TariffTable& t : kTables)
        removals.push_back(std::string("DELETE FROM ") + t.name + " WHERE version < " + version);
    // The binlog format is changed for this session only and set back to ROW below, whatever the
    // outcome.
    bool removed = office.Exec("SET SESSION binlog_format = 'STATEMENT'") && office.Exec("START TRANSACTION");
    for (const std::string& sql : removals) removed = removed && office.Exec(sql);
    removed = removed && office.Exec("COMMIT");
    // A failed removal is rolled back but does not fail the publish, since the new version is
    // already committed.
    if (!removed) office.Exec("ROLLBACK");
    office.Exec("SET SESSION binlog_format = 'ROW'");
    // Older versions left behind cost room only; the next publishing removes them.
    std::optional<PublishedTariff> newest;
    // The result is read back from the table, so published carries the committed values, including
    // the server's time.
    if (!NewestTariff(office, &newest, error) || !newest) return false;
    *published = *newest;
    return true;
}

// Reads the highest version; a missing schema or table, or an empty table, returns true with
// newest empty, so callers can tell none yet from a failure.
bool NewestTariff(CSqlSession& server, std::optional<PublishedTariff>* newest, std::string* error) {
    newest->reset();
    std::vector<CSqlSession::Row> rows;
    if (!server.Query("SELECT version, published, call_types, prefixes, formulas, rules, mobiles FROM "
                      "k4200_tariff.tbl_version ORDER BY version DESC LIMIT 1",
                      &rows)) {
        if (server.ErrorNumber() == kNoSuchTable || server.ErrorNumber() == kNoSuchSchema) return true;
        return Failed(server, error);
    }
    if (rows.empty()) return true;
    CSqlSession::Row& row = rows.at(0);
    *newest = PublishedTariff{std::atoi(row["version"].c_str()),
                              row["published"],
                              Count(row["call_types"]),
                              Count(row["prefixes"]),
                              Count(row["formulas"]),
                              Count(row["rules"]),
                              Count(row["mobiles"])};
    return true;
}

// One line naming the version, its publishing time and the counts, in the order of the version
// table.
std::string DescribeTariff(const PublishedTariff& t) {
    return "chain tariff " + std::to_string(t.version) + " of " + t.published + ": " +
           std::to_string(t.callTypes) + " call types, " + std::to_string(t.prefixes) + " prefixes, " +
           std::to_string(t.formulas) + " formulas, " + std::to_string(t.rules) + " rules, " +
           std::to_string(t.mobiles) + " mobile segments";
}

// Connects to the office as the replication user, resets the shop's received copy and starts the
// channel from the newest version; on failure after the copy is reset, the channel is removed and
// the option file rewritten without the filter.
bool FollowChain(CSqlSession& shop, const OfficeLink& link, const std::string& optionFile,
                 std::string* error) {
    std::vector<CSqlSession::Row> rows;
    if (!shop.Query("SELECT @@server_id AS id", &rows)) return Failed(shop, error);
    // The error text treats server id 1 as not the shop's own, so replication is refused until the
    // shop has one.
    if (rows.at(0)["id"] == "1") {
        *error =
            "this shop's database has no server id of its own: join the chain (k4200-chain join) and "
            "restart the database";
        return false;
    }
    database_param officeParam;
    SetDbParamText(officeParam.host, link.host);
    officeParam.port = static_cast<std::uint32_t>(link.port);
    SetDbParamText(officeParam.user, kReplicationUser);
    SetDbParamText(officeParam.password, link.password);
    CSqlSession office;
    if (!office.Connect(officeParam)) {
        *error = "the head office's database cannot be opened: " +
                 PlainChannelError(office.ErrorNumber(), office.Error());
        return false;
    }
    std::string start;
    // The start position is read from the office before anything at the shop changes, so a failure
    // here leaves the shop as it was.
    if (!StartPosition(office, &start, error)) return false;

    bool exists = false;
    if (!ChannelExists(shop, &exists, error)) return false;
    const std::string q = Channel(shop);
    // An existing channel is stopped and removed in full, so the settings below apply to a new
    // channel.
    if (exists && !(shop.Exec("STOP SLAVE " + q) && shop.Exec("RESET SLAVE " + q + " ALL"))) {
        return Failed(shop, error);
    }
    // The received copy begins empty: the channel brings the newest version whole.
    std::vector<std::string> fresh{"DROP DATABASE IF EXISTS k4200_tariff"};
    for (const std::string& sql : TariffSchemaStatements()) fresh.push_back(sql);
    if (!Unlogged(shop, fresh, error) || !shop.Exec(kAppliedTable)) {
        // Unlogged sets error itself when it fails; otherwise the CREATE of kAppliedTable failed
        // and the session's error is taken.
        if (error->empty()) *error = shop.Error();
        return false;
    }
    // gtid_slave_pos set to start, together with MASTER_USE_GTID = slave_pos, makes the channel
    // begin at that recorded position; the channel's filter limits what it applies to
    // kTariffSchema.
    bool ok = shop.Exec("SET GLOBAL gtid_slave_pos = " + shop.Quote(start)) &&
              shop.Exec("CHANGE MASTER " + q + " TO MASTER_HOST = " + shop.Quote(link.host) +
                        ", MASTER_PORT = " + std::to_string(link.port) + ", MASTER_USER = " +
                        shop.Quote(kReplicationUser) + ", MASTER_PASSWORD = " + shop.Quote(link.password) +
                        ", MASTER_USE_GTID = slave_pos, MASTER_CONNECT_RETRY = 10") &&
              shop.Exec(std::string("SET GLOBAL `") + kTariffChannel +
                        "`.replicate_wild_do_table = " + shop.Quote(std::string(kTariffSchema) + ".%"));
    if (!ok) *error = shop.Error();
    // The option file is written only after the runtime settings succeeded.
    ok = ok && WriteShopOptionFile(optionFile, true, error);
    if (ok && !shop.Exec("START SLAVE " + q)) {
        *error = shop.Error();
        ok = false;
    }
    // The undo leaves the freshly emptied tariff schema in place; the shop's own tariff tables are
    // not touched here.
    if (!ok) {
        std::string ignored;
        shop.Exec("RESET SLAVE " + q + " ALL");
        WriteShopOptionFile(optionFile, false, &ignored);
    }
    return ok;
}

// Removes the channel, drops the received schema, writes the option file without the filter and
// empties tbl_chain_tariff; a shop without a channel still passes each step.
bool LeaveChain(CSqlSession& shop, const std::string& optionFile, std::string* error) {
    bool exists = false;
    if (!ChannelExists(shop, &exists, error)) return false;
    const std::string q = Channel(shop);
    if (exists && !(shop.Exec("STOP SLAVE " + q) && shop.Exec("RESET SLAVE " + q + " ALL"))) {
        return Failed(shop, error);
    }
    if (!Unlogged(shop, {"DROP DATABASE IF EXISTS k4200_tariff"}, error) ||
        !WriteShopOptionFile(optionFile, false, error)) {
        return false;
    }
    // The tables keep the version they hold, now as the shop's own tariff.
    if (!shop.Exec("DELETE FROM tbl_chain_tariff") && shop.ErrorNumber() != kNoSuchTable) {
        return Failed(shop, error);
    }
    return true;
}

// Fills state from the channel's status row, then the newest received version and the applied one;
// with no channel, exists stays false but received and applied are still read.
bool TariffChannel(CSqlSession& shop, TariffChannelState* state, std::string* error) {
    *state = TariffChannelState();
    std::vector<CSqlSession::Row> rows;
    if (!shop.Query("SHOW ALL SLAVES STATUS", &rows)) return Failed(shop, error);
    for (CSqlSession::Row& row : rows) {
        if (row["Connection_name"] != kTariffChannel) continue;
        state->exists = true;
        state->host = row["Master_Host"];
        state->port = std::atoi(row["Master_Port"].c_str());
        state->io = row["Slave_IO_Running"];
        state->applying = row["Slave_SQL_Running"] == "Yes";
        // An empty Seconds_Behind_Master leaves secondsBehind unset.
        if (!row["Seconds_Behind_Master"].empty())
            state->secondsBehind = std::stoll(row["Seconds_Behind_Master"]);
        // Prefixing "0" lets stoul read an empty field as 0; an apply error is reported ahead of a
        // connection error.
        unsigned sqlErrno = static_cast<unsigned>(std::stoul("0" + row["Last_SQL_Errno"]));
        unsigned ioErrno = static_cast<unsigned>(std::stoul("0" + row["Last_IO_Errno"]));
        if (sqlErrno != 0) {
            state->error = PlainChannelError(sqlErrno, row["Last_SQL_Error"]);
        } else if (ioErrno != 0) {
            state->error = PlainChannelError(ioErrno, row["Last_IO_Error"]);
        }
    }
    if (!NewestTariff(shop, &state->received, error)) return false;
    if (shop.Query("SELECT MAX(version) AS v FROM tbl_chain_tariff", &rows)) {
        state->applied = rows.empty() ? 0 : std::atoi(rows.at(0)["v"].c_str());
    } else if (shop.ErrorNumber() != kNoSuchTable) {
        return Failed(shop, error);
    }
    return true;
}

std::string DescribeTariffChannel(const TariffChannelState& state) {
    if (!state.exists) return "own tariff (the shop does not follow the chain's tariff)";
    std::string line = "chain tariff from " + state.host + ":" + std::to_string(state.port) + ": ";
    if (state.Running()) {
        line += "running";
    } else if (state.applying && state.io == "Connecting") {
        line += "waiting for the head office";
    } else {
        line += "stopped";
    }
    line += "; received " +
            (state.received ? std::to_string(state.received->version) + " of " + state.received->published
                            : std::string("none yet"));
    line += ", in use " + (state.applied ? std::to_string(state.applied) : std::string("none yet"));
    if (!state.error.empty()) line += "; last error: " + state.error;
    return line;
}

// Replaces the shop's tariff rows with the newest received version in one transaction and records
// it; version gets the number in use, unchanged when no version was received.
ApplyOutcome ApplyChainTariff(CSqlSession& shop, int* version, std::string* error) {
    std::vector<CSqlSession::Row> rows;
    auto fail = [&] {
        *error = shop.Error();
        shop.Exec("ROLLBACK");
        return ApplyOutcome::kFailed;
    };
    // The shared lock on the version row keeps its rows from the removal a newer version brings
    // until they are moved.
    if (!shop.Exec("START TRANSACTION") ||
        !shop.Query("SELECT version, published FROM k4200_tariff.tbl_version ORDER BY version DESC LIMIT 1 "
                    "LOCK IN SHARE MODE",
                    &rows)) {
        return fail();
    }
    if (rows.empty()) {
        shop.Exec("ROLLBACK");
        return ApplyOutcome::kNothingNew;
    }
    const std::string newest = rows.at(0)["version"];
    const std::string published = rows.at(0)["published"];
    if (!shop.Query("SELECT MAX(version) AS v FROM tbl_chain_tariff", &rows)) return fail();
    *version = std::atoi(rows.at(0)["v"].c_str());
    // Compared as text: any differing number counts as new, not only a higher one, and an empty
    // tbl_chain_tariff gives an empty value, so any received version is applied.
    if (rows.at(0)["v"] == newest) {
        shop.Exec("ROLLBACK");
        return ApplyOutcome::kNothingNew;
    }
    for (const TariffTable& t : kTables) {
        std::string where = *t.rows ? std::string(" WHERE ") + t.rows : std::string();
        // The delete uses the same row condition as publishing, so in tbl_param_code only the TH
        // codes are replaced and the shop's other codes stay.
        if (!shop.Exec(std::string("DELETE FROM ") + t.name + where) ||
            !shop.Exec(std::string("INSERT INTO ") + t.name + " (" + t.columns + ") SELECT " + t.columns +
                       " FROM k4200_tariff." + t.name + " WHERE version = " + newest)) {
            return fail();
        }
    }
    // tbl_chain_tariff is emptied and refilled, so it holds one row: the version now in use.
    if (!shop.Exec("DELETE FROM tbl_chain_tariff") ||
        !shop.Exec("INSERT INTO tbl_chain_tariff (version, published, applied) VALUES (" + newest + ", " +
                   shop.Quote(published) + ", DATE_FORMAT(NOW(), '%Y-%m-%d %H:%i:%s'))") ||
        !shop.Exec("COMMIT")) {
        return fail();
    }
    *version = std::atoi(newest.c_str());
    return ApplyOutcome::kApplied;
}

}  // namespace chain
