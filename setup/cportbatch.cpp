/*
 * Adds a run of phones to one box for the batch dialog. Prepare reads the box's phone count into
 * existing_ and proposes the next free id, the next port and how many phones fit. AddPortToEIA
 * must follow Prepare, since its room test uses existing_. AddPortToEIA checks the entries and the
 * rights, then adds the phones one by one through AddOnePortToEIA. That helper notes each phone it
 * skips and tells the monitor of each one it stores. A database failure or the shop limit ends the
 * run, and all notes are shown together at the end.
 */
#include "setup/cportbatch.h"

#include "booths/isitemonitor.h"
#include "common/messages.h"
#include "common/trace.h"
#include "setup/setuptext.h"
#include "store/cdboper.h"

#include <climits>
#include <cstdlib>

using setuptext::Trimmed;
using setuptext::WholeNumber;

namespace {

// The design's notes name the phone or port after their first two characters ("话机" + id +
// "编号重复,增加失败!").
std::string Note(const std::string& text, const std::string& value) {
    // Splits at the byte length of "话机", which falls after two characters for texts whose first
    // two characters have that width. Example: Note("端口位置重复,增加失败!", "5") gives "端口5位置重复,增加失败!".
    const std::size_t afterTwo = std::string("话机").size();
    return text.substr(0, afterTwo) + value + text.substr(afterTwo);
}

// Each note on a line of its own.
void AddNote(std::string& notes, const std::string& note) {
    if (!notes.empty()) notes += "\n";
    notes += note;
}

}  // namespace

CPortBatch::CPortBatch(CDBOper& db, ISiteMonitor& monitor, std::string eiaName, int portCount,
                       std::string operRight)
    : db_(db),
      monitor_(monitor),
      eiaName_(std::move(eiaName)),
      portCount_(portCount),
      operRight_(std::move(operRight)) {}

bool CPortBatch::Prepare(Plan& plan) {
    if (db_.Query("select count(*) PortNum,max(phone_id) MaxPhone,max(port_no) MaxPortNo from tbl_phone "
                  "where eia_name='" +
                  db_.Escape(eiaName_) + "'") != 1) {
        ShowError("查询数据库中属于该EIA的话机数失败!");
        return false;
    }
    existing_ = std::atoi(db_.FieldValue("PortNum", 1).c_str());
    const std::string maxPort = db_.FieldValue("MaxPortNo", 1);
    plan.existing = existing_;
    // Example: phones on ports 0, 1 and 2 give 3 existing and first port 3; with no phones the
    // first port is 0.
    plan.firstPort = existing_ == 0 || maxPort.empty() ? 0 : std::atoi(maxPort.c_str()) + 1;
    if (db_.Query("select max(phone_id) MaxPhoneID from tbl_phone") != 1) {
        ShowError("查询数据库中最大话机编号失败!");
        return false;
    }
    // Ids are unique across the shop, so the next id follows the highest of all boxes; an empty
    // table gives an empty max, which atoi reads as 0, so the first id is 1.
    plan.firstPhoneId = std::atoi(db_.FieldValue("MaxPhoneID", 1).c_str()) + 1;
    // The room left on the box: 8 ports with 3 phones gives 5.
    plan.count = portCount_ - existing_;
    return true;
}

