// The port monitor's life, its load from the database, the setup changes and the warning list.
#include "monitor/cportmonitor.h"

#include "common/programpath.h"
#include "common/trace.h"
#include "link/cagent.h"
#include "link/ceiatable.h"
#include "link/ceventqueue.h"
#include "store/cdatabase.h"
#include "store/database_param.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace {

// A phone as the tile shows it before its box reported anything.
PortState UninstalledPort() {
    return PortState{4, '1', "PORTUNLOCK_UNINSTALL.bmp", "?", "?", true};
}

// A NULL column becomes an empty string, so atoi of it gives 0.
std::string Column(MYSQL_ROW row, int i) {
    return row[i] != nullptr ? row[i] : "";
}

}  // namespace

// No agent is made here; InitData or BoxAdded creates it. An empty journal path in the options
// falls back to the program folder.
CPortMonitor::CPortMonitor(CMonitorView& view, const database_param& db, const AgentOptions& agentOptions,
                           Clock clock)
    : view_(view),
      clock_(std::move(clock)),
      dbParam_(std::make_unique<database_param>(db)),
      agentOptions_(std::make_unique<AgentOptions>(agentOptions)),
      journalPath_(agentOptions.journalPath.empty() ? ProgramFolder() + "/tickets.journal"
                                                    : agentOptions.journalPath),
      eiaTable_(std::make_unique<CEiaTable>()),
      queue_(std::make_unique<CEventQueue>()),
      db_(std::make_unique<CDatabase>()) {
    ResetTables();
}

CPortMonitor::~CPortMonitor() {
    // The listener thread ends with the agent; only then may the table and the queue go.
    agent_.reset();
}

