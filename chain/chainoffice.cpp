/*
 * Adds, removes and lists the shops of a chain on the head office's server, all through the one
 * SQL session that Connect opens. Adding checks the number, loads the shop's dump into a new
 * shop_N schema, puts refusing triggers on each of its tables and starts a channel from the dump's
 * GTID position; the schema is dropped again if any of those steps fails. Channels reads the
 * server's replica status and feeds Known, StartChannel and WriteOptionFile, which rewrites the
 * option file from the channels there are after each change.
 */
#include "chain/chainoffice.h"

#include "chain/clientprogram.h"
#include "chain/shopside.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace chain {

namespace {

// The shop number of a channel name "shopN", or 0.
int ShopOfChannel(const std::string& name) {
    // Matched against the whole name, a number with no leading zero: "shop07", "shop1000" or a
    // channel of any other name gives 0, and Channels skips it.
    static const std::regex kName("shop([1-9][0-9]{0,2})");
    std::smatch m;
    return std::regex_match(name, m, kName) ? std::stoi(m[1].str()) : 0;
}

// Doubles each backtick inside the name, e.g. a`b becomes `a``b`.
std::string Backticked(const std::string& name) {
    std::string out = "`";
    for (char c : name) out += c == '`' ? std::string("``") : std::string(1, c);
    return out + "`";
}

// GTID positions "D-S-N,..." by domain.
std::map<std::string, std::string> ByDomain(const std::string& positions) {
    // Spaces are dropped and the key is the text before the first dash; an entry without a dash is
    // ignored, and a later entry of the same domain replaces the earlier one. Example: " 1-1-50,
    // 2-2-7" gives {"1": "1-1-50", "2": "2-2-7"}.
    std::map<std::string, std::string> out;
    std::stringstream in(positions);
    std::string entry;
    while (std::getline(in, entry, ',')) {
        entry.erase(std::remove_if(entry.begin(), entry.end(), ::isspace), entry.end());
        std::string::size_type dash = entry.find('-');
        if (dash != std::string::npos) out[entry.substr(0, dash)] = entry;
    }
    return out;
}

// Known replication error numbers get plain words, with the server's own message kept in brackets;
// any other number returns the message unchanged.
std::string PlainError(unsigned number, const std::string& message) {
    std::string words;
    switch (number) {
        case 1045:
            words = "the shop refused the replication password";
            break;
        case 2002:
        case 2003:
        case 2005:
        case 2013:
            words = "the shop's database server cannot be reached";
            break;
        case 1236:
            words =
                "the shop's binary log no longer holds the head office's position (was its server rebuilt?)";
            break;
        case 1062:
            words = "a row from the shop is already at the head office (duplicate key)";
            break;
        case 1032:
            words = "a row the shop changed is missing at the head office";
            break;
        case 1146:
            words = "a table of the shop is missing at the head office";
            break;
        default:
            return message;
    }
    return message.empty() ? words : words + " [" + message + "]";
}

// The same range the channel-name pattern accepts, so every valid shop gets a channel that
// Channels recognises.
bool Valid(int shop) {
    return shop >= 1 && shop <= 999;
}

}  // namespace

std::string ShopSchema(int shop) {
    return "shop_" + std::to_string(shop);
}

std::string ChannelName(int shop) {
    return "shop" + std::to_string(shop);
}

// Strips trailing slashes and takes the parent folder: "/srv/db/data/" gives "/srv/db/chain.cnf",
// "/data" gives "/chain.cnf" and "data" gives "./chain.cnf".
std::string ChainOptionFile(const std::string& datadir) {
    std::string folder = datadir;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    std::string::size_type slash = folder.rfind('/');
    return (slash == std::string::npos ? std::string(".") : folder.substr(0, slash)) + "/chain.cnf";
}

std::optional<std::string> DumpPosition(const std::string& file) {
    // The captured value may be empty, which yields an empty position rather than nullopt; a file
    // that cannot be opened reads as no lines and gives nullopt.
    static const std::regex kLine("^-- SET GLOBAL gtid_slave_pos='([0-9,-]*)';\\s*$");
    std::ifstream in(file);
    std::string line;
    std::smatch m;
    std::optional<std::string> position;
    // The dump writes the position after the tables, as the last thing it read in its snapshot.
    while (std::getline(in, line)) {
        // The prefix test spares the regex on the dump's other lines; the last matching line wins.
        if (line.rfind("-- SET GLOBAL gtid_slave_pos=", 0) == 0 && std::regex_match(line, m, kLine)) {
            position = m[1].str();
        }
    }
    return position;
}

CChainOffice::CChainOffice(const database_param& office, std::string optionFile)
    : office_(office), optionFile_(std::move(optionFile)) {}

bool CChainOffice::Connect(std::string* error) {
    if (session_.Connect(office_)) return true;
    *error = "the head office's database cannot be opened: " + session_.Error();
    return false;
}

