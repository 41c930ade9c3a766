/*
 * Parses update.ini through ACE's in-memory configuration heap into a CUpdateList. It reads the
 * numbered [downfile] entries, the optional [overupdate] name and every string value of the
 * optional [sha256] section.
 */
#include "fetch/client/cupdatelist.h"

#include <ace/Configuration.h>
#include <ace/Configuration_Import_Export.h>
#include <cstdio>

namespace {

// Yields nullopt when either the section or the key is missing, which is what ends the numbered
// scan in Load.
std::optional<std::string> ReadValue(ACE_Configuration_Heap& heap, const char* section,
                                     const std::string& key) {
    ACE_Configuration_Section_Key sectionKey;
    if (heap.open_section(heap.root_section(), section, 0, sectionKey) != 0) return std::nullopt;
    ACE_TString value;
    if (heap.get_string_value(sectionKey, key.c_str(), value) != 0) return std::nullopt;
    return std::string(value.c_str());
}

}  // namespace

std::optional<CUpdateList> CUpdateList::Load(const std::string& path) {
    ACE_Configuration_Heap heap;
    if (heap.open() != 0) return std::nullopt;
    ACE_Ini_ImpExp importer(heap);
    // A file that cannot be read or parsed yields nullopt, not an empty list.
    if (importer.import_config(path.c_str()) != 0) return std::nullopt;
    CUpdateList list;
    // The scan stops at the first missing number: File1, File2 and File4 give a list of two files.
    // Duplicate names are kept as listed.
    for (int i = 1;; ++i) {
        auto name = ReadValue(heap, "downfile", "File" + std::to_string(i));
        if (!name) break;
        list.files.push_back(*name);
    }
    list.overupdate = ReadValue(heap, "overupdate", "Name");
    ACE_Configuration_Section_Key hashes;
    // Without a [sha256] section the map stays empty, and values that are not strings are skipped.
    if (heap.open_section(heap.root_section(), "sha256", 0, hashes) == 0) {
        ACE_TString name;
        ACE_Configuration::VALUETYPE type;
        for (int i = 0; heap.enumerate_values(hashes, i, name, type) == 0; ++i) {
            ACE_TString value;
            if (type == ACE_Configuration::STRING &&
                heap.get_string_value(hashes, name.c_str(), value) == 0) {
                list.sha256[name.c_str()] = value.c_str();
            }
        }
    }
    return list;
}
