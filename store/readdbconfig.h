#pragma once

#include "store/database_param.h"

// Fills the connection values from the database key of the settings store: DataBase (default
// "ipdb"), Host, UserName, Password (descrambled; an empty value stays empty; one that does not
// descramble is traced as "解密口令错误"), Port (default 3306), Unix_Socket, Client_Flag
// (default 0). Returns 1 when the key could be read, 0 when it could not (the defaults are used
// then).
int ReadDbConfig(database_param* param);