CPortBatch::Outcome CPortBatch::AddPortToEIA(const Input& input) {
    TraceMsg(1, "Begin TFrmAddPortToEIA::AddPortToEIA");
    Outcome outcome;
    const std::string countText = Trimmed(input.count);
    if (countText.empty()) {
        ShowInfo("增加话机数不能为空!");
        outcome.focus = Field::kCount;
        return outcome;
    }
    // A count above a million, a sign or any other text reads as nothing and ends in the room
    // message below rather than this one.
    const auto count = WholeNumber(countText, 1'000'000);
    if (count && *count <= 0) {
        ShowInfo("增加的话机数不能小于或等于0!");
        outcome.focus = Field::kCount;
        return outcome;
    }
    // Example: 3 existing on 8 ports leaves room 5, so asking for 10 names 5; with no room left an
    // error is shown instead.
    const int room = portCount_ - existing_;
    if (!count || existing_ + *count > portCount_) {
        if (room > 0) {
            ShowInfo("不能超过EIA最大支持话机数,请修改增加的话机数小于或等于" + std::to_string(room));
        } else {
            ShowError("增加失败:超过EIA最大支持话机数!");
        }
        outcome.focus = Field::kCount;
        return outcome;
    }
    const std::string idText = Trimmed(input.phoneId);
    if (idText.empty()) {
        ShowInfo("起始话机编号不能为空!");
        outcome.focus = Field::kPhoneId;
        return outcome;
    }
    const std::string portText = Trimmed(input.portNo);
    if (portText.empty()) {
        ShowInfo("起始端口位置不能为空!");
        outcome.focus = Field::kPortNo;
        return outcome;
    }
    const auto firstId = WholeNumber(idText, INT_MAX);
    // The last id of the run, first + count - 1, must still fit an int.
    if (!firstId || *firstId + *count - 1 > INT_MAX) {
        ShowInfo("话机编号必须为0~2147483647的整数!");
        outcome.focus = Field::kPhoneId;
        return outcome;
    }
    const auto firstPort = WholeNumber(portText, INT_MAX);
    // Only the form is checked here; each port's range is tested per phone, so an out-of-range
    // port becomes a note.
    if (!firstPort) {
        ShowInfo("该EIA支持的端口位置范围为0~" + std::to_string(portCount_ - 1));
        outcome.focus = Field::kPortNo;
        return outcome;
    }
    const std::string firstNumber = Trimmed(input.phoneNum);
    // A step of 0 only tests that the number is all digits.
    if (!firstNumber.empty() && !setuptext::DigitsPlus(firstNumber, 0)) {
        ShowInfo("起始电话号码只能为数字!");
        outcome.focus = Field::kPhoneNum;
        return outcome;
    }
    // The rights check comes after every entry check; a refusal returns done false with no focus.
    if (operRight_ == setuptext::kCashierRight) {
        ShowInfo("当前操作员没有设置EIA和话机的权限!");
        return outcome;
    }

    for (long long i = 0; i < *count; ++i) {
        // Checked before each phone, because every stored phone adds a tile.
        if (monitor_.PhoneCount() >= kMaxPhones) {
            ShowError("不能超过最大端口数64个");
            break;
        }
        // Phone i gets the first number plus i, at the same width; the dereference holds because
        // the number was checked as digits.
        const std::string number =
            firstNumber.empty() ? std::string() : *setuptext::DigitsPlus(firstNumber, i);
        const int added = AddOnePortToEIA(*firstId + i, *firstPort + i, number, outcome.notes);
        // -1 ends the run after a failed query; a noted phone returns 0 and the run goes on.
        if (added < 0) break;
        outcome.added += added;
    }
    if (!outcome.notes.empty()) ShowError(outcome.notes);
    // done is true even when no phone was added: the dialog closes and the notes explain.
    outcome.done = true;
    return outcome;
}

int CPortBatch::AddOnePortToEIA(long long phoneId, long long port, const std::string& number,
                                std::string& notes) {
    const std::string id = std::to_string(phoneId);
    const std::string portText = std::to_string(port);
    // The tests run in order: id taken anywhere, port taken on this box, port past the box. The
    // first one that hits gives the phone its only note.
    if (db_.Query("select phone_id from tbl_phone where phone_id=" + id) != 1) {
        ShowError("查询话机是否存在失败!");
        return -1;
    }
    if (db_.NumRows() > 0) {
        AddNote(notes, Note("话机编号重复,增加失败!", id));
        return 0;
    }
    if (db_.Query("select port_no from tbl_phone where eia_name='" + db_.Escape(eiaName_) +
                  "' and port_no=" + portText) != 1) {
        ShowError("查询端口位置是否存在失败!");
        return -1;
    }
    if (db_.NumRows() > 0) {
        AddNote(notes, Note("端口位置重复,增加失败!", portText));
        return 0;
    }
    // Example: on an 8-port box port 8 is noted with the range 0~7.
    if (port >= portCount_) {
        AddNote(notes,
                Note("端口位置超过该EIA支持的端口位置范围0~", portText) + std::to_string(portCount_ - 1));
        return 0;
    }
    if (db_.ExecuteInsert("insert tbl_phone(phone_id,eia_name,port_no,phone_num) values (" + id + ",'" +
                          db_.Escape(eiaName_) + "'," + portText + ",'" + db_.Escape(number) + "')") != 1) {
        // Refused by the server: no tile for a phone that was never stored.
        AddNote(notes, Note("话机增加失败!", id));
        return 0;
    }
    // Both casts hold: the port is below portCount_ here, and AddPortToEIA kept the id within
    // INT_MAX.
    monitor_.PhoneAdded(eiaName_, static_cast<int>(port), static_cast<int>(phoneId));
    return 1;
}
