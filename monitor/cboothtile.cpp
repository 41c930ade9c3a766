/*
 * Holds one booth tile's data without its widgets. SetPhone names the phone and its box and port,
 * LoadUnpaidTickets and LoadPrepaid fill the ticket and money figures from the database, and
 * SetPortState and SetPrepaid take what the port monitor and prepaid guard report. HintLines, Hint
 * and the *Text methods only format these held values, so they show whatever the last load left,
 * or zeros before any load. Colour has a two-slot memory: SetTileColor keeps the colour it
 * replaces and RestoreTileColor goes back to it.
 */
#include "monitor/cboothtile.h"

#include "common/messages.h"
#include "common/trace.h"
#include "monitor/yuantext.h"
#include "store/cdboper.h"

#include <cmath>

namespace {

// A numeric column of a row the query returned; a value that is no number counts as 0.
std::int64_t Whole(CDBOper& db, const char* column, int row) {
    const std::string text = db.FieldValue(column, row);
    if (std::optional<std::int64_t> value = ParseRounded(text)) return *value;
    TraceMsg(3, "CBoothTile: %s of row %d is no number: '%s'", column, row, text.c_str());
    return 0;
}

}  // namespace

// Any colour outside the switch falls to class 5, kClTeal included; kClRed gives 8.
int ColorClassOf(std::uint32_t color) {
    switch (color) {
        case kClLime:
            return 6;
        case kClInfoBk:
            return 7;
        case kClRed:
            return 8;
        default:
            return 5;
    }
}

void CBoothTile::SetPhone(int phoneId, int portNo, const std::string& eiaName,
                          const std::string& captionPrefix) {
    phoneId_ = phoneId;
    portNo_ = portNo;
    eiaName_ = eiaName;
    caption_ = captionPrefix + std::to_string(phoneId);
}

int CBoothTile::LoadUnpaidTickets(CDBOper& db) {
    // Zeroed before the query, so a failed load leaves zero sums and count rather than the figures
    // of an earlier load.
    ticketCount_ = 0;
    unpaidFen_ = 0;
    unpaidSeconds_ = 0;
    unpaidCounter_ = 0;
    const std::string sql =
        "select csn,called,valid_flag,caller_flag,start_time,end_time,time_span,stime_span,total_fee,"
        "counter from tbl_ticket where eia_name = '" +
        db.Escape(eiaName_) + "' and port_no=" + std::to_string(portNo_) + " and pay_flag='0'";
    if (!db.Query(sql)) {
        ShowError("获取话单失败");
        return -1;
    }
    const int rows = db.NumRows();
    // FieldValue rows are numbered from 1, so the loop runs 1..rows; with no rows the sums stay 0.
    for (int row = 1; row <= rows; ++row) {
        unpaidFen_ += Whole(db, "total_fee", row);
        unpaidSeconds_ += Whole(db, "time_span", row);
        unpaidCounter_ += Whole(db, "counter", row);
    }
    ticketCount_ = rows;
    return rows;
}

int CBoothTile::LoadPrepaid(CDBOper& db) {
    // The same row as the prepaid window changes, should older data hold two open rows.
    const std::string sql =
        "select imprest_fee from  tbl_pay_record where phone_id=" + std::to_string(phoneId_) +
        " and oper_mode not in ('CZ004','CZ006') order by oper_date desc, user_csn desc";
    if (!db.Query(sql)) {
        ShowError("获取预存款失败!");
        return -1;
    }
    const int rows = db.NumRows();
    // Row 1 is the newest by oper_date, then user_csn, so of several balance rows the latest wins;
    // on a query failure the method returns before this line and the old balance stays.
    prepaidFen_ = rows > 0 ? Whole(db, "imprest_fee", 1) : 0;
    return rows;
}

void CBoothTile::Show(CDBOper& db) {
    // Only ever turns the tile red: a phone with no unpaid tickets, or a failed load (-1), leaves
    // the colour as it was.
    if (LoadUnpaidTickets(db) > 0) SetTileColor(kClRed);
}

std::vector<std::string> CBoothTile::HintLines() const {
    return {
        "所属EIA:" + eiaName_,
        "端口位置:" + std::to_string(portNo_),
        "状态:" + state_.stateText + "\\" + state_.lockText,
        "预存款(元):" + YuanText2(prepaidFen_),
        "可通话时间(分钟):" + std::to_string(callableMinutes_),
        "话单数目(条):" + std::to_string(ticketCount_),
        "话费(元):" + YuanText2(unpaidFen_),
        "总时长(秒):" + std::to_string(unpaidSeconds_),
    };
}

std::string CBoothTile::Hint() const {
    std::string hint;
    for (const std::string& line : HintLines()) {
        // The break goes only between lines, so the result has no leading or trailing line break.
        if (!hint.empty()) hint += '\n';
        hint += line;
    }
    return hint;
}

void CBoothTile::SetTileColor(std::uint32_t color) {
    // The early return keeps previousColor_ intact: teal, then lime, then lime again still
    // restores to teal.
    if (color == color_) return;
    previousColor_ = color_;
    color_ = color;
}

void CBoothTile::RestoreTileColor() {
    // Only one step back: after teal→red, restoring gives teal, and restoring again changes
    // nothing.
    color_ = previousColor_;
}

void CBoothTile::SetPrepaid(const PrepaidCall& call) {
    prepaid_ = call;
    // A started minute counts as a minute: the tile never says 0 while the call may go on.
    callableMinutes_ = call.guarded && !call.locked ? (call.secondsLeft + 59) / 60 : 0;
}

std::string CBoothTile::CallableText() const {
    // A locked booth reports the lock even if it is still marked guarded.
    if (prepaid_.locked) return "预存款已用完,已闭锁";
    if (prepaid_.guarded) return "可通话时间(分钟):" + std::to_string(callableMinutes_);
    return {};
}

ActiveCallText CBoothTile::ActiveCall(const CallTicket& ticket) const {
    ActiveCallText text;
    text.precharge = YuanTextGeneral(prepaidFen_);
    // The fee and rate are rounded to a whole number before formatting, halves away from zero
    // (12.5 becomes 13).
    text.charge = YuanTextGeneral(std::llround(ticket.total_fee));
    text.callee = ticket.called;
    text.timelong = SpanText(ticket.time_span);
    text.address = ticket.address;
    text.rate = YuanTextGeneral(std::llround(ticket.rate));
    return text;
}

std::string CBoothTile::PortIdText() const {
    return "(" + std::to_string(phoneId_) + ")";
}

std::string CBoothTile::PrechargeText() const {
    return YuanTextGeneral(prepaidFen_);
}

std::string CBoothTile::TotalChargeText() const {
    return YuanTextGeneral(unpaidFen_);
}

std::string CBoothTile::TotalTimelongText() const {
    // Shows the summed counter column, not unpaidSeconds_.
    return std::to_string(unpaidCounter_);
}

std::string CBoothTile::TicketNumText() const {
    return std::to_string(ticketCount_);
}
