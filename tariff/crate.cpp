// Construction and destruction of the tariff engine and the settings it reads at the program's start.
#include "crate.h"

#include "cdatabase.h"
#include "cconfig.h"
#include "forcefolder.h"
#include "programpath.h"
#include "queryparam.h"
#include "readdbconfig.h"
#include "settings.h"
#include "trace.h"

#include <cstdlib>

CRate::CRate() : m_pDbParam(std::make_unique<database_param>()) {
    TraceMsg(0, "Begin CRate::CRate");
    Prepare();
    ReadDefauleRate();
    readdbconfig();
    m_szDataPath = ProgramFolder() + "/data/";
    Start();
}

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
    for (_FORMULA_DATA& slot : m_Formula) slot = _FORMULA_DATA{};
    m_pTariffTableIndex.reset(new IndexTree(kMaxKeyLength));
    m_pRuleTableIndex.reset(new IndexTree(kMaxKeyLength));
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
        m_pTariffTableIndex.reset(new IndexTree(kMaxKeyLength));
        m_pTariffTable.reset();
    }
    if (Recreate_formula_data() == 1) {
        LoadFormulaTable();
    } else {
        ReportStaleFile("FORMULA.DAT");
        for (_FORMULA_DATA& slot : m_Formula) {
            slot = _FORMULA_DATA{};
            slot.formulaid = kFormulaSlots;  // empty
        }
    }
    if (Recreate_rule_data() == 1) {
        CreateRuleTableIndex();
    } else {
        ReportStaleFile("RULE.DAT");
        m_pRuleTableIndex.reset(new IndexTree(kMaxKeyLength));
        m_pRuleTable.reset();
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
    m_pTariffTableIndex.reset();
    m_pRuleTableIndex.reset();
    m_pTariffTable.reset();
    m_pRuleTable.reset();
    m_pfilelink.reset();
    TraceMsg(0, "End   CRate::~CRate");
}

void CRate::ReadDefauleRate() {
    TraceMsg(0, "Begin CQX_K4200SerialComm::ReadDefauleRate");
    CConfig config;
    if (!settings::OpenFor(config, settings::Key::Main, false, false)) {
        TraceMsg(2, "读数据库注册表失败 %s", settings::KeyPath(settings::Key::Main));
        return;
    }
    Base_Fee =
        static_cast<std::uint32_t>(std::atoi(settings::Read(config, settings::values::Base_Fee).c_str()));
}

void CRate::readdbconfig() {
    TraceMsg(0, "Begin CQX_K4200SerialComm::readdbconfig");
    // Unlike the agent, the engine does not fall back to the default schema and port when the
    // key is missing (the settings reader has traced that already): it then has nothing to reach.
    if (ReadDbConfig(m_pDbParam.get()) == 0) {
        *m_pDbParam = database_param{};
        m_pDbParam->port = 0;
    }
}

std::size_t CRate::TableBytes() const {
    std::size_t bytes = m_pTariffTable.size() * sizeof(_TARIFF_DATA) +
                        m_pRuleTable.size() * sizeof(_RULE_DATA) + sizeof(m_Formula);
    if (m_pTariffTableIndex != nullptr) bytes += m_pTariffTableIndex->StoreBytes() + sizeof(IndexTree);
    if (m_pRuleTableIndex != nullptr) bytes += m_pRuleTableIndex->StoreBytes() + sizeof(IndexTree);
    return bytes;
}
