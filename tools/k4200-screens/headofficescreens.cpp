/*
 * Builds a chain of shop databases under the head office database and saves pictures of the head
 * office's main window and its income window. Each shop, given as N,PORT,SOCKET, gets a
 * replication account, a running shop clock and today's takings, is dumped and added to the head
 * office, and must reach the head office before the next shop starts. With more than one shop, the
 * last shop's server is then shut down. The main window is logged in by a timer, polled until its
 * state grid shows every shop, and saved; a second timer works the income dialog that the menu
 * opens.
 */
#include "tools/k4200-screens/headofficescreens.h"

#include "chain/chainclock.h"
#include "chain/chainoffice.h"
#include "chain/csqlsession.h"
#include "chain/shopside.h"
#include "chain/ui/tfrmchainstate.h"
#include "common/operatorpassword.h"
#include "shell/ui/tfrmmain.h"
#include "store/cdboper.h"
#include "tools/k4200-screens/screenshelpers.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

struct ScreenShop {
    int shop = 0;
    int port = 0;
    std::string socket;
};

// "N,PORT,SOCKET" each; false for any other form.
bool ParseShops(const std::vector<std::string>& texts, std::vector<ScreenShop>* shops) {
    // The number is 1 to 999 with no leading zero, the port has one to five digits, and the socket
    // must start with '/'. For example, "2,3307,/tmp/s2.sock" gives {2, 3307, "/tmp/s2.sock"}. On
    // the first bad text it returns false, with the earlier shops already added.
    static const std::regex kShop("([1-9][0-9]{0,2}),([1-9][0-9]{0,4}),(/.+)");
    for (const std::string& text : texts) {
        std::smatch m;
        if (!std::regex_match(text, m, kShop)) return false;
        shops->push_back({std::stoi(m[1].str()), std::stoi(m[2].str()), m[3].str()});
    }
    return true;
}

// Returns false, so callers can report and fail in a single return.
bool Fail(const std::string& message) {
    std::fprintf(stderr, "k4200-screens: %s\n", message.c_str());
    return false;
}

// Runs the event loop until done or ms passed.
bool Await(const std::function<bool()>& done, int ms) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// Today's takings of shop: a few settlements by two cashiers, and the tickets they paid.
bool DemoTakings(CSqlSession& shop, int number) {
    // Shop 1 takes the first row of fees and every other shop the second, whose 0 is skipped, so
    // they get three settlements. For example, shop 2 with i = 1 gives csn "S202", time
    // "11:11:00", operator li, number 202, called "01088886661" and fee 1540. Each ticket ends 3
    // minutes after its start and is paid 4 minutes after it. It stops at the first failed insert.
    const std::string day = QDate::currentDate().toString("yyyy-MM-dd").toStdString();
    const std::string n = std::to_string(number);
    const int fees[2][4] = {{1250, 830, 2460, 375}, {960, 1540, 220, 0}};
    for (int i = 0; i < 4; ++i) {
        const int fee = fees[number == 1 ? 0 : 1][i];
        if (fee == 0) continue;
        const std::string csn = "S" + n + "0" + std::to_string(i + 1);
        const std::string time = day + " " + std::to_string(9 + 2 * i) + ":1" + std::to_string(i) + ":00";
        const char* oper = i % 2 == 0 ? "zhang" : "li";
        if (!shop.Exec("INSERT INTO tbl_ticket (eia_name, eia_no, port_no, csn, called, valid_flag, start_time, "
                       "end_time, time_span, total_fee, pay_flag, user_csn) VALUES ('SHOP" + n + "-BOX', 1, " +
                       std::to_string(i) + ", " + n + "0" + std::to_string(i + 1) + ", '0108888666" +
                       std::to_string(i) + "', 6, '" + time + "', '" + time + "' + INTERVAL 3 MINUTE, 180, " +
                       std::to_string(fee) + ", '1', '" + csn + "')") ||
            !shop.Exec("INSERT INTO tbl_pay_record (user_csn, user_id, phone_id, total_fee, actual_fee, cash_pay, "
                       "oper_date, oper_mode) VALUES ('" + csn + "', '" + oper + "', " + n + "0" +
                       std::to_string(i + 1) + ", " + std::to_string(fee) + ", " + std::to_string(fee) + ", " +
                       std::to_string(fee) + ", '" + time + "' + INTERVAL 4 MINUTE, '1')"))
            return false;
    }
    return true;
}

bool AddShop(chain::CChainOffice& office, const ScreenOptions& options, const ScreenShop& shop,
             const QString& scratch, std::string* position) {
    // Each shop gets its own replication password, "screens-shop-N".
    const database_param param = SocketDbParam(shop.socket, options.user, "ipdb");
    CSqlSession session;
    std::string error;
    const std::string password = "screens-shop-" + std::to_string(shop.shop);
    if (!session.Connect(param)) return Fail("shop " + std::to_string(shop.shop) + ": " + session.Error());
    // The account, clock and takings are written before the dump, so the dump carries them. The
    // message joins error and session.Error() because either may be the one that is set.
    if (!chain::CreateReplicationAccount(session, password, &error) || !chain::StartShopClock(session, &error) ||
        !DemoTakings(session, shop.shop))
        return Fail("shop " + std::to_string(shop.shop) + ": " + error + session.Error());
    const std::string dump = QDir(scratch).filePath(QString("shop%1.sql").arg(shop.shop)).toStdString();
    if (!chain::DumpForChain(param, dump, &error)) return Fail(error);
    if (office.AddShop({shop.shop, "127.0.0.1", shop.port, password}, dump, &error) != 1) return Fail(error);
    std::vector<CSqlSession::Row> rows;
    // Read after the shop is added, so the caller can wait until the head office has reached this
    // position.
    if (!session.Query("SELECT @@gtid_binlog_pos AS p", &rows)) return Fail(session.Error());
    *position = rows.at(0)["p"];
    return true;
}

