// The head office under load, on database servers of the benchmark's own (scripts/db on loopback
// ports, folders under /tmp removed at the end).
//
//   chain_bench lag [SECONDS [GROUP]]
//       two shops and a head office replicating them; each shop stores tickets as fast as its
//       store stage can, GROUP calls (default 90, what the store stage commits at once under
//       the ticket path's full rate) a transaction through CDatabase::StoreTickets;
//       four times a second per shop a probe takes the shop's binary log position and times how
//       long the head office takes to have applied it: the replication lag
//   chain_bench income [SHOPS [RECORDS]]
//       SHOPS (default 10) schemas at one head office, each with RECORDS (default 1,000,000)
//       settlements spread evenly over a year, one per ticket; the chain's income of one day
//       through the report core, timed (first run and the median of five)
#include "chain/chainclock.h"
#include "chain/chainoffice.h"
#include "chain/chainreports.h"
#include "chain/shopside.h"
#include "store/cdatabase.h"

#include <arpa/inet.h>
#include <mysql.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Die(const std::string& message) {
    std::fprintf(stderr, "chain_bench: %s\n", message.c_str());
    std::exit(1);
}

// Gets an unused loopback port by binding port 0 and reading back the port that was assigned. The
// socket is closed at once, so the server can bind the port. Returns 0 if any step fails.
int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

