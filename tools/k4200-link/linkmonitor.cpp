#include "linkmonitor.h"

#include "eventtext.h"
#include "framebuild.h"
#include "readdbconfig.h"
#include "trace.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
constexpr auto kDrainPeriod = 100ms;        // tmMsg
constexpr auto kLookAgainPeriod = 10000ms;  // tmEIAConnect

volatile std::sig_atomic_t g_stop = 0;

void OnStopSignal(int) {
    g_stop = 1;
}

void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: poll returns at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

std::string Clock() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms));
    return text;
}

}  // namespace

LinkMonitor::LinkMonitor(std::FILE* out, const AgentOptions& options)
    : out_(out), options_(options) {}

LinkMonitor::~LinkMonitor() {
    agent_.reset();
    Drain();  // what the link's end still reported; with the agent gone nothing is sent
}

void LinkMonitor::Say(const std::string& line) {
    std::fprintf(out_, "%s %s\n", Clock().c_str(), line.c_str());
    std::fflush(out_);
}

bool LinkMonitor::LoadBoxes() {
    database_param param;
    ReadDbConfig(&param);
    if (db_.Connect(param) != 1) {
        Say("error: cannot reach the database: " + db_.ErrorText());
        return false;
    }
    if (db_.Query("select eia_name from tbl_eia_info order by eia_name") != 1) {
        Say("error: cannot read tbl_eia_info: " + db_.ErrorText());
        return false;
    }
    std::vector<std::string> names;
    while (MYSQL_ROW row = db_.FetchRow()) names.emplace_back(row[0] != nullptr ? row[0] : "");
    db_.FreeResult();
    eiaTable_.Load(names);
    std::string line = "boxes " + std::to_string(names.size()) + ":";
    for (const std::string& name : names) line += " " + name;
    Say(line);
    return true;
}

int LinkMonitor::Run() {
    InstallStopSignals();
    if (!LoadBoxes()) return 1;
    agent_ = std::make_unique<CAgent>(eiaTable_, queue_, options_);
    if (!agent_->LinkReady()) Say("error: the link library is not loaded; no box can link");
    Say("ready local=" + (agent_->LocalIp().empty() ? std::string("any") : agent_->LocalIp()) +
        " pcclock=" + (agent_->UsesPcClock() ? "on" : "off"));
    for (int i = 0; i < CEiaTable::kEntries; ++i) {
        const EiaEntry entry = eiaTable_.Entry(i);
        if (!entry.name.empty()) agent_->FindReq(entry.name.c_str());
    }
    nextLook_ = std::chrono::steady_clock::now() + kLookAgainPeriod;
    auto nextDrain = std::chrono::steady_clock::now() + kDrainPeriod;
    while (g_stop == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextDrain) {
            Drain();
            RunPending();
            nextDrain = now + kDrainPeriod;
        }
        if (now >= nextLook_) {
            LookForMissingBoxes();
            nextLook_ = now + kLookAgainPeriod;
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextDrain - now);
        pollfd ready{STDIN_FILENO, POLLIN, 0};
        const int n =
            poll(&ready, inputOpen_ ? 1 : 0, static_cast<int>(std::max<long long>(0, wait.count())));
        if (n > 0 && !ReadInput()) break;
    }
    Say("end");
    return 0;
}

bool LinkMonitor::ReadInput() {
    char buffer[4096];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
    if (n <= 0) {
        if (n < 0 && errno == EINTR) return true;
        inputOpen_ = false;  // runs on without input, like the window without a keyboard
        return true;
    }
    input_.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = input_.find('\n')) != std::string::npos;) {
        const std::string line = input_.substr(0, end);
        input_.erase(0, end + 1);
        std::string error;
        const auto command = ParseLinkCommand(line, error);
        if (!command) {
            Say("error: " + error);
            continue;
        }
        if (!Execute(*command)) return false;
    }
    return true;
}

bool LinkMonitor::Execute(const LinkCommand& command) {
    switch (command.verb) {
        case LinkCommand::Verb::Nothing:
            return true;
        case LinkCommand::Verb::Quit:
            return false;
        case LinkCommand::Verb::Lock:
        case LinkCommand::Verb::Unlock:
            if (!LockPort(command.box, command.port, command.verb == LinkCommand::Verb::Lock))
                Say("error: " + command.box + " is not a configured box");
            return true;
        case LinkCommand::Verb::LockBox:
        case LinkCommand::Verb::UnlockBox:
            if (!LockEia(command.box, command.verb == LinkCommand::Verb::LockBox))
                Say("error: " + command.box + " is not online or has no phones");
            return true;
        case LinkCommand::Verb::Status: {
            const int index = eiaTable_.GetIndexByName(command.box);
            if (index < 0 || eiaTable_.Entry(index).conn_no < 0) {
                Say("error: " + command.box + " is not linked");
            } else {
                agent_->OnQuery_Port_Status(eiaTable_.Entry(index).conn_no);
            }
            return true;
        }
        case LinkCommand::Verb::Find:
            agent_->FindReq(command.box.c_str());
            return true;
        case LinkCommand::Verb::Stats: {
            std::uint64_t passes = 0;
            std::int64_t longestUs = 0;
            if (!agent_->LoopStats(passes, longestUs)) {
                Say("error: the link library counts nothing");
            } else {
                char text[96];
                std::snprintf(text, sizeof(text), "stats passes=%llu longest-busy-us=%lld",
                              static_cast<unsigned long long>(passes), static_cast<long long>(longestUs));
                Say(text);
            }
            return true;
        }
    }
    return true;
}