// The rows of the state grid, each its cells joined.
std::vector<QString> GridRows(TFrmMain& main) {
    std::vector<QString> rows;
    auto* grid = main.ChainState()->findChild<QTableWidget*>("sgChain");
    for (int r = 0; r < grid->rowCount(); ++r) {
        QString row;
        for (int c = 0; c < grid->columnCount(); ++c) row += grid->item(r, c)->text() + "|";
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

bool SaveHeadOfficeWindows(const ScreenOptions& options, const QString& folder) {
    std::vector<ScreenShop> shops;
    if (!ParseShops(options.chainShops, &shops)) return Fail("a --shop is not N,PORT,SOCKET");
    // No shops means nothing is built or saved, and that counts as success.
    if (shops.empty()) return true;
    const database_param office = SocketDbParam(options.socket, options.user, "ipdb");
    CSqlSession probe;
    std::vector<CSqlSession::Row> rows;
    // The office's data folder gives the path of the chain option file.
    if (!probe.Connect(office) || !probe.Query("SELECT @@datadir AS d", &rows)) return Fail(probe.Error());
    chain::CChainOffice chainOffice(office, chain::ChainOptionFile(rows.at(0)["d"]));
    std::string error;
    if (!chainOffice.Connect(&error)) return Fail(error);
    const QString scratch = QDir::temp().filePath("k4200-screens-chain");
    QDir().mkpath(scratch);
    for (const ScreenShop& shop : shops) {
        std::string position;
        if (!AddShop(chainOffice, options, shop, scratch, &position)) return false;
        // MASTER_GTID_WAIT returns 0 once the position is reached within 60 seconds; any other
        // result, such as a timeout, fails the run.
        if (!probe.Query("SELECT MASTER_GTID_WAIT(" + probe.Quote(position) + ", 60) AS w", &rows) ||
            rows.at(0)["w"] != "0")
            return Fail("the head office did not receive shop " + std::to_string(shop.shop));
    }
    // Reached only when every shop was added, so an earlier failure leaves the dumps behind.
    QDir(scratch).removeRecursively();
    // The last shop's line goes down: its server is shut down, the head office keeps its data.
    if (shops.size() > 1) {
        CSqlSession last;
        if (!last.Connect(SocketDbParam(shops.back().socket, options.user, "ipdb")) || !last.Exec("SHUTDOWN"))
            return Fail("the last shop's server did not shut down: " + last.Error());
    }
    if (!probe.Exec("UPDATE ipdb.tbl_sys_user SET passwd = " + probe.Quote(HashOperatorPassword("demo")) +
                    " WHERE user_id = 'ipdb'"))
        return Fail(probe.Error());

    TFrmMain::Services services;
    // Every database the main window makes connects to the head office; the lambda holds its own
    // copy of office.
    services.makeDb = [office] { return std::make_unique<CDBOper>(office, [](std::string*) { return 0; }); };
    services.headOffice = office;
    TFrmMain main(services);
    // The timer must live while the main window opens, so it is declared before show.
    QTimer typeLogin;
    TypeLoginWhenItOpens(typeLogin);
    main.show();
    // A non-null ChainState is taken as the sign that the login went through.
    if (!Await([&main] { return main.ChainState() != nullptr; }, 10000))
        return Fail("the head office's main window did not log in");
    main.showNormal();
    main.resize(1100, 520);
    // Until every shop shows, and the cut one its cause.
    const bool settled = Await(
        [&] {
            // Refreshed on every round, for up to 60 seconds, so the grid catches up with the
            // shops and with the last one's lost line.
            main.ChainState()->Refresh();
            const std::vector<QString> grid = GridRows(main);
            if (grid.size() != shops.size()) return false;
            return shops.size() < 2 || grid.back().contains("cannot be reached");
        },
        60000);
    if (!settled) return Fail("the chain's state did not show every shop");
    bool ok = Save(main, folder, "TFrmMain-headoffice");

    // The income statistics of all shops, as the menu opens them.
    bool incomeSaved = false;
    QTimer pictureIncome;
    // Polls every 20 ms for a visible modal dialog named dlgChainIncome. The trigger below returns
    // only once the dialog has closed, so incomeSaved is set by the time it is returned.
    pictureIncome.setInterval(20);
    QObject::connect(&pictureIncome, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || dialog->objectName() != "dlgChainIncome" || !dialog->isVisible()) return;
        pictureIncome.stop();
        // The query runs off the window's thread and gives the button back when it is shown.
        auto* query = dialog->findChild<QPushButton*>("btnQuery");
        query->click();
        const bool shown = Await([query] { return query->isEnabled(); }, 30000);
        // If the button is not enabled again within 30 seconds, no picture is saved, but the
        // dialog is still closed.
        incomeSaved = shown && Save(*dialog, folder, "TdlgChainIncome");
        // reject closes the dialog, so the menu's trigger returns.
        static_cast<QDialog*>(dialog)->reject();
    });
    pictureIncome.start();
    main.Action("mnuChainStat")->trigger();
    return incomeSaved && ok;
}
