#include "reports/cshiftquery.h"

#include "cashier/cprechargemgrcore.h"
#include "cashier/csettlement.h"
#include "cashier/cticketdisposition.h"
#include "reports/trptshift.h"
#include "store/cdboper.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/messagerecorder.h"

#include <gtest/gtest.h>

#include <ctime>

using Kind = CShiftQuery::Kind;

namespace {

int NoServiceStart(std::string*) {
    return 0;
}

// Says Yes to the write-off question.
class Confirming : public MessageRecorder {
public:
    bool Confirm(const std::string& text) override {
        MessageRecorder::Confirm(text);
        return true;
    }
};

std::string TimeText(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

QString Shown(const ReportDocument& document, const char* name) {
    for (const ReportPage& page : document.pages)
        for (const ReportItem& item : page.items)
            if (item.name == name) return item.text;
    ADD_FAILURE() << "no label " << name;
    return {};
}

// Operator zhang's shift runs from an hour ago to an hour from now; li works beside him. The
// shop gives 90 % and charges 0.50 service fee (kept in fen) a settlement. Booth 7 is A port 2, booth 8 A
// port 3, booth 9 B port 2.
class ShiftTakings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(oper_.Connected());
        ASSERT_TRUE(db_.Exec(
            "insert into tbl_param_code (param_code,param_name,param_value) values "
            "('DT001','折扣','90'),('SF001','手续费','50');"
            "insert into tbl_phone (phone_id,eia_name,port_no) values (7,'A',2),(8,'A',3),(9,'B',2);"
            "insert into tbl_ticket (eia_name,port_no,csn,called,start_time,total_fee,valid_flag) values "
            "('A',2,1,'010','2026-01-02 10:00:00',120,1),('A',2,2,'011','2026-01-02 10:05:00',80,1),"
            "('A',3,1,'012','2026-01-02 10:00:00',50,1),"
            "('B',2,1,'013','2026-01-02 10:00:00',300,1),('B',2,2,'014','2026-01-02 10:09:00',450,1)"));
        now_ = std::time(nullptr);
        start_ = TimeText(now_ - 3600);
        end_ = TimeText(now_ + 3600);
    }

    void Deposit(const char* oper, const char* phone, const char* yuan) {
        CPreChargeMgrCore core(oper_, nullptr);
        ASSERT_EQ(core.AddPreCharge(yuan, phone, oper), CPreChargeMgrCore::Outcome::kDone);
    }
    void Refund(const char* oper, const char* phone, const char* yuan) {
        CPreChargeMgrCore core(oper_, nullptr);
        ASSERT_EQ(core.ReducePreCharge(yuan, phone, oper), CPreChargeMgrCore::Outcome::kDone);
    }
    void Settle(const char* oper, int phone, const char* cash, const char* onSite, int writeOff = -1) {
        CSettlement settlement(oper_, nullptr);
        settlement.SetPhone(phone);
        ASSERT_TRUE(settlement.LoadAll());
        if (writeOff >= 0) {
            CTicketDisposition disposition(oper_);
            ASSERT_EQ(disposition.Apply(CTicketDisposition::Type::kBadDebt, settlement,
                                        static_cast<std::size_t>(writeOff), "", oper),
                      CTicketDisposition::Result::kDone);
        }
        ASSERT_TRUE(settlement.Compute(cash, onSite));
        ASSERT_EQ(settlement.Complete(oper), CSettlement::Outcome::kDone);
    }
    void Log(const std::string& time, const char* oper, const char* code, const std::string& memo) {
        ASSERT_TRUE(db_.Exec("insert tbl_sys_log(date_time,user_id,oper_type,memo) values('" + time + "','" +
                             oper + "','" + code + "','" + memo + "')"));
    }

