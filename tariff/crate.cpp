// Construction and destruction of the tariff engine.
#include "tariff/crate.h"

#include "common/forcefolder.h"
#include "common/trace.h"
#include "store/cdatabase.h"
#include "store/queryparam.h"

CRate::CRate(const std::string& dataFolder, const database_param& db, std::uint32_t baseFee)
    : m_pDbParam(std::make_unique<database_param>(db)) {
    TraceMsg(0, "Begin CRate::CRate");
    Prepare();
    Base_Fee = baseFee;
    m_szDataPath = dataFolder;
    if (!m_szDataPath.empty() && m_szDataPath.back() != '/') m_szDataPath += '/';
    Start();
}

void CRate::Prepare() {
    m_pTables.store(std::make_shared<CTariffTables>());
    m_pfilelink.reset(new filelink);
    m_pData_Param.reset(new QueryParam(m_pDbParam->database));
    Base_Fee = kDefaultBaseFee;
}

void CRate::Start() {
    m_pdb.reset(new CDatabase);
    MemTraceNote("new m_pdb", m_pdb.get());
    if (m_pdb == nullptr || !m_pdb->Connect(*m_pDbParam)) {
        TraceMsg(1, "Connect db error,db is %s,database login is %s!", m_pDbParam->database,
                 m_pDbParam->user);
        MemTraceNote("delete m_pdb", m_pdb.get());
        m_pdb.reset();
        // Without the database the files the last good start exported are the shop's tariffs;
        // rating by them beats charging every call at the default rate.
        LogMsg("连接数据库失败, 使用上次导出的费率文件%s", m_szDataPath.c_str());
        CreateTariffTableIndex();
        LoadFormulaTable();
        CreateRuleTableIndex();
        TraceMsg(0, "End   CRate::CRate");
        return;
    }
    ForceFolder(m_szDataPath.c_str());
    // With the database at hand, a file whose export failed is older than the tables: it is
    // not loaded, so calls are never priced by tariffs the shop has changed since. Its table
    // stays empty and those lookups fall back to the default rate.
    if (Recreate_usrcgrp_data() == 1) {
        CreateTariffTableIndex();
    } else {
        ReportStaleFile("USR_CGRP.DAT");
        StartTables().ClearTariffs();
    }
    if (Recreate_formula_data() == 1) {
        LoadFormulaTable();
    } else {
        ReportStaleFile("FORMULA.DAT");
        StartTables().ClearFormulas();
    }
    if (Recreate_rule_data() == 1) {
        CreateRuleTableIndex();
    } else {
        ReportStaleFile("RULE.DAT");
        StartTables().ClearRules();
    }
    TraceMsg(0, "End   CRate::CRate");
}

void CRate::ReportStaleFile(const char* fileName) {
    m_bExportFailed = true;
    LogMsg("费率文件%s%s导出失败, 未使用旧文件, 相关呼叫按默认费率计费", m_szDataPath.c_str(), fileName);
    TraceAlways("费率文件%s%s导出失败, 未使用旧文件", m_szDataPath.c_str(), fileName);
}

CRate::~CRate() {
    TraceMsg(0, "Begin CRate::~CRate");
    m_pData_Param.reset();
    if (m_pdb != nullptr) MemTraceNote("delete m_pdb", m_pdb.get());
    m_pdb.reset();
    m_pDbParam.reset();
    m_pTables.store(nullptr);
    {
        std::lock_guard<std::mutex> guard(m_retiredLock);
        m_retired.clear();
    }
    m_pfilelink.reset();
    TraceMsg(0, "End   CRate::~CRate");
}