// One instance of scripts/db with the default (not the tests' small) buffers.
class Server {
public:
    // Shop 0 is the head office, in the folder office; shop n uses shopn, so shop 2 lives in
    // root/shop2. The port is picked first and passed to the script's start command.
    Server(const std::string& root, int shop) : shop_(shop), port_(FreePort()) {
        folder_ = root + "/" + (shop == 0 ? std::string("office") : "shop" + std::to_string(shop));
        if (Script("start --tcp " + std::to_string(port_)) != 0) Die("a database server did not start");
    }
    // Stopping runs the same script with the same environment, so it reaches the server through
    // its folder.
    ~Server() { Script("stop"); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Settings reach the script through environment variables. They are set again before every run
    // because all servers share the one process environment. The script's output is discarded and
    // std::system's status is returned, where nonzero means failure.
    int Script(const std::string& args) const {
        setenv("K4200_DB_DIR", folder_.c_str(), 1);
        setenv("K4200_DB_SETTINGS", "0", 1);
        setenv("K4200_PWHASH", K4200_PWHASH, 1);
        setenv("K4200_SHOP_NUMBER", std::to_string(shop_).c_str(), 1);
        const std::string command = std::string(K4200_DB_SCRIPT) + " " + args + " >/dev/null";
        return std::system(command.c_str());
    }
    // Connects over the server's Unix socket as the user running the benchmark, or as root when
    // that user has no password entry.
    database_param Param(const std::string& schema = "ipdb") const {
        const passwd* owner = getpwuid(geteuid());
        return SocketDbParam(folder_ + "/mysqld.sock", owner ? owner->pw_name : "root", schema);
    }
    int Port() const { return port_; }
    int Shop() const { return shop_; }

private:
    int shop_;
    int port_;
    std::string folder_;
};

// Connects without a password over the socket in p; any failure ends the program.
MYSQL* Open(const database_param& p) {
    MYSQL* handle = mysql_init(nullptr);
    if (!mysql_real_connect(handle, nullptr, p.user, nullptr, p.database, 0, p.unix_socket, 0))
        Die(std::string("cannot connect: ") + mysql_error(handle));
    return handle;
}

// Returns the first column of the first row as text. A statement with no rows, a NULL value, or no
// result set gives an empty string.
std::string Scalar(MYSQL* handle, const std::string& sql) {
    if (mysql_query(handle, sql.c_str()) != 0) Die(sql + ": " + mysql_error(handle));
    MYSQL_RES* result = mysql_store_result(handle);
    std::string value;
    if (result) {
        MYSQL_ROW row = mysql_fetch_row(result);
        if (row && row[0]) value = row[0];
        mysql_free_result(result);
    }
    return value;
}

void Exec(MYSQL* handle, const std::string& sql) {
    if (mysql_query(handle, sql.c_str()) != 0) Die(sql + ": " + mysql_error(handle));
}

// Nearest-rank pick from a sorted copy: the index is p × size, capped at the last element. With 10
// values, p 0.5 gives index 5 (the sixth smallest), and p 1.0 gives 10, capped to 9, which is the
// maximum. An empty list gives 0.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

// mkdtemp replaces the six X's in place with a unique suffix and creates the folder.
std::string TempRoot() {
    char pattern[] = "/tmp/k4200cb-XXXXXX";
    if (!mkdtemp(pattern)) Die("no temporary folder");
    return pattern;
}

// Starts three servers and registers both shops with the head office. Then, for the given number
// of seconds, each shop runs one writer thread and one probe thread. At the end it prints
// throughput and lag percentiles, followed by the head office's ticket counts.
int Lag(int seconds, int group) {
    const std::string root = TempRoot();
    {
        Server office(root, 0), shop1(root, 1), shop2(root, 2);
        MYSQL* officeAdmin = Open(office.Param());
        chain::CChainOffice chainOffice(office.Param(),
                                        chain::ChainOptionFile(Scalar(officeAdmin, "SELECT @@datadir")));
        std::string error;
        if (!chainOffice.Connect(&error)) Die(error);
        for (Server* shop : {&shop1, &shop2}) {
            CSqlSession session;
            if (!session.Connect(shop->Param())) Die(session.Error());
            const std::string password = "bench-" + std::to_string(shop->Shop());
            const std::string copy = root + "/copy" + std::to_string(shop->Shop()) + ".sql";
            std::string message;
            // Each shop gets a replication account with its own password, has its clock started,
            // and is dumped to a file that AddShop loads at the head office. The || chain stops at
            // the first failure, whose text is in error; AddShop reports success as 1.
            if (!chain::CreateReplicationAccount(session, password, &error) ||
                !chain::StartShopClock(session, &error) || !chain::DumpForChain(shop->Param(), copy, &error))
                Die(error);
            if (chainOffice.AddShop({shop->Shop(), "127.0.0.1", shop->Port(), password}, copy, &message) != 1)
                Die(message);
        }

        // Shared by the four threads: running stops them, and lags and stored are guarded by lock.
        // Each thread keeps its own csn and its own connections.
        std::atomic<bool> running{true};
        std::vector<std::thread> threads;
        std::mutex lock;
        std::vector<double> lags[2];
        long stored[2] = {0, 0};
        for (int s = 0; s < 2; ++s) {
            Server& shop = s == 0 ? shop1 : shop2;
            threads.emplace_back([&, s] {
                // Each writer has its own journal folder and its own store connection to its shop.
                CDatabase db(root + "/journal" + std::to_string(s));
                if (db.Connect(shop.Param()) != 1) Die("the shop's store cannot connect");
                // Sequence numbers start at 1 for each shop. The port cycles through 0 to 63 and
                // the called number embeds the csn: csn 7 gives port 7 and the called number
                // 01000000007.
                std::uint32_t csn = 1;
                while (running) {
                    std::vector<CDatabase::GroupTicket> tickets;
                    for (int i = 0; i < group; ++i) {
                        CallTicket ticket;
                        ticket.csn = csn++;
                        ticket.eia_no = 1;
                        ticket.port_no = static_cast<std::uint8_t>(ticket.csn % 64);
                        ticket.valid_flag = 1;
                        std::snprintf(ticket.called, sizeof ticket.called, "010%08u", ticket.csn);
                        std::snprintf(ticket.start_time, sizeof ticket.start_time, "2026-01-01 10:00:00");
                        std::snprintf(ticket.end_time, sizeof ticket.end_time, "2026-01-01 10:01:00");
                        ticket.time_span = 60;
                        ticket.total_fee = 30;
                        tickets.push_back({ticket, "BOX"});
                    }
                    // One StoreTickets call per group, and every per-ticket result must be 1.
                    for (int result : db.StoreTickets(tickets)) {
                        if (result != 1) Die("a ticket was not stored");
                    }
                    // The count rises only after a whole group is stored, so stored is always a
                    // multiple of group.
                    std::lock_guard<std::mutex> hold(lock);
                    stored[s] += group;
                }
            });
            threads.emplace_back([&, s] {
                MYSQL* shopHandle = Open(shop.Param());
                MYSQL* officeHandle = Open(office.Param());
                while (running) {
                    // The probe takes the shop's current GTID position, then waits up to 60
                    // seconds at the head office for it. MASTER_GTID_WAIT returns 0 once the
                    // position is applied, so any other answer ends the run.
                    const std::string position = Scalar(shopHandle, "SELECT @@gtid_binlog_pos");
                    const Clock::time_point taken = Clock::now();
                    if (Scalar(officeHandle, "SELECT MASTER_GTID_WAIT('" + position + "', 60)") != "0")
                        Die("the head office did not apply a shop's position within 60 s");
                    // The lag runs from taking the position to the head office having applied it.
                    const double lag = std::chrono::duration<double>(Clock::now() - taken).count();
                    {
                        std::lock_guard<std::mutex> hold(lock);
                        lags[s].push_back(lag);
                    }
                    // Sleeping until 250 ms after the position was taken gives four probes a
                    // second while waits are short. A wait longer than that starts the next probe
                    // at once.
                    std::this_thread::sleep_until(taken + std::chrono::milliseconds(250));
                }
                mysql_close(shopHandle);
                mysql_close(officeHandle);
            });
        }
        // Threads see running turn false only between groups or probes, so the joins wait for the
        // current ones to finish.
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        running = false;
        for (std::thread& t : threads) t.join();
        for (int s = 0; s < 2; ++s) {
            // The rate divides by the planned seconds, not by the time the writers actually ran.
            std::printf(
                "shop %d: %ld tickets in %d s (%.0f/s, %d a transaction); lag p50 %.3f s, p99 %.3f s, "
                "max %.3f s over %zu probes\n",
                s + 1, stored[s], seconds, static_cast<double>(stored[s]) / seconds, group,
                Percentile(lags[s], 0.5), Percentile(lags[s], 0.99), Percentile(lags[s], 1.0),
                lags[s].size());
        }
        // The head office's own count of each shop's tickets, read after all threads have stopped.
        std::printf("head office: %s tickets in shop_1, %s in shop_2\n",
                    Scalar(officeAdmin, "SELECT COUNT(*) FROM shop_1.tbl_ticket").c_str(),
                    Scalar(officeAdmin, "SELECT COUNT(*) FROM shop_2.tbl_ticket").c_str());
        mysql_close(officeAdmin);
    }
    std::filesystem::remove_all(root);
    return 0;
}

// Creates shops schemas directly on one head office server, with no replication, and fills each
// with records settlements. It then times six ChainIncome runs for one day.
int Income(int shops, long records) {
    const std::string root = TempRoot();
    {
        Server office(root, 0);
        MYSQL* admin = Open(office.Param());
        const std::string schema = std::string(K4200_SCHEMA_SQL);
        // A year's settlements, one per ticket, evenly over its days and three operators.
        const long perDay = (records + 364) / 365;
        std::vector<chain::ChannelState> channels;
        const Clock::time_point loadStart = Clock::now();
        for (int shop = 1; shop <= shops; ++shop) {
            const std::string name = chain::ShopSchema(shop);
            Exec(admin, "CREATE DATABASE " + name + " CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci");
            // The schema is loaded with the mariadb client into the new database, over the head
            // office's socket.
            const std::string load =
                "mariadb --socket=" + std::string(office.Param().unix_socket) + " " + name + " < " + schema;
            if (std::system(load.c_str()) != 0) Die("the schema could not be loaded");
            // Rows come from the seq_first_to_last sequence table in slices of 200,000, so
            // 1,000,000 records take five statements. User ids cycle through three names, phones
            // through 1 to 64, and fees through 50 to 549.
            for (long first = 0; first < records; first += 200000) {
                const long last = std::min(records, first + 200000) - 1;
                Exec(admin,
                     "INSERT INTO " + name +
                         ".tbl_pay_record (user_csn, user_id, phone_id, total_fee, actual_fee, cash_pay, "
                         "oper_date, oper_mode) SELECT CONCAT('S', seq), ELT(1 + seq MOD 3, 'ipdb', "
                         "'zhang', 'li'), 1 + seq MOD 64, 50 + seq MOD 500, 50 + seq MOD 500, "
                         "50 + seq MOD 500, DATE_FORMAT('2025-01-01' + INTERVAL (seq DIV " +
                         std::to_string(perDay) + ") DAY + INTERVAL (seq MOD " + std::to_string(perDay) +
                         ") * " + std::to_string(86000 / perDay) +
                         " SECOND, '%Y-%m-%d %H:%i:%s'), 'CZ006' FROM seq_" + std::to_string(first) + "_to_" +
                         std::to_string(last));
            }
            // Each shop's channel is marked as receiving, applying and 0 seconds behind, with no
            // replication actually set up.
            chain::ChannelState channel;
            channel.shop = shop;
            channel.io = "Yes";
            channel.applying = true;
            channel.secondsBehind = 0;
            channels.push_back(channel);
            std::printf("shop %d loaded (%.0f s so far)\n", shop,
                        std::chrono::duration<double>(Clock::now() - loadStart).count());
            std::fflush(stdout);
        }
        // A day inside the loaded year, so each shop has about perDay settlements on it.
        const std::string day = "2025-07-01";
        std::vector<double> times;
        chain::ChainReport<chain::IncomeFigures> report;
        // Six runs: the first is reported on its own, and the other five give the median.
        for (int run = 0; run < 6; ++run) {
            std::string error;
            const Clock::time_point start = Clock::now();
            if (!chain::ChainIncome(office.Param(), channels, day, &report, &error)) Die(error);
            times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        const double first = times.front();
        times.erase(times.begin());
        std::printf(
            "income of %s over %d shops x %ld settlements: %zu records, %s; first run %.3f s, "
            "median of 5 %.3f s\n",
            day.c_str(), shops, records, report.total.records, report.total.income.Text2().c_str(), first,
            Percentile(times, 0.5));
        mysql_close(admin);
    }
    std::filesystem::remove_all(root);
    return 0;
}

}  // namespace

// Arguments after the mode are read with atol and fall back to the defaults when absent. lag
// defaults to 30 seconds and to groups of 90, with a group size of at least 1. income defaults to
// 10 shops and uses at least 1000 records, so "income 5 500" loads 5 shops of 1000. Any other mode
// prints the usage and returns 2.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto number = [&](std::size_t i, long fallback) {
        return args.size() > i ? std::atol(args[i].c_str()) : fallback;
    };
    if (!args.empty() && args[0] == "lag")
        return Lag(static_cast<int>(number(1, 30)), static_cast<int>(std::max(1L, number(2, 90))));
    if (!args.empty() && args[0] == "income")
        return Income(static_cast<int>(number(1, 10)), std::max(1000L, number(2, 1000000)));
    std::fputs("usage: chain_bench lag [SECONDS [GROUP]] | income [SHOPS [RECORDS]]\n", stderr);
    return 2;
}