    // The seeded shift, made through the cashier's own operations.
    void SeedShift() {
        // Booth 7: 20.00 paid in, 5.50 of it back; then its two tickets (2.00, 1.80 after the
        // discount, 2.30 with the fee) settled from the 14.50 left: 12.20 change.
        Deposit("zhang", "7", "20");
        Refund("zhang", "7", "5.5");
        Settle("zhang", 7, "", "");
        // Booth 8: 3.00 paid in and all of it back; li opens a new balance of 10.00, which zhang
        // settles (0.50 → 0.45 + 0.50 fee): 9.05 change out of li's deposit.
        Deposit("zhang", "8", "3");
        Refund("zhang", "8", "3.00");
        Deposit("li", "8", "10");
        Settle("zhang", 8, "", "");
        // Booth 9: the 4.50 ticket written off, the 3.00 one (2.70 + 0.50 fee = 3.20) paid with
        // 3.00 cash and 0.20 granted at the counter.
        Settle("zhang", 9, "3", "0.2", 1);
        // li's own settlement and refund, and zhang's work before and after the shift.
        ASSERT_TRUE(
            db_.Exec("insert into tbl_pay_record (user_csn,user_id,phone_id,total_fee,actual_fee,"
                     "cash_pay,oper_date,oper_mode) values ('li-1','li',9,100,150,150,'" +
                     start_ + "','CZ006'),('zhang-old','zhang',9,700,750,800,'" + start_ + "','CZ006')"));
        Log(start_, "li", "CZ006", "缴纳话费1.5元.流水帐号为:li-1");
        Log(start_, "li", "CZ005", "退预存款1元.流水帐号为:li-x");
        Log(TimeText(now_ - 3601), "zhang", "CZ006", "缴纳话费7.5元.流水帐号为:zhang-old");
        Log(TimeText(now_ - 3601), "zhang", "CZ001", "增加预存款99元.流水帐号为:zhang-x");
        Log(TimeText(now_ + 3601), "zhang", "CZ002", "增加预存款98元.流水帐号为:zhang-x");
        // A deposit right at the start of the shift belongs to it.
        Log(start_, "zhang", "CZ002", "增加预存款0.01元.流水帐号为:zhang-edge");
    }

    storetest::TestDatabase db_;
    CDBOper oper_{db_.Param(), NoServiceStart};
    Confirming messages_;
    std::time_t now_ = 0;
    std::string start_;
    std::string end_;
};

TEST_F(ShiftTakings, CountsEveryFigureOfTheOperatorsShiftToTheFen) {
    SeedShift();
    CShiftQuery::Takings t;
    ASSERT_TRUE(CShiftQuery(oper_).Query("zhang", start_, end_, t));
    EXPECT_EQ(t.settlements, 3);
    EXPECT_EQ(t.callFees, Money::Fen(200 + 50 + 300));
    EXPECT_EQ(t.accountDiscount, Money::Fen(20 + 5 + 30));
    EXPECT_EQ(t.onSiteDiscount, Money::Fen(20));
    EXPECT_EQ(t.serviceFees, Money::Fen(150));
    EXPECT_EQ(t.due, Money::Fen(230 + 95 + 320));
    EXPECT_EQ(t.prepaidUsed, Money::Fen(1450 + 1000));
    EXPECT_EQ(t.cashTaken, Money::Fen(300));
    EXPECT_EQ(t.changeGiven, Money::Fen(1220 + 905));
    EXPECT_EQ(t.owed, Money());
    EXPECT_EQ(t.deposits, 3);
    EXPECT_EQ(t.depositSum, Money::Fen(2000 + 300 + 1));
    EXPECT_EQ(t.partialRefunds, 1);
    EXPECT_EQ(t.partialRefundSum, Money::Fen(550));
    EXPECT_EQ(t.fullRefunds, 1);
    EXPECT_EQ(t.fullRefundSum, Money::Fen(300));
    EXPECT_EQ(t.writeOffs, 1);
    EXPECT_EQ(t.writeOffSum, Money::Fen(450));
    // 3.00 taken − 21.25 handed back + 23.01 paid in − 8.50 paid back: li's deposit paid part of
    // the change, so this drawer is 3.74 short of where it began.
    EXPECT_EQ(t.ExpectedCash(), Money::Fen(-374));

    ASSERT_EQ(t.entries.size(), 9u);
    Money cash;
    int settlementsOf8 = 0;
    for (const CShiftQuery::Entry& e : t.entries) {
        cash = cash + e.cash;
        if (e.kind == Kind::kSettlement && e.phoneId == "8") ++settlementsOf8;
        if (e.kind == Kind::kWriteOff) {
            EXPECT_EQ(e.phoneId, "9");
            EXPECT_EQ(e.reference, "2");
            EXPECT_EQ(e.cash, Money());
        }
    }
    EXPECT_EQ(cash, t.ExpectedCash()) << "the cash column adds up to the expected cash";
    EXPECT_EQ(settlementsOf8, 1) << "a balance li opened and zhang settled is zhang's settlement";

    // li's shift holds only what li did.
    ASSERT_TRUE(CShiftQuery(oper_).Query("li", start_, end_, t));
    EXPECT_EQ(t.settlements, 1);
    EXPECT_EQ(t.cashTaken, Money::Fen(150));
    EXPECT_EQ(t.depositSum, Money::Fen(1000));
    EXPECT_EQ(t.partialRefundSum, Money::Fen(100));
    EXPECT_EQ(t.ExpectedCash(), Money::Fen(150 + 1000 - 100));

    // The report shows the figures as the owner counts them.
    ASSERT_TRUE(CShiftQuery(oper_).Query("zhang", start_, end_, t));
    const ReportDocument report = TRptShift::Build({"zhang", QString::fromStdString(start_), "", t});
    ASSERT_EQ(report.pages.size(), 1u);
    EXPECT_EQ(Shown(report, "QRLblTitle"), "交班报表");
    EXPECT_EQ(Shown(report, "lblSettleCount"), "3");
    EXPECT_EQ(Shown(report, "lblCash"), "3.00");
    EXPECT_EQ(Shown(report, "lblChange"), "21.25");
    EXPECT_EQ(Shown(report, "lblDeposit"), "23.01");
    EXPECT_EQ(Shown(report, "lblWriteOffSum"), "4.50");
    EXPECT_EQ(Shown(report, "lblExpected"), "-3.74");
    EXPECT_EQ(Shown(report, "row1.6"), "0.01") << "the deposit at the start comes first";
    EXPECT_TRUE(messages_.shown.empty() ||
                messages_.shown == std::vector<std::string>{"confirm:是否确定置为呆死帐话单?"});
}

