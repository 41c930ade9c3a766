/*
 * Pairs a levelled "Begin" trace at construction with an "End" trace at destruction; level 255
 * ends unlevelled.
 */
#include "fetch/util/cscopetrace.h"

#include "fetch/util/fetchoutput.h"

CScopeTrace::CScopeTrace(const char* name, int level) : name_(name), level_(level) {
    FetchLevelTrace(level_, "Begin %s", name_);
}

CScopeTrace::~CScopeTrace() {
    if (level_ == 255) {
        FetchTrace("End   %s", name_);
    } else {
        FetchLevelTrace(level_, "End   %s", name_);
    }
}
