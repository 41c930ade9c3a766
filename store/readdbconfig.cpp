/*
 * Turns the settings store's database values into connection values and descrambles the password.
 */
#include "store/readdbconfig.h"

#include "common/scrambler.h"
#include "common/settings.h"
#include "common/trace.h"

int ReadDbConfig(database_param* param) {
    const settings::DbValues values = settings::ReadDbValues();
    *param = database_param{};
    SetDbParamText(param->database, values.dataBase);
    SetDbParamText(param->host, values.host);
    SetDbParamText(param->user, values.userName);
    SetDbParamText(param->unix_socket, values.unixSocket);
    param->port = static_cast<std::uint32_t>(values.port);
    param->client_flag = static_cast<std::uint32_t>(values.clientFlag);
    // An empty password stays empty and is never passed to the descrambler.
    if (!values.password.empty()) {
        bool ok = false;
        const std::string plain = UnscramblePassword(values.password, &ok);
        if (!ok) TraceAlways("解密口令错误");
        SetDbParamText(param->password, plain);
    }
    return values.opened ? 1 : 0;
}