CPortMonitor::TimePoint CPortMonitor::Now() const {
    // An injected clock replaces steady_clock, so frame timing can be driven from outside.
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void CPortMonitor::ResetTables() {
    for (int box = 0; box < kBoxes; ++box) {
        for (int port = 0; port < kPorts; ++port) {
            // -1 marks a port with no phone; PhoneOfPort returns it as is.
            phoneMap_[box][port] = -1;
            lastFrame_[box][port] = TimePoint();
        }
    }
    tick_ = 0;
    pending_.clear();
}

// Can be called again to reload. Order matters: drop the agent and drain its events, reset the
// tables, connect, load boxes and phones, notify the view, then create the agent and search for
// each configured box.
bool CPortMonitor::InitData() {
    if (agent_) {
        // What the old links reported last is handled against the old table, with nothing sent.
        agent_.reset();
        DrainEvents();
    }
    ResetTables();
    phones_.clear();
    states_.clear();
    // Connect signals success with 1; on failure the box table is emptied and the view gets an
    // empty phone list.
    if (db_->Connect(*dbParam_) != 1) {
        view_.Message("数据库连接失败,请检查数据库是否正常启动! " + db_->ErrorText());
        eiaTable_->Load({});
        view_.PhonesChanged();
        return false;
    }
    if (!InitTreeAndPorts()) {
        view_.PhonesChanged();
        return false;
    }
    view_.PhonesChanged();
    // states_ runs parallel to phones_: the same index is the same phone.
    for (std::size_t i = 0; i < phones_.size(); ++i) view_.PortStateChanged(phones_[i].phone_id, states_[i]);
    // The agent is created only after the box table is loaded, so the search below covers every
    // loaded box.
    agent_ = std::make_unique<CAgent>(*eiaTable_, *queue_, *agentOptions_);
    for (int i = 0; i < kBoxes; ++i) {
        const EiaEntry entry = eiaTable_->Entry(i);
        if (!entry.name.empty()) agent_->FindReq(entry.name.c_str());
    }
    return true;
}

// Boxes come sorted by name and are capped at kBoxes; phones come sorted by id, and rows with a
// port outside 0..kPorts-1 or beyond kMaxPhones are skipped with a trace. If the phone query
// fails, the boxes stay loaded and the phone list stays empty.
bool CPortMonitor::InitTreeAndPorts() {
    TraceMsg(1, "Bgin    TFrmPortMgr::InitTreeAndPorts");
    std::vector<std::string> names;
    if (db_->Query("select eia_name from tbl_eia_info order by eia_name") != 1) {
        eiaTable_->Load({});
        view_.Message("创建窗体失败");
        return false;
    }
    // FetchRow returns null after the last row.
    while (MYSQL_ROW row = db_->FetchRow()) {
        const std::string name = Column(row, 0);
        if (name.empty()) continue;
        if (names.size() >= static_cast<std::size_t>(kBoxes)) {
            TraceAlways("EIA %s: 超过%d台EIA,不予加载", name.c_str(), kBoxes);
            continue;
        }
        names.push_back(name);
    }
    db_->FreeResult();
    eiaTable_->Load(names);

    if (db_->Query("select phone_id,eia_name,port_no,phone_num from tbl_phone order by phone_id") != 1) {
        view_.Message("创建窗体失败");
        return false;
    }
    while (MYSQL_ROW row = db_->FetchRow()) {
        PhoneRow phone;
        phone.phone_id = std::atoi(Column(row, 0).c_str());
        phone.eia_name = Column(row, 1);
        phone.port_no = std::atoi(Column(row, 2).c_str());
        phone.phone_num = Column(row, 3);
        if (phone.port_no < 0 || phone.port_no >= kPorts) {
            TraceAlways("话机%d: 端口%d超出范围,不予加载", phone.phone_id, phone.port_no);
            continue;
        }
        if (phones_.size() >= static_cast<std::size_t>(kMaxPhones)) {
            TraceAlways("话机%d: 超过%d部话机,不予加载", phone.phone_id, kMaxPhones);
            continue;
        }
        InsertPhone(phone);
    }
    db_->FreeResult();
    return true;
}

// Puts the phone into the sorted list (replacing one of the same id) and the phone map.
void CPortMonitor::InsertPhone(const PhoneRow& row) {
    // Needs phones_ sorted by id; every insert goes through here and every erase keeps that order.
    // With ids 3, 7, 9, inserting 8 gives index 2.
    const auto at = std::lower_bound(phones_.begin(), phones_.end(), row.phone_id,
                                     [](const PhoneRow& p, int id) { return p.phone_id < id; });
    const std::size_t index = static_cast<std::size_t>(at - phones_.begin());
    if (at != phones_.end() && at->phone_id == row.phone_id) {
        // The old map cell is cleared only if it still holds this phone, so another phone mapped
        // there since keeps its cell.
        const int box = eiaTable_->GetIndexByName(at->eia_name);
        if (box >= 0 && at->port_no >= 0 && at->port_no < kPorts &&
            phoneMap_[box][at->port_no] == row.phone_id)
            phoneMap_[box][at->port_no] = -1;
        phones_[index] = row;
        states_[index] = UninstalledPort();
    } else {
        phones_.insert(at, row);
        states_.insert(states_.begin() + static_cast<std::ptrdiff_t>(index), UninstalledPort());
    }
    const int box = eiaTable_->GetIndexByName(row.eia_name);
    // A phone of an unconfigured box stays listed but unmapped until BoxAdded maps it; callers
    // have already checked port_no's range.
    if (box >= 0) phoneMap_[box][row.port_no] = row.phone_id;
}

void CPortMonitor::LookForMissingBoxes() {
    if (!agent_) return;
    // The link asks a box it has never met for by name too, so this also finds a box switched
    // on after the start.
    for (int i = 0; i < kBoxes; ++i) {
        const EiaEntry entry = eiaTable_->Entry(i);
        // Only boxes not online are searched again, so a box switched on after the start is found
        // too.
        if (entry.name.empty() || entry.state == EIA_STATE_ONLINE) continue;
        agent_->FindReq(entry.name.c_str());
    }
}

bool CPortMonitor::IsOnline(const std::string& eiaName) const {
    const int box = eiaTable_->GetIndexByName(eiaName);
    return box >= 0 && eiaTable_->Entry(box).state == EIA_STATE_ONLINE;
}

std::size_t CPortMonitor::UnchosenLinkAddresses() const {
    return agent_ ? agent_->UnchosenLinkAddresses() : 0;
}

// Linear search; the returned pointer is valid only until phones_ and states_ next change.
const PortState* CPortMonitor::StateOf(int phoneId) const {
    for (std::size_t i = 0; i < phones_.size(); ++i) {
        if (phones_[i].phone_id == phoneId) return &states_[i];
    }
    return nullptr;
}

int CPortMonitor::PhoneAt(const std::string& eiaName, int port) const {
    return PhoneOfPort(eiaTable_->GetIndexByName(eiaName), port);
}

int CPortMonitor::PhoneOfPort(int box, int port) const {
    // A -1 box from GetIndexByName falls in the range check, so an unknown box name gives -1.
    if (box < 0 || box >= kBoxes || port < 0 || port >= kPorts) return -1;
    return phoneMap_[box][port];
}

void CPortMonitor::Warning(const std::string& text, bool insert) {
    // Lines are matched by substring because each stored line ends in a timestamp, so re-adding a
    // text moves it to the front with a new stamp. Only the first match is removed, and
    // insert=false just removes.
    const auto old = std::find_if(warnings_.begin(), warnings_.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
    const bool removed = old != warnings_.end();
    if (removed) warnings_.erase(old);
    if (insert) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[32];
        // The stamp reads "YYYY-MM-DD HH:MM:SS" in local time; localtime_r is the POSIX
        // thread-safe form.
        std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &local);
        warnings_.push_front(text + "[" + stamp + "]");
    }
    // The view hears of a change only when a line was added or removed.
    if (insert || removed) view_.WarningsChanged();
}

void CPortMonitor::ClearWarnings() {
    warnings_.clear();
    view_.WarningsChanged();
}

