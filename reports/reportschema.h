#pragma once

#include <string>

// A table a report reads: the connection's own schema's when schema is empty, else the table of
// that schema (a shop's copy at a head office), the schema quoted as an identifier so that any
// name stays one name.
std::string SchemaTable(const std::string& schema, const std::string& table);