// A shop counts as known when its schema exists or a channel of its number does, so a schema left
// without a channel, or the reverse, still blocks AddShop and can still be removed.
bool CChainOffice::Known(int shop, bool* known, std::string* error) {
    std::vector<CSqlSession::Row> rows;
    if (!session_.Query("SELECT COUNT(*) AS n FROM information_schema.schemata WHERE schema_name = " +
                            session_.Quote(ShopSchema(shop)),
                        &rows)) {
        *error = session_.Error();
        return false;
    }
    *known = rows.at(0)["n"] != "0";
    std::vector<ChannelState> channels;
    if (!Channels(&channels, error)) return false;
    for (const ChannelState& c : channels) *known = *known || c.shop == shop;
    return true;
}

// Checks run cheapest first (the number, then whether the shop is known, then the dump), and
// nothing is created before all of them pass.
int CChainOffice::AddShop(const ShopLink& link, const std::string& dumpFile, std::string* message) {
    if (!Valid(link.shop)) {
        *message = "the shop number must be one of 1-999";
        return 0;
    }
    bool known = false;
    if (!Known(link.shop, &known, message)) return 0;
    if (known) {
        *message = "shop " + std::to_string(link.shop) + " is already in the chain";
        return 2;
    }
    std::optional<std::string> position = DumpPosition(dumpFile);
    if (!position) {
        *message = dumpFile + " is not a shop's copy for the chain (k4200-chain dump makes one)";
        return 0;
    }
    // A copy holds only its own shop's domain: another one means it was taken at another shop.
    for (const auto& [domain, entry] : ByDomain(*position)) {
        if (domain != std::to_string(link.shop)) {
            *message =
                dumpFile + " was taken at shop " + domain + ", not at shop " + std::to_string(link.shop);
            return 0;
        }
    }
    std::string schema = Backticked(ShopSchema(link.shop));
    // Known has just found no such schema, so this does not meet one left from an earlier shop.
    if (!session_.Exec("CREATE DATABASE " + schema + " CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci")) {
        *message = session_.Error();
        return 0;
    }
    // Each step leaves its own error in message; on any failure the new schema goes, and
    // StartChannel has already removed the channel it made.
    if (!LoadDump(link.shop, dumpFile, message) || !ProtectSchema(link.shop, message) ||
        !StartChannel(link, *position, message)) {
        session_.Exec("DROP DATABASE IF EXISTS " + schema);
        return 0;
    }
    *message = "shop " + std::to_string(link.shop) + " added";
    return 1;
}

bool CChainOffice::LoadDump(int shop, const std::string& dumpFile, std::string* error) {
    // Loads through the mariadb client program, pointed at the head office's server with shop_N as
    // its database; "--" ends the options so the schema name is taken as the database argument.
    database_param target = office_;
    SetDbParamText(target.database, ShopSchema(shop));
    if (RunClientProgram("mariadb", target, {"--", ShopSchema(shop)}, dumpFile, "", error)) return true;
    *error = "the shop's copy could not be loaded: " + *error;
    return false;
}

bool CChainOffice::ProtectSchema(int shop, std::string* error) {
    std::vector<CSqlSession::Row> tables;
    if (!session_.Query(
            "SELECT table_name AS t FROM information_schema.tables WHERE table_type = 'BASE TABLE' "
            "AND table_schema = " +
                session_.Quote(ShopSchema(shop)),
            &tables)) {
        *error = session_.Error();
        return false;
    }
    for (CSqlSession::Row& row : tables) {
        if (!ProtectTable(ShopSchema(shop), row["t"], error)) return false;
    }
    return true;
}

bool CChainOffice::ProtectTable(const std::string& schemaName, const std::string& table, std::string* error) {
    // The shop number is read after the "shop_" prefix, so schemaName must start with it; callers
    // pass ShopSchema's names or ones matched by ProtectLaterTables' pattern.
    int shop = std::atoi(schemaName.c_str() + std::strlen("shop_"));
    std::string schema = Backticked(schemaName);
    std::string refusal =
        session_.Quote("shop " + std::to_string(shop) + "'s data are read-only at the head office");
    static const std::pair<const char*, const char*> kEvents[] = {
        {"i", "INSERT"}, {"u", "UPDATE"}, {"d", "DELETE"}};
    // Three BEFORE triggers, one each for INSERT, UPDATE and DELETE, named k4200_ro_i_,
    // k4200_ro_u_ and k4200_ro_d_ plus the table; IF NOT EXISTS lets a table that already has some
    // of them be completed without error.
    for (const auto& [suffix, event] : kEvents) {
        std::string trigger = schema + "." + Backticked("k4200_ro_" + std::string(suffix) + "_" + table);
        if (!session_.Exec("CREATE TRIGGER IF NOT EXISTS " + trigger + " BEFORE " + event + " ON " + schema +
                           "." + Backticked(table) +
                           " FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = " + refusal)) {
            *error = session_.Error();
            return false;
        }
    }
    return true;
}

