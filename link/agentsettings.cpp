/*
 * Fills AgentSettings from the settings store. When no usable socket address is stored and this
 * computer has exactly one IPv4 address, it picks that address and saves it back.
 */
#include "link/agentsettings.h"

#include "common/settings.h"
#include "common/trace.h"
#include "link/localaddress.h"
#include "store/readdbconfig.h"

#include <cstdlib>
#include <vector>

AgentSettings ReadAgentSettings() {
    AgentSettings read;
    read.dbRead = ReadDbConfig(&read.db) == 1;
    if (!read.dbRead) TraceAlways("读数据库注册表失败 %s", settings::KeyPath(settings::Key::Db));
    // atoi gives 0 for text that is not a number, and the cast wraps a negative value.
    read.baseFee = static_cast<std::uint32_t>(std::atoi(settings::Base_Fee().c_str()));
    read.usePcClock = settings::SysDateTime();
    read.broadcastIP = settings::BroadcastIP();
    read.socketIP = settings::SocketIP();
    // A stored address of at least two characters is kept; anything shorter is cleared and
    // replaced below.
    if (read.socketIP.size() >= 2) return read;
    read.socketIP.clear();
    const std::vector<std::string> addresses = LocalIpv4Addresses();
    if (addresses.size() == 1) {
        read.socketIP = addresses.front();
        settings::SetSocketIP(read.socketIP);
        return read;
    }
    // The owner chooses the address in the configuration tool; until then the link binds to
    // every address.
    read.unchosenAddresses = addresses.size();
    TraceAlways("本机有%zu个IP地址,未设置通信IP", addresses.size());
    return read;
}