// Two shifts of one operator side by side: a row logged right at the handover is the later
// shift's, and the earlier one ends a second before it.
TEST_F(ShiftTakings, ARowAtTheEdgeOfTwoShiftsCountsInTheLaterOnly) {
    Log("2026-01-02 07:59:59", "zhang", "CZ002", "增加预存款1元.流水帐号为:e1");
    Log("2026-01-02 08:00:00", "zhang", "CZ002", "增加预存款2元.流水帐号为:e2");
    const struct {
        const char* start;
        const char* end;
        Money deposits;
    } cases[] = {
        {"2026-01-02 00:00:00", "2026-01-02 08:00:00", Money::Fen(100)},
        {"2026-01-02 08:00:00", "2026-01-02 16:00:00", Money::Fen(200)},
    };
    for (const auto& c : cases) {
        CShiftQuery::Takings t;
        ASSERT_TRUE(CShiftQuery(oper_).Query("zhang", c.start, c.end, t));
        EXPECT_EQ(t.depositSum, c.deposits) << c.start << " to " << c.end;
        EXPECT_EQ(t.entries.size(), 1u) << c.start << " to " << c.end;
    }
}

TEST_F(ShiftTakings, AnEmptyShiftIsZeroAndAFailingDatabaseIsShown) {
    CShiftQuery::Takings t;
    t.settlements = 5;
    ASSERT_TRUE(CShiftQuery(oper_).Query("zhang' or '1'='1", start_, end_, t));
    EXPECT_EQ(t.settlements, 0);
    EXPECT_EQ(t.ExpectedCash(), Money());
    EXPECT_TRUE(t.entries.empty());
    ASSERT_TRUE(db_.Exec("drop table tbl_sys_log"));
    EXPECT_FALSE(CShiftQuery(oper_).Query("zhang", start_, end_, t));
    EXPECT_EQ(messages_.shown, std::vector<std::string>{"error:获取交班数据失败!"});
}

TEST(ShiftMemo, ReadsTheAmountOnlyFromAMemoOfItsKind) {
    struct Case {
        const char* memo;
        const char* prefix;
        std::optional<Money> amount;
    } cases[] = {
        {"增加预存款12.5元.流水帐号为:a元", "增加预存款", Money::Fen(1250)},
        {"退预存款0.07元.流水帐号为:a", "退预存款", Money::Fen(7)},
        {"退预存款1元.流水帐号为:a", "增加预存款", std::nullopt},
        {"增加预存款元.流水帐号为:a", "增加预存款", std::nullopt},
        {"增加预存款1.234元", "增加预存款", std::nullopt},
        {"增加预存款12", "增加预存款", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(CShiftQuery::MemoAmount(c.memo, c.prefix), c.amount) << c.memo;
    EXPECT_EQ(CShiftQuery::MemoField("置为呆死帐话单1元.话机:9,话单序号:2", "话机:"), "9");
    EXPECT_EQ(CShiftQuery::MemoField("置为呆死帐话单1元.话机:9,话单序号:2", "话单序号:"), "2");
    EXPECT_EQ(CShiftQuery::MemoField("置为呆死帐话单1元", "话机:"), "");
}

}  // namespace