bool CChainOffice::ProtectLaterTables(std::vector<std::string>* tables, std::string* error) {
    tables->clear();
    std::vector<CSqlSession::Row> rows;
    // A table with fewer than its three refusals: one a shop's channel brought after the copy.
    if (!session_.Query(
            "SELECT t.table_schema AS s, t.table_name AS t FROM information_schema.tables t "
            "WHERE t.table_type = 'BASE TABLE' AND t.table_schema REGEXP '^shop_[1-9][0-9]{0,2}$' "
            "AND (SELECT COUNT(*) FROM information_schema.triggers g WHERE g.event_object_schema = "
            "t.table_schema AND g.event_object_table = t.table_name AND g.trigger_name LIKE "
            "'k4200\\_ro\\_%') < 3 "
            "ORDER BY t.table_schema, t.table_name",
            &rows)) {
        *error = session_.Error();
        return false;
    }
    for (CSqlSession::Row& row : rows) {
        // A table is listed only once its triggers are in place; the first failure stops the run,
        // with the earlier tables already protected and listed.
        if (!ProtectTable(row["s"], row["t"], error)) return false;
        tables->push_back(row["s"] + "." + row["t"]);
    }
    return true;
}

bool CChainOffice::StartChannel(const ShopLink& link, const std::string& position, std::string* error) {
    std::string channel = ChannelName(link.shop);
    std::vector<CSqlSession::Row> rows;
    std::vector<ChannelState> channels;
    // Channels sets error itself; a failed position query leaves it empty, so the session's error
    // is taken then.
    if (!Channels(&channels, error) || !session_.Query("SELECT @@GLOBAL.gtid_slave_pos AS p", &rows)) {
        if (error->empty()) *error = session_.Error();
        return false;
    }
    // The replicas' position is one for all channels, one entry per domain (= shop), and may be
    // set only while no channel runs; the others stop for that moment and go on where they were.
    std::map<std::string, std::string> merged = ByDomain(rows.at(0)["p"]);
    merged.erase(std::to_string(link.shop));
    for (const auto& [domain, entry] : ByDomain(position)) merged[domain] = entry;
    std::string joined;
    for (const auto& [domain, entry] : merged) joined += (joined.empty() ? "" : ",") + entry;

    std::vector<std::string> stopped;
    bool ok = true;
    // Stops every channel that receives or applies; after the first failed STOP the rest are left
    // alone, and only the channels actually stopped are started again below.
    for (const ChannelState& c : channels) {
        if (ok && (c.io != "No" || c.applying)) {
            std::string name = ChannelName(c.shop);
            ok = session_.Exec("STOP SLAVE " + session_.Quote(name));
            if (ok) stopped.push_back(name);
        }
    }
    std::string q = session_.Quote(channel);
    // MASTER_USE_GTID = slave_pos makes the new channel start from the position just set; the
    // rewrite maps the shop's ipdb onto shop_N, and the wild-do filter then keeps only rows of
    // shop_N.
    ok = ok && session_.Exec("SET GLOBAL gtid_slave_pos = " + session_.Quote(joined)) &&
         session_.Exec("CHANGE MASTER " + q + " TO MASTER_HOST = " + session_.Quote(link.host) +
                       ", MASTER_PORT = " + std::to_string(link.port) +
                       ", MASTER_USER = " + session_.Quote(kReplicationUser) +
                       ", MASTER_PASSWORD = " + session_.Quote(link.password) +
                       ", MASTER_USE_GTID = slave_pos, MASTER_CONNECT_RETRY = 10") &&
         session_.Exec("SET GLOBAL " + channel +
                       ".replicate_rewrite_db = " + session_.Quote("ipdb->" + ShopSchema(link.shop))) &&
         session_.Exec("SET GLOBAL " + channel +
                       ".replicate_wild_do_table = " + session_.Quote(ShopSchema(link.shop) + ".%"));
    if (!ok) *error = session_.Error();
    // The option file, with the new channel in it, is written before the channel starts.
    if (ok) ok = WriteOptionFile(error);
    if (ok && !session_.Exec("START SLAVE " + q)) {
        *error = session_.Error();
        ok = false;
    }
    // On any failure the channel is removed again and the option file is rewritten without it;
    // errors of this cleanup are dropped, so error keeps the first one.
    if (!ok) {
        std::string ignored;
        session_.Exec("RESET SLAVE " + q + " ALL");
        WriteOptionFile(&ignored);
    }
    for (const std::string& name : stopped) session_.Exec("START SLAVE " + session_.Quote(name));
    return ok;
}