bool LinkMonitor::LockPort(const std::string& box, int port, bool lock) {
    const int index = eiaTable_.GetIndexByName(box);
    if (index < 0) return false;
    const EiaEntry entry = eiaTable_.Entry(index);
    agent_->SendPortLock(entry.conn_no, static_cast<std::uint16_t>(entry.eia_no),
                         static_cast<std::uint8_t>(port), lock);
    return true;
}

bool LinkMonitor::LockEia(const std::string& box, bool lock) {
    const int index = eiaTable_.GetIndexByName(box);
    if (index < 0) return false;
    const std::string sql =
        "select phone_id,eia_name,port_no,phone_num from tbl_phone where eia_name='" + db_.Escape(box) + "'";
    if (db_.Query(sql) != 1) {
        Say("error: 查询指定的EIA信息失败: " + db_.ErrorText());
        return false;
    }
    std::vector<std::uint8_t> ports;
    while (MYSQL_ROW row = db_.FetchRow()) {
        if (row[2] != nullptr) ports.push_back(static_cast<std::uint8_t>(std::atoi(row[2])));
    }
    db_.FreeResult();
    const EiaEntry entry = eiaTable_.Entry(index);
    if (ports.empty() || entry.state == EIA_STATE_OFFLINE || entry.state == EIA_STATE_COMMFAULT) return false;
    const PortLockBatch batch = MakePortLockBatch(static_cast<std::uint16_t>(entry.eia_no), lock, ports);
    agent_->SendPortLockBatch(entry.conn_no, batch, lock);
    return true;
}

void LinkMonitor::LookForMissingBoxes() {
    for (int i = 0; i < CEiaTable::kEntries; ++i) {
        const EiaEntry entry = eiaTable_.Entry(i);
        if (!entry.name.empty() && entry.state != EIA_STATE_ONLINE) agent_->FindReq(entry.name.c_str());
    }
}

void LinkMonitor::Drain() {
    queue_.Drain([this](PortEvent& event) { Handle(event); });
}

void LinkMonitor::Handle(PortEvent& event) {
    std::string name = event.eia_name;
    switch (event.kind) {
        case PortEventKind::EiaFound:
            OnFind_GUI(event);
            return;
        case PortEventKind::EiaConnected:
            OnConnect_GUI(event);
            return;
        case PortEventKind::EiaBroken:
            Say(EventText(event, name));
            OnBreak_GUI(event);
            return;
        case PortEventKind::CallStart:
        case PortEventKind::CallMiddle:
        case PortEventKind::CallEnd: {
            const int index = eiaTable_.GetIndexByConnNo(event.conn_no);
            if (index < 0) return;  // a box no longer configured
            name = eiaTable_.Entry(index).name;
            if (event.ticket) SetFieldText(event.ticket->eia_name, name);
            break;
        }
        case PortEventKind::EiaState:
            Say(EventText(event, name));
            OnEiaState_GUI(event);
            return;
        default:
            break;
    }
    const std::string line = EventText(event, name);
    if (!line.empty()) Say(line);
}

void LinkMonitor::OnFind_GUI(const PortEvent& event) {
    const std::string name = event.eia_name;
    if (!eiaTable_.ExistMAC(name, event.conn_no, event.middle_frame)) {
        Say(EventText(event, name) + " not configured");
        return;
    }
    TraceMsg(1, "OnFind--MAC:%s,conn_no:%d,is_support_middle:%d", name.c_str(), event.conn_no,
             event.middle_frame);
    Say(EventText(event, name));
    if (agent_) agent_->InviteConnect(event.conn_no);
}

void LinkMonitor::OnConnect_GUI(const PortEvent& event) {
    const int index = eiaTable_.GetIndexByConnNo(event.conn_no);
    if (index < 0) return;
    eiaTable_.SetState(index, EIA_STATE_ONLINE);
    Say(EventText(event, eiaTable_.Entry(index).name));
    const auto now = std::chrono::steady_clock::now();
    pending_.push_back({now + 100ms, event.conn_no, true});
    pending_.push_back({now + 600ms, event.conn_no, false});
}

void LinkMonitor::RunPending() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<Pending> due;
    std::erase_if(pending_, [&](const Pending& p) {
        if (p.due > now) return false;
        due.push_back(p);
        return true;
    });
    for (const Pending& p : due) {
        // The box may have gone (or linked again on another connection) meanwhile.
        if (eiaTable_.GetIndexByConnNo(p.connNo) < 0) continue;
        if (p.domainName) {
            if (agent_) agent_->SendDomainNameQuery(p.connNo);
        } else {
            if (agent_) agent_->OnQuery_Port_Status(p.connNo);
        }
    }
}

void LinkMonitor::OnBreak_GUI(const PortEvent& event) {
    TraceMsg(1, "中断的MAC是：%s", event.eia_name);
    const int index = eiaTable_.GetIndexByName(event.eia_name);
    if (index < 0) return;
    eiaTable_.ResetLink(index);
    if (agent_) agent_->FindReq(event.eia_name);
}

void LinkMonitor::OnEiaState_GUI(const PortEvent& event) {
    if (event.eia_state == EIA_STATE_OFFLINE || event.eia_state == EIA_STATE_COMMFAULT) {
        if (agent_ && event.eia_name[0] != '\0') agent_->FindReq(event.eia_name);
    }
}
