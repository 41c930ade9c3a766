/*
 * Builds a report's table name, backquoting a non-empty schema and doubling any backquote inside
 * it.
 */
#include "reports/reportschema.h"

std::string SchemaTable(const std::string& schema, const std::string& table) {
    if (schema.empty()) return table;
    std::string quoted = "`";
    for (char c : schema) quoted += c == '`' ? std::string("``") : std::string(1, c);
    return quoted + "`." + table;
}