bool CChainOffice::RemoveShop(int shop, std::string* message) {
    bool known = false;
    if (!Valid(shop) || !Known(shop, &known, message)) {
        // An empty message here means Valid failed, since Known fills message whenever it fails.
        if (message->empty()) *message = "the shop number must be one of 1-999";
        return false;
    }
    if (!known) {
        *message = "shop " + std::to_string(shop) + " is not in the chain";
        return false;
    }
    std::vector<ChannelState> channels;
    Channels(&channels, message);
    bool hasChannel =
        std::any_of(channels.begin(), channels.end(), [&](const ChannelState& c) { return c.shop == shop; });
    std::string q = session_.Quote(ChannelName(shop));
    // RESET SLAVE ... ALL removes the channel and its settings; the schema is dropped only when
    // both statements succeed.
    if (hasChannel && !(session_.Exec("STOP SLAVE " + q) && session_.Exec("RESET SLAVE " + q + " ALL"))) {
        *message = session_.Error();
        return false;
    }
    // The option file is rewritten from the channels left, so the removed shop's filters leave it
    // too.
    if (!session_.Exec("DROP DATABASE IF EXISTS " + Backticked(ShopSchema(shop))) ||
        !WriteOptionFile(message)) {
        if (message->empty()) *message = session_.Error();
        return false;
    }
    *message = "shop " + std::to_string(shop) + " removed";
    return true;
}

bool CChainOffice::Channels(std::vector<ChannelState>* channels, std::string* error) {
    channels->clear();
    std::vector<CSqlSession::Row> rows;
    if (!session_.Query("SHOW ALL SLAVES STATUS", &rows)) {
        *error = session_.Error();
        return false;
    }
    for (CSqlSession::Row& row : rows) {
        ChannelState state;
        state.shop = ShopOfChannel(row["Connection_name"]);
        if (state.shop == 0) continue;
        state.host = row["Master_Host"];
        state.port = std::atoi(row["Master_Port"].c_str());
        state.io = row["Slave_IO_Running"];
        state.applying = row["Slave_SQL_Running"] == "Yes";
        // secondsBehind stays unset when the column is empty.
        if (!row["Seconds_Behind_Master"].empty())
            state.secondsBehind = std::stoll(row["Seconds_Behind_Master"]);
        state.position = row["Gtid_IO_Pos"];
        // A fault in applying stops the channel for good; one in receiving is retried.
        unsigned sqlErrno = static_cast<unsigned>(std::stoul("0" + row["Last_SQL_Errno"]));
        unsigned ioErrno = static_cast<unsigned>(std::stoul("0" + row["Last_IO_Errno"]));
        if (sqlErrno != 0) {
            state.error = PlainError(sqlErrno, row["Last_SQL_Error"]);
        } else if (ioErrno != 0) {
            state.error = PlainError(ioErrno, row["Last_IO_Error"]);
        }
        channels->push_back(state);
    }
    std::sort(channels->begin(), channels->end(),
              [](const ChannelState& a, const ChannelState& b) { return a.shop < b.shop; });
    return true;
}

bool CChainOffice::WriteOptionFile(std::string* error) {
    std::vector<ChannelState> channels;
    if (!Channels(&channels, error)) return false;
    // Example: a channel of shop 7 adds "shop7.replicate_rewrite_db=ipdb->shop_7" and
    // "shop7.replicate_wild_do_table=shop_7.%"; with no channels the file keeps only the heading
    // and [mysqld].
    std::string text = "# Written by k4200-chain: the head office's channels and their filters.\n[mysqld]\n";
    for (const ChannelState& c : channels) {
        std::string name = ChannelName(c.shop);
        text += name + ".replicate_rewrite_db=ipdb->" + ShopSchema(c.shop) + "\n";
        text += name + ".replicate_wild_do_table=" + ShopSchema(c.shop) + ".%\n";
    }
    // Written to a temporary file, flushed with fsync and renamed over the old one, so the file is
    // replaced whole or not at all; a short write counts as failure.
    std::string temp = optionFile_ + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok =
        fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    ok = ok && std::rename(temp.c_str(), optionFile_.c_str()) == 0;
    if (!ok) *error = "the chain's option file " + optionFile_ + " could not be written";
    return ok;
}

std::string DescribeChannel(const ChannelState& state) {
    std::string line = "shop " + std::to_string(state.shop) + ": ";
    if (state.Running()) {
        // Example: "shop 7: running, 3 s behind", or "lag unknown" when the server gave no figure.
        line += "running, " + (state.secondsBehind ? std::to_string(*state.secondsBehind) + " s behind"
                                                   : std::string("lag unknown"));
    } else if (state.applying && state.io == "Connecting") {
        line += "waiting for the shop";
    } else {
        line += "stopped";
    }
    if (!state.error.empty()) line += "; last error: " + state.error;
    return line;
}

}  // namespace chain
