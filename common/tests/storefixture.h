#pragma once

#include "testsupport/systemdstandin.h"
#include "testsupport/testsupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

// Every settings test gets a store of its own under a fresh folder and a system bus address that
// leads nowhere, so neither the machine's settings nor its service manager are ever touched.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("K4200_REGISTRY", Store().c_str(), 1);
        testsupport::PointSystemBusNowhere(dir_.Path());
    }

    std::string Store() const { return dir_ / "registry"; }
    std::string MainKeyFolder() const {
        return Store() + "/HKEY_LOCAL_MACHINE/SOFTWARE/norvane/target/K4200";
    }
    std::string DbKeyFolder() const { return MainKeyFolder() + "/db"; }

    testsupport::TempDir dir_;
};
