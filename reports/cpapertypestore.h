#pragma once

#include "store/paramcode.h"

#include <QString>

#include <string>
#include <vector>

class CDBOper;

// The paper types ("PT" codes: the name shown and the name of the folder in the report folder that
// holds that paper type's report files) and the current choice ("PS001"). Choosing a type copies
// its report files into the report folder. Messages are shown here.
class CPaperTypeStore {
public:
    static constexpr std::size_t kMaxTypes = 16;
    enum class Result { kStored, kRefused, kFailed };

    explicit CPaperTypeStore(CDBOper& db) : db_(db) {}

    // Reads at most kMaxTypes paper types; false with a message when the database refused.
    bool Load();
    const ParamCodeList& Types() const { return types_; }
    // The name of the current paper type; empty when none is chosen or it is unknown.
    std::string CurrentName();
    // The folder of the current paper type (which also names a receipt roll); empty when none is
    // chosen or it is unknown.
    std::string CurrentFolder();

    // Chooses the type of that name: copies its report files from reportFolder/<its folder> into
    // reportFolder and stores the choice. The cashier profile (operRight "RT002") may not. A
    // missing folder, or files that could not be copied, are reported and the choice is stored all
    // the same; kStored when it was, kFailed (with a message) when storing it failed, kRefused
    // (with a message) when no type was chosen or the operator may not.
    Result Choose(const std::string& name, const QString& reportFolder, const std::string& operRight);

    // Whether a folder name from the database is one plain folder name (no path, not "." or "..").
    static bool IsFolderName(const QString& name);
    // Copies every plain file of source into target, replacing files of the same name; the names
    // of the files that could not be copied. false when source cannot be opened.
    static bool CopyFiles(const QString& source, const QString& target, std::vector<QString>& failed);

private:
    CDBOper& db_;
    ParamCodeList types_;
};
