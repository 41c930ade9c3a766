#pragma once

#include "common/mysqloptionfile.h"

#include <string>

// Whether an operator id and password typed outside the counter are an owner's: checked as the
// login checks them (the id as stored, letter case ignored; the password exactly as typed against
// its hash or an older scrambled value), and the operator's rights must be an owner's. Empty when
// they are, else the message to show. Nothing is written.
std::string CheckOwnerLogin(const CMySqlOptionFile::Values& connection, const std::string& schema,
                            const std::string& idField, const std::string& password);

inline constexpr const char* kOwnerOnlyText = "只有店主才能进行此操作,请由店主输入操作员和密码!";
