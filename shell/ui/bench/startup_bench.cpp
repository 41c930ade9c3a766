// The counter program's start, measured as a shop owner waits for it: from launching the program
// to the login window on the screen, and from the login to the port monitor showing every booth.
// The shop has 500,000 tariff prefixes (exported and loaded by the tariff engine when the port
// monitor starts) and 64 booth phones on 16 boxes. Each run is a fresh process, started the way
// the program starts; the figures of every run and their medians are printed.
//
//   startup_bench [RUNS]         default 5 runs
// K4200_BENCH_DB_SOCKET names a running server (the current user must be able to create
// databases on it); without it a server of its own is started on a temporary data folder.
#include "admin/ui/tfrmlogin.h"
#include "common/cconfig.h"
#include "common/operatorpassword.h"
#include "common/settings.h"
#include "common/startuphelpers.h"
#include "common/ui/cmessageboxsink.h"
#include "monitor/ui/tfrmport.h"
#include "shell/csingleinstance.h"
#include "shell/ui/k4200services.h"
#include "shell/ui/tfrmmain.h"
#include "store/bench/benchdatabase.h"
#include "store/tdatamodulemgr.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kPrefixes = 500'000;
constexpr int kBoxes = 16;
constexpr int kPhonesPerBox = 4;

double NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A message box during a measured start is a failure of the run.
class FailingSink : public IMessageSink {
public:
    void Info(const std::string& text) override { Fail(text); }
    void Error(const std::string& text) override { Fail(text); }
    bool Confirm(const std::string&) override { return true; }
    int YesNoCancel(const std::string& text) override {
        Fail(text);
        return kAnswerCancel;
    }

private:
    static void Fail(const std::string& text) {
        std::fprintf(stderr, "startup_bench: message during the start: %s\n", text.c_str());
        std::exit(1);
    }
};

