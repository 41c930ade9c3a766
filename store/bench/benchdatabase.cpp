/*
 * Sets up a throwaway database for a benchmark and tears it down again. It makes a temporary
 * folder, then uses either the server whose socket the environment names or one started by the
 * control script. It creates a database named from the prefix and process id and loads the schema
 * file into it. Connect and Exec end the process on any server error, so callers only ever get
 * working handles. The destructor works in reverse order: it drops the database, stops its own
 * server and removes the folder.
 */
#include "store/bench/benchdatabase.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Runs the control script with args as argv[1..] and waits for it. The result is the script's exit
// code, or -1 when it cannot be spawned or does not exit normally.
int RunScript(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(K4200_DB_SCRIPT)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, K4200_DB_SCRIPT, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The whole schema file as one string; a file that cannot be read gives empty text.
std::string SchemaText() {
    std::ifstream in(K4200_SCHEMA_SQL);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

BenchDatabase::BenchDatabase(const std::string& program, const std::string& prefix) : program_(program) {
    std::string folder = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp fills in the XXXXXX in place. On failure folder_ stays empty, so Ready is false and
    // the destructor removes nothing.
    if (mkdtemp(folder.data()) == nullptr) return;
    folder_ = folder;
    if (const char* socket = std::getenv("K4200_BENCH_DB_SOCKET")) {
        socket_ = socket;
    } else {
        // These reach the script through the environment RunScript passes on.
        setenv("K4200_DB_DIR", (folder_ + "/db").c_str(), 1);
        setenv("K4200_DB_SETTINGS", "0", 1);
        setenv("K4200_PWHASH", K4200_PWHASH, 1);
        if (RunScript({"start"}) != 0) return;
        ownServer_ = true;
        // The started server's socket lies in the temporary folder, so it goes away with the
        // folder.
        socket_ = folder_ + "/db/mysqld.sock";
    }
    // For example, prefix k4200bench and pid 4321 give k4200bench_4321, so runs sharing one server
    // use separate databases.
    name_ = prefix + "_" + std::to_string(getpid());
    // Connects without choosing a database, with multi-statements on, so the create, the use and
    // the whole schema go in one Exec.
    admin_ = Connect("", CLIENT_MULTI_STATEMENTS);
    Exec(admin_, "create database " + name_ + " character set utf8mb4; use " + name_ + ";" + SchemaText());
}

BenchDatabase::~BenchDatabase() {
    if (admin_ != nullptr) {
        Exec(admin_, "drop database " + name_);
        mysql_close(admin_);
    }
    // Only a server this object started is stopped; an external one is left running.
    if (ownServer_) RunScript({"stop"});
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

MYSQL* BenchDatabase::Open(unsigned long flags) const {
    return Connect(name_, flags);
}

MYSQL* BenchDatabase::Connect(const std::string& database, unsigned long flags) const {
    MYSQL* handle = mysql_init(nullptr);
    mysql_options(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (mysql_real_connect(handle, nullptr, nullptr, nullptr, database.empty() ? nullptr : database.c_str(),
                           0, socket_.c_str(), flags) == nullptr) {
        std::fprintf(stderr, "%s: cannot connect: %s\n", program_.c_str(), mysql_error(handle));
        std::exit(1);
    }
    return handle;
}

void BenchDatabase::Exec(MYSQL* handle, const std::string& sql) const {
    if (mysql_real_query(handle, sql.data(), sql.size()) != 0) {
        std::fprintf(stderr, "%s: %s\n", program_.c_str(), mysql_error(handle));
        std::exit(1);
    }
    do {
        if (MYSQL_RES* r = mysql_store_result(handle)) mysql_free_result(r);
    } while (mysql_next_result(handle) == 0);
}