int CPortMonitor::BoxCount() const {
    int count = 0;
    for (int i = 0; i < kBoxes; ++i) {
        // Boxes fill table slots with gaps possible, so occupied slots are counted rather than
        // taken from an index.
        if (!eiaTable_->Entry(i).name.empty()) ++count;
    }
    return count;
}

void CPortMonitor::BoxAdded(const std::string& eiaName, bool connect) {
    // Empty names and boxes already in the table are ignored; AddBox returning a negative index
    // means the table is full.
    if (eiaName.empty() || eiaTable_->GetIndexByName(eiaName) >= 0) return;
    const int box = eiaTable_->AddBox(eiaName);
    if (box < 0) {
        TraceAlways("EIA %s: 超过%d台EIA,不予加载", eiaName.c_str(), kBoxes);
        return;
    }
    // Phones set up for the box before it was configured have tiles already.
    for (const PhoneRow& phone : phones_) {
        if (phone.eia_name == eiaName) phoneMap_[box][phone.port_no] = phone.phone_id;
    }
    // With connect false the box is only registered; otherwise an agent is created if none exists
    // yet, for example after a failed InitData.
    if (!connect) return;
    if (!agent_) agent_ = std::make_unique<CAgent>(*eiaTable_, *queue_, *agentOptions_);
    agent_->FindReq(eiaName.c_str());
}

void CPortMonitor::BoxRemoved(const std::string& eiaName, int portCount) {
    const int box = eiaTable_->GetIndexByName(eiaName);
    if (box < 0) return;
    eiaTable_->RemoveBox(box);
    // The whole row goes, not only the ports of the box's type: the slot may take another box.
    (void)portCount;
    for (int port = 0; port < kPorts; ++port) {
        phoneMap_[box][port] = -1;
        lastFrame_[box][port] = TimePoint();
    }
    for (std::size_t i = pool_.size(); i-- > 0;) {
        // Its calls can end no more; those that ended and wait to be stored stay.
        if (!unkept_[i] && eiaName == pool_[i].eia_name) ErasePooled(i);
    }
    // Counting down from the end keeps the indices still to visit valid after each erase.
    for (std::size_t i = phones_.size(); i-- > 0;) {
        if (phones_[i].eia_name != eiaName) continue;
        phones_.erase(phones_.begin() + static_cast<std::ptrdiff_t>(i));
        states_.erase(states_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    view_.PhonesChanged();
}

void CPortMonitor::PhoneAdded(const std::string& eiaName, int port, int phoneId) {
    if (port < 0 || port >= kPorts) {
        TraceAlways("话机%d: 端口%d超出范围,不予加载", phoneId, port);
        return;
    }
    const bool known = StateOf(phoneId) != nullptr;
    // The phone cap applies only to new ids; a known id is replaced in place.
    if (!known && phones_.size() >= static_cast<std::size_t>(kMaxPhones)) {
        TraceAlways("话机%d: 超过%d部话机,不予加载", phoneId, kMaxPhones);
        return;
    }
    PhoneRow row{phoneId, eiaName, port, std::string()};
    // A failed lookup leaves phone_num empty; the phone is added anyway.
    if (db_->Query("select phone_num from tbl_phone where phone_id = " + std::to_string(phoneId)) == 1) {
        if (MYSQL_ROW found = db_->FetchRow()) row.phone_num = Column(found, 0);
        db_->FreeResult();
    }
    InsertPhone(row);
    view_.PhonesChanged();
    // StateOf cannot be null here, since InsertPhone has just listed the phone.
    view_.PortStateChanged(phoneId, *StateOf(phoneId));
    // The new phone starts with the uninstalled state until its box answers this status request.
    AskEveryBoxForPortStatus();
}

void CPortMonitor::PhoneRemoved(int phoneId) {
    for (std::size_t i = 0; i < phones_.size(); ++i) {
        if (phones_[i].phone_id != phoneId) continue;
        const int box = eiaTable_->GetIndexByName(phones_[i].eia_name);
        if (PhoneOfPort(box, phones_[i].port_no) == phoneId) phoneMap_[box][phones_[i].port_no] = -1;
        phones_.erase(phones_.begin() + static_cast<std::ptrdiff_t>(i));
        states_.erase(states_.begin() + static_cast<std::ptrdiff_t>(i));
        // Only the first match goes; InsertPhone keeps ids unique. An unknown id still notifies
        // the view and asks for status.
        break;
    }
    view_.PhonesChanged();
    AskEveryBoxForPortStatus();
}

void CPortMonitor::AskEveryBoxForPortStatus() {
    if (!agent_) return;
    for (int i = 0; i < kBoxes; ++i) {
        const EiaEntry entry = eiaTable_->Entry(i);
        // Only boxes with a connection (conn_no >= 0) are asked; the others are skipped.
        if (!entry.name.empty() && entry.conn_no >= 0) agent_->OnQuery_Port_Status(entry.conn_no);
    }
}