// One start, as the program's main does it; prints "RESULT <login shown at> <login> <tiles shown at>"
// in milliseconds of the monotonic clock.
int OneStart(int argc, char** argv) {
    QApplication app(argc, argv);
    CSingleInstance instance(CConfig::StoreRoot() + "/K4200.lock", TFrmMain::kWindowClass);
    if (!instance.Acquire()) return 1;
    CheckDatabaseAtStart();
    FailingSink messages;
    SetMessageSink(&messages);
    DataModuleMgr();
    TFrmMain::Services services = K4200Services();
    services.pictureFolder = K4200_BENCH_PICTURES;
    TFrmMain main(std::move(services));
    double loginShown = 0;
    double loginTyped = 0;
    double tilesShown = 0;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (loginShown == 0) {
            auto* login = qobject_cast<TFrmLogin*>(QApplication::activeModalWidget());
            if (login == nullptr || !login->isVisible()) return;
            loginShown = NowMs();
            login->findChild<QLineEdit*>("edtOperID")->setText("ipdb");
            login->findChild<QLineEdit*>("edtPwd")->setText("bench");
            loginTyped = NowMs();
            QMetaObject::invokeMethod(login, [login] { login->bsSkinBtnOKClick(); }, Qt::QueuedConnection);
            return;
        }
        TFrmPortMgr* ports = main.PortMgr();
        if (ports == nullptr || ports->Tiles().size() != kBoxes * kPhonesPerBox) return;
        for (TFrmPort* tile : ports->Tiles())
            if (!tile->isVisible()) return;
        tilesShown = NowMs();
        poll.stop();
        app.quit();
    });
    poll.start();
    main.show();
    QTimer::singleShot(60000, &app, [&app] { app.exit(2); });
    const int result = app.exec();
    if (result != 0) return result;
    std::printf("RESULT %.3f %.3f %.3f\n", loginShown, loginTyped, tilesShown);
    SetMessageSink(nullptr);
    return 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--once") return OneStart(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    BenchDatabase db("startup_bench", "startup");
    if (!db.Ready()) return 1;
    MYSQL* admin = db.Open(CLIENT_MULTI_STATEMENTS);
    std::printf("startup_bench: filling the shop: %d prefixes, %d booths on %d boxes\n", kPrefixes,
                kBoxes * kPhonesPerBox, kBoxes);
    std::fflush(stdout);
    db.Exec(admin,
            "insert into tbl_cgrp (user_no,group_no,rate,address) select concat('0',100000+seq),"
            "concat('TH',lpad(seq % 40 + 1,3,'0')),0.30,concat('城市',seq % 300) from seq_0_to_" +
                std::to_string(kPrefixes - 1) +
                ";insert into tbl_formula values (1,180,1,0.5,60,1,0.2,1);"
                "insert into tbl_rule (group_no,formulaid) select concat('TH',lpad(seq,3,'0')),1 from seq_1_to_40;"
                "delete from tbl_sys_user where user_id='ipdb';"
                "insert into tbl_sys_user(user_id,passwd,user_autho) values('ipdb','" +
                HashOperatorPassword("bench") + "','RT001')");
    for (int box = 0; box < kBoxes; ++box) {
        const std::string name = "BOX-" + std::to_string(box + 1);
        db.Exec(admin, "insert into tbl_eia_info (eia_name,comm_no,port_num) values ('" + name + "'," +
                           std::to_string(box) + ",8)");
        for (int port = 0; port < kPhonesPerBox; ++port) {
            const int phone = box * kPhonesPerBox + port + 1;
            db.Exec(admin, "insert into tbl_phone (phone_id,eia_name,port_no,phone_num) values (" +
                               std::to_string(phone) + ",'" + name + "'," + std::to_string(port) + ",'" +
                               std::to_string(8000 + phone) + "')");
        }
    }
    mysql_close(admin);

    const std::string registry = db.Folder() + "/registry";
    setenv("K4200_REGISTRY", registry.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    {
        CConfig main;
        main.Open(HKEY_LOCAL_MACHINE, kK4200MainKey, 1);
    }
    // The boxes are looked for on loopback only; none answers.
    const passwd* user = getpwuid(getuid());
    if (user == nullptr || !settings::SetUserName(user->pw_name) || !settings::SetDataBase(db.Name()) ||
        !settings::SetUnix_Socket(db.Socket()) ||
        !settings::SetSocketIP("127.0.0.1") || !settings::SetBroadcastIP("127.255.255.255")) {
        std::fprintf(stderr, "startup_bench: cannot write the settings store in %s\n", registry.c_str());
        return 1;
    }

    std::vector<double> toLogin;
    std::vector<double> toTiles;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    for (int run = 0; run < runs; ++run) {
        // An orderly last run: no table check at this start.
        settings::SetDBLoginOn(false);
        const double launched = NowMs();
        std::FILE* child = popen(("'" + self + "' --once").c_str(), "r");
        if (child == nullptr) return 1;
        char line[256];
        double loginShown = 0, loginTyped = 0, tilesShown = 0;
        while (std::fgets(line, sizeof line, child) != nullptr) {
            if (std::sscanf(line, "RESULT %lf %lf %lf", &loginShown, &loginTyped, &tilesShown) != 3) continue;
        }
        if (pclose(child) != 0 || tilesShown == 0) {
            std::fprintf(stderr, "startup_bench: run %d failed\n", run + 1);
            return 1;
        }
        toLogin.push_back(loginShown - launched);
        toTiles.push_back(tilesShown - loginTyped);
        std::printf("run %d: launch to login window %.0f ms, login to every tile shown %.0f ms\n", run + 1,
                    toLogin.back(), toTiles.back());
        std::fflush(stdout);
    }
    std::printf("median of %d: launch to login window %.0f ms, login to every tile shown %.0f ms (goal: each "
                "under 1500 ms)\n",
                runs, Median(toLogin), Median(toTiles));
    return 0;
}
