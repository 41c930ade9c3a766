// Reading the data files back into the tables in use, at the start.
#include "tariff/crate.h"

int CRate::CreateTariffTableIndex() {
    return StartTables().CreateTariffTableIndex(m_szDataPath + "USR_CGRP.DAT", *m_pfilelink);
}

int CRate::CreateRuleTableIndex() {
    return StartTables().CreateRuleTableIndex(m_szDataPath + "RULE.DAT", *m_pfilelink);
}

int CRate::LoadFormulaTable() {
    return StartTables().LoadFormulaTable(m_szDataPath + "FORMULA.DAT", *m_pfilelink);
}
